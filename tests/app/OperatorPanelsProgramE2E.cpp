// A show run for real through the operator window's panels under the test display and the PulseAudio
// test server: the music folder typed and scanned, a search, songs double-clicked into the queue, a key
// change and a fade set in the queue, Play, the Audience picture and the sound at the sink's monitor,
// Save, and Load after a restart; a music folder that cannot be scanned; and a click low on a queue row.
#include "app/OperatorChrome.h"
#include "persistence/PlaylistPersistence.h"
#include "support/CdgWriter.h"
#include "support/ProgramRun.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include "support/OperatorPanelProbe.h"
#include "support/X11Probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tavorn::test::Capture;
using tavorn::test::ProgramRun;
using tavorn::test::Rgb;
using tavorn::test::waitFor;
using tavorn::test::X11Probe;
using namespace tavorn::test::panels;

namespace fs = std::filesystem;

constexpr const char* kOperatorTitle = "TAVORN CDG Lirovo";
constexpr const char* kAudienceTitle = "TAVORN CDG Lirovo - Audience";

// Theme and panel colours as the renderer writes them (solid fills, or blended as noted).
constexpr Rgb kCurrentRow{10, 59, 108}; // (10, 67, 123, 220) over the panel background
constexpr Rgb kSong1Picture{255, 0, 0};
constexpr Rgb kSong2Picture{0, 255, 0};

constexpr double kSongSeconds = 10.0;
constexpr double kSong1Hz = 440.0;
constexpr double kSong2Hz = 330.0;
constexpr double kSong3Hz = 550.0;

fs::path programPath() { return fs::path(TAVORN_BINARY_DIR) / "bin" / "TavornCDGPlayer"; }

// Share of one frequency in a Hann-windowed stretch of the left channel: near 1 for a pure tone at
// that frequency, near 0 for other frequencies.
double toneShare(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames, double hz) {
    const double w = 2.0 * M_PI * hz / 48000.0;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < frames && (firstFrame + i) * 2 < stereo.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(frames));
        const double x = stereo[(firstFrame + i) * 2] * hann;
        const double s = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return energy > 0.0 ? power / (energy * static_cast<double>(frames) / 3.0) : 0.0;
}

// `parec` recording a PulseAudio source into a raw file of float stereo frames at 48,000 Hz.
class SourceRecording {
public:
    SourceRecording(const std::string& source, const fs::path& file) : path(file) {
        pid = fork();
        if (pid == 0) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            execlp("parec", "parec", "-d", source.c_str(), "--raw", "--format=float32le", "--rate=48000",
                   "--channels=2", "--latency-msec=20", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~SourceRecording() { finish(); }
    double seconds() const {
        std::error_code error;
        const auto bytes = fs::file_size(path, error);
        return error ? 0.0 : static_cast<double>(bytes) / (48000.0 * 8.0);
    }
    std::vector<float> finish() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        std::vector<float> samples;
        std::ifstream in(path, std::ios::binary);
        in.seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
        in.seekg(0);
        samples.resize(size / sizeof(float));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        return samples;
    }

private:
    fs::path path;
    pid_t pid = -1;
};

// Writes a capture as a PPM picture beside the test's files, for a look after a failure.
void savePicture(const Capture& shot, const std::string& name) {
    std::ofstream out(fs::path(TAVORN_TEST_TMP) / (name + ".ppm"), std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    for (const Rgb& p : shot.pixels) {
        out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
    }
}

class PanelsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "needs the test display and the PulseAudio test server: run under scripts/test-env.sh";
        }
        ASSERT_TRUE(fs::exists(programPath())) << programPath();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(TAVORN_TEST_TMP) / (std::string("panels-") + info->name() + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        home = root / "home";
        work = root / "work";
        music = root / "music";
        fs::create_directories(home);
        fs::create_directories(work);
        fs::create_directories(music);
        ASSERT_TRUE(x11.ok());
    }

    void TearDown() override {
        if (!root.empty()) {
            fs::remove_all(root);
        }
    }

