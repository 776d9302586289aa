// A real show: three generated MP3 + CD+G songs played through the controller into a null sink of the
// test's own, recorded from its monitor and measured (key, tempo, where the crossfade falls, the end),
// with the Audience window on an X display of the test's own, read back pixel by pixel every frame.
// Also a broken CD+G on the second entry: the audio plays, the picture is not the first song's, the
// show goes on; and a playlist load and Clear, after which the preview and the Audience window show no
// picture of the old show.
#include "ui/PlaybackFixtures.h"

#include "support/SoundServerUse.h"

#include "cdg/CDGDecoder.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Xlib's macros last.
#include "support/X11Probe.h"

namespace {

namespace fs = std::filesystem;
using tavorn::display::PublicDisplay;
using tavorn::playlist::PerformanceSettings;
using tavorn::test::CdgWriter;
using tavorn::test::TempDir;
using tavorn::testsupport::cutWithinBounds;
using tavorn::testsupport::Heard;
using tavorn::testsupport::MusicTimeline;
using tavorn::testsupport::steadyHz;
using tavorn::testsupport::whereHeard;
using tavorn::testsupport::withoutGaps;
using tavorn::ui::OperatorUi;
using tavorn::ui::OperatorUiTestAccess;

constexpr double kRate = 48000.0;

// An Xvfb of the test's own (it chooses its display number itself), so that no other test's window
// covers the Audience window while its pixels are read.
class OwnXDisplay {
public:
    OwnXDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd waiting{fds[0], POLLIN, 0};
        while (pid > 0 && ::poll(&waiting, 1, 30000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) {
            name = ":" + number;
        }
    }
    ~OwnXDisplay() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    OwnXDisplay(const OwnXDisplay&) = delete;
    OwnXDisplay& operator=(const OwnXDisplay&) = delete;

    pid_t pid = -1;
    std::string name;
};

// The picture of song k: the screen in one colour, and a bar that grows by one tile every half second
// along tile row 9, so that the picture also says where in the song it is.
constexpr std::uint16_t kBarColour = 0xFFF;
constexpr int kBarRow = 9;
constexpr int kBarFirstColumn = 5;

void writeShowCdg(const fs::path& path, double seconds, std::uint16_t colour) {
    CdgWriter writer;
    writer.colorTable(0, {0x000, colour, kBarColour, 0, 0, 0, 0, 0});
    writer.memoryPreset(1);
    writer.borderPreset(1);
    const auto packets = static_cast<std::size_t>(seconds * 300.0);
    for (int tile = 0; writer.packetCount() < packets; ++tile) {
        const std::size_t at = static_cast<std::size_t>(tile) * 150 + 3;
        if (writer.packetCount() < at) {
            writer.padding(std::min(at, packets) - writer.packetCount());
        }
        if (writer.packetCount() < packets && kBarFirstColumn + tile < 45) {
            writer.solidTile(2, 2, kBarRow, static_cast<std::uint8_t>(kBarFirstColumn + tile));
        }
    }
    writer.save(path);
}

// Bar tiles lit in a picture given by a colour lookup at CD+G coordinates.
template <typename ColourAt>
int barLength(ColourAt colourAt) {
    int lit = 0;
    for (int column = kBarFirstColumn; column < 45; ++column) {
        const tavorn::test::Rgb p = colourAt(column * 6 + 3, kBarRow * 12 + 6);
        if (p.r > 200 && p.g > 200 && p.b > 200) {
            ++lit;
        }
    }
    return lit;
}

tavorn::test::Rgb rgbOf(std::uint32_t word) {
    return {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF), static_cast<int>(word & 0xFF)};
}

bool near(const tavorn::test::Rgb& a, const tavorn::test::Rgb& b) {
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}

