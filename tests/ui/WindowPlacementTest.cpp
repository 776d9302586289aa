// Keeping the operator interface's windows inside the operator window: the rule as a table, and the
// settings, audio set-up and song editor windows drawn by their real code after a larger operator
// window, a layout file saved from one, and the smallest operator window the program starts with.
#include "ui/WindowPlacement.h"

#include "display/PublicDisplay.h"
#include "support/HeadlessGui.h"
#include "support/OperatorUiTestAccess.h"
#include "ui/OperatorUi.h"
#include "ui/SongEditor.h"
#include "ui/text/Localization.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace {

using tavorn::ui::WindowRect;

::testing::AssertionResult sameRect(const WindowRect& actual, const WindowRect& expected) {
    // Compares all four values exactly, with no tolerance, so a position off by a fraction fails;
    // the failure message gives both rectangles, and the caller streams the case name after it.
    if (actual.pos.x == expected.pos.x && actual.pos.y == expected.pos.y && actual.size.x == expected.size.x &&
        actual.size.y == expected.size.y) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "at (" << actual.pos.x << ", " << actual.pos.y << ") size " << actual.size.x
                                         << " x " << actual.size.y << ", expected (" << expected.pos.x << ", "
                                         << expected.pos.y << ") size " << expected.size.x << " x " << expected.size.y;
}

// Every case runs windowInside on one rectangle. A rectangle that fits comes back unchanged, one
// that sticks out moves in by the overhang, and a side longer than the work area is cut to it. For
// example, (60, 60) at 1460 x 840 in 1500 x 900 ends at 1520, 20 past the right edge, so it moves
// to x = 40; its bottom at 900 fits, so y stays 60.
TEST(WindowInside, MovesInAndShrinksOnlyWhatDoesNotFit) {
    const ImVec2 origin(0.0f, 0.0f);
    const ImVec2 operatorWindow(1500.0f, 900.0f);
    struct Case {
        const char* name;
        WindowRect window;
        ImVec2 workPos;
        ImVec2 workSize;
        WindowRect expected;
    };
    // Past the bottom-right case: 1300 + 400 = 1700 gives x = 1500 - 400 = 1100, and 800 + 300 =
    // 1100 gives y = 900 - 300 = 600.
    const Case cases[] = {
        {"a window that fits stays exactly where and as large as it is",
         {{470.5f, 180.25f}, {1460.0f, 840.0f}},
         origin,
         {2400.0f, 1200.0f},
         {{470.5f, 180.25f}, {1460.0f, 840.0f}}},
        {"a window filling the work area exactly stays",
         {{0.0f, 0.0f}, {1500.0f, 900.0f}},
         origin,
         operatorWindow,
         {{0.0f, 0.0f}, {1500.0f, 900.0f}}},
        {"saved on a larger window, it moves in by what sticks out and keeps its size",
         {{60.0f, 60.0f}, {1460.0f, 840.0f}},
         origin,
         operatorWindow,
         {{40.0f, 60.0f}, {1460.0f, 840.0f}}},
        {"larger than the work area both ways, it becomes the work area",
         {{450.0f, 80.0f}, {1500.0f, 1040.0f}},
         origin,
         operatorWindow,
         {{0.0f, 0.0f}, {1500.0f, 900.0f}}},
        {"too wide only: narrower, its height and top kept",
         {{100.0f, 50.0f}, {1800.0f, 400.0f}},
         origin,
         operatorWindow,
         {{0.0f, 50.0f}, {1500.0f, 400.0f}}},
        {"off the top-left corner, it moves in",
         {{-30.0f, -10.0f}, {400.0f, 300.0f}},
         origin,
         operatorWindow,
         {{0.0f, 0.0f}, {400.0f, 300.0f}}},
        {"past the bottom-right corner, it moves in",
         {{1300.0f, 800.0f}, {400.0f, 300.0f}},
         origin,
         operatorWindow,
         {{1100.0f, 600.0f}, {400.0f, 300.0f}}},
        {"a work area that starts below a bar keeps the window below it",
         {{10.0f, 0.0f}, {400.0f, 300.0f}},
         {0.0f, 24.0f},
         {1500.0f, 876.0f},
         {{10.0f, 24.0f}, {400.0f, 300.0f}}},
        {"larger than an offset work area, it takes the work area's corner",
         {{100.0f, 100.0f}, {1600.0f, 1000.0f}},
         {0.0f, 24.0f},
         {1500.0f, 876.0f},
         {{0.0f, 24.0f}, {1500.0f, 876.0f}}},
        {"an empty work area (a minimised operator window) leaves it as it is",
         {{60.0f, 60.0f}, {1460.0f, 840.0f}},
         origin,
         {0.0f, 0.0f},
         {{60.0f, 60.0f}, {1460.0f, 840.0f}}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameRect(tavorn::ui::windowInside(c.window, c.workPos, c.workSize), c.expected)) << c.name;
    }
}