    void writeSong(const std::string& stem, double hz, std::uint16_t rgb444) {
        ASSERT_TRUE(tavorn::test::writeSineMp3(music / (stem + ".mp3"), kSongSeconds, hz));
        tavorn::test::CdgWriter writer;
        writer.colorTable(0, {0x000, rgb444, 0, 0, 0, 0, 0, 0});
        writer.memoryPreset(1);
        writer.borderPreset(1);
        writer.padding(static_cast<std::size_t>(kSongSeconds * 300.0) - writer.packetCount());
        writer.save(music / (stem + ".cdg"));
    }

    std::unique_ptr<ProgramRun> start() {
        return std::make_unique<ProgramRun>(programPath(), std::vector<std::string>{}, home, work,
                                            std::map<std::string, std::string>{});
    }

    Window operatorWindow(const ProgramRun& run) {
        Window window = 0;
        waitFor([&] { return (window = x11.find(run.pid(), kOperatorTitle)) != 0; }, 30s);
        return window;
    }

    // Keeps the pointer off every control, so that no hover colour hides the colours looked for.
    void parkPointer(Window window) {
        int ox = 0, oy = 0;
        x11.origin(window, ox, oy);
        const Capture shot = x11.capture(window);
        std::system(("xdotool mousemove " + std::to_string(ox + shot.width - 3) + " " +
                     std::to_string(oy + shot.height - 3) + " sleep 0.2")
                        .c_str());
    }

    Capture settled(Window window) {
        Capture previous = x11.capture(window);
        Capture current;
        waitFor(
            [&] {
                current = x11.capture(window);
                const bool same = current.width == previous.width &&
                    current.differences(previous, 0, 0, current.width, current.height) == 0;
                previous = current;
                return same;
            },
            10s);
        return current;
    }

    void run(const std::string& xdotoolArgs) {
        ASSERT_EQ(std::system(("xdotool " + xdotoolArgs).c_str()), 0) << xdotoolArgs;
    }

    std::string at(Window window, int x, int y) {
        int ox = 0, oy = 0;
        x11.origin(window, ox, oy);
        return "mousemove " + std::to_string(ox + x) + " " + std::to_string(oy + y) + " sleep 0.15 ";
    }

    // Clicks a field (with ctrl held when `withCtrl`, which turns a drag field into a text field with
    // its text selected) and selects its whole text, checked by the selection's colour. A field takes
    // the keyboard a frame or more after the click, and a key may be lost on the way, so each step is
    // repeated until the selection shows. A text field gets an "x" first so that it is never empty.
    void selectFieldText(Window window, const Box& field, int y, bool withCtrl) {
        auto selected = [&] {
            const Capture shot = x11.capture(window);
            return shot.count(kTextSelection, 8, field.x0, field.y0 - 4, field.x1, field.y0 + 22) > 30;
        };
        for (int attempt = 0; attempt < 10; ++attempt) {
            run(at(window, field.cx(), y) + (withCtrl ? "keydown ctrl click 1 keyup ctrl" : "click 1") + " sleep 0.2");
            if (!withCtrl) {
                run("key End sleep 0.1 type x");
            }
            for (int k = 0; k < 4; ++k) {
                if (!withCtrl || k > 0) {
                    run("key ctrl+a");
                }
                if (waitFor(selected, 1500ms)) {
                    return;
                }
            }
        }
        FAIL() << "the field's text could not be selected";
    }

    // Replaces a text field's content.
    void typeIntoField(Window window, const Box& field, const std::string& text) {
        selectFieldText(window, field, field.cy(), false);
        run("key BackSpace sleep 0.1");
        if (!text.empty()) {
            run("type --delay 20 '" + text + "'");
        }
        run("sleep 0.1");
    }

