/*
 * These tests check CDGDecoder. It loads a CD+G file as 24-byte packets, seeks by packet or by
 * seconds at 300 packets a second, and renders the screen after the packets applied so far as a
 * 300 × 216 frame of RGB32 pixels. CdgWriter builds the packet streams, and greyPalette lets each
 * rendered pixel tell its palette index back. The tests cover load limits and errors, and a failed
 * load that leaves the previous file in place. They then check each instruction's effect on the
 * screen, colour table decoding, and random seeks against sequential decoding. A fuzz run and a
 * direct model of the screen, ReferenceScreen, that applies every packet by hand and must produce
 * the same frames come last.
 */
#include "cdg/CDGDecoder.h"
#include "support/CdgWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

using tavorn::cdg::CDGDecoder;
using tavorn::cdg::kFramePixelCount;
using tavorn::cdg::kScreenWidth;
using tavorn::test::CdgWriter;
using Frame = std::vector<std::uint32_t>;

namespace {

// A scratch folder per test, removed with everything in it when the object goes away.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        // A random suffix keeps tests that run at the same time out of each other's folders.
        path = std::filesystem::path(TAVORN_TEST_TMP) / ("cdg-" + std::to_string(seed()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        // Errors are ignored, so a failed removal cannot throw from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path file(const std::string& name) const { return path / name; }
    std::filesystem::path path;
};

// Palette entry i is grey level i (0x111111 * i), so a rendered pixel tells its index back.
CdgWriter greyPalette() {
    CdgWriter writer;
    // Two packets of eight entries each, covering indices 0 to 15.
    writer.colorTable(0, {0x000, 0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777});
    writer.colorTable(8, {0x888, 0x999, 0xAAA, 0xBBB, 0xCCC, 0xDDD, 0xEEE, 0xFFF});
    return writer;
}

// Pixels are stored row by row, 300 to a row.
int indexAt(const Frame& frame, int x, int y) { return int(frame[std::size_t(y) * kScreenWidth + x] / 0x111111u); }

// Folds every pixel into one 64-bit value with xor and multiply, so that thousands of frames can
// be compared cheaply. Equal frames always give equal hashes.
std::uint64_t frameHash(const Frame& frame) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint32_t pixel : frame) {
        hash = (hash ^ pixel) * 1099511628211ull;
    }
    return hash;
}

Frame renderAll(const CdgWriter& writer, const TempFolder& folder) {
    const auto path = folder.file("stream.cdg");
    writer.save(path);
    CDGDecoder decoder;
    std::string error;
    EXPECT_TRUE(decoder.loadFile(path, &error)) << error;
    // Seeking to the packet count applies every packet, so the frame shows the finished stream.
    decoder.seekPacket(writer.packetCount());
    Frame frame;
    decoder.renderRGB32(frame);
    return frame;
}

// Checks that every pixel of a rectangle has one index.
void expectArea(const Frame& frame, int x0, int y0, int x1, int y1, int index, const std::string& what) {
    // Both corners are inclusive. An assertion failure returns from this helper only, and the
    // caller goes on.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            ASSERT_EQ(indexAt(frame, x, y), index) << what << " at " << x << "," << y;
        }
    }
}

} // namespace