class PlaybackShow : public ::testing::Test {
protected:
    void SetUp() override {
        TAVORN_REQUIRE_SOUND_SERVER();
        if (!tavorn::test::toolAvailable("lame") || !tavorn::test::toolAvailable("Xvfb")) {
            GTEST_SKIP() << "needs lame and Xvfb";
        }
        xserver = std::make_unique<OwnXDisplay>();
        ASSERT_FALSE(xserver->name.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", xserver->name.c_str(), 1);
        // No desktop session either: a session bus that cannot be reached, so the window layer holds no
        // bus connection (whose library's own locks ThreadSanitizer would report).
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavorn-show-test-bus", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        sdlStarted = true;
        probe = std::make_unique<tavorn::test::X11Probe>();
        ASSERT_TRUE(probe->ok());

        sink = std::make_unique<tavorn::testsupport::NullSink>("tavorn_ui_show_" + std::to_string(::getpid()), 48000);
        ASSERT_TRUE(sink->ok());
        recorder = std::make_unique<tavorn::testsupport::PulseStream>(ma_device_type_capture, sink->monitor(), 90.0);
        ASSERT_TRUE(recorder->ok);
        std::string error;
        ASSERT_TRUE(access.openAudio(sink->name, error)) << error;

        // The window layer's own software renderer: no GL driver threads run beside the show, which
        // ThreadSanitizer could not see into.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_TRUE(display.create()) << SDL_GetError();
        display.setVisible(true);
        ASSERT_TRUE(display.visible());
        ASSERT_TRUE(tavorn::test::waitFor(
            [&] {
                pump();
                return (audienceWindow = probe->find(::getpid(), tavorn::display::kAudienceWindowTitle)) != 0;
            },
            std::chrono::milliseconds(30000)));
    }
    void TearDown() override {
        ui.shutdown();
        display.destroy();
        if (sdlStarted) {
            SDL_Quit();
        }
    }

    void pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            display.handleEvent(event);
        }
        display.render();
    }

    // A song: an MP3 of a tone and its picture; an empty colour leaves the picture to `cdgMaker`.
    void add(const std::string& name, double seconds, double hz, std::uint16_t colour, PerformanceSettings p) {
        tavorn::library::Song song = tavorn::test::makeSong(dir.path(), name);
        ASSERT_TRUE(tavorn::test::writeSineMp3(song.mp3Path, seconds, hz, 44100, 2));
        if (colour != 0) {
            writeShowCdg(song.cdgPath, seconds, colour);
        }
        access.playlist().add(song, p);
    }

    // What one frame of the show looks like from outside.
    struct Sample {
        double recordedSeconds;
        std::size_t row;
        tavorn::test::Rgb background;
        int bar;
        int expectedBar;
        std::string status;
    };

    // Runs frames from Play to "End of playlist", capturing the Audience window after each.
    std::vector<Sample> runShow() {
        std::vector<Sample> samples;
        tavorn::cdg::CDGDecoder reference;
        std::string referenceId;
        std::vector<std::uint32_t> referenceFrame;
        ui.play(nullptr, display);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (ui.statusText() != "End of playlist" && std::chrono::steady_clock::now() < deadline) {
            // How much had been recorded when the clock stepped.
            const double recordedSeconds = static_cast<double>(recorder->frames()) / kRate;
            access.frame(display);
            ui.syncAudienceMetadata(display);
            pump();
            const tavorn::test::Capture shot = probe->capture(audienceWindow);
            if (shot.width == 0 || !access.player().currentIndex()) {
                continue;
            }
            Sample sample;
            sample.recordedSeconds = recordedSeconds;
            sample.row = *access.player().currentIndex();
            sample.status = ui.statusText();
            const tavorn::display::OverlayRect picture =
                tavorn::display::pictureRect(shot.width, shot.height, 300, 216, false);
            auto windowAt = [&](int x, int y) {
                return shot.at(static_cast<int>(picture.x + (x + 0.5f) * picture.w / 300.0f),
                               static_cast<int>(picture.y + (y + 0.5f) * picture.h / 216.0f));
            };
            sample.background = windowAt(150, 60);
            sample.bar = barLength(windowAt);
            // The picture that the decoder gives for the position the controller reports.
            const tavorn::playlist::PlaylistEntry& entry = access.playlist().entries[sample.row];
            if (referenceId != entry.entryId) {
                referenceId = entry.entryId;
                if (!reference.loadFile(entry.song.cdgPath)) {
                    reference.clear();
                }
            }
            reference.seekSeconds(access.positionSeconds());
            reference.renderRGB32(referenceFrame);
            sample.expectedBar = reference.packetCount() == 0
                ? 0
                : barLength([&](int x, int y) { return rgbOf(referenceFrame[static_cast<std::size_t>(y) * 300 + x]); });
            samples.push_back(sample);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        return samples;
    }

    TempDir dir{"real-show"};
    std::unique_ptr<OwnXDisplay> xserver;
    bool sdlStarted = false;
    std::unique_ptr<tavorn::test::X11Probe> probe;
    unsigned long audienceWindow = 0;
    std::unique_ptr<tavorn::testsupport::NullSink> sink;
    std::unique_ptr<tavorn::testsupport::PulseStream> recorder;
    PublicDisplay display;
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
};