    void clickToolbar(Window window, tavorn::app::ToolbarButton button) {
        const Capture shot = x11.capture(window);
        const auto layout = tavorn::app::toolbarLayout(0.0f, 0.0f, static_cast<float>(shot.width), false);
        const float row = tavorn::app::toolbarRowWidth(layout.width - 12.0f, 5.0f);
        float x = layout.left + 6.0f;
        for (int i = 0; i < static_cast<int>(button); ++i) {
            x += tavorn::app::toolbarButtonFraction(static_cast<tavorn::app::ToolbarButton>(i)) * row + 5.0f;
        }
        x += tavorn::app::toolbarButtonFraction(button) * row / 2.0f;
        const float y = layout.top + 5.0f + layout.buttonHeight / 2.0f;
        int ox = 0, oy = 0;
        x11.origin(window, ox, oy);
        ASSERT_TRUE(tavorn::test::clickAt(ox + static_cast<int>(x), oy + static_cast<int>(y)));
    }

    // The delete buttons of the queue's rows, top to bottom.
    std::vector<Box> queueRows(const Capture& shot) {
        return stackedBlobs(shot, kDeleteButton, 12, shot.width * 30 / 100, shot.width * 72 / 100, 8);
    }

    // Double-clicks a library row until the queue holds `rows` entries. On a loaded machine two clicks
    // may reach the program in frames too far apart to count as a double click; only then is it repeated.
    bool doubleClickUntilQueued(Window window, int x, int y, std::size_t rows) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            run(at(window, x, y) + "click --repeat 2 --delay 60 1");
            parkPointer(window);
            if (waitFor([&] { return queueRows(x11.capture(window)).size() >= rows; }, 10s)) {
                return queueRows(x11.capture(window)).size() == rows;
            }
        }
        return false;
    }

    void chooseInDialog(const fs::path& path, const std::string& firstKeys) {
        unsigned long dialog = 0;
        ASSERT_TRUE(waitFor([&] { return (dialog = tavorn::test::findWindowByClass("zenity")) != 0; }, 30s));
        ASSERT_TRUE(tavorn::test::typeInto(dialog, path.string(), firstKeys));
        ASSERT_TRUE(waitFor([&] { return tavorn::test::findWindowByClass("zenity") == 0; }, 30s));
    }

    void confirmExit(ProgramRun& program, Window window) {
        constexpr Rgb kExitButton{148, 26, 31};
        constexpr Rgb kExitButtonHovered{199, 41, 46};
        run("windowfocus --sync " + std::to_string(window));
        x11.requestClose(window);
        // The confirmation is centred; the mini mixer's red MASTER label has edge pixels of the same colour.
        int cx = 0, cy = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                const Capture shot = x11.capture(window);
                for (const Rgb colour : {kExitButton, kExitButtonHovered}) {
                    const auto blobs = stackedBlobs(shot, colour, 6, shot.width / 4, shot.width * 3 / 4, 40);
                    if (!blobs.empty()) {
                        cx = blobs[0].cx();
                        cy = blobs[0].cy();
                        return true;
                    }
                }
                return false;
            },
            10s))
            << "exit confirmation did not open";
        int ox = 0, oy = 0;
        x11.origin(window, ox, oy);
        ASSERT_TRUE(tavorn::test::clickAt(ox + cx, oy + cy));
        const int code = program.waitExit(30s);
        if (code != 0) {
            savePicture(x11.capture(window), "panels-exit");
        }
        EXPECT_EQ(code, 0) << program.stderrText();
    }

    fs::path root, home, work, music;
    X11Probe x11;
};