TEST(CDGDecoderLoad, FileSizesAndErrors) {
    TempFolder folder;
    struct Case {
        std::size_t size;
        bool loads;
        std::uint64_t packets;
    } cases[] = {{0, false, 0}, {1, false, 0}, {23, false, 0}, {24, true, 1}, {47, true, 1}, {48, true, 2}};
    // Padding packets plus size % 24 leftover bytes make a file of exactly that size. Packets are
    // size / 24, rounded down, so 47 bytes make one packet, and anything under 24 bytes is
    // refused.
    for (const Case& c : cases) {
        const auto path = folder.file("size.cdg");
        CdgWriter().padding(c.size / 24).save(path, c.size % 24);
        CDGDecoder decoder;
        std::string error;
        EXPECT_EQ(decoder.loadFile(path, &error), c.loads) << c.size;
        EXPECT_EQ(decoder.packetCount(), c.packets) << c.size;
        EXPECT_EQ(error, c.loads ? "" : "The CDG file is empty or too small.") << c.size;
    }

    CDGDecoder decoder;
    std::string error;
    // A missing path and a directory give the same open error. A null error pointer is accepted.
    EXPECT_FALSE(decoder.loadFile(folder.file("missing.cdg"), &error));
    EXPECT_EQ(error, "Unable to open CDG file.");
    error.clear();
    EXPECT_FALSE(decoder.loadFile(folder.path, &error)) << "a folder is no CDG file";
    EXPECT_EQ(error, "Unable to open CDG file.");
    EXPECT_FALSE(decoder.loadFile(folder.file("missing.cdg"), nullptr));

    // Beyond 64 MiB (hours past any song) the file is refused instead of read without end.
    const auto huge = folder.file("huge.cdg");
    CdgWriter().padding(1).save(huge);
    // 64 MiB plus one packet, just past the limit.
    std::filesystem::resize_file(huge, (std::uintmax_t(64) << 20) + 24); // sparse: costs no disk
    error.clear();
    EXPECT_FALSE(decoder.loadFile(huge, &error));
    EXPECT_EQ(error, "Unable to open CDG file.");
    // This decoder never loaded a file, so it still has no packets.
    EXPECT_EQ(decoder.packetCount(), 0u);
}

TEST(CDGDecoderLoad, FailedLoadKeepsThePreviousFileAndPosition) {
    TempFolder folder;
    const auto good = folder.file("good.cdg");
    // Two palette packets, one preset and 1000 padding packets make the 1003 counted below.
    greyPalette().memoryPreset(7).padding(1000).save(good);
    const auto tiny = folder.file("tiny.cdg");
    CdgWriter().save(tiny, 10);

    CDGDecoder decoder;
    ASSERT_TRUE(decoder.loadFile(good));
    decoder.seekPacket(500);
    std::string error = "untouched";
    EXPECT_FALSE(decoder.loadFile(tiny, &error));
    EXPECT_FALSE(decoder.loadFile(folder.file("missing.cdg"), &error));
    // Both failed loads leave the file, the position and the picture as they were.
    EXPECT_EQ(decoder.packetCount(), 1003u);
    EXPECT_EQ(decoder.packetPosition(), 500u);
    Frame frame;
    decoder.renderRGB32(frame);
    EXPECT_EQ(indexAt(frame, 150, 100), 7);

    // A successful load replaces the file and starts at packet 0 without touching the error text.
    ASSERT_TRUE(decoder.loadFile(good, &error));
    // The success leaves the text written by the last failure in place.
    EXPECT_EQ(error, "Unable to open CDG file.");
    EXPECT_EQ(decoder.packetPosition(), 0u);

    // Clear leaves an empty decoder. A seek on it stays at 0, and rendering gives black.
    decoder.clear();
    EXPECT_EQ(decoder.packetCount(), 0u);
    decoder.seekPacket(100);
    EXPECT_EQ(decoder.packetPosition(), 0u);
    decoder.renderRGB32(frame);
    EXPECT_EQ(frame, Frame(kFramePixelCount, 0u));
}

TEST(CDGDecoderSeek, TimeToPacket) {
    TempFolder folder;
    const auto path = folder.file("long.cdg");
    CdgWriter().padding(1000).save(path);
    CDGDecoder decoder;
    ASSERT_TRUE(decoder.loadFile(path));
    // At 300 packets a second the result rounds down: 0.0034 s is 1.02, so 1, and 3.3333 s is
    // 999.99, so 999. NaN and both infinities go to 0, and anything past the end stops at the 1000
    // packets. The cases jump back and forth to show that each seek ignores the previous position.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        std::uint64_t position;
    } cases[] = {
        {2.0, 600}, {std::nan(""), 0}, {3.0, 900},   {inf, 0},    {1.5, 450},    {-inf, 0},     {1.0, 300},   {0.0, 0},
        {2.0, 600}, {-1.0, 0},         {1e30, 1000}, {0.0034, 1}, {1e300, 1000}, {3.3333, 999}, {10.0, 1000},
    };
    for (const Case& c : cases) {
        decoder.seekSeconds(c.seconds);
        EXPECT_EQ(decoder.packetPosition(), c.position) << c.seconds;
    }
}

