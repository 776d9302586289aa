// The program run for real under the test display: start-up in English and French, the toolbar, the
// exit confirmation, the Audience window, the playlist dialogs and a dialog left open at the exit, the song
// editor, a machine without audio, the settings file across runs, and an end by SIGTERM or SIGINT.
#include "app/OperatorChrome.h"
#include "persistence/PlaylistPersistence.h"
#include "persistence/UserSettingsStore.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include "support/ProgramSession.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace tavorn::test;
using tavorn::test::panels::playerStatusPixels;

namespace fs = std::filesystem;

constexpr const char* kAudienceTitle = "TAVORN CDG Lirovo - Audience";
constexpr Rgb kToolbarBorder{0, 140, 230}; // (0.0, 0.55, 0.90) over the dark background
constexpr Rgb kBandOutline{30, 105, 185};
constexpr Rgb kCurrentTitle{235, 241, 248};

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
    return shot.count(kToolbarBorder, 40, x0, y0, x1, y1) > 100 && shot.count(kText, 40, x0, y0, x1, y1) > 40;
}

// The outlines of the Audience window's top and bottom bands are on screen.
bool bandsDrawn(const Capture& shot) {
    return shot.height > 100 && shot.count(kBandOutline, 30, 0, 0, shot.width, 60) > 50 &&
        shot.count(kBandOutline, 30, 0, shot.height - 60, shot.width, shot.height) > 50;
}

class ProgramTest : public tavorn::test::ProgramSession {
protected:
    ProgramTest() : ProgramSession("program") {}

    // A capture taken once the window is still and shows what `drawn` looks for.
    Capture settledCapture(Window shown, bool (*drawn)(const Capture&)) {
        bool still = false;
        const Capture shot = settle(shown, drawn, &still);
        EXPECT_TRUE(still) << "the window never showed its content";
        return shot;
    }
    // The operator window once its toolbar is drawn.
    Capture settledOperator() { return settledCapture(window, toolbarDrawn); }
    // The Audience window once both of its bands are drawn.
    Capture settledAudience(Window audience) { return settledCapture(audience, bandsDrawn); }

    // The settings file, which must be readable.
    tavorn::persistence::UserSettings savedSettings() {
        tavorn::persistence::UserSettings settings;
        std::string error;
        EXPECT_TRUE(readSettings(settings, error)) << error;
        return settings;
    }
};

TEST_F(ProgramTest, FirstRunShowsEnglishToolbarAndExitsThroughConfirmation) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto shownMs = std::chrono::duration_cast<std::chrono::milliseconds>(shownAt - run->started());
    std::printf("Start-up to the shown operator window: %lld ms\n", static_cast<long long>(shownMs.count()));
    RecordProperty("startup_ms", static_cast<int>(shownMs.count()));

    const Capture shot = settledOperator();
    EXPECT_EQ(shot.width, 1500);
    EXPECT_EQ(shot.height, 900);
    int x0, y0, x1, y1;
    toolbarRect(shot.width, x0, y0, x1, y1);
    EXPECT_GT(shot.count(kToolbarBorder, 40, x0, y0, x1, y1), 100) << "toolbar button borders";
    EXPECT_GT(shot.count(kText, 40, x0, y0, x1, y1), 40) << "toolbar label text";

    // A first run writes no settings until something changes or the program exits.
    EXPECT_FALSE(fs::exists(settingsPath()));

    // Escape closes the confirmation and the run goes on; closing again reopens it.
    x11.requestClose(window);
    ASSERT_TRUE(waitFor([&] { return exitConfirmationShown(); }, kHang));
    ASSERT_TRUE(tavorn::test::keyAt(ox + 200, oy + 600, "Escape"));
    EXPECT_TRUE(waitFor([&] { return !exitConfirmationShown(); }, kHang));
    EXPECT_TRUE(run->running());

    confirmExit();
    const std::string errors = run->stderrText();
    for (const char* line : {"User settings warning", "Audience display initialization failed",
                             "Unable to save user settings", "could not enable VSync"}) {
        EXPECT_EQ(errors.find(line), std::string::npos) << line << " in: " << errors;
    }
    ASSERT_TRUE(fs::exists(settingsPath()));
    const auto saved = savedSettings();
    EXPECT_EQ(saved.language, "en");
    EXPECT_FALSE(saved.operatorFullscreen);
}