TEST_F(PanelsProgramTest, AShowFromFolderToSavedPlaylistAndBackAfterARestart) {
    if (std::system("command -v zenity >/dev/null 2>&1") != 0 || !tavorn::test::toolAvailable("lame")) {
        GTEST_SKIP() << "zenity (the native dialogs) and lame (the test songs) are needed";
    }
    writeSong("Alpha Band - First Light", kSong1Hz, 0xF00);
    writeSong("Beta Band - Second Wind", kSong2Hz, 0x0F0);
    writeSong("Gamma Band - Third Way", kSong3Hz, 0x00F);

    auto program = start();
    const Window window = operatorWindow(*program);
    ASSERT_NE(window, 0u) << program->stderrText();
    parkPointer(window);
    LibraryControls library;
    const Capture first = settled(window);
    if (!findLibraryControls(first, library)) {
        savePicture(first, "panels-start");
        FAIL() << "the music folder field and its buttons";
    }

    // Type the folder, Scan: the first song is selected once the list arrives.
    typeIntoField(window, library.folderField, music.string());
    run(at(window, library.scanButton.cx(), library.scanButton.cy()) + "click 1");
    parkPointer(window);
    const bool scanned = waitFor(
        [&] {
            const Capture shot = x11.capture(window);
            return findLibraryControls(shot, library) && firstRowSelected(shot, library);
        },
        30s);
    if (!scanned) {
        savePicture(x11.capture(window), "panels-scanned");
    }
    ASSERT_TRUE(scanned) << "the scanned songs did not appear";

    // Search for the first song and double-click it; then the second.
    typeIntoField(window, library.searchField, "first li");
    ASSERT_TRUE(doubleClickUntilQueued(window, library.searchField.x0 + 40, library.firstRowY, 1)) << "first entry";
    typeIntoField(window, library.searchField, "SECOND");
    parkPointer(window);
    // The selected first song is now hidden, so no row is highlighted until the second is clicked.
    ASSERT_TRUE(waitFor([&] { return !firstRowSelected(x11.capture(window), library); }, 10s));
    ASSERT_TRUE(doubleClickUntilQueued(window, library.searchField.x0 + 40, library.firstRowY, 2)) << "second entry";

    // Entry 1: key +2 typed into its Pitch field, Fade Next switched on. Left of the delete button the
    // row holds, right to left: Fade ms, the Fade Next box, Tempo, Pitch.
    Capture shot = settled(window);
    const std::vector<Box> rows = queueRows(shot);
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<Box> cells =
        runsOnRow(shot, kFrameBg, 2, rows[0].y0 + 3, shot.width * 30 / 100, rows[0].x0 - 1, 10);
    ASSERT_GE(cells.size(), 4u) << "the row's fields";
    const Box pitch = cells[cells.size() - 4];
    const Box fadeNext = cells[cells.size() - 2];
    // Each add made the idle player's new entry current: a click on the first row's song label (left of
    // its Pitch field), which belongs to the row's selectable, makes entry 1 current again.
    run(at(window, pitch.x0 - 20, rows[0].cy()) + "click 1 sleep 0.2");
    selectFieldText(window, pitch, rows[0].cy(), true);
    run("type '2' sleep 0.1 key Return sleep 0.2");
    run(at(window, fadeNext.cx(), rows[0].cy()) + "click 1 sleep 0.2");
    parkPointer(window);

    // The Audience window, then Play.
    clickToolbar(window, tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(program->pid(), kAudienceTitle)) != 0; }, 15s));
    shot = settled(window);
    const std::vector<Box> primary = stackedBlobs(shot, kPrimaryButton, 3, shot.width * 72 / 100, shot.width, 20);
    ASSERT_FALSE(primary.empty()) << "the Play button";
    SourceRecording recording("tavorn_test_sink.monitor", root / "monitor.raw");
    ASSERT_TRUE(waitFor([&] { return recording.seconds() > 0.2; }, 10s)) << "the monitor is recorded";
    run(at(window, primary[0].cx(), primary[0].cy()) + "click 1");
    parkPointer(window);

    auto share = [](const Capture& picture, Rgb colour) {
        return static_cast<double>(picture.count(colour, 30)) / std::max(1, picture.width * picture.height);
    };
    const bool firstShown = waitFor([&] { return share(x11.capture(audience), kSong1Picture) > 0.3; }, 60s);
    if (!firstShown) {
        savePicture(x11.capture(audience), "panels-audience");
        savePicture(x11.capture(window), "panels-playing");
    }
    EXPECT_TRUE(firstShown) << "the first song's picture on the Audience window";
    EXPECT_TRUE(waitFor([&] { return share(x11.capture(audience), kSong2Picture) > 0.3; }, 60s))
        << "the second song's picture follows";
    const double followed = recording.seconds();
    // The fade lasts 4 s, so 7 s later the second song plays alone.
    ASSERT_TRUE(waitFor([&] { return recording.seconds() > followed + 7.0; }, 30s));
    const std::vector<float> sound = recording.finish();

    // The first song two semitones up, then a stretch where both sound, then the second alone.
    const std::size_t frames = sound.size() / 2;
    std::size_t onset = 0;
    while (onset < frames && std::fabs(sound[onset * 2]) < 0.02f) {
        ++onset;
    }
    ASSERT_LT(onset + 48000 * 12, frames) << "sound at the monitor";
    const double raised = kSong1Hz * std::pow(2.0, 2.0 / 12.0);
    const std::size_t window1 = onset + 48000;
    EXPECT_GT(toneShare(sound, window1, 48000, raised), 0.5);
    EXPECT_LT(toneShare(sound, window1, 48000, kSong1Hz), 0.05) << "the original key is gone";
    bool both = false;
    bool secondAlone = false;
    for (std::size_t at = onset + 48000 * 3; at + 24000 < frames; at += 12000) {
        const double first = toneShare(sound, at, 24000, raised);
        const double second = toneShare(sound, at, 24000, kSong2Hz);
        both = both || (first > 0.1 && second > 0.1 && !secondAlone);
        secondAlone = secondAlone || (second > 0.5 && first < 0.02);
    }
    EXPECT_TRUE(both) << "the two songs overlap in a crossfade";
    EXPECT_TRUE(secondAlone) << "the second song plays on alone";

    // Save through the toolbar's dialog: both entries, the key change and the fade.
    // The Audience window lies over the operator window's corner; hidden again before the toolbar is used.
    clickToolbar(window, tavorn::app::ToolbarButton::Audience);
    ASSERT_TRUE(waitFor([&] { return x11.find(program->pid(), kAudienceTitle) == 0; }, 15s));
    // A name without an extension gets ".json" on the way.
    const fs::path saved = work / "friday.json";
    clickToolbar(window, tavorn::app::ToolbarButton::Save);
    chooseInDialog(work / "friday", "");
    const bool written = waitFor([&] { return fs::exists(saved); }, 10s);
    if (!written) {
        savePicture(x11.capture(window), "panels-saved");
    }
    if (!written) {
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            std::printf("  %s\n", item.path().c_str());
        }
    }
    ASSERT_TRUE(written) << program->stderrText();
    tavorn::playlist::Playlist show;
    std::string error;
    ASSERT_TRUE(tavorn::persistence::PlaylistPersistence().loadJson(saved, show, error)) << error;
    ASSERT_EQ(show.entries.size(), 2u);
    EXPECT_EQ(show.entries[0].song.title, "First Light");
    EXPECT_EQ(show.entries[1].song.title, "Second Wind");
    EXPECT_DOUBLE_EQ(show.entries[0].performance.pitchSemitones, 2.0);
    EXPECT_TRUE(show.entries[0].performance.fadeNextSong);
    EXPECT_DOUBLE_EQ(show.entries[1].performance.pitchSemitones, 0.0);
    confirmExit(*program, window);

    // After a restart, Load brings the show back with entry 0 current and selected.
    program = start();
    const Window again = operatorWindow(*program);
    ASSERT_NE(again, 0u) << program->stderrText();
    parkPointer(again);
    settled(again);
    clickToolbar(again, tavorn::app::ToolbarButton::Load);
    chooseInDialog(saved, "ctrl+l");
    run("windowfocus --sync " + std::to_string(again));
    parkPointer(again);
    ASSERT_TRUE(waitFor([&] { return queueRows(x11.capture(again)).size() == 2; }, 15s)) << "two rows loaded";
    shot = settled(again);
    const std::vector<Box> loaded = queueRows(shot);
    ASSERT_EQ(loaded.size(), 2u);
    const int left = shot.width * 30 / 100;
    EXPECT_GT(shot.count(kCurrentRow, 6, left, loaded[0].y0, loaded[0].x0, loaded[0].y1), 100)
        << "the first row is the current one";
    EXPECT_LT(shot.count(kCurrentRow, 6, left, loaded[1].y0, loaded[1].x0, loaded[1].y1), 20);
    confirmExit(*program, again);
}