// ---- The three windows, drawn by their real code ---------------------------------------------------

enum class Shown { Settings, AudioSetup, SongEditor };

// One operator interface and song editor in a GUI context of their own at an operator window size.
class OperatorWindows {
public:
    // The body runs after every member has been constructed, the GUI context holder first, so
    // GetIO here reaches that context; the operator window size becomes the display size the
    // windows are laid out in.
    explicit OperatorWindows(ImVec2 operatorWindow) { ImGui::GetIO().DisplaySize = operatorWindow; }

    // Settings and Audio Setup open through the test access to the operator interface; the song
    // editor opens through a playlist entry whose song file is not on disk.
    void open(Shown shown) {
        tavorn::ui::OperatorUiTestAccess access{ui};
        if (shown == Shown::Settings) {
            access.openSettings();
        } else if (shown == Shown::AudioSetup) {
            access.open();
        } else {
            tavorn::playlist::PlaylistEntry entry;
            entry.entryId = "0123456789abcdef-00000001";
            entry.song.id = "0123456789abcdef";
            entry.song.title = "Title";
            entry.song.mp3Path = "/nonexistent/song.mp3";
            editor.openPerformance(entry);
        }
    }
    // A positive time step is set before NewFrame, as ImGui requires one after the first frame.
    // Both the settings windows and the editor are drawn every frame, so whichever one was opened
    // appears.
    void frame() {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        tavorn::ui::OperatorUiTestAccess{ui}.renderSettingsWindows(display);
        tavorn::ui::SongEditor::SaveResult result;
        editor.render(result);
        ImGui::Render();
    }

private:
    tavorn::test::HeadlessGuiContext gui;
    tavorn::display::PublicDisplay display;
    tavorn::ui::OperatorUi ui;
    tavorn::ui::SongEditor editor;
};

// Titles are in ImGui's label##id form, where the part after ## is the window's identity. The song
// editor case breaks to the last return, so every value yields a title.
const char* titleOf(Shown shown) {
    switch (shown) {
    case Shown::Settings:
        return "Settings##TAVORNSettings";
    case Shown::AudioSetup:
        return "Audio Setup##TAVORNAudioSetup";
    case Shown::SongEditor:
        break;
    }
    return "Edit Song / Performance##TAVORNSongEditor";
}

