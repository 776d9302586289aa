// The program run for real under the test display: start-up in English and French, the toolbar, the
// exit confirmation, the Audience window, the playlist dialogs, the song editor, a machine without
// audio, and the settings file across runs.
#include "app/OperatorChrome.h"
#include "persistence/PlaylistPersistence.h"
#include "persistence/UserSettingsStore.h"
#include "support/ProgramRun.h"
#include "support/ProgramWindow.h"

#include <gtest/gtest.h>

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include "support/X11Probe.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;
using tavorn::test::Capture;
using tavorn::test::kOperatorTitle;
using tavorn::test::programPath;
using tavorn::test::ProgramRun;
using tavorn::test::Rgb;
using tavorn::test::waitFor;
using tavorn::test::X11Probe;

namespace fs = std::filesystem;

constexpr const char* kAudienceTitle = "TAVORN CDG Lirovo - Audience";
constexpr Rgb kExitButton{148, 26, 31}; // (0.58, 0.10, 0.12)
constexpr Rgb kExitButtonHovered{199, 41, 46}; // (0.78, 0.16, 0.18)
constexpr Rgb kToolbarBorder{0, 140, 230}; // (0.0, 0.55, 0.90) over the dark background
constexpr Rgb kBandOutline{30, 105, 185};
constexpr Rgb kCurrentTitle{235, 241, 248};
// Every wait polls for what it waits for; only a hung program or desktop reaches this deadline, however
// busy the machine is.
constexpr auto kHang = 60s;

// Rows of the toolbar in a window of the given width.
void toolbarRect(int width, int& x0, int& y0, int& x1, int& y1) {
    const auto layout = tavorn::app::toolbarLayout(0.0f, 0.0f, static_cast<float>(width), false);
    x0 = static_cast<int>(layout.left);
    y0 = static_cast<int>(layout.top);
    x1 = static_cast<int>(layout.left + layout.width);
    y1 = static_cast<int>(layout.top + layout.height);
}

// The toolbar's button borders and label text are on screen.
bool toolbarDrawn(const Capture& shot) {
    int x0, y0, x1, y1;
    toolbarRect(shot.width, x0, y0, x1, y1);
    return shot.count(kToolbarBorder, 40, x0, y0, x1, y1) > 100 &&
        shot.count(Rgb{232, 237, 245}, 40, x0, y0, x1, y1) > 40;
}