TEST(CDGDecoderRender, EmptyDecoderGivesBlackFrameOfExactSize) {
    CDGDecoder decoder;
    // Whatever the size and content of the vector passed in, the result is exactly one black
    // frame.
    for (std::size_t previous : {std::size_t(0), std::size_t(10), kFramePixelCount + 77}) {
        Frame frame(previous, 0xDEADBEEF);
        decoder.renderRGB32(frame);
        EXPECT_EQ(frame, Frame(kFramePixelCount, 0u)) << previous;
    }
}

TEST(CDGDecoderInstructions, EachInstructionOnTheScreen) {
    using Check = std::function<void(const Frame&)>;
    struct Case {
        const char* name;
        std::function<void(CdgWriter&)> build;
        Check check;
    };
    // One byte per line of a 12-line tile, repeating every four lines. Only the low six bits of
    // each byte are shown as pixels.
    const std::array<std::uint8_t, 12> stripes = {0x20, 0x01, 0x3F, 0x00, 0x20, 0x01,
                                                  0x3F, 0x00, 0x20, 0x01, 0x3F, 0x00};
    const Case cases[] = {
        {"memory preset fills the whole screen", [](CdgWriter& w) { w.memoryPreset(9); },
         [](const Frame& f) { expectArea(f, 0, 0, 299, 215, 9, "preset"); }},
        {"memory preset with a repeat count changes nothing",
         [](CdgWriter& w) { w.memoryPreset(9).memoryPreset(4, 1); },
         [](const Frame& f) { expectArea(f, 0, 0, 299, 215, 9, "repeat"); }},
        {"border preset paints only the border", [](CdgWriter& w) { w.memoryPreset(3).borderPreset(0x1C); },
         [](const Frame& f) {
             // 0x1C keeps its low four bits, index 12. The border is the top and bottom 12 rows
             // and the left and right 6 columns. Index 3 from the preset remains inside.
             expectArea(f, 0, 0, 299, 11, 12, "top");
             expectArea(f, 0, 204, 299, 215, 12, "bottom");
             expectArea(f, 0, 12, 5, 203, 12, "left");
             expectArea(f, 294, 12, 299, 203, 12, "right");
             expectArea(f, 6, 12, 293, 203, 3, "inside");
         }},
        {"tile bits run left to right, set bits take colour 1",
         [&](CdgWriter& w) { w.memoryPreset(0).tile(2, 0x15, 1, 2, stripes); },
         [](const Frame& f) {
             // tile at x 12-17, y 12-23; line 0 only bit 5 (x 12), line 1 only bit 0 (x 17)
             EXPECT_EQ(indexAt(f, 12, 12), 5);
             // Clear bits take the first colour, index 2. The second colour, 0x15, keeps its low
             // four bits as index 5.
             expectArea(f, 13, 12, 17, 12, 2, "line 0");
             expectArea(f, 12, 13, 16, 13, 2, "line 1");
             EXPECT_EQ(indexAt(f, 17, 13), 5);
             expectArea(f, 12, 14, 17, 14, 5, "line 2");
             expectArea(f, 12, 15, 17, 15, 2, "line 3");
             EXPECT_EQ(indexAt(f, 11, 12), 0);
             EXPECT_EQ(indexAt(f, 18, 12), 0);
         }},
        {"tile at row 17 column 49 covers the bottom right corner",
         [](CdgWriter& w) { w.memoryPreset(0).solidTile(0, 6, 17, 49); },
         [](const Frame& f) {
             // Tiles are 6 pixels wide and 12 high on a grid of 18 rows by 50 columns, so row 17,
             // column 49 covers x 294 to 299 and y 204 to 215.
             expectArea(f, 294, 204, 299, 215, 6, "corner");
             EXPECT_EQ(indexAt(f, 293, 215), 0);
             EXPECT_EQ(indexAt(f, 299, 203), 0);
         }},
        {"tiles outside the grid change nothing",
         [](CdgWriter& w) { w.memoryPreset(1).solidTile(4, 4, 18, 0).solidTile(4, 4, 0, 50).solidTile(4, 4, 31, 63); },
         [](const Frame& f) { expectArea(f, 0, 0, 299, 215, 1, "outside"); }},
        {"XOR tile applied twice restores the picture",
         [&](CdgWriter& w) {
             // The first tile at row 5, column 5 covers x 30 to 35 and y 60 to 71. The two XOR
             // tiles cancel out.
             w.memoryPreset(0)
                 .tile(3, 12, 5, 5, stripes)
                 .tile(6, 9, 5, 5, stripes, true)
                 .tile(6, 9, 5, 5, stripes, true);
         },
         [](const Frame& f) {
             EXPECT_EQ(indexAt(f, 30, 60), 12);
             EXPECT_EQ(indexAt(f, 31, 60), 3);
         }},
        {"XOR tile combines colour indices", [](CdgWriter& w) { w.memoryPreset(5).solidTile(0, 3, 0, 0, 0x3F, true); },
         [](const Frame& f) {
             // 5 ^ 3 is 6. Pixel (6, 0) lies in the next tile column and keeps the preset's 5.
             EXPECT_EQ(indexAt(f, 0, 0), 5 ^ 3);
             EXPECT_EQ(indexAt(f, 6, 0), 5);
         }},
        {"scroll with both commands 0 moves nothing",
         [](CdgWriter& w) {
             // The first scroll argument picks copy (true), which wraps, or preset (false), which
             // fills with the given colour. Each direction's command is followed by its fine
             // offset.
             w.memoryPreset(0).solidTile(0, 7, 0, 0).scroll(true, 4, CdgWriter::kStay, 0, CdgWriter::kStay, 0);
         },
         [](const Frame& f) {
             expectArea(f, 0, 0, 5, 11, 7, "still");
             EXPECT_EQ(indexAt(f, 6, 0), 0);
         }},
        {"scroll copy right wraps the last columns to the first",
         [](CdgWriter& w) {
             // Column 49 at row 3 covers x 294 to 299 and y 36 to 47. Moving right by 6 wraps it
             // onto x 0 to 5.
             w.memoryPreset(0).solidTile(0, 7, 3, 49).scroll(true, 4, CdgWriter::kForward, 0, CdgWriter::kStay, 0);
         },
         [](const Frame& f) {
             expectArea(f, 0, 36, 5, 47, 7, "wrapped");
             EXPECT_EQ(indexAt(f, 294, 36), 0);
         }},
        {"scroll preset right fills the first columns",
         [](CdgWriter& w) {
             // A preset scroll fills the 6 columns it uncovers with colour 4 down the whole
             // height. The tile at x 0 to 5 moves to x 6 to 11.
             w.memoryPreset(0).solidTile(0, 7, 3, 0).scroll(false, 4, CdgWriter::kForward, 0, CdgWriter::kStay, 0);
         },
         [](const Frame& f) {
             expectArea(f, 0, 0, 5, 215, 4, "fill");
             expectArea(f, 6, 36, 11, 47, 7, "moved");
             EXPECT_EQ(indexAt(f, 12, 36), 0);
         }},
        {"scroll copy left wraps the first columns to the last",
         [](CdgWriter& w) {
             w.memoryPreset(0).solidTile(0, 7, 3, 0).scroll(true, 4, CdgWriter::kBackward, 0, CdgWriter::kStay, 0);
         },
         [](const Frame& f) {
             expectArea(f, 294, 36, 299, 47, 7, "wrapped");
             EXPECT_EQ(indexAt(f, 0, 36), 0);
         }},
        {"scroll preset up fills the last rows",
         [](CdgWriter& w) {
             // The tile at row 1, column 3 (y 12 to 23, x 18 to 23) moves up to y 0 to 11. The
             // bottom 12 rows are filled with colour 8.
             w.memoryPreset(0).solidTile(0, 7, 1, 3).scroll(false, 8, CdgWriter::kStay, 0, CdgWriter::kBackward, 0);
         },
         [](const Frame& f) {
             expectArea(f, 18, 0, 23, 11, 7, "moved");
             expectArea(f, 0, 204, 299, 215, 8, "fill");
         }},
        {"scroll copy down wraps the last rows to the top",
         [](CdgWriter& w) {
             // Row 17 moves down by 12 and wraps to rows 0 to 11.
             w.memoryPreset(0).solidTile(0, 7, 17, 3).scroll(true, 8, CdgWriter::kStay, 0, CdgWriter::kForward, 0);
         },
         [](const Frame& f) {
             expectArea(f, 18, 0, 23, 11, 7, "wrapped");
             EXPECT_EQ(indexAt(f, 18, 204), 0);
         }},
        {"scroll copy diagonally wraps the corner",
         [](CdgWriter& w) {
             // One packet moves both ways, so the bottom-right tile lands at the top left.
             w.memoryPreset(0).solidTile(0, 7, 17, 49).scroll(true, 0, CdgWriter::kForward, 0, CdgWriter::kForward, 0);
         },
         [](const Frame& f) {
             expectArea(f, 0, 0, 5, 11, 7, "corner");
             EXPECT_EQ(indexAt(f, 294, 204), 0);
         }},
        {"scroll command 3 moves nothing in that direction",
         [](CdgWriter& w) {
             // Horizontal command 3 does not move, while the vertical forward step moves tile (2,
             // 2) from y 24 to 35 down to y 36 to 47.
             w.memoryPreset(0).solidTile(0, 7, 2, 2).scroll(false, 4, CdgWriter::kNoMove, 0, CdgWriter::kForward, 0);
         },
         [](const Frame& f) {
             expectArea(f, 12, 36, 17, 47, 7, "down only");
             EXPECT_EQ(indexAt(f, 12, 24), 0);
         }},
        {"horizontal offset 3 shifts the output by three columns with wrap",
         [](CdgWriter& w) {
             // Output column x reads plane column (x + 3) % 300. Offsets only change what is read,
             // not the stored plane.
             w.memoryPreset(0).solidTile(0, 7, 0, 0, 0x04).scroll(true, 0, CdgWriter::kStay, 3, CdgWriter::kStay, 0);
         },
         [](const Frame& f) {
             // plane column 3 set on every line of tile (0,0); plane column 0 is 0
             EXPECT_EQ(indexAt(f, 0, 0), 7);
             EXPECT_EQ(indexAt(f, 297, 0), 0);
             EXPECT_EQ(indexAt(f, 1, 0), 0);
         }},
        {"horizontal offset 3 brings plane column 0 to output column 297",
         [](CdgWriter& w) {
             w.memoryPreset(0).solidTile(0, 7, 0, 0, 0x20).scroll(true, 0, CdgWriter::kStay, 3, CdgWriter::kStay, 0);
         },
         [](const Frame& f) {
             // (297 + 3) % 300 is 0.
             EXPECT_EQ(indexAt(f, 297, 0), 7);
             EXPECT_EQ(indexAt(f, 0, 0), 0);
         }},
        {"vertical offset 15 brings plane row 0 to output row 201",
         [](CdgWriter& w) {
             // Output row y reads plane row (y + 15) % 216, so output row 201 reads 216 % 216 = 0.
             w.memoryPreset(0).solidTile(0, 7, 0, 0).scroll(true, 0, CdgWriter::kStay, 0, CdgWriter::kStay, 15);
         },
         [](const Frame& f) {
             EXPECT_EQ(indexAt(f, 0, 201), 7);
             EXPECT_EQ(indexAt(f, 0, 200), 0);
             EXPECT_EQ(indexAt(f, 0, 0), 0);
         }},
        {"transparent index renders as 0 whatever its palette entry",
         [](CdgWriter& w) { w.memoryPreset(5).solidTile(0, 6, 0, 0).transparentColor(0x15); },
         [](const Frame& f) {
             // 0x15 keeps its low four bits, index 5. The preset's index 5 renders as 0 although
             // its palette entry is 0x555555, while the tile's index 6 shows normally.
             EXPECT_EQ(f[150 * kScreenWidth + 100], 0u);
             EXPECT_EQ(indexAt(f, 0, 0), 6);
         }},
        {"other commands and unlisted instructions change nothing",
         [](CdgWriter& w) {
             w.memoryPreset(2);
             // The command byte is 8, not 9, so this packet is skipped.
             w.raw(8, CdgWriter::kMemoryPreset, {5});
             w.raw(0x49, CdgWriter::kMemoryPreset, {6}); // command bits above the low six are ignored
             // Instructions 3, 7 and 63 are skipped, which leaves the 6 from the previous packet.
             w.raw(9, 3, {5}).raw(9, 7, {5}).raw(9, 63, {5});
         },
         [](const Frame& f) { expectArea(f, 0, 0, 299, 215, 6, "unchanged"); }},
    };
    // Each case gets its own folder and starts from the grey palette.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        CdgWriter writer = greyPalette();
        c.build(writer);
        c.check(renderAll(writer, folder));
    }
}