TEST_F(ProgramTest, FrenchSettingGivesFrenchToolbarLabels) {
    ASSERT_NO_FATAL_FAILURE(start());
    const Capture englishShot = settledOperator();
    confirmExit();

    tavorn::persistence::UserSettings settings = savedSettings();
    settings.language = "fr";
    writeSettings(settings);

    ASSERT_NO_FATAL_FAILURE(start());
    const Capture frenchShot = settledOperator();
    int x0, y0, x1, y1;
    toolbarRect(frenchShot.width, x0, y0, x1, y1);
    EXPECT_GT(frenchShot.count(kToolbarBorder, 40, x0, y0, x1, y1), 100) << "the toolbar is still there";
    EXPECT_GT(frenchShot.differences(englishShot, x0, y0, x1, y1), 100) << "labels differ from the English ones";
    confirmExit();
    EXPECT_EQ(savedSettings().language, "fr");
}

TEST_F(ProgramTest, AudienceWindowShowsOverlayAndItsVisibilityIsNotSaved) {
    ASSERT_NO_FATAL_FAILURE(start());
    settledOperator();
    EXPECT_EQ(x11.find(run->pid(), kAudienceTitle), 0u) << "the Audience window starts hidden";

    clickToolbar(tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(run->pid(), kAudienceTitle)) != 0; }, kHang));
    const Capture shot = settledAudience(audience);
    ASSERT_GT(shot.height, 100);
    EXPECT_GT(shot.count(kBandOutline, 30, 0, 0, shot.width, 60), 50) << "top band";
    EXPECT_GT(shot.count(kBandOutline, 30, 0, shot.height - 60, shot.width, shot.height), 50) << "bottom band";

    EXPECT_FALSE(fs::exists(settingsPath())) << "showing the Audience window is not a settings change";

    clickToolbar(tavorn::app::ToolbarButton::Audience);
    EXPECT_TRUE(waitFor([&] { return x11.find(run->pid(), kAudienceTitle) == 0; }, kHang));
    confirmExit();
}

TEST_F(ProgramTest, UnreadableSettingsWarnOnceAndStartOnDefaults) {
    fs::create_directories(settingsPath().parent_path());
    std::ofstream(settingsPath()) << "{ not json";

    ASSERT_NO_FATAL_FAILURE(start());
    settledOperator();
    confirmExit();
    const std::string errors = run->stderrText();
    EXPECT_EQ(tavorn::test::countOf(errors, "User settings warning: "), 1) << errors;
    EXPECT_EQ(savedSettings().language, "en");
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

    ASSERT_NO_FATAL_FAILURE(start());
    settledOperator();
    clickToolbar(tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(run->pid(), kAudienceTitle)) != 0; }, kHang));
    // Closing the Audience window hides it and is no request to leave the program.
    x11.requestClose(audience);
    EXPECT_TRUE(waitFor([&] { return x11.find(run->pid(), kAudienceTitle) == 0; }, kHang));
    EXPECT_FALSE(exitConfirmationShown());
    confirmExit();
    const auto saved = savedSettings();
    EXPECT_EQ(saved.audienceDisplayIndex, 0) << "showing the window clamps the index to the monitors present";
    EXPECT_TRUE(saved.audienceStretch);
}

TEST_F(ProgramTest, WithoutAnyAudioDeviceTheProgramRunsAndSaysSo) {
    usesSoundServer(); // the first run's status is that of an engine open on the test sink
    ASSERT_NO_FATAL_FAILURE(start());
    const int readyPixels = playerStatusPixels(settledOperator());
    confirmExit();

    // No PulseAudio server to reach, an ALSA configuration without devices, no JACK server.
    std::ofstream(root / "asound.conf") << "\n";
    ASSERT_NO_FATAL_FAILURE(start({{"PULSE_SERVER", "unix:" + (root / "no-such-socket").string()},
                                   {"ALSA_CONFIG_PATH", (root / "asound.conf").string()}}));
    int unavailablePixels = 0;
    EXPECT_TRUE(waitFor(
        [&] { return (unavailablePixels = playerStatusPixels(x11.capture(window))) > readyPixels + 200; }, kHang))
        << "the player column shows the audio status: " << unavailablePixels << " against " << readyPixels;
    confirmExit();
}