TEST_F(PanelsProgramTest, AFolderThatCannotBeScannedKeepsTheProgramRunningAndSaysSo) {
    auto program = start();
    const Window window = operatorWindow(*program);
    ASSERT_NE(window, 0u) << program->stderrText();
    parkPointer(window);
    LibraryControls library;
    ASSERT_TRUE(findLibraryControls(settled(window), library));
    // The status line sits in the player column; it is drawn only for a problem.
    const Capture before = settled(window);
    const int playerLeft = before.width * 72 / 100;

    // A missing folder and an empty field each fail with a shown status; a scan that succeeds in
    // between (an empty folder) takes the status line away again.
    fs::create_directories(root / "empty");
    struct Step {
        std::string folder;
        bool shown;
    };
    const Step steps[] = {{(root / "does-not-exist").string(), true}, {(root / "empty").string(), false}, {"", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.folder);
        typeIntoField(window, library.folderField, step.folder);
        run(at(window, library.scanButton.cx(), library.scanButton.cy()) + "click 1");
        parkPointer(window);
        EXPECT_TRUE(waitFor(
            [&] {
                const Capture now = x11.capture(window);
                const int changed = now.differences(before, playerLeft, 0, now.width, now.height);
                return step.shown ? changed > 300 : changed < 50;
            },
            15s))
            << (step.shown ? "the failure shows in the player panel" : "the status line is gone");
        EXPECT_TRUE(program->running());
    }
    confirmExit(*program, window);
}

