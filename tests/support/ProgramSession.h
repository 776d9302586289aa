// The fixture of a program test: the built program run under the test display, one run after another,
// in folders of the test's own, driven with real input and judged from outside. It starts the program
// and waits for its operator window to settle, clicks the toolbar, answers the native file dialogs and
// leaves through the exit confirmation. A fixture names its folder and what it needs beyond the display
// (`ProgramSession("typed")` for nothing more); where that is missing, each of its tests is skipped. Its
// test program is added with tavorn_add_program_test (tests/app/CMakeLists.txt).
//
//   class ShowProgram : public tavorn::test::ProgramSession {
//   protected:
//       ShowProgram() : ProgramSession("show", {.soundServer = true, .nativeDialogs = true}) {}
//   };
//   TEST_F(ShowProgram, SavesTheQueue) {
//       ASSERT_NO_FATAL_FAILURE(start());            // the operator window shown and still
//       tavorn::playlist::Playlist saved;
//       ASSERT_NO_FATAL_FAILURE(savePlaylist(work / "friday", saved));
//       confirmExit();                               // and a clean end
//   }
//
// A fixture's own SetUp calls ProgramSession::SetUp() first and returns when IsSkipped(); a single test
// that needs more skips on missingForProgramTest. Include this header last: it includes X11Probe.h,
// whose macros clash with other headers' names.
#pragma once

#include "app/OperatorChrome.h"
#include "persistence/PlaylistPersistence.h"
#include "persistence/UserSettingsStore.h"
#include "support/ProgramRun.h"
#include "support/ProgramWindow.h"
#include "support/SoundServerUse.h"

#include <gtest/gtest.h>

#include "support/OperatorPanelProbe.h"
#include "support/X11Probe.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavorn::test {

// What a program test needs beyond the test display.
struct ProgramNeeds {
    bool soundServer = false; // the PulseAudio server of the test environment
    bool nativeDialogs = false; // zenity, which serves the native file dialogs here
};

// Why a program test cannot run here; empty when it can.
inline std::string missingForProgramTest(ProgramNeeds needs) {
    if (std::getenv("DISPLAY") == nullptr) {
        return "DISPLAY is not set: the program test needs the test display (scripts/test-env.sh)";
    }
    if (needs.soundServer && std::getenv("PULSE_SERVER") == nullptr) {
        return "PULSE_SERVER is not set: the program test needs the test sound server (scripts/test-env.sh)";
    }
    if (needs.nativeDialogs && std::system("command -v zenity >/dev/null 2>&1") != 0) {
        return "zenity serves the native dialogs here and is not installed";
    }
    return {};
}

// Writes a capture as a PPM picture in the test folder, for a look after a failure; returns the words
// that say where it is.
inline std::string keepPicture(const Capture& shot, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(TAVORN_TEST_TMP) / (name + ".ppm");
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    for (const Rgb& p : shot.pixels) {
        out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
    }
    return " (window kept in " + path.string() + ")";
}

// The exit confirmation's Exit button, at rest or under the pointer. The confirmation is centred, and
// the mini mixer's red MASTER label has edge pixels of the button's colour, so only the window's middle
// half is looked at.
inline bool findExitButton(const Capture& shot, panels::Box& button) {
    for (const Rgb colour : {kExitButton, kExitButtonHovered}) {
        const auto blobs = panels::stackedBlobs(shot, colour, 6, shot.width / 4, shot.width * 3 / 4, 40);
        if (!blobs.empty()) {
            button = blobs.front();
            return true;
        }
    }
    return false;
}

class ProgramSession : public ::testing::Test {
protected:
    // Every wait polls for what it waits for; only a hung program or desktop reaches this deadline,
    // however busy the machine is.
    static constexpr std::chrono::milliseconds kHang{60000};

    // The run's folders are named `folder`, the test's name and the process id, below TAVORN_TEST_TMP;
    // they stay short, since a test may put a sound server's socket in them.
    explicit ProgramSession(std::string folder, ProgramNeeds needs = {})
        : folder_(std::move(folder)), needs_(needs) {}

