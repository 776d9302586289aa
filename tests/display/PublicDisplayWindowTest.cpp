// The Audience window for real under an X display: what it shows, its close box, monitor and modes.
#include "display/PublicDisplay.h"

#include "cdg/CDGDecoder.h"
#include "support/CdgWriter.h"
#include "ui/text/Localization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tavorn::display;

namespace {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    // Index is row times width plus column, e.g. (3, 2) in a 1280-wide read is word 2563; the
    // alpha byte is masked off so results compare with plain 0xRRGGBB values, and callers keep x
    // and y inside width and height.
    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x] & 0x00FFFFFFu; }
};

// Packs red, green and blue into 0xRRGGBB and drops alpha, matching what Pixels::at returns.
std::uint32_t rgb(OverlayColor c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

// Compares blue, green and red one byte at a time and ignores alpha, e.g. 0x102030 and 0x112031
// are near with tolerance 2, while 0x102030 and 0x132030 are not.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (da > tolerance || da < -tolerance) {
            return false;
        }
    }
    return true;
}

// A colour blended over opaque black, as the renderer does for the translucent bands.
std::uint32_t overBlack(OverlayColor c) {
    // Integer division truncates, e.g. a channel of 200 at alpha 128 gives 25600 / 255 = 100; the
    // product of two bytes fits an int, so it cannot overflow.
    auto blend = [&](std::uint8_t v) { return static_cast<std::uint32_t>(v * c.a / 255); };
    return (blend(c.r) << 16) | (blend(c.g) << 8) | blend(c.b);
}

namespace fs = std::filesystem;

