// Picture placement between the bands, monitor index clamping, centring and the frame change hash.
#include "display/PublicDisplay.h"

#include <gtest/gtest.h>

using namespace tavorn::display;

TEST(AudienceGeometry, PictureBetweenTheBands) {
    struct Case {
        const char* name;
        int outW, outH, texW, texH;
        bool stretch;
        float x, y, w, h;
    };
    // The band is 44 pixels for output heights below 900 and 88 from 900 on, and the picture fits
    // the space between the two bands. For 1920x1080: 1080 - 2 * 88 = 904 high, 904 * 300 / 216 =
    // 1255.56 wide, x = (1920 - 1255.56) / 2 = 332.22. The 60-pixel output leaves 60 - 88, below
    // zero, so the height is held at 1.
    const Case cases[] = {
        {"1080p: wider area, bars left and right", 1920, 1080, 300, 216, false, 332.2222f, 88, 1255.5556f, 904},
        {"1024x768: bars left and right", 1024, 768, 300, 216, false, 39.7778f, 44, 944.4444f, 680},
        {"720p: bars left and right", 1280, 720, 300, 216, false, 201.1111f, 44, 877.7778f, 632},
        {"tall output: bars above and below inside the area", 600, 1000, 300, 216, false, 0, 88 + (824 - 432) / 2.0f,
         600, 432},
        {"stretched covers the area", 1920, 1080, 300, 216, true, 0, 88, 1920, 904},
        {"stretched on a tall output", 600, 1000, 300, 216, true, 0, 88, 600, 824},
        {"area never below one pixel", 400, 60, 300, 216, true, 0, 44, 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OverlayRect r = pictureRect(c.outW, c.outH, c.texW, c.texH, c.stretch);
        EXPECT_NEAR(r.x, c.x, 0.01);
        EXPECT_NEAR(r.y, c.y, 0.01);
        EXPECT_NEAR(r.w, c.w, 0.01);
        EXPECT_NEAR(r.h, c.h, 0.01);
    }
}

TEST(AudienceGeometry, DisplayIndexClampedToTheMonitorsPresent) {
    struct Case {
        int index, count, expected;
    };
    // An index past the last monitor takes the last one, a negative index takes the first, and
    // with no monitors the result is 0.
    const Case cases[] = {{5, 2, 1}, {1, 2, 1}, {0, 1, 0}, {-3, 2, 0}, {7, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(clampDisplayIndex(c.index, c.count), c.expected) << c.index << " of " << c.count;
    }
}

TEST(AudienceGeometry, WindowCentredOnItsMonitor) {
    // The offset is half the spare width rounded down: 1920 + (1920 - 960) / 2 = 2400; with
    // negative spare the window stays at the monitor's origin.
    EXPECT_EQ(centredWindowCoordinate(1920, 1920, 960), 1920 + 480);
    EXPECT_EQ(centredWindowCoordinate(0, 1081, 1080), 0); // one pixel to spare: left at the edge
    EXPECT_EQ(centredWindowCoordinate(0, 1082, 1080), 1);
    EXPECT_EQ(centredWindowCoordinate(100, 800, 960), 100); // larger than the monitor
}

TEST(AudienceGeometry, FrameHashTakesSizeAndEveryPixel) {
    std::vector<std::uint32_t> frame(300 * 216, 0x00112233u);
    const std::uint64_t h = frameChangeHash(frame, 300, 216);
    EXPECT_EQ(h, frameChangeHash(frame, 300, 216));
    // Swapping width and height over the same pixels changes the hash, because the sizes are
    // hashed too.
    EXPECT_NE(h, frameChangeHash(frame, 216, 300));
    frame.back() ^= 1u;
    EXPECT_NE(h, frameChangeHash(frame, 300, 216));

    // One step by hand: the FNV-1a prime from the fixed start value over width, height and one pixel.
    std::uint64_t expected = 0x14650FB0739D0383ull;
    // Each value is XORed in whole, not byte by byte, then multiplied by the prime; the product
    // wraps modulo 2^64.
    expected = (expected ^ 1u) * 0x100000001B3ull;
    expected = (expected ^ 1u) * 0x100000001B3ull;
    expected = (expected ^ 0xFFu) * 0x100000001B3ull;
    EXPECT_EQ(frameChangeHash({0xFFu}, 1, 1), expected);
}