    void SetUp() override {
        if (const std::string missing = missingForProgramTest(needs_); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        if (needs_.soundServer) {
            usesSoundServer();
        }
        ASSERT_TRUE(std::filesystem::exists(programPath())) << programPath();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::path(TAVORN_TEST_TMP) /
            (folder_ + "-" + info->name() + "-" + std::to_string(::getpid()));
        makeRunFolders(root, home, work);
        ASSERT_TRUE(x11.ok());
    }

    void TearDown() override {
        run.reset(); // a program still running ends before its folders go
        if (!root.empty()) {
            std::filesystem::remove_all(root);
        }
    }

    // ---- The run.

    // Starts the program with `env` over the inherited environment, waits for its operator window and
    // lets it settle. `shownAt` is when the window was found.
    void start(const std::map<std::string, std::string>& env = {}) {
        run.reset();
        window = 0;
        run = std::make_unique<ProgramRun>(programPath(), std::vector<std::string>{}, home, work, env);
        ASSERT_TRUE(waitFor([&] { return (window = x11.find(run->pid(), kOperatorTitle)) != 0; }, kHang))
            << "the operator window did not appear: " << run->stderrText();
        shownAt = std::chrono::steady_clock::now();
        x11.origin(window, ox, oy);
        settle();
    }

    Capture capture() { return x11.capture(window); }

    // Waits until `shown` has stood still for a quarter of a second (on a loaded machine a frame can take
    // longer than two captures) and holds what `drawn` looks for. Returns the last capture; `still` tells
    // whether it settled before the deadline: a window that never stops changing (a level meter that
    // moves, a song that plays) costs the whole of it.
    Capture settle(Window shown, const std::function<bool(const Capture&)>& drawn = {}, bool* still = nullptr) {
        Capture previous = x11.capture(shown);
        Capture current;
        auto stableSince = std::chrono::steady_clock::now();
        const bool settled = waitFor(
            [&] {
                current = x11.capture(shown);
                const bool same = current.width > 0 && current.width == previous.width &&
                    current.height == previous.height &&
                    current.differences(previous, 0, 0, current.width, current.height) == 0;
                previous = current;
                const auto now = std::chrono::steady_clock::now();
                if (!same) {
                    stableSince = now;
                }
                return now - stableSince >= std::chrono::milliseconds(250) && (!drawn || drawn(current));
            },
            kHang);
        if (still != nullptr) {
            *still = settled;
        }
        return current;
    }
    // The operator window, settled.
    Capture settle() { return settle(window); }

    // ---- The operator's hands.

    // Clicks a point of the operator window.
    void clickAt(int x, int y) { ASSERT_TRUE(tavorn::test::clickAt(ox + x, oy + y)); }

    // Runs xdotool with `args`.
    void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
    // xdotool words that move the pointer to a point of the operator window.
    std::string at(int x, int y) { return hands().at(x, y); }

    // Clicks a toolbar button where the toolbar places it in the window's present width.
    void clickToolbar(app::ToolbarButton button, bool touch = false) {
        x11.origin(window, ox, oy);
        const auto centre = toolbarButtonCentre(capture().width, button, touch);
        clickAt(centre.x, centre.y);
    }

    // The library, queue and player panels' controls under the operator's hands.
    panels::PanelHands hands() { return panels::PanelHands(x11, window); }

    // Keeps the pointer off every control, so that no hover colour hides the colours looked for.
    void parkPointer() { hands().parkPointer(); }

    // Waits for the native file dialog and for it to be drawn, types `path` into it after `firstKeys`
    // (ctrl+l opens a chooser's location field), waits for it to close, and gives the keyboard back to
    // the operator window as a desktop would.
    void answerFileDialog(const std::filesystem::path& path, const std::string& firstKeys = "") {
        unsigned long dialog = 0;
        ASSERT_TRUE(waitFor([&] { return (dialog = findWindowByClass("zenity")) != 0; }, kHang))
            << "the file dialog did not open: " << run->stderrText();
        bool drawn = false;
        settle(
            static_cast<Window>(dialog),
            [](const Capture& shot) { return shot.count(shot.at(0, 0), 0) < shot.width * shot.height * 9 / 10; },
            &drawn);
        EXPECT_TRUE(drawn) << "the file dialog was not drawn";
        ASSERT_TRUE(typeInto(dialog, path.string(), firstKeys));
        ASSERT_TRUE(waitFor([&] { return findWindowByClass("zenity") == 0; }, kHang)) << "the file dialog stays";
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null").c_str()), 0);
    }

    // Save on the toolbar, answered with `stem`, a name without an extension, to which the program adds
    // ".json"; the file it writes is read back into `saved`.
    void savePlaylist(const std::filesystem::path& stem, playlist::Playlist& saved) {
        clickToolbar(app::ToolbarButton::Save);
        ASSERT_NO_FATAL_FAILURE(answerFileDialog(stem));
        std::filesystem::path file = stem;
        file += ".json";
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); }, kHang))
            << "a name without an extension gets .json: " << run->stderrText()
            << keepPicture(capture(), folder_ + "-saved");
        std::string error;
        ASSERT_TRUE(persistence::PlaylistPersistence().loadJson(file, saved, error)) << error;
    }

    // ---- The exit.

    bool exitConfirmationShown() {
        panels::Box button;
        return findExitButton(capture(), button);
    }

    // Asks the operator window to close, confirms with the Exit button and expects a clean end.
    void confirmExit() {
        x11.origin(window, ox, oy);
        x11.requestClose(window);
        panels::Box button;
        ASSERT_TRUE(waitFor([&] { return findExitButton(capture(), button); }, kHang))
            << "the exit confirmation did not open" << keepPicture(capture(), folder_ + "-exit");
        clickAt(button.cx(), button.cy());
        const int code = run->waitExit(kHang);
        EXPECT_EQ(code, 0) << run->stderrText() << (code != 0 ? keepPicture(capture(), folder_ + "-exit") : "");
    }

    // ---- The settings file.

    std::filesystem::path settingsFolder() const { return home / ".local" / "share" / "TAVORN" / "CDGLirovo"; }
    std::filesystem::path settingsPath() const { return settingsFolder() / "settings.json"; }

    void writeSettings(const persistence::UserSettings& settings) {
        std::string error;
        ASSERT_TRUE(persistence::UserSettingsStore().save(settingsPath(), settings, error)) << error;
    }
    // The settings file as the store reads it; false when it could not, with the store's words in `error`.
    bool readSettings(persistence::UserSettings& settings, std::string& error) const {
        return persistence::UserSettingsStore().load(settingsPath(), settings, error);
    }
    // What the store makes of the settings file, read or not: for a wait that polls it.
    persistence::UserSettings readSettings() const {
        persistence::UserSettings settings;
        std::string error;
        readSettings(settings, error);
        return settings;
    }

    std::filesystem::path root, home, work;
    X11Probe x11;
    std::unique_ptr<ProgramRun> run;
    Window window = 0;
    // The operator window's top-left corner on the screen.
    int ox = 0, oy = 0;
    std::chrono::steady_clock::time_point shownAt;

private:
    std::string folder_;
    ProgramNeeds needs_;
};

} // namespace tavorn::test