// A fresh folder under the test build's temporary folder, removed again at the end of its scope.
struct TempFolder {
    fs::path path;
    TempFolder() {
        // The counter keeps folders made by one process apart, and the process id keeps test
        // processes running side by side apart.
        static int serial = 0;
        path = fs::path(TAVORN_TEST_TMP) / ("display-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::create_directories(path);
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Four quadrants of distinct colours (top left, top right, bottom left, bottom right), as the CD+G
// palette gives them: 4-bit channels widened to 8 bits.
constexpr std::uint16_t kQuadrants444[4] = {0xC21, 0x1C2, 0x21C, 0xDD0};
// The expected 0xRRGGBB of each quadrant, in the same order as the 4-bit table, for direct
// comparison with Pixels::at.
constexpr std::uint32_t kQuadrants[4] = {
    tavorn::test::CdgWriter::expand(kQuadrants444[0]), tavorn::test::CdgWriter::expand(kQuadrants444[1]),
    tavorn::test::CdgWriter::expand(kQuadrants444[2]), tavorn::test::CdgWriter::expand(kQuadrants444[3])};

// The frame of a CDG file written at test time: the screen preset to the first colour, then tiles
// of the other three over the other quadrants (tile grid 50 x 18, so quadrants meet at 150, 108).
std::vector<std::uint32_t> quadrantFrame() {
    tavorn::test::CdgWriter writer;
    // The four quadrant colours are loaded in quadrant order, so colour index q paints quadrant q.
    writer.colorTable(0, {kQuadrants444[0], kQuadrants444[1], kQuadrants444[2], kQuadrants444[3], 0, 0, 0, 0});
    // The preset fills the whole screen with colour 0, which is why quadrant 0 needs no tiles.
    writer.memoryPreset(0);
    for (std::uint8_t row = 0; row < 18; ++row) {
        for (std::uint8_t column = 0; column < 50; ++column) {
            // Rows 9 and up are the bottom half and columns 25 and up the right half, e.g. row 10,
            // column 30 gives 2 + 1 = quadrant 3, bottom right.
            const std::uint8_t quadrant = (row >= 9 ? 2 : 0) + (column >= 25 ? 1 : 0);
            if (quadrant != 0) {
                writer.solidTile(quadrant, quadrant, row, column);
            }
        }
    }
    TempFolder folder;
    const fs::path file = folder.path / "quadrants.cdg";
    writer.save(file);
    tavorn::cdg::CDGDecoder decoder;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_TRUE(decoder.loadFile(file, &error)) << error;
    // At 300 packets a second the song lasts packetCount / 300 seconds, e.g. 900 packets is 3 s;
    // one more second makes sure every packet has been applied before the frame is read.
    decoder.seekSeconds(static_cast<double>(writer.packetCount()) / 300.0 + 1.0);
    std::vector<std::uint32_t> frame;
    decoder.renderRGB32(frame);
    // One 32-bit word per pixel of the 300 x 216 screen.
    EXPECT_EQ(frame.size(), 300u * 216u);
    return frame;
}

// Reads block-font text of `length` characters back from the pixels: a dot is lit when its pixel
// has the text colour.
std::string readBlockText(const Pixels& px, float x, float y, int scale, OverlayColor color, std::size_t length) {
    // Every read cell is matched against the glyphs of these characters; a cell matching none
    // reads as '#'.
    static const std::string alphabet = " !%&()+-./0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ|?";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        std::array<std::uint8_t, kGlyphRows> rows{};
        // Cells are kGlyphAdvanceDots dots apart and each dot is scale pixels wide, so the i-th
        // cell starts i times that far right of x.
        const int cellX = static_cast<int>(x) + static_cast<int>(i) * kGlyphAdvanceDots * scale;
        for (int r = 0; r < kGlyphRows; ++r) {
            for (int c = 0; c < kGlyphColumns; ++c) {
                // Samples the centre of each scaled dot, e.g. with scale 2 column 3 is read at 3 *
                // 2 + 1 = 7 pixels into the cell.
                const int sx = cellX + c * scale + scale / 2;
                const int sy = static_cast<int>(y) + r * scale + scale / 2;
                // Samples past the right or bottom edge count as unlit; a tolerance of 2 absorbs
                // rounding in the renderer's colours.
                if (sx < px.width && sy < px.height && near(px.at(sx, sy), rgb(color), 2)) {
                    // Column 0 sets bit 0x10 and each further column the next lower bit, e.g.
                    // column 2 sets 0x04, the layout the rows from blockGlyph are compared
                    // against.
                    rows[r] |= static_cast<std::uint8_t>(0x10 >> c);
                }
            }
        }
        // '#' is outside the alphabet, so an unreadable cell can never pass for the expected text.
        char found = '#';
        for (const char candidate : alphabet) {
            if (blockGlyph(static_cast<unsigned char>(candidate)) == rows) {
                found = candidate;
                break;
            }
        }
        text += found;
    }
    return text;
}

// Only ASCII a to z are raised, since the read-back alphabet has no lower-case letters to compare
// with.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

class AudienceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display the test is skipped before SDL starts, so TearDown must not call
        // SDL_Quit.
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X display (DISPLAY is set by scripts/test-env.sh)";
        }
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        // Set only after a successful init; gtest still runs TearDown after a skip or a failed
        // assertion in SetUp, and reads this flag there.
        sdlStarted = true;
        // The language is global, so it is reset here and in TearDown to keep one test's choice
        // from leaking into the next.
        tavorn::ui::activeLanguage = 0;
        // Run from an empty folder, so that no shipped logo is found around the working folder.
        previousFolder = fs::current_path();
        // The folder sits in an optional so TearDown can restore the old working folder first and
        // only then remove this one.
        workFolder.emplace();
        fs::current_path(workFolder->path);
    }

    void TearDown() override {
        // The window is destroyed before SDL is shut down.
        display.destroy();
        tavorn::ui::activeLanguage = 0;
        if (workFolder) {
            fs::current_path(previousFolder);
            workFolder.reset();
        }
        if (sdlStarted) {
            SDL_Quit();
        }
    }

    static SDL_Window* audienceWindow() {
        int count = 0;
        // SDL hands back an array the caller frees, even when no window matches.
        SDL_Window** windows = SDL_GetWindows(&count);
        SDL_Window* found = nullptr;
        for (int i = 0; windows != nullptr && i < count; ++i) {
            const char* title = SDL_GetWindowTitle(windows[i]);
            // Windows are matched by title; if several match, the last one wins, and nullptr comes
            // back when none exists, e.g. after destroy.
            if (title != nullptr && std::strcmp(title, kAudienceWindowTitle) == 0) {
                found = windows[i];
            }
        }
        SDL_free(windows);
        return found;
    }

    static SDL_Renderer* audienceRenderer() { return SDL_GetRenderer(audienceWindow()); }

    // Pumps window events into the display and lets it redraw until `done` holds; only a hung display
    // reaches the deadline, however busy the machine is.
    bool runUntil(const std::function<bool()>& done) {
        // 30 seconds from now on SDL's millisecond clock.
        const std::uint64_t deadline = SDL_GetTicks() + 30000;
        while (SDL_GetTicks() < deadline) {
            SDL_Event event;
            // All queued events are handed over before each render, so resizes and mode changes
            // reach the display before it draws.
            while (SDL_PollEvent(&event)) {
                display.handleEvent(event);
            }
            display.render();
            if (done()) {
                return true;
            }
            SDL_Delay(5);
        }
        return false;
    }

    bool outputIs(int w, int h) {
        int outW = 0;
        int outH = 0;
        // The output size is in pixels, which can differ from the window size under display
        // scaling, so tests compare this rather than the window size.
        SDL_GetRenderOutputSize(audienceRenderer(), &outW, &outH);
        return outW == w && outH == h;
    }

    // Shows the window windowed with an output of w x h pixels.
    void showWindowed(int w, int h) {
        display.setVisible(true);
        ASSERT_TRUE(display.visible());
        SDL_Window* window = audienceWindow();
        ASSERT_NE(window, nullptr);
        SDL_SetWindowSize(window, w, h);
        // Asks SDL to wait for the pending resize; runUntil then waits until the renderer's output
        // matches as well.
        SDL_SyncWindow(window);
        ASSERT_TRUE(runUntil([&] { return outputIs(w, h); })) << "output never became " << w << "x" << h;
        display.present(true);
    }

    static Pixels readOutput() {
        Pixels px;
        // A null rectangle reads the whole current output.
        SDL_Surface* shot = SDL_RenderReadPixels(audienceRenderer(), nullptr);
        if (shot == nullptr) {
            ADD_FAILURE() << "SDL_RenderReadPixels: " << SDL_GetError();
            // An empty Pixels after a recorded failure; callers then fail on its zero size.
            return px;
        }
        // Converting to ARGB8888 makes Pixels::at hold whatever format the renderer reads back in.
        SDL_Surface* argb = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ARGB8888);
        SDL_DestroySurface(shot);
        px.width = argb->w;
        px.height = argb->h;
        px.argb.resize(static_cast<std::size_t>(px.width) * px.height);
        for (int y = 0; y < px.height; ++y) {
            // Rows are copied one by one because the surface pitch can be larger than width times
            // 4 bytes.
            std::memcpy(&px.argb[static_cast<std::size_t>(y) * px.width],
                        static_cast<const std::uint8_t*>(argb->pixels) + static_cast<std::size_t>(y) * argb->pitch,
                        static_cast<std::size_t>(px.width) * 4);
        }
        SDL_DestroySurface(argb);
        return px;
    }

    // Paints the output without presenting it, so that a later read shows whether the display redrew.
    static void paintMarker() {
        SDL_Renderer* renderer = audienceRenderer();
        // Opaque magenta, a colour the display itself is not expected to draw at the corner.
        SDL_SetRenderDrawColor(renderer, 255, 0, 255, 255);
        SDL_RenderClear(renderer);
    }

    // Still magenta means the last render left the output untouched.
    static bool showsMarker() { return readOutput().at(2, 2) == 0xFF00FFu; }

    PublicDisplay display;
    bool sdlStarted = false;
    fs::path previousFolder;
    // Empty until SetUp creates it, so TearDown only restores the working folder when it was
    // changed.
    std::optional<TempFolder> workFolder;
};