// The outlines of the Audience window's top and bottom bands are on screen.
bool bandsDrawn(const Capture& shot) {
    return shot.height > 100 && shot.count(kBandOutline, 30, 0, 0, shot.width, 60) > 50 &&
        shot.count(kBandOutline, 30, 0, shot.height - 60, shot.width, shot.height) > 50;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "DISPLAY is not set: the program test needs the test display";
        }
        ASSERT_TRUE(fs::exists(programPath())) << programPath();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(TAVORN_TEST_TMP) / (std::string("program-") + info->name() + "-" + std::to_string(getpid()));
        tavorn::test::makeRunFolders(root, home, work);
        ASSERT_TRUE(x11.ok());
    }

    void TearDown() override {
        if (!root.empty()) {
            fs::remove_all(root);
        }
    }

    fs::path settingsPath() const { return home / ".local" / "share" / "TAVORN" / "CDGLirovo" / "settings.json"; }

    std::unique_ptr<ProgramRun> start(const std::map<std::string, std::string>& env = {}) {
        return std::make_unique<ProgramRun>(programPath(), std::vector<std::string>{}, home, work, env);
    }

    // The operator window once it has been shown; 0 when it did not appear in time.
    Window operatorWindow(const ProgramRun& run) {
        Window window = 0;
        waitFor([&] { return (window = x11.find(run.pid(), kOperatorTitle)) != 0; }, kHang);
        return window;
    }

    // A capture taken once the window shows what `drawn` looks for and two captures in a row are equal.
    Capture settledCapture(Window window, const std::function<bool(const Capture&)>& drawn) {
        Capture previous = x11.capture(window);
        Capture current;
        const bool settled = waitFor(
            [&] {
                current = x11.capture(window);
                const bool same = current.width > 0 && current.width == previous.width &&
                    current.height == previous.height &&
                    current.differences(previous, 0, 0, current.width, current.height) == 0;
                previous = current;
                return same && drawn(current);
            },
            kHang);
        EXPECT_TRUE(settled) << "the window never showed its content";
        return current;
    }
    // The operator window once its toolbar is drawn.
    Capture settledOperator(Window window) { return settledCapture(window, toolbarDrawn); }
    // The Audience window once both of its bands are drawn.
    Capture settledAudience(Window window) { return settledCapture(window, bandsDrawn); }

    // A file dialog once it is drawn: no longer one flat colour, and still.
    void waitForDialogDrawn(unsigned long dialog) {
        settledCapture(static_cast<Window>(dialog), [](const Capture& shot) {
            return shot.count(shot.at(0, 0), 0) < shot.width * shot.height * 9 / 10;
        });
    }

    bool exitDialogShown(Window window) {
        const Capture shot = x11.capture(window);
        return shot.count(kExitButton, 6) > 200 || shot.count(kExitButtonHovered, 6) > 200;
    }

    // Clicks the toolbar button, computed from the window's size as the toolbar places it.
    void clickToolbar(Window window, tavorn::app::ToolbarButton button, bool touch = false) {
        const auto centre = tavorn::test::toolbarButtonCentre(x11.capture(window).width, button, touch);
        int ox = 0, oy = 0;
        x11.origin(window, ox, oy);
        ASSERT_TRUE(tavorn::test::clickAt(ox + centre.x, oy + centre.y));
    }

    // Closes the operator window, confirms with the Exit button and expects a clean end.
    void confirmExit(ProgramRun& run, Window window) {
        x11.requestClose(window);
        ASSERT_TRUE(waitFor([&] { return exitDialogShown(window); }, kHang)) << "exit confirmation did not open";
        // Only the window's centre, where the confirmation sits: the mini mixer's red MASTER label has
        // edge pixels of the button's colour.
        const Capture shot = x11.capture(window);
        Capture centre;
        centre.width = shot.width / 2;
        centre.height = shot.height / 2;
        for (int y = shot.height / 4; y < shot.height / 4 + centre.height; ++y) {
            for (int x = shot.width / 4; x < shot.width / 4 + centre.width; ++x) {
                centre.pixels.push_back(shot.at(x, y));
            }
        }
        int cx = 0, cy = 0;
        ASSERT_TRUE(centre.find(kExitButton, 6, cx, cy) || centre.find(kExitButtonHovered, 6, cx, cy));
        cx += shot.width / 4;
        cy += shot.height / 4;
        int ox = 0, oy = 0;
        x11.origin(window, ox, oy);
        ASSERT_TRUE(tavorn::test::clickAt(ox + cx, oy + cy));
        EXPECT_EQ(run.waitExit(kHang), 0) << run.stderrText();
    }

    void writeSettings(const tavorn::persistence::UserSettings& settings) {
        std::string error;
        ASSERT_TRUE(tavorn::persistence::UserSettingsStore().save(settingsPath(), settings, error)) << error;
    }

    tavorn::persistence::UserSettings readSettings() {
        tavorn::persistence::UserSettings settings;
        std::string error;
        EXPECT_TRUE(tavorn::persistence::UserSettingsStore().load(settingsPath(), settings, error)) << error;
        return settings;
    }

    fs::path root;
    fs::path home;
    fs::path work;
    X11Probe x11;
};