TEST_F(ProgramTest, FullScreenIsSavedWhenItChangesAndRestoredAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(start());
    settledOperator();
    clickToolbar(tavorn::app::ToolbarButton::FullScreen);
    ASSERT_TRUE(waitFor([&] { return fs::exists(settingsPath()); }, kHang)) << "written while running, on the change";
    EXPECT_TRUE(savedSettings().operatorFullscreen);
    confirmExit();

    ASSERT_NO_FATAL_FAILURE(start());
    settledOperator();
    // Started in full screen, the button is "Reduce": it goes back to the window and writes the change.
    // (Without a window manager the desktop does not resize the window, so its size is not checked.)
    clickToolbar(tavorn::app::ToolbarButton::FullScreen);
    EXPECT_TRUE(waitFor([&] { return !savedSettings().operatorFullscreen; }, kHang));
    confirmExit();
    EXPECT_FALSE(savedSettings().operatorFullscreen);
}

TEST_F(ProgramTest, PlaylistDialogsSaveAndLoadAndTheLoadedRowOpensTheEditor) {
    if (const std::string missing = tavorn::test::missingForProgramTest({.nativeDialogs = true}); !missing.empty()) {
        GTEST_SKIP() << missing;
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

    ASSERT_NO_FATAL_FAILURE(start());
    settledOperator();

    // Save: a name without an extension gets ".json".
    clickToolbar(tavorn::app::ToolbarButton::Save);
    ASSERT_NO_FATAL_FAILURE(answerFileDialog(work / "friday"));
    EXPECT_TRUE(waitFor([&] { return fs::exists(work / "friday.json"); }, kHang)) << run->stderrText();
    EXPECT_FALSE(fs::exists(work / "friday"));

    // Load: the first entry becomes current, and the Audience overlay names it.
    clickToolbar(tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(run->pid(), kAudienceTitle)) != 0; }, kHang));
    const Capture before = settledAudience(audience);
    const int idleTitlePixels = before.count(kCurrentTitle, 8, 0, 0, before.width, 60);

    clickToolbar(tavorn::app::ToolbarButton::Load);
    ASSERT_NO_FATAL_FAILURE(answerFileDialog(showPath, "ctrl+l"));
    EXPECT_TRUE(waitFor(
        [&] {
            const Capture after = x11.capture(audience);
            return after.count(kCurrentTitle, 8, 0, 0, after.width, 60) > idleTitlePixels + 40;
        },
        kHang))
        << "the current title shows in the top band";

    clickToolbar(tavorn::app::ToolbarButton::Audience);
    EXPECT_TRUE(waitFor([&] { return x11.find(run->pid(), kAudienceTitle) == 0; }, kHang));

    // With the loaded first row selected, Edit opens the song editor's modal over the window; Escape
    // closes it again.
    const Capture idle = settledOperator();
    clickToolbar(tavorn::app::ToolbarButton::Edit);
    EXPECT_TRUE(
        waitFor([&] { return x11.capture(window).differences(idle, 0, 0, idle.width, idle.height) > 50000; }, kHang))
        << "the song editor opened";
    // The Escape is for the operator window: it gets the keyboard, whichever window took it last.
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(window)).c_str()), 0);
    ASSERT_TRUE(tavorn::test::keyAt(ox + 700, oy + 500, "Escape"));
    EXPECT_TRUE(
        waitFor([&] { return x11.capture(window).differences(idle, 0, 0, idle.width, idle.height) < 20000; }, kHang))
        << "the song editor closed";

    confirmExit();
    EXPECT_EQ(run->stderrText().find("Playlist file dialog failed"), std::string::npos);
}

// A native file dialog still open when the operator confirms the exit goes with the program: neither its
// window nor its process stays behind. Each case opens one dialog in a run of its own.
TEST_F(ProgramTest, AFileDialogStillOpenAtTheExitClosesWithTheProgram) {
    if (const std::string missing = tavorn::test::missingForProgramTest({.nativeDialogs = true}); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"the music folder dialog",
         [this] {
             panels::LibraryControls library;
             ASSERT_TRUE(panels::findLibraryControls(settle(), library)) << "the Browse button";
             ASSERT_TRUE(hands().click(library.browseButton.cx(), library.browseButton.cy()));
         }},
        {"the playlist save dialog", [this] { clickToolbar(tavorn::app::ToolbarButton::Save); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start());
        settledOperator();
        ASSERT_NO_FATAL_FAILURE(c.open());
        unsigned long dialog = 0;
        ASSERT_TRUE(waitFor([&] { return (dialog = findWindowByClass("zenity")) != 0; }, kHang))
            << "the dialog did not open: " << run->stderrText();
        const pid_t helper = x11.windowPid(static_cast<Window>(dialog));
        ASSERT_GT(helper, 0) << "the dialog names no process";
        const fs::path helperEntry = fs::path("/proc") / std::to_string(helper);
        // Without a window manager the dialog opens over the window's top left and would hide the exit
        // confirmation: it moves beside the window.
        xdotool("windowmove " + std::to_string(dialog) + " " + std::to_string(ox + capture().width + 10) + " 0");

        confirmExit();
        EXPECT_TRUE(waitFor([] { return findWindowByClass("zenity") == 0; }, 10s)) << "the dialog stays on screen";
        EXPECT_FALSE(fs::exists(helperEntry)) << "the dialog's process " << helper << " outlives the program";
        if (fs::exists(helperEntry)) {
            ::kill(helper, SIGKILL); // so that the next case finds only its own dialog
            waitFor([] { return findWindowByClass("zenity") == 0; }, kHang);
        }
    }
}