AudienceOverlayInfo sampleInfo() {
    AudienceOverlayInfo info;
    info.currentTitle = "Artist - Song";
    // An empty singer is shown as a guest, as the second line's check expects.
    info.currentSinger = "";
    info.currentPitchSemitones = 2.0;
    info.currentTempoPercent = 95.0;
    info.currentFadeNextSong = true;
    info.currentFadeDurationMs = 4000;
    // The current song's start time in microseconds, i.e. 12.5 seconds.
    info.currentStartTimeUs = 12500000;
    info.nextTitle = "Other - Tune";
    info.nextSinger = "Bob";
    return info;
}

} // namespace

TEST_F(AudienceWindowTest, ShowsFrameBetweenBandsWithOverlayTexts) {
    struct Case {
        const char* name;
        int width, height;
        bool fullscreen;
        int language;
    };
    const Case cases[] = {
        {"720p windowed, English", 1280, 720, false, 0},
        {"720p windowed, French", 1280, 720, false, 1},
        {"1080p full screen, English", 1920, 1080, true, 0},
        {"1080p full screen, French", 1920, 1080, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before create, so each case builds a new window in its language.
        tavorn::ui::activeLanguage = c.language;
        ASSERT_TRUE(display.create()) << SDL_GetError();
        display.updateFrame(quadrantFrame(), 300, 216);
        display.setOverlayInfo(sampleInfo());
        if (c.fullscreen) {
            display.setFullscreen(true);
            display.setVisible(true);
            ASSERT_TRUE(runUntil([&] { return outputIs(c.width, c.height); }))
                << "full screen never covered the monitor";
            display.present(true);
        } else {
            showWindowed(c.width, c.height);
        }
        const Pixels px = readOutput();
        ASSERT_EQ(px.width, c.width);
        ASSERT_EQ(px.height, c.height);

        // The layout depends only on the output height, so both 720-line cases share one.
        const OverlayLayout layout = overlayLayout(c.height);
        // The picture placed with its aspect ratio kept, since stretching is off.
        const OverlayRect picture = pictureRect(c.width, c.height, 300, 216, false);
        // The picture's four quadrants, opaque, and black bars beside it.
        for (int q = 0; q < 4; ++q) {
            // Samples each quadrant's centre: q % 2 picks the right half and q / 2 the bottom
            // half, e.g. q = 3 samples at three quarters across and down.
            const int x = static_cast<int>(picture.x + picture.w * ((q % 2) ? 0.75f : 0.25f));
            const int y = static_cast<int>(picture.y + picture.h * ((q / 2) ? 0.75f : 0.25f));
            EXPECT_EQ(px.at(x, y), kQuadrants[q]) << "quadrant " << q;
        }
        // Half way between the left edge and the picture lies in the black bar beside it.
        EXPECT_EQ(px.at(static_cast<int>(picture.x) / 2, c.height / 2), 0u);
        // Both bands, translucent over black, between the text and the close box.
        EXPECT_TRUE(near(px.at(c.width * 3 / 4, layout.bandHeight - 3), overBlack(kBandFillColor), 2));
        EXPECT_TRUE(near(px.at(c.width * 3 / 4, c.height - 3), overBlack(kBandFillColor), 2));
        const OverlayRect box = closeBoxRect(c.width, c.height);
        const std::uint32_t boxPixel = px.at(static_cast<int>(box.x + box.w / 2), static_cast<int>(box.y + 3));
        // A red channel above 25 shows the close box is drawn at that spot rather than the bare
        // band.
        EXPECT_GT(static_cast<int>((boxPixel >> 16) & 0xFF), 25) << std::hex << boxPixel;

        // Brand text without a logo, then the four lines as the audience reads them.
        const float pad = static_cast<float>(layout.pad);
        // No logo exists in the empty working folder, so the brand text is drawn at the padding
        // corner.
        EXPECT_EQ(readBlockText(px, pad, pad, layout.textScale, kBrandTextColor, 6), "TAVORN");
        const float textX = static_cast<float>(layout.noLogoTextX);
        // The lines come from the same function the display uses, so this checks their placement,
        // colour and drawing, not their wording.
        const auto lines = overlayTextLines(sampleInfo(), c.width, c.height, textX, c.language);
        ASSERT_EQ(lines.size(), 4u);
        for (const OverlayTextLine& line : lines) {
            EXPECT_EQ(readBlockText(px, line.x, line.y, layout.textScale, line.color, line.text.size()),
                      upper(line.text));
        }
        // rfind with position 0 is a starts-with test on the localized singer and pitch line.
        EXPECT_EQ(
            lines[1].text.rfind(c.language == 1 ? "CHANTEUR: INVITE | TON: +2.0" : "SINGER: GUEST | PITCH: +2.0", 0),
            0u);
        // Destroyed at the end of each case so the next one starts with a new window in its own
        // language and mode.
        display.destroy();
    }
}

TEST_F(AudienceWindowTest, StretchFillsTheAreaBetweenTheBands) {
    ASSERT_TRUE(display.create());
    display.updateFrame(quadrantFrame(), 300, 216);
    display.setStretchToFill(true);
    showWindowed(1280, 720);
    const Pixels px = readOutput();
    // One pixel in from each side and 45 rows in from the top and bottom lands in each corner
    // quadrant only if the picture fills the full width and the height between the bands.
    EXPECT_EQ(px.at(1, 45), kQuadrants[0]);
    EXPECT_EQ(px.at(1278, 45), kQuadrants[1]);
    EXPECT_EQ(px.at(1, 720 - 45), kQuadrants[2]);
    EXPECT_EQ(px.at(1278, 720 - 45), kQuadrants[3]);
}

TEST_F(AudienceWindowTest, IdleOverlayAndLanguageChangeRedraws) {
    ASSERT_TRUE(display.create());
    showWindowed(1280, 720);
    Pixels px = readOutput();
    // No overlay info was ever set, so the idle texts show, read at scale 1.
    EXPECT_EQ(readBlockText(px, 58, 8, 1, kIdleLineColor, 25), "READY FOR THE NEXT SINGER");
    EXPECT_EQ(readBlockText(px, 8, 720 - 44 + 8, 1, kEmptyQueueColor, 17), "NEXT: QUEUE EMPTY");

    // The first render draws anything still pending, so the second render only redraws if
    // something changed.
    display.render();
    paintMarker();
    display.render();
    EXPECT_TRUE(showsMarker()) << "an unchanged window redrew";

    // Changing only the global language must be enough for the next render to redraw.
    tavorn::ui::activeLanguage = 1;
    display.render();
    px = readOutput();
    EXPECT_EQ(readBlockText(px, 58, 8, 1, kIdleLineColor, 30), "PRET POUR LE PROCHAIN CHANTEUR");
    EXPECT_EQ(readBlockText(px, 8, 720 - 44 + 8, 1, kEmptyQueueColor, 18), "SUIVANT: FILE VIDE");
}

TEST_F(AudienceWindowTest, RedrawsOnlyWhenOverlayOrFrameChanged) {
    ASSERT_TRUE(display.create());
    showWindowed(1280, 720);
    AudienceOverlayInfo info = sampleInfo();
    const auto frame = quadrantFrame();

    struct Step {
        const char* name;
        std::function<void()> act;
        bool redraws;
    };
    const Step steps[] = {
        {"new overlay", [&] { display.setOverlayInfo(info); }, true},
        {"same overlay again", [&] { display.setOverlayInfo(info); }, false},
        {"only the next fade length changed",
         [&] {
             // A field of the next song alone still counts as a changed overlay.
             info.nextFadeDurationMs = 1;
             display.setOverlayInfo(info);
         },
         true},
        {"first frame", [&] { display.updateFrame(frame, 300, 216); }, true},
        {"same frame again", [&] { display.updateFrame(frame, 300, 216); }, false},
        {"same pixels at 216 x 300", [&] { display.updateFrame(frame, 216, 300); }, true},
        {"frame shorter than its size", [&] { display.updateFrame(frame, 400, 400); }, false},
        {"empty frame", [&] { display.updateFrame({}, 300, 216); }, false},
        {"stretch unchanged", [&] { display.setStretchToFill(false); }, false},
        {"stretch changed", [&] { display.setStretchToFill(true); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Renders first so each step starts with no change pending, then paints the marker the
        // step's render either keeps or covers.
        display.render();
        paintMarker();
        step.act();
        display.render();
        // A redraw removes the marker, so the marker is shown exactly when the step is expected
        // not to redraw.
        EXPECT_EQ(showsMarker(), !step.redraws);
    }
}

TEST_F(AudienceWindowTest, CloseBoxHidesTheWindowOnALeftClickOnly) {
    struct Case {
        const char* name;
        int width, height;
        float x, y;
        Uint8 button;
        bool ownWindow;
        bool hides;
    };
    const Case cases[] = {
        {"left click in the small box", 1280, 720, 1260, 20, SDL_BUTTON_LEFT, true, true},
        {"left click in the large box", 1920, 1080, 1880, 40, SDL_BUTTON_LEFT, true, true},
        {"right click in the box", 1280, 720, 1260, 20, SDL_BUTTON_RIGHT, true, false},
        {"left click beside the box", 1280, 720, 1200, 20, SDL_BUTTON_LEFT, true, false},
        {"click of another window", 1280, 720, 1260, 20, SDL_BUTTON_LEFT, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(display.create());
        showWindowed(c.width, c.height);
        SDL_Event event{};
        event.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        // Adding 1000 gives an id other than the Audience window's, standing for a click meant for
        // another window.
        event.button.windowID = SDL_GetWindowID(audienceWindow()) + (c.ownWindow ? 0 : 1000);
        event.button.button = c.button;
        event.button.down = true;
        event.button.x = c.x;
        event.button.y = c.y;
        display.handleEvent(event);
        // Only a left click inside the box of the Audience window hides it; each other case leaves
        // it visible.
        EXPECT_EQ(display.visible(), !c.hides);
        display.destroy();
    }
}

TEST_F(AudienceWindowTest, CloseRequestHidesAndShowingAgainWorks) {
    ASSERT_TRUE(display.create());
    display.setVisible(true);
    SDL_Event event{};
    event.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    // The close request first carries another window's id and must be ignored.
    event.window.windowID = SDL_GetWindowID(audienceWindow()) + 1000;
    display.handleEvent(event);
    EXPECT_TRUE(display.visible()) << "another window's close request";
    event.window.windowID = SDL_GetWindowID(audienceWindow());
    display.handleEvent(event);
    EXPECT_FALSE(display.visible());
    // The window is hidden, not destroyed: audienceWindow still finds it, and showing it again
    // reuses it.
    EXPECT_TRUE(SDL_GetWindowFlags(audienceWindow()) & SDL_WINDOW_HIDDEN);
    display.setVisible(true);
    EXPECT_TRUE(display.visible());
}

TEST_F(AudienceWindowTest, DisplayIndexBeyondTheMonitorsIsClampedWhenUsed) {
    int monitors = 0;
    SDL_free(SDL_GetDisplays(&monitors));
    ASSERT_GE(monitors, 1);

    // A negative index is clamped to 0 at once.
    display.setDisplayIndex(-3);
    EXPECT_EQ(display.displayIndex(), 0);
    display.setDisplayIndex(monitors + 4);
    EXPECT_EQ(display.displayIndex(), monitors + 4) << "stored as given until the monitor is needed";
    display.setVisible(true);
    ASSERT_TRUE(display.visible());
    // Showing the window needs the monitor, so the stored index is clamped to the last one then.
    EXPECT_EQ(display.displayIndex(), monitors - 1);

    SDL_Rect bounds{};
    int count = 0;
    SDL_DisplayID* displays = SDL_GetDisplays(&count);
    ASSERT_TRUE(SDL_GetDisplayBounds(displays[monitors - 1], &bounds));
    SDL_free(displays);
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(runUntil([&] {
        SDL_GetWindowPosition(audienceWindow(), &x, &y);
        SDL_GetWindowSize(audienceWindow(), &w, &h);
        // The first show places a 960 x 540 window 40 pixels in from the chosen monitor's top left
        // corner.
        return x == bounds.x + 40 && y == bounds.y + 40 && w == 960 && h == 540;
    })) << "window at "
        << x << "," << y << " " << w << "x" << h;

    // A new index while visible moves the window at once, centred on the (clamped) monitor.
    display.setDisplayIndex(monitors + 1);
    EXPECT_EQ(display.displayIndex(), monitors - 1);
    ASSERT_TRUE(runUntil([&] {
        SDL_GetWindowPosition(audienceWindow(), &x, &y);
        return x == bounds.x + (bounds.w - 960) / 2 && y == bounds.y + (bounds.h - 540) / 2;
    })) << "window at "
        << x << "," << y;

    const std::vector<std::string> names = display.displayNames();
    // One name per monitor, none empty.
    ASSERT_EQ(static_cast<int>(names.size()), monitors);
    for (const std::string& name : names) {
        EXPECT_FALSE(name.empty());
    }
}

TEST_F(AudienceWindowTest, LeavingFullScreenRestoresTheWindowedGeometry) {
    ASSERT_TRUE(display.create());
    display.setVisible(true);
    SDL_Window* window = audienceWindow();
    SDL_SetWindowSize(window, 800, 450);
    SDL_SetWindowPosition(window, 100, 120);
    // Waits for the window system to take the geometry, so the display records this size and
    // position before full screen.
    SDL_SyncWindow(window);
    auto geometryIs = [&](int ex, int ey, int ew, int eh) {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &w, &h);
        return x == ex && y == ey && w == ew && h == eh;
    };
    ASSERT_TRUE(runUntil([&] { return geometryIs(100, 120, 800, 450); }));

    display.setFullscreen(true);
    EXPECT_TRUE(display.fullscreen());
    SDL_Rect bounds{};
    // Full screen covers the monitor the window is on, whichever that is.
    SDL_GetDisplayBounds(SDL_GetDisplayForWindow(window), &bounds);
    EXPECT_TRUE(runUntil([&] { return geometryIs(bounds.x, bounds.y, bounds.w, bounds.h); }))
        << "full screen does not cover the monitor";

    display.setFullscreen(false);
    EXPECT_FALSE(display.fullscreen());
    // The earlier 800 x 450 at (100, 120) comes back, and the window stays visible.
    EXPECT_TRUE(runUntil([&] { return geometryIs(100, 120, 800, 450); })) << "windowed geometry not restored";
    EXPECT_TRUE(display.visible());
}

TEST_F(AudienceWindowTest, DestroyKeepsMonitorButResetsTheRest) {
    int monitors = 0;
    SDL_free(SDL_GetDisplays(&monitors));
    // An index past the last monitor, clamped once create or show needs the monitor.
    display.setDisplayIndex(monitors + 2);
    ASSERT_TRUE(display.create());
    display.setStretchToFill(true);
    display.setFullscreen(true);
    display.setVisible(true);
    display.destroy();
    // After destroy no window with the Audience title remains.
    EXPECT_EQ(audienceWindow(), nullptr);
    EXPECT_FALSE(display.visible());
    EXPECT_FALSE(display.fullscreen());
    EXPECT_FALSE(display.stretchToFill());
    EXPECT_EQ(display.displayIndex(), monitors - 1) << "clamped while the monitor was in use, then kept";

    // Showing again creates the window anew.
    display.setVisible(true);
    EXPECT_TRUE(display.visible());
    EXPECT_NE(audienceWindow(), nullptr);
}

TEST_F(AudienceWindowTest, LogoTakesThePlaceOfTheBrandText) {
    TempFolder folder;
    const fs::path branding = folder.path / "assets" / "branding";
    fs::create_directories(branding);
    const fs::path logo = branding / "tavorn-cdg-lirovo-logo-transparent.png";
    // The convert tool writes an 800 x 100 opaque orange image with an alpha channel.
    const std::string command = "convert -size 800x100 xc:'#FF8000' PNG32:'" + logo.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // The logo is found around the working folder.
    const fs::path previous = fs::current_path();
    // The working folder is changed only around create, the point where the logo is looked up in
    // this test.
    fs::current_path(folder.path);
    const bool created = display.create();
    fs::current_path(previous);
    ASSERT_TRUE(created);
    display.setOverlayInfo(sampleInfo());
    showWindowed(1280, 720);
    const Pixels px = readOutput();

    // 800 x 100 scaled by 0.1475 to 118 x 14.75 at (8, 8); the text starts at 8 + 118 + 8.
    EXPECT_TRUE(near(px.at(10, 10), 0xFF8000u, 2));
    // (124, 20) is still inside the logo: x below 8 + 118 = 126 and y below 8 + 14.75.
    EXPECT_TRUE(near(px.at(124, 20), 0xFF8000u, 2));
    // (128, 14) lies past the logo's right edge at 126 and before the text at 134.
    EXPECT_FALSE(near(px.at(128, 14), 0xFF8000u, 2));
    EXPECT_NE(readBlockText(px, 8, 8, 1, kBrandTextColor, 6), "TAVORN");
    // The text x passed here is 134, the start the logo leaves for the title line.
    const auto lines = overlayTextLines(sampleInfo(), 1280, 720, 134.0f, 0);
    EXPECT_EQ(readBlockText(px, 134, 8, 1, kCurrentTitleColor, lines[0].text.size()), upper(lines[0].text));
}

TEST_F(AudienceWindowTest, FullScreenNotCarriedOutIsRetriedEveryTwoSeconds) {
    ASSERT_TRUE(display.create());
    display.setFullscreen(true);
    display.setVisible(true);
    SDL_Window* window = audienceWindow();
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(SDL_GetDisplayForWindow(window), &bounds);
    ASSERT_TRUE(runUntil([&] { return outputIs(bounds.w, bounds.h); }));
    // If the window system granted real full screen, there is no fallback whose retries could be
    // watched.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        GTEST_SKIP() << "this desktop grants full screen; the fallback cannot be seen here";
    }
    // The borderless fallback covers the monitor, and frames in between do not touch the window.
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
    display.render();
    paintMarker();
    // A render within two seconds of the last attempt must leave the marker in place.
    display.render();
    EXPECT_TRUE(showsMarker()) << "the window mode was applied again on the next frame";

    // Renders over the marker until a render paints it over, that is until the window mode is applied
    // again. The attempt fell inside that render, after the start of the render before it.
    struct Attempt {
        std::uint64_t previousStart = 0; // start of the last render that did not retry
        std::uint64_t start = 0;
        std::uint64_t end = 0;
    };
    // Each call paints the marker, then renders every 20 ms until one render covers it, and
    // records that render and the start of the one before.
    const auto nextAttempt = [&](Attempt& attempt) {
        paintMarker();
        attempt.previousStart = SDL_GetTicks();
        const std::uint64_t deadline = attempt.previousStart + 30000;
        while (SDL_GetTicks() < deadline) {
            const std::uint64_t start = SDL_GetTicks();
            display.render();
            if (!showsMarker()) {
                attempt.start = start;
                attempt.end = SDL_GetTicks();
                return true;
            }
            // This render kept the marker, so the attempt must come after its start.
            attempt.previousStart = start;
            SDL_Delay(20);
        }
        return false;
    };
    // Two attempts in a row: the interval between them lies between these bounds whatever the machine's
    // speed, so that the bounds, not the measured times, are held against the two seconds.
    Attempt first;
    Attempt second;
    ASSERT_TRUE(nextAttempt(first)) << "never retried";
    ASSERT_TRUE(nextAttempt(second)) << "never retried a second time";
    // second.end minus first.start is the longest the interval can be, e.g. first render 2000 to
    // 2030 and second render 4010 to 4040 after a render starting at 3980 give 2040, above 1000.
    EXPECT_GT(second.end - first.start, 1000u) << "retried too early";
    // second.previousStart minus first.end is the shortest the interval can be; with the same
    // example it is 1950, below 3500.
    EXPECT_LT(second.previousStart - first.end, 3500u) << "retried too late";
}

TEST_F(AudienceWindowTest, RealClickOnTheCloseBoxHidesTheWindow) {
    // The system call returns nonzero when the shell cannot find xdotool.
    if (std::system("command -v xdotool > /dev/null") != 0) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    ASSERT_TRUE(display.create());
    showWindowed(1280, 720);
    int x = 0;
    int y = 0;
    // The window position is in screen coordinates, and xdotool moves the pointer in screen
    // coordinates.
    SDL_GetWindowPosition(audienceWindow(), &x, &y);
    // Output pixel (1260, 20), a window of pixel density 1 under X11.
    const std::string click =
        "xdotool mousemove " + std::to_string(x + 1260) + " " + std::to_string(y + 20) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    // The real click arrives through SDL's event queue, which runUntil pumps into the display.
    EXPECT_TRUE(runUntil([&] { return !display.visible(); })) << "the click did not hide the window";
    // The window still exists after the click, only hidden.
    EXPECT_TRUE(SDL_GetWindowFlags(audienceWindow()) & SDL_WINDOW_HIDDEN);
}