PerformanceSettings entry(double pitch, double tempo, bool fade, int fadeMs) {
    PerformanceSettings p;
    p.singer = "Singer";
    p.pitchSemitones = pitch;
    p.tempoPercent = tempo;
    p.fadeNextSong = fade;
    p.fadeDurationMs = fadeMs;
    return p;
}

constexpr std::uint16_t kColours[3] = {0xC00, 0x0A0, 0x00C};

TEST_F(PlaybackShow, ThreeSongsAtTheirKeyTempoAndFadeWithThePictureInStep) {
    // 440 Hz three semitones up is 523.25 Hz; 4 s at 80 % lasts 5 s and crossfades for 1.5 s into the
    // second song, which ends without a fade; the third starts when its audio is ready.
    add("first", 4.0, 440.0, kColours[0], entry(3.0, 80.0, true, 1500));
    add("second", 3.0, 660.0, kColours[1], entry(0.0, 100.0, false, 4000));
    add("third", 2.5, 990.0, kColours[2], entry(0.0, 100.0, false, 4000));

    const std::vector<Sample> samples = runShow();
    ASSERT_EQ(ui.statusText(), "End of playlist");
    ASSERT_FALSE(samples.empty());
    // Lengths and positions on the music's own time line: when the player's stream falls behind on a
    // busy machine, the sink records silence until it catches up, and the music goes on about where it
    // stopped. A player that stalls again and again leaves more gaps than a busy machine does.
    const MusicTimeline music = withoutGaps(recorder->take());
    const std::vector<float>& heard = music.stereo;
    const ::testing::AssertionResult cut = cutWithinBounds(music);
    std::printf("the machine's gaps: %s\n", cut.message());
    EXPECT_TRUE(cut) << "the music plays without stalling";

    const Heard first = whereHeard(heard, 523.25);
    const Heard second = whereHeard(heard, 660.0);
    const Heard third = whereHeard(heard, 990.0);
    ASSERT_TRUE(first.heard()) << "the first song at its key";
    ASSERT_TRUE(second.heard());
    ASSERT_TRUE(third.heard());
    EXPECT_FALSE(whereHeard(heard, 440.0, 0.3).heard()) << "never at its own key";
    EXPECT_NEAR(
        steadyHz(music, static_cast<std::size_t>((first.from + 0.5) * kRate), static_cast<std::size_t>(2.5 * kRate)),
        523.25, 2.0);

    // The first song dominates until the middle of the crossfade, 3.5 + 0.75 s after its start, and is
    // gone 5 s after its start; the second song is heard from the crossfade on.
    EXPECT_NEAR(first.seconds(), 4.25, 0.15) << "tempo 80 %: 5 s of music";
    EXPECT_NEAR(second.from - first.from, 4.25, 0.15) << "the crossfade falls where the fade says";
    EXPECT_NEAR(second.seconds(), 3.0 - 0.75, 0.15) << "the second song at its own tempo";
    EXPECT_GT(third.from, second.to) << "the third follows the second";
    EXPECT_NEAR(third.seconds(), 2.5, 0.15);

    // The cursor moves when the crossfade starts (3.5 s into the first song), give or take the time
    // the sound takes to reach the recording: it moved after the last frame that still showed row 0
    // and was seen on the first that shows row 1.
    double cursorMoved = -1.0;
    double lastBefore = 0.0;
    for (const Sample& s : samples) {
        if (s.row == 1) {
            cursorMoved = s.recordedSeconds;
            break;
        }
        lastBefore = s.recordedSeconds;
    }
    ASSERT_GE(cursorMoved, 0.0);
    const double fadeHeard = music.recordedSeconds(first.from + 3.5);
    EXPECT_LE(lastBefore, fadeHeard + 0.1) << "not moved late";
    EXPECT_GE(cursorMoved, fadeHeard - 0.4) << "not moved before the crossfade (less the output latency)";
    EXPECT_GE(samples.back().recordedSeconds, music.recordedSeconds(third.to) - 0.4)
        << "End of playlist after the last song";

    // The Audience window shows each song's own picture (black before its first packets), at the
    // position reported; never the previous song's after the hand-over.
    int mismatchedBars = 0;
    int ownPicture[3] = {0, 0, 0};
    for (const Sample& s : samples) {
        const bool black = near(s.background, tavorn::test::Rgb{0, 0, 0});
        EXPECT_TRUE(black || near(s.background, rgbOf(CdgWriter::expand(kColours[s.row]))))
            << "row " << s.row << " at " << s.recordedSeconds << " s shows " << s.background.r << "," << s.background.g
            << "," << s.background.b;
        ownPicture[s.row] += black ? 0 : 1;
        if (std::abs(s.bar - s.expectedBar) > 1) {
            ++mismatchedBars;
        }
    }
    EXPECT_EQ(mismatchedBars, 0) << "of " << samples.size() << " frames";
    EXPECT_TRUE(ownPicture[0] > 0 && ownPicture[1] > 0 && ownPicture[2] > 0);
}