TEST(CDGDecoderInstructions, ColorTableDecoding) {
    TempFolder folder;
    CdgWriter writer;
    // Data bytes for the upper eight entries. Masked to six bits they give the highest level on
    // every channel, so entries 8 to 15 render white.
    CdgWriter::Data all{};
    all.fill(0xFF); // bits above the low six are ignored
    writer.raw(9, CdgWriter::kLoadColorsHigh, all);
    // Each 12-bit value has four bits per channel, and each level is multiplied by 17 in the
    // frame, as in ReferenceScreen: 0x9AC becomes 0x99AACC and 0xF becomes 0xFF.
    writer.colorTable(0, {0x000, 0xF00, 0x0F0, 0x00F, 0x123, 0x9AC, 0x5E7, 0xFFF});
    for (std::uint8_t i = 0; i < 16; ++i) {
        // Index i, as both first and second colour, at row 0, column i, so pixel i * 6 of the top
        // line shows entry i.
        writer.solidTile(i, i, 0, i); // tile column i shows index i
    }
    const Frame frame = renderAll(writer, folder);
    const std::uint32_t expected[16] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x112233, 0x99AACC, 0x55EE77, 0xFFFFFF,
                                        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(frame[std::size_t(i) * 6], expected[i]) << "entry " << i;
    }
}