TEST_F(ProgramTest, FirstRunShowsEnglishToolbarAndExitsThroughConfirmation) {
    auto run = start();
    const Window window = operatorWindow(*run);
    ASSERT_NE(window, 0u) << run->stderrText();
    const auto shownMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - run->started());
    std::printf("Start-up to the shown operator window: %lld ms\n", static_cast<long long>(shownMs.count()));
    RecordProperty("startup_ms", static_cast<int>(shownMs.count()));

    const Capture shot = settledOperator(window);
    EXPECT_EQ(shot.width, 1500);
    EXPECT_EQ(shot.height, 900);
    int x0, y0, x1, y1;
    toolbarRect(shot.width, x0, y0, x1, y1);
    EXPECT_GT(shot.count(kToolbarBorder, 40, x0, y0, x1, y1), 100) << "toolbar button borders";
    EXPECT_GT(shot.count(Rgb{232, 237, 245}, 40, x0, y0, x1, y1), 40) << "toolbar label text";

    // A first run writes no settings until something changes or the program exits.
    EXPECT_FALSE(fs::exists(settingsPath()));

    // Escape closes the confirmation and the run goes on; closing again reopens it.
    x11.requestClose(window);
    ASSERT_TRUE(waitFor([&] { return exitDialogShown(window); }, kHang));
    int ox = 0, oy = 0;
    x11.origin(window, ox, oy);
    ASSERT_TRUE(tavorn::test::keyAt(ox + 200, oy + 600, "Escape"));
    EXPECT_TRUE(waitFor([&] { return !exitDialogShown(window); }, kHang));
    EXPECT_TRUE(run->running());

    confirmExit(*run, window);
    const std::string errors = run->stderrText();
    for (const char* line : {"User settings warning", "Audience display initialization failed",
                             "Unable to save user settings", "could not enable VSync"}) {
        EXPECT_EQ(errors.find(line), std::string::npos) << line << " in: " << errors;
    }
    ASSERT_TRUE(fs::exists(settingsPath()));
    const auto saved = readSettings();
    EXPECT_EQ(saved.language, "en");
    EXPECT_FALSE(saved.operatorFullscreen);
}

TEST_F(ProgramTest, FrenchSettingGivesFrenchToolbarLabels) {
    auto english = start();
    Window window = operatorWindow(*english);
    ASSERT_NE(window, 0u) << english->stderrText();
    const Capture englishShot = settledOperator(window);
    confirmExit(*english, window);

    tavorn::persistence::UserSettings settings = readSettings();
    settings.language = "fr";
    writeSettings(settings);

    auto french = start();
    window = operatorWindow(*french);
    ASSERT_NE(window, 0u) << french->stderrText();
    const Capture frenchShot = settledOperator(window);
    int x0, y0, x1, y1;
    toolbarRect(frenchShot.width, x0, y0, x1, y1);
    EXPECT_GT(frenchShot.count(kToolbarBorder, 40, x0, y0, x1, y1), 100) << "the toolbar is still there";
    EXPECT_GT(frenchShot.differences(englishShot, x0, y0, x1, y1), 100) << "labels differ from the English ones";
    confirmExit(*french, window);
    EXPECT_EQ(readSettings().language, "fr");
}

TEST_F(ProgramTest, AudienceWindowShowsOverlayAndItsVisibilityIsNotSaved) {
    auto run = start();
    const Window window = operatorWindow(*run);
    ASSERT_NE(window, 0u) << run->stderrText();
    settledOperator(window);
    EXPECT_EQ(x11.find(run->pid(), kAudienceTitle), 0u) << "the Audience window starts hidden";

    clickToolbar(window, tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(run->pid(), kAudienceTitle)) != 0; }, kHang));
    const Capture shot = settledAudience(audience);
    ASSERT_GT(shot.height, 100);
    EXPECT_GT(shot.count(kBandOutline, 30, 0, 0, shot.width, 60), 50) << "top band";
    EXPECT_GT(shot.count(kBandOutline, 30, 0, shot.height - 60, shot.width, shot.height), 50) << "bottom band";

    EXPECT_FALSE(fs::exists(settingsPath())) << "showing the Audience window is not a settings change";

    clickToolbar(window, tavorn::app::ToolbarButton::Audience);
    EXPECT_TRUE(waitFor([&] { return x11.find(run->pid(), kAudienceTitle) == 0; }, kHang));
    confirmExit(*run, window);
}