TEST_F(PlaybackShow, BrokenPictureOnTheSecondEntryKeepsTheMusicAndTheShowGoingOn) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* status; // null: the file loads as pictures of noise
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, "Unable to open CDG file."},
        {"empty", [](const fs::path& p) { tavorn::test::writeEmptyFile(p); }, "The CDG file is empty or too small."},
        {"random bytes", [](const fs::path& p) { tavorn::test::writeRandomBytes(p, 24 * 300 * 3, 7); }, nullptr},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        access.playlist().entries.clear();
        access.player().reset();
        access.selectedPlaylistIndex() = -1;
        const std::string tag = std::to_string(serial++);
        add("one" + tag, 2.0, 440.0, kColours[0], entry(0.0, 100.0, true, 500));
        add("two" + tag, 2.0, 660.0, 0, entry(0.0, 100.0, false, 4000));
        add("three" + tag, 1.5, 990.0, kColours[2], entry(0.0, 100.0, false, 4000));
        c.make(access.playlist().entries[1].song.cdgPath);

        const std::size_t recordedBefore = recorder->frames();
        const std::vector<Sample> samples = runShow();
        ASSERT_EQ(ui.statusText(), "End of playlist");
        bool sawSecond = false;
        bool sawThird = false;
        for (const Sample& s : samples) {
            if (s.row == 1) {
                sawSecond = true;
                EXPECT_FALSE(near(s.background, rgbOf(CdgWriter::expand(kColours[0]))))
                    << "the first song's picture stays after the hand-over";
                if (c.status != nullptr) {
                    EXPECT_EQ(s.status, c.status);
                }
            }
            if (s.row == 2 && near(s.background, rgbOf(CdgWriter::expand(kColours[2])))) {
                sawThird = true;
            }
        }
        EXPECT_TRUE(sawSecond);
        EXPECT_TRUE(sawThird) << "the show goes on to the third entry";
        std::vector<float> heard = recorder->take();
        heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(2 * recordedBefore));
        const MusicTimeline music = withoutGaps(heard);
        EXPECT_TRUE(cutWithinBounds(music)) << "the music plays without stalling";
        const Heard second = whereHeard(music.stereo, 660.0);
        ASSERT_TRUE(second.heard()) << "the second song's audio plays";
        EXPECT_NEAR(second.seconds(), 2.0 - 0.25, 0.15) << "to its end";
    }
}