// Sequential decoding and any order of seeks must show the same picture at every packet position.
TEST(CDGDecoderSeek, RandomSeeksMatchSequentialDecoding) {
    TempFolder folder;
    const std::size_t packets = 4000;
    const auto path = folder.file("showcase.cdg");
    tavorn::test::makeShowcaseStream(packets, 777).save(path);

    // Seeking forward one packet at a time records the hash of the picture after each of the 0 to
    // 4000 packets.
    CDGDecoder sequential;
    ASSERT_TRUE(sequential.loadFile(path));
    std::vector<std::uint64_t> expected(packets + 1);
    Frame frame;
    for (std::uint64_t p = 0; p <= packets; ++p) {
        sequential.seekPacket(p);
        sequential.renderRGB32(frame);
        expected[p] = frameHash(frame);
    }

    CDGDecoder seeking;
    ASSERT_TRUE(seeking.loadFile(path));
    std::mt19937_64 random(99);
    // Jumps of every kind: back by one, across checkpoints, exactly 900 and 901 ahead, past the end.
    std::vector<std::uint64_t> targets = {0,   1,    0,    899,  900,  901,  1801, 1800,
                                          899, 1799, 2700, 3600, 3999, 4000, 5000, 0};
    for (int i = 0; i < 600; ++i) {
        // Random targets reach up to 49 packets past the end.
        targets.push_back(random() % (packets + 50));
    }
    std::uint64_t current = 0;
    for (int i = 0; i < 300; ++i) {
        current = (current + random() % 8) % (packets + 1); // playback-like small steps
        targets.push_back(current);
    }
    for (std::uint64_t target : targets) {
        seeking.seekPacket(target);
        // Targets past the end must land on the last packet and show its picture.
        const std::uint64_t capped = std::min<std::uint64_t>(target, packets);
        ASSERT_EQ(seeking.packetPosition(), capped);
        seeking.renderRGB32(frame);
        ASSERT_EQ(frameHash(frame), expected[capped]) << "after seeking to " << target;
    }
}