TEST_F(ProgramTest, UnreadableSettingsWarnOnceAndStartOnDefaults) {
    fs::create_directories(settingsPath().parent_path());
    std::ofstream(settingsPath()) << "{ not json";

    auto run = start();
    const Window window = operatorWindow(*run);
    ASSERT_NE(window, 0u) << run->stderrText();
    settledOperator(window);
    confirmExit(*run, window);
    const std::string errors = run->stderrText();
    EXPECT_EQ(tavorn::test::countOf(errors, "User settings warning: "), 1) << errors;
    EXPECT_EQ(readSettings().language, "en");
    // What the operator had is kept beside the defaults that replaced it.
    fs::path kept = settingsPath();
    kept += ".unreadable";
    std::ifstream keptFile(kept);
    const std::string keptText((std::istreambuf_iterator<char>(keptFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(keptText, "{ not json");
}

TEST_F(ProgramTest, MonitorBeyondThoseConnectedShowsAudienceOnTheLastOne) {
    tavorn::persistence::UserSettings settings;
    settings.audienceDisplayIndex = 7;
    settings.audienceStretch = true;
    writeSettings(settings);

    auto run = start();
    const Window window = operatorWindow(*run);
    ASSERT_NE(window, 0u) << run->stderrText();
    settledOperator(window);
    clickToolbar(window, tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(run->pid(), kAudienceTitle)) != 0; }, kHang));
    // Closing the Audience window hides it and is no request to leave the program.
    x11.requestClose(audience);
    EXPECT_TRUE(waitFor([&] { return x11.find(run->pid(), kAudienceTitle) == 0; }, kHang));
    EXPECT_FALSE(exitDialogShown(window));
    confirmExit(*run, window);
    const auto saved = readSettings();
    EXPECT_EQ(saved.audienceDisplayIndex, 0) << "showing the window clamps the index to the monitors present";
    EXPECT_TRUE(saved.audienceStretch);
}

// Dimmed text (the theme's disabled text colour) in the player column, where the status shows.
int playerStatusPixels(const Capture& shot) {
    return shot.count(Rgb{128, 145, 171}, 30, shot.width * 3 / 4, 100, shot.width, 400);
}

TEST_F(ProgramTest, WithoutAnyAudioDeviceTheProgramRunsAndSaysSo) {
    auto withAudio = start();
    Window window = operatorWindow(*withAudio);
    ASSERT_NE(window, 0u) << withAudio->stderrText();
    const int readyPixels = playerStatusPixels(settledOperator(window));
    confirmExit(*withAudio, window);

    // No PulseAudio server to reach, an ALSA configuration without devices, no JACK server.
    std::ofstream(root / "asound.conf") << "\n";
    auto run = start({{"PULSE_SERVER", "unix:" + (root / "no-such-socket").string()},
                      {"ALSA_CONFIG_PATH", (root / "asound.conf").string()}});
    window = operatorWindow(*run);
    ASSERT_NE(window, 0u) << run->stderrText();
    int unavailablePixels = 0;
    EXPECT_TRUE(waitFor(
        [&] { return (unavailablePixels = playerStatusPixels(x11.capture(window))) > readyPixels + 200; }, kHang))
        << "the player column shows the audio status: " << unavailablePixels << " against " << readyPixels;
    confirmExit(*run, window);
}

TEST_F(ProgramTest, FullScreenIsSavedWhenItChangesAndRestoredAtTheNextStart) {
    auto run = start();
    Window window = operatorWindow(*run);
    ASSERT_NE(window, 0u) << run->stderrText();
    settledOperator(window);
    clickToolbar(window, tavorn::app::ToolbarButton::FullScreen);
    ASSERT_TRUE(waitFor([&] { return fs::exists(settingsPath()); }, kHang)) << "written while running, on the change";
    EXPECT_TRUE(readSettings().operatorFullscreen);
    confirmExit(*run, window);

    run = start();
    window = operatorWindow(*run);
    ASSERT_NE(window, 0u) << run->stderrText();
    settledOperator(window);
    // Started in full screen, the button is "Reduce": it goes back to the window and writes the change.
    // (Without a window manager the desktop does not resize the window, so its size is not checked.)
    clickToolbar(window, tavorn::app::ToolbarButton::FullScreen);
    EXPECT_TRUE(waitFor([&] { return !readSettings().operatorFullscreen; }, kHang));
    confirmExit(*run, window);
    EXPECT_FALSE(readSettings().operatorFullscreen);
}