// A playlist load and Clear leave no picture of the old show: the preview and the Audience window show
// the empty picture of a show that has not begun, until the next song's picture.
TEST_F(PlaybackShow, PlaylistLoadAndClearLeaveNoPictureOfTheOldShow) {
    add("only", 3.0, 440.0, kColours[0], entry(0.0, 100.0, false, 4000));
    const fs::path saved = dir / "show.tavornplaylist.json";
    ASSERT_TRUE(ui.savePlaylistJsonFile(saved));
    // The preview texture lives on a software renderer of the test's own, read back through it.
    SDL_Surface* surface = SDL_CreateSurface(300, 216, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    const tavorn::test::Rgb colour = rgbOf(CdgWriter::expand(kColours[0]));
    const tavorn::test::Rgb black{0, 0, 0};

    struct Seen {
        bool preview = false; // a preview texture exists
        tavorn::test::Rgb previewCentre, audienceCentre;
    };
    auto look = [&] {
        access.frame(display, renderer);
        ui.syncAudienceMetadata(display);
        pump();
        Seen seen;
        if (SDL_Texture* preview = access.previewTexture()) {
            seen.preview = true;
            SDL_RenderClear(renderer);
            SDL_RenderTexture(renderer, preview, nullptr, nullptr);
            SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
            if (read != nullptr) {
                Uint8 r = 0, g = 0, b = 0;
                SDL_ReadSurfacePixel(read, 150, 108, &r, &g, &b, nullptr);
                seen.previewCentre = {r, g, b};
                SDL_DestroySurface(read);
            }
        }
        const tavorn::test::Capture shot = probe->capture(audienceWindow);
        if (shot.width > 0) {
            const tavorn::display::OverlayRect picture =
                tavorn::display::pictureRect(shot.width, shot.height, 300, 216, false);
            seen.audienceCentre = shot.at(static_cast<int>(picture.x + picture.w / 2),
                                          static_cast<int>(picture.y + picture.h * 60 / 216));
        }
        return seen;
    };
    auto showsTheSong = [&] {
        return tavorn::test::waitFor(
            [&] {
                const Seen seen = look();
                return seen.preview && near(seen.previewCentre, colour) && near(seen.audienceCentre, colour);
            },
            std::chrono::milliseconds(30000));
    };
    auto showsNoPicture = [&] {
        return tavorn::test::waitFor(
            [&] {
                const Seen seen = look();
                return !seen.preview && near(seen.audienceCentre, black);
            },
            std::chrono::milliseconds(10000));
    };

    ui.play(renderer, display);
    ASSERT_TRUE(showsTheSong());
    ASSERT_TRUE(ui.loadPlaylistJsonFile(saved));
    EXPECT_TRUE(showsNoPicture()) << "after a playlist load";
    ui.play(renderer, display);
    EXPECT_TRUE(showsTheSong()) << "the next song's picture";
    ui.stop(renderer, display);
    access.clear();
    EXPECT_TRUE(showsNoPicture()) << "after Clear";

    ui.shutdown(); // its preview texture goes before the renderer
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
}

} // namespace