// Ended from outside (a logout, a shutdown, kill, Ctrl+C), the program goes through its normal shutdown
// without asking: it ends with 0 within a few seconds, writes its last settings (a first run writes none
// before its end) and takes an open dialog with it. A further SIGTERM changes nothing; a second SIGINT
// cuts the shutdown short, though not before the settings are written and the dialog closed.
TEST_F(ProgramTest, EndedBySigtermOrSigintItShutsDownWithoutAsking) {
    if (const std::string missing = tavorn::test::missingForProgramTest({.nativeDialogs = true}); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    struct Case {
        const char* name;
        int signal;
        bool dialogOpen; // the music folder dialog
        bool again; // the same signal once more when the shutdown has begun (the dialog has gone)
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, false, false},
        {"SIGTERM twice with a dialog open", SIGTERM, true, true},
        {"SIGINT with a dialog open", SIGINT, true, false},
        {"SIGINT twice with a dialog open", SIGINT, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(settingsPath());
        ASSERT_NO_FATAL_FAILURE(start());
        settledOperator();
        fs::path helperEntry;
        if (c.dialogOpen) {
            // The pointer may still rest on Browse, where the previous case left it: it moves away until
            // the button shows at rest.
            panels::LibraryControls library;
            int moves = 0;
            ASSERT_TRUE(waitFor(
                [&] {
                    const Capture shot = capture();
                    xdotool(at(shot.width / 2, shot.height / 2 + (moves++ % 2) * 40));
                    return panels::findLibraryControls(settle(), library);
                },
                kHang))
                << "the Browse button" << keepPicture(capture(), "browse");
            ASSERT_TRUE(hands().click(library.browseButton.cx(), library.browseButton.cy()));
            unsigned long dialog = 0;
            ASSERT_TRUE(waitFor([&] { return (dialog = findWindowByClass("zenity")) != 0; }, kHang))
                << "the dialog did not open: " << run->stderrText();
            const pid_t helper = x11.windowPid(static_cast<Window>(dialog));
            ASSERT_GT(helper, 0) << "the dialog names no process";
            helperEntry = fs::path("/proc") / std::to_string(helper);
        }

        const auto sent = std::chrono::steady_clock::now();
        run->signal(c.signal);
        if (c.again) {
            waitFor([] { return findWindowByClass("zenity") == 0; }, 10s);
            run->signal(c.signal);
        }
        const int code = run->waitExit(10s);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        std::printf("%s: the program ended %lld ms after the signal\n", c.name, static_cast<long long>(took.count()));
        EXPECT_FALSE(run->running()) << "still running 10 s after the signal: " << run->stderrText()
                                     << (exitConfirmationShown() ? " (it asks for a confirmation)" : "");
        // A second SIGINT may end it by SIGINT before the last steps (-1 here).
        if (c.signal == SIGINT && c.again) {
            EXPECT_TRUE(code == 0 || code == -1) << code;
        } else {
            EXPECT_EQ(code, 0) << run->stderrText();
        }
        EXPECT_LT(took, 5s);
        EXPECT_TRUE(fs::exists(settingsPath())) << "the last settings are written";
        if (!helperEntry.empty()) {
            EXPECT_TRUE(waitFor([] { return findWindowByClass("zenity") == 0; }, 10s)) << "the dialog stays on screen";
            EXPECT_FALSE(fs::exists(helperEntry)) << "the dialog's process outlives the program";
            if (fs::exists(helperEntry)) {
                ::kill(std::stoi(helperEntry.filename().string()), SIGKILL); // the next case finds only its own
                waitFor([] { return findWindowByClass("zenity") == 0; }, kHang);
            }
        }
        run.reset(); // a program still running ends here, before the next case starts its own
    }
}

} // namespace