TEST(CDGDecoderFuzz, HostileFilesNeverCrashOrHang) {
    TempFolder folder;
    std::mt19937_64 random(2024);
    // Runs for three seconds and at least 20 rounds. The seed is fixed, but the number of rounds
    // depends on speed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const auto path = folder.file("fuzz.cdg");
    Frame frame;
    int rounds = 0;
    while (std::chrono::steady_clock::now() < deadline || rounds < 20) {
        ++rounds;
        CdgWriter writer;
        const std::size_t size = random() % 40000;
        if (rounds % 2 == 0) {
            // random bytes, with command 9 made common so that the handlers see garbage data
            writer.bytes.resize(size);
            for (std::size_t i = 0; i < size; ++i) {
                writer.bytes[i] = std::uint8_t(random());
                if (i % 24 == 0 && (random() & 1)) {
                    // Command 9 at a packet start makes the handlers decode random data.
                    writer.bytes[i] = 9;
                }
            }
        } else {
            // a valid stream cut at an arbitrary byte
            writer = tavorn::test::makeShowcaseStream(size / 24 + 1, std::uint32_t(random()));
            writer.bytes.resize(size);
        }
        writer.save(path);

        CDGDecoder decoder;
        std::string error;
        const bool loaded = decoder.loadFile(path, &error);
        // A load must succeed exactly when one whole packet is present, and the packet count drops
        // the partial tail.
        ASSERT_EQ(loaded, size >= 24) << error;
        ASSERT_EQ(decoder.packetCount(), size / 24);
        for (int i = 0; i < 20; ++i) {
            if (random() & 1) {
                decoder.seekPacket(random() % (size / 24 + 100));
            } else {
                // NaN, negative, huge and ordinary times, up to 66 seconds.
                const double values[] = {std::nan(""), -3.0, 1e308, double(random() % 200) / 3.0};
                decoder.seekSeconds(values[random() % 4]);
            }
            // After every kind of seek the position stays within the file, and the frame keeps its
            // exact size.
            ASSERT_LE(decoder.packetPosition(), decoder.packetCount());
            decoder.renderRGB32(frame);
            ASSERT_EQ(frame.size(), kFramePixelCount);
        }
    }
}