// A click on a queue row's lower edge, below its fields and buttons, selects that row: the idle player
// makes it the current one.
TEST_F(PanelsProgramTest, AClickLowOnAQueueRowSelectsIt) {
    for (const char* stem : {"Alpha Band - First Light", "Beta Band - Second Wind"}) {
        std::ofstream(music / (std::string(stem) + ".mp3"));
        std::ofstream(music / (std::string(stem) + ".cdg"));
    }
    auto program = start();
    const Window window = operatorWindow(*program);
    ASSERT_NE(window, 0u) << program->stderrText();
    parkPointer(window);
    LibraryControls library;
    ASSERT_TRUE(findLibraryControls(settled(window), library));
    typeIntoField(window, library.folderField, music.string());
    run(at(window, library.scanButton.cx(), library.scanButton.cy()) + "click 1");
    parkPointer(window);
    ASSERT_TRUE(waitFor(
        [&] {
            const Capture shot = x11.capture(window);
            return findLibraryControls(shot, library) && firstRowSelected(shot, library);
        },
        30s))
        << "the scanned songs did not appear";
    ASSERT_TRUE(doubleClickUntilQueued(window, library.searchField.x0 + 40, library.firstRowY, 1));
    typeIntoField(window, library.searchField, "SECOND");
    parkPointer(window);
    ASSERT_TRUE(waitFor([&] { return !firstRowSelected(x11.capture(window), library); }, 10s));
    ASSERT_TRUE(doubleClickUntilQueued(window, library.searchField.x0 + 40, library.firstRowY, 2));

    // The second entry, added last, is the current one; the click goes 4 pixels below the first row's
    // delete button, into the row's cell padding, left of its Pitch field.
    const Capture shot = settled(window);
    const std::vector<Box> rows = queueRows(shot);
    ASSERT_EQ(rows.size(), 2u);
    const int left = shot.width * 30 / 100;
    auto currentIn = [&](const Capture& capture, const Box& row) {
        return capture.count(kCurrentRow, 6, left, row.y0, row.x0, row.y1);
    };
    ASSERT_GT(currentIn(shot, rows[1]), 100) << "the second row is the current one";
    const std::vector<Box> cells = runsOnRow(shot, kFrameBg, 2, rows[0].y0 + 3, left, rows[0].x0 - 1, 10);
    ASSERT_GE(cells.size(), 4u) << "the row's fields";
    run(at(window, cells[cells.size() - 4].x0 - 20, rows[0].y1 + 4) + "click 1 sleep 0.2");
    parkPointer(window);
    EXPECT_TRUE(waitFor(
        [&] {
            const Capture now = x11.capture(window);
            return currentIn(now, rows[0]) > 100 && currentIn(now, rows[1]) < 20;
        },
        10s))
        << "the first row became the current one";
    confirmExit(*program, window);
}

} // namespace