TEST_F(ProgramTest, PlaylistDialogsSaveAndLoadAndTheLoadedRowOpensTheEditor) {
    if (std::system("command -v zenity >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "zenity serves the native dialogs here and is not installed";
    }
    tavorn::playlist::Playlist show;
    for (const char* title : {"First Song", "Second Song"}) {
        tavorn::library::Song song;
        song.id = "0123456789abcdef";
        song.artist = "Band";
        song.title = title;
        song.mp3Path = work / (std::string(title) + ".mp3");
        song.cdgPath = work / (std::string(title) + ".cdg");
        tavorn::playlist::PerformanceSettings performance;
        performance.singer = "Guest";
        show.add(song, performance);
    }
    const fs::path showPath = work / "two.json";
    std::string error;
    ASSERT_TRUE(tavorn::persistence::PlaylistPersistence().saveJson(show, showPath, error)) << error;

    auto run = start();
    const Window window = operatorWindow(*run);
    ASSERT_NE(window, 0u) << run->stderrText();
    settledOperator(window);

    // Save: a name without an extension gets ".json".
    clickToolbar(window, tavorn::app::ToolbarButton::Save);
    unsigned long dialog = 0;
    ASSERT_TRUE(waitFor([&] { return (dialog = tavorn::test::findWindowByClass("zenity")) != 0; }, kHang));
    waitForDialogDrawn(dialog);
    ASSERT_TRUE(tavorn::test::typeInto(dialog, (work / "friday").string()));
    EXPECT_TRUE(waitFor([&] { return fs::exists(work / "friday.json"); }, kHang)) << run->stderrText();
    EXPECT_FALSE(fs::exists(work / "friday"));
    ASSERT_TRUE(waitFor([&] { return tavorn::test::findWindowByClass("zenity") == 0; }, kHang));

    // Load: the first entry becomes current, and the Audience overlay names it.
    clickToolbar(window, tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(run->pid(), kAudienceTitle)) != 0; }, kHang));
    const Capture before = settledAudience(audience);
    const int idleTitlePixels = before.count(kCurrentTitle, 8, 0, 0, before.width, 60);

    clickToolbar(window, tavorn::app::ToolbarButton::Load);
    ASSERT_TRUE(waitFor([&] { return (dialog = tavorn::test::findWindowByClass("zenity")) != 0; }, kHang))
        << run->stderrText();
    waitForDialogDrawn(dialog);
    ASSERT_TRUE(tavorn::test::typeInto(dialog, showPath.string(), "ctrl+l"));
    EXPECT_TRUE(waitFor(
        [&] {
            const Capture after = x11.capture(audience);
            return after.count(kCurrentTitle, 8, 0, 0, after.width, 60) > idleTitlePixels + 40;
        },
        kHang))
        << "the current title shows in the top band";

    clickToolbar(window, tavorn::app::ToolbarButton::Audience);
    EXPECT_TRUE(waitFor([&] { return x11.find(run->pid(), kAudienceTitle) == 0; }, kHang));

    // With the loaded first row selected, Edit opens the song editor's modal over the window; Escape
    // closes it again.
    const Capture idle = settledOperator(window);
    clickToolbar(window, tavorn::app::ToolbarButton::Edit);
    EXPECT_TRUE(
        waitFor([&] { return x11.capture(window).differences(idle, 0, 0, idle.width, idle.height) > 50000; }, kHang))
        << "the song editor opened";
    int ox = 0, oy = 0;
    x11.origin(window, ox, oy);
    // The file dialog took the keyboard; give it back to the operator window as a desktop would.
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(window)).c_str()), 0);
    ASSERT_TRUE(tavorn::test::keyAt(ox + 700, oy + 500, "Escape"));
    EXPECT_TRUE(
        waitFor([&] { return x11.capture(window).differences(idle, 0, 0, idle.width, idle.height) < 20000; }, kHang))
        << "the song editor closed";

    confirmExit(*run, window);
    EXPECT_EQ(run->stderrText().find("Playlist file dialog failed"), std::string::npos);
}

} // namespace