namespace {

// A direct, unoptimised model of the CD+G screen: every scroll moves every pixel. The decoder turns its
// plane like a ring instead; both must show the same frames.
struct ReferenceScreen {
    // Palette indices in rows and columns. Scrolls move these pixels themselves.
    std::uint8_t pixels[216][300] = {};
    std::uint32_t palette[16] = {};
    // 255 never equals a four-bit index, so nothing is transparent until instruction 28 sets a
    // colour.
    int transparent = 255;
    // The fine offsets from the last scroll, applied only when rendering.
    int hOffset = 0;
    int vOffset = 0;

    void apply(const std::uint8_t* packet) {
        // Only the low six bits of the command byte count, and only command 9 draws.
        if ((packet[0] & 0x3F) != 9) {
            return;
        }
        // The 16 data bytes start at offset 4. Instruction 1 is a memory preset, and it counts
        // only with a repeat count of 0.
        const std::uint8_t* d = packet + 4;
        const int instruction = packet[1] & 0x3F;
        if (instruction == 1 && (d[1] & 15) == 0) {
            std::memset(pixels, d[0] & 15, sizeof pixels);
        } else if (instruction == 2) {
            // Instruction 2 paints only the 12-row and 6-column border.
            for (int y = 0; y < 216; ++y) {
                for (int x = 0; x < 300; ++x) {
                    if (y < 12 || y >= 204 || x < 6 || x >= 294) {
                        pixels[y][x] = d[0] & 15;
                    }
                }
            }
        } else if (instruction == 6 || instruction == 38) {
            // Instructions 6 (plain) and 38 (XOR) share this path. Row and column are masked and
            // then dropped when beyond the 18 × 50 grid.
            const int row = d[2] & 31;
            const int column = d[3] & 63;
            if (row >= 18 || column >= 50) {
                return;
            }
            for (int k = 0; k < 12; ++k) {
                for (int i = 0; i < 6; ++i) {
                    // Bit 5 - i gives column i, so the highest of the six bits is the leftmost
                    // pixel. A set bit picks the second colour.
                    const int color = (d[4 + k] >> (5 - i)) & 1 ? d[1] & 15 : d[0] & 15;
                    std::uint8_t& pixel = pixels[row * 12 + k][column * 6 + i];
                    // The XOR result is kept within four bits.
                    pixel = std::uint8_t(instruction == 38 ? (pixel ^ color) & 15 : color);
                }
            }
        } else if (instruction == 20 || instruction == 24) {
            // The offsets are updated even when neither direction moves.
            hOffset = d[1] & 7;
            vOffset = d[2] & 15;
            // The move commands sit in bits 4 to 5: 1 steps forward by a tile, 2 steps back, and 0
            // and 3 stay put.
            const int h = (d[1] >> 4) & 3;
            const int v = (d[2] >> 4) & 3;
            const int dx = h == 1 ? 6 : h == 2 ? -6 : 0;
            const int dy = v == 1 ? 12 : v == 2 ? -12 : 0;
            if (h == 0 && v == 0) {
                return;
            }
            // Reading from a copy keeps already-moved pixels from being moved again.
            std::uint8_t old[216][300];
            std::memcpy(old, pixels, sizeof old);
            for (int y = 0; y < 216; ++y) {
                for (int x = 0; x < 300; ++x) {
                    // Each destination pulls the pixel one step against the move.
                    int sy = y - dy;
                    int sx = x - dx;
                    // Instruction 24 copies with wrap on both axes. Instruction 20 fills the
                    // uncovered pixels with colour d[0].
                    if (instruction == 24) {
                        pixels[y][x] = old[(sy + 216) % 216][(sx + 300) % 300];
                    } else {
                        const bool inside = sy >= 0 && sy < 216 && sx >= 0 && sx < 300;
                        pixels[y][x] = inside ? old[sy][sx] : std::uint8_t(d[0] & 15);
                    }
                }
            }
        } else if (instruction == 28) {
            // Instruction 28 sets the transparent index.
            transparent = d[0] & 15;
        } else if (instruction == 30 || instruction == 31) {
            // Instructions 30 and 31 load entries 0 to 7 and 8 to 15, two six-bit bytes per entry.
            for (int j = 0; j < 8; ++j) {
                const std::uint32_t hi = d[2 * j] & 0x3F;
                const std::uint32_t lo = d[2 * j + 1] & 0x3F;
                // Red is the first byte's upper four bits. Green is its low two bits followed by
                // the second byte's bits 4 to 5. Blue is the second byte's low four bits.
                const std::uint32_t r = (hi >> 2) & 15;
                const std::uint32_t g = ((hi & 3) << 2) | ((lo >> 4) & 3);
                const std::uint32_t b = lo & 15;
                // Multiplying by 17 spreads a four-bit level over eight bits: 15 becomes 255.
                palette[(instruction == 31 ? 8 : 0) + j] = (r * 17) << 16 | (g * 17) << 8 | (b * 17);
            }
        }
    }