// Every scenario runs with each of the three windows in a fresh context: a layout saved at 2400 x
// 1200 and loaded at 1500 x 900, a window opened large before the display shrinks, and a first
// start at 800 x 600 with no layout.
TEST(WindowPlacement, EachWindowOpensInsideTheOperatorWindow) {
    const ImVec2 large(2400.0f, 1200.0f);
    const ImVec2 standard(1500.0f, 900.0f);
    const ImVec2 smallest(800.0f, 600.0f);
    struct Scenario {
        const char* name;
        bool layoutFromLargerRun; // the layout file of a run at `large` in which the window was shown
        ImVec2 openedAt;
        ImVec2 shownAt;
    };
    const Scenario scenarios[] = {
        {"opened with the layout file of a 2400 x 1200 run", true, standard, standard},
        {"opened at 2400 x 1200, then the operator window shrinks", false, large, standard},
        {"first use on the smallest start-up window", false, smallest, smallest},
    };
    for (const Scenario& s : scenarios) {
        for (const Shown shown : {Shown::Settings, Shown::AudioSetup, Shown::SongEditor}) {
            const std::string name = std::string(s.name) + ": " + titleOf(shown);
            std::string layout;
            if (s.layoutFromLargerRun) {
                OperatorWindows run(large);
                run.open(shown);
                for (int i = 0; i < 3; ++i) {
                    run.frame();
                }
                layout = ImGui::SaveIniSettingsToMemory();
                if (shown == Shown::AudioSetup) {
                    // The saved rectangle is pinned so the later expected (40, 60) follows: 60 +
                    // 1460 = 1520 is 20 past 1500, while 60 + 840 = 900 fits.
                    ASSERT_NE(layout.find("[Window][Audio Setup##TAVORNAudioSetup]\nPos=60,60\nSize=1460,840"),
                              std::string::npos)
                        << layout;
                }
            }

            // This run is built after the larger run is destroyed, so it gets a context of its
            // own. The layout loads before the window opens; when none was saved, the string is
            // empty and loads nothing.
            OperatorWindows run(s.openedAt);
            ImGui::LoadIniSettingsFromMemory(layout.c_str(), layout.size());
            run.open(shown);
            // Only the shrinking scenario enters here: the window is drawn at the large size
            // first, and only then does the display shrink, so the frames below show whether it is
            // brought back in.
            if (s.shownAt.x != s.openedAt.x || s.shownAt.y != s.openedAt.y) {
                for (int i = 0; i < 3; ++i) {
                    run.frame();
                }
                ImGui::GetIO().DisplaySize = s.shownAt;
            }
            // Every frame the window is visible at the operator window's size counts, the first one too (a
            // popup stays hidden on the frame it opens, while it measures itself).
            int visibleFrames = 0;
            for (int i = 0; i < 3; ++i) {
                run.frame();
                // The window is looked up under its title as tr returns it; a window that is
                // missing or inactive stops this scenario at once.
                const ImGuiWindow* window = ImGui::FindWindowByName(tavorn::ui::tr(titleOf(shown)));
                ASSERT_TRUE(window != nullptr && window->Active) << name << ": not drawn";
                if (window->Hidden) {
                    continue;
                }
                ++visibleFrames;
                const ImGuiViewport* viewport = ImGui::GetMainViewport();
                // ImRect takes two corners, so the far corner is position plus size; Contains then
                // requires the whole window inside.
                const ImRect work(
                    viewport->WorkPos,
                    ImVec2(viewport->WorkPos.x + viewport->WorkSize.x, viewport->WorkPos.y + viewport->WorkSize.y));
                EXPECT_TRUE(work.Contains(window->Rect()))
                    << name << ", frame " << i << ": at (" << window->Pos.x << ", " << window->Pos.y << ") size "
                    << window->Size.x << " x " << window->Size.y << " in a work area of " << viewport->WorkSize.x
                    << " x " << viewport->WorkSize.y;
                if (s.layoutFromLargerRun && shown == Shown::AudioSetup) {
                    EXPECT_TRUE(
                        sameRect(WindowRect{window->Pos, window->Size}, WindowRect{{40.0f, 60.0f}, {1460.0f, 840.0f}}))
                        << name << ": it fits at its saved size, so only moves in";
                }
            }
            // Without one visible frame, every containment check above would have been skipped and
            // the case would pass untested.
            EXPECT_GT(visibleFrames, 0) << name;
        }
    }
}

} // namespace