    Frame render() const {
        Frame frame(kFramePixelCount);
        for (int y = 0; y < 216; ++y) {
            for (int x = 0; x < 300; ++x) {
                // The offsets move where each output pixel is read in the plane, with wrap.
                const int index = pixels[(y + vOffset) % 216][(x + hOffset) % 300];
                frame[std::size_t(y) * 300 + x] = index == transparent ? 0u : palette[index];
            }
        }
        return frame;
    }
};

} // namespace

TEST(CDGDecoderRender, MatchesADirectModelOfTheScreen) {
    TempFolder folder;
    // Scroll-heavy: several seeds so that scrolls of every kind meet tiles and border presets.
    for (std::uint32_t seed : {3u, 17u, 4242u}) {
        // Three seeds, so that scrolls of every kind meet tiles and border presets.
        const tavorn::test::CdgWriter writer = tavorn::test::makeShowcaseStream(3000, seed);
        const auto path = folder.file("model.cdg");
        writer.save(path);
        CDGDecoder decoder;
        ASSERT_TRUE(decoder.loadFile(path));
        ReferenceScreen model;
        Frame frame;
        for (std::size_t p = 0; p < writer.packetCount(); ++p) {
            // The model applies one packet at a time, straight from the writer's bytes.
            model.apply(writer.bytes.data() + p * 24);
            if (p % 7 == 0 || p + 1 == writer.packetCount()) {
                // After packets 0 to p the model has applied p + 1 packets, so the decoder seeks
                // to p + 1. Comparing every seventh packet and after the last keeps the run short.
                decoder.seekPacket(p + 1);
                decoder.renderRGB32(frame);
                ASSERT_EQ(frame, model.render()) << "seed " << seed << " after packet " << p;
            }
        }
    }
}
