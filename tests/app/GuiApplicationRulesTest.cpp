// Rules of the application run that need no window: window size, frame limiter, toolbar geometry and labels, and the playlist dialog's hand-over.
#include "app/GuiApplication.h"
#include "app/OperatorChrome.h"
#include "display/PublicDisplay.h"
#include "support/HeadlessGui.h"
#include "ui/OperatorUi.h"
#include "ui/PanelRules.h"
#include "ui/SongEditor.h"
#include "ui/text/Localization.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace tavorn::app;

TEST(OperatorWindowSize, FollowsUsableBoundsWithinLimits) {
    struct Case {
        const char* name;
        bool hasBounds;
        int w, h;
        int expectW, expectH;
    };
    const Case cases[] = {
        {"large desktop capped", true, 1920, 1040, 1500, 900},
        {"medium desktop minus margins", true, 1024, 728, 992, 680},
        {"small desktop raised to minimum", true, 700, 500, 800, 600},
        {"no bounds", false, 0, 0, 1500, 900},
    };
    for (const Case& c : cases) {
        const WindowSize size = operatorWindowSize(c.hasBounds, c.w, c.h);
        EXPECT_EQ(size.width, c.expectW) << c.name;
        EXPECT_EQ(size.height, c.expectH) << c.name;
    }
}

TEST(FrameLimiter, SleepsForTheRestOfTheFrameOnly) {
    EXPECT_EQ(frameLimiterDelayNs(5'000'000), 11'666'667);
    EXPECT_EQ(frameLimiterDelayNs(0), 16'666'667);
    EXPECT_EQ(frameLimiterDelayNs(16'666'666), 1);
    EXPECT_EQ(frameLimiterDelayNs(16'666'667), 0);
    EXPECT_EQ(frameLimiterDelayNs(20'000'000), 0);
}

TEST(Toolbar, PlacementFollowsWorkAreaWidth) {
    struct Case {
        const char* name;
        float x0, y0, w;
        bool touch;
        float left, top, width, height;
        bool shortLabels;
    };
    const Case cases[] = {
        {"wide: capped at 760, 18 below the top", 0, 0, 1920, false, 1920 - 760 - 10, 18, 760, 42, false},
        {"1000 wide: 972 wide, 88 below the top", 10, 20, 1000, false, 10 + 1000 - 972 - 10, 108, 972, 42, false},
        {"narrow: at least 520", 0, 0, 540, true, 540 - 520 - 10, 88, 520, 50, true},
        {"1100 takes the wide rule", 0, 0, 1100, false, 1100 - 650 - 10, 18, 650, 42, false},
        {"899: W - 28 and short labels", 0, 0, 899, false, 899 - 871 - 10, 88, 871, 42, true},
    };
    for (const Case& c : cases) {
        const ToolbarLayout layout = toolbarLayout(c.x0, c.y0, c.w, c.touch);
        EXPECT_FLOAT_EQ(layout.left, c.left) << c.name;
        EXPECT_FLOAT_EQ(layout.top, c.top) << c.name;
        EXPECT_FLOAT_EQ(layout.width, c.width) << c.name;
        EXPECT_FLOAT_EQ(layout.height, c.height) << c.name;
        EXPECT_FLOAT_EQ(layout.buttonHeight, c.touch ? 40.0f : 32.0f) << c.name;
        EXPECT_EQ(layout.shortLabels, c.shortLabels) << c.name;
    }
}

TEST(Toolbar, ButtonsFillTheRow) {
    float sum = 0.0f;
    for (int i = 0; i < static_cast<int>(ToolbarButton::Count); ++i) {
        sum += toolbarButtonFraction(static_cast<ToolbarButton>(i));
    }
    EXPECT_FLOAT_EQ(sum, 1.0f);
    EXPECT_FLOAT_EQ(toolbarRowWidth(740.0f, 5.0f), 715.0f);
    EXPECT_FLOAT_EQ(toolbarRowWidth(200.0f, 5.0f), 300.0f);
}

TEST(Toolbar, LabelsLongAndShort) {
    struct Case {
        ToolbarButton button;
        bool on;
        const char* longLabel;
        const char* shortLabel;
    };
    const Case cases[] = {
        {ToolbarButton::Save, false, "Save JSON...", "Save"},
        {ToolbarButton::Load, false, "Load JSON...", "Load"},
        {ToolbarButton::Edit, false, "Edit Song...", "Edit"},
        {ToolbarButton::Settings, false, "Settings", "Settings"},
        {ToolbarButton::Audience, false, "Show Audience", "Audience"},
        {ToolbarButton::Audience, true, "Hide Audience", "Hide Aud."},
        {ToolbarButton::FullScreen, false, "Full Screen", "Full Screen"},
        {ToolbarButton::FullScreen, true, "Reduce", "Reduce"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(toolbarLabel(c.button, false, c.on), c.longLabel);
        EXPECT_STREQ(toolbarLabel(c.button, true, c.on), c.shortLabel);
    }
}

// Labels measured at ten pixels a letter, frame padding 5.
TEST(Toolbar, ShortLabelsAndWidthsWhereFullLabelsDoNotFit) {
    const auto tenPerLetter = [](const char* text) { return 10.0f * static_cast<float>(std::strlen(text)); };
    struct Case {
        const char* name;
        float row;
        std::array<const char*, kToolbarButtonCount> labels;
        std::array<float, kToolbarButtonCount> widths;
    };
    const Case cases[] = {
        {"wide row: every full label fits its share",
         1000.0f,
         {"Save JSON...", "Load JSON...", "Edit Song...", "Settings", "Show Audience", "Full Screen"},
         {130, 130, 150, 150, 220, 220}},
        {"full labels too long for their shares: the short ones, same widths",
         600.0f,
         {"Save", "Load", "Edit", "Settings", "Audience", "Full Screen"},
         {78, 78, 90, 90, 132, 132}},
        // Settings misses 15 pixels and Full Screen 10; the others spare 15, 15, 25 and 20, and give a third.
        {"labels that still do not fit take room from the others",
         500.0f,
         {"Save", "Load", "Edit", "Settings", "Audience", "Full Screen"},
         {60, 60, 66.6667f, 90, 103.3333f, 120}},
    };
    for (const Case& c : cases) {
        const auto buttons = toolbarButtons(c.row, 5.0f, false, false, false, tenPerLetter);
        float sum = 0.0f;
        for (std::size_t i = 0; i < kToolbarButtonCount; ++i) {
            const auto button = static_cast<ToolbarButton>(i);
            EXPECT_STREQ(buttons[i].label, c.labels[i]) << c.name;
            EXPECT_NEAR(buttons[i].width, c.widths[i], 0.01f) << c.name << ", button " << i;
            const char* full = toolbarLabel(button, false, false);
            EXPECT_STREQ(buttons[i].tooltip, std::strcmp(full, c.labels[i]) == 0 ? nullptr : full) << c.name;
            sum += buttons[i].width;
        }
        EXPECT_NEAR(sum, c.row, 0.01f) << c.name;
    }
}

// In the program's font, every label the toolbar shows fits its button in English and French, with the
// full label as tooltip where a short one stands in; in English the buttons keep their shares.
TEST(Toolbar, EveryShownLabelFitsInBothLanguages) {
    tavorn::test::HeadlessGuiContext gui(true);
    ImGui::NewFrame();
    ASSERT_EQ(ImGui::GetFontSize(), tavorn::ui::kInterfaceFontSizePixels) << "the interface font is installed";
    const auto textWidth = [](const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; };
    for (const int language : {0, 1}) {
        tavorn::ui::activeLanguage = language;
        for (const float windowWidth : {800.0f, 899.0f, 900.0f, 1099.0f, 1100.0f, 1500.0f, 1920.0f, 2400.0f}) {
            for (const bool touch : {false, true}) {
                for (const bool on : {false, true}) {
                    const ToolbarLayout layout = toolbarLayout(0.0f, 0.0f, windowWidth, touch);
                    const float padding = touch ? 10.0f : 8.0f;
                    const float row = toolbarRowWidth(layout.width - 12.0f, 5.0f);
                    const auto buttons = toolbarButtons(row, padding, layout.shortLabels, on, on, textWidth);
                    for (std::size_t i = 0; i < kToolbarButtonCount; ++i) {
                        const auto button = static_cast<ToolbarButton>(i);
                        const char* full = tavorn::ui::tr(toolbarLabel(button, layout.shortLabels, on));
                        const std::string where = (language == 1 ? "fr " : "en ") + std::to_string(int(windowWidth)) +
                            (touch ? " touch" : "") + (on ? " on" : "") + ", button " + std::to_string(i);
                        EXPECT_LE(textWidth(buttons[i].label) + 2.0f * padding, buttons[i].width + 0.01f) << where;
                        if (buttons[i].tooltip != nullptr) {
                            EXPECT_STREQ(buttons[i].tooltip, full) << where;
                            EXPECT_STREQ(buttons[i].label, tavorn::ui::tr(toolbarLabel(button, true, on))) << where;
                        } else {
                            EXPECT_STREQ(buttons[i].label, full) << where;
                        }
                        if (language == 0) {
                            EXPECT_NEAR(buttons[i].width, toolbarButtonFraction(button) * row, 0.01f) << where;
                        }
                    }
                }
            }
        }
    }
    tavorn::ui::activeLanguage = 0;
    ImGui::EndFrame();
}

// The toolbar as drawn: the pointer resting on the French Save button, which shows its short label,
// brings up a tooltip as wide as the full label.
TEST(Toolbar, AShortLabelsTooltipIsTheFullLabel) {
    tavorn::test::HeadlessGuiContext gui(true);
    tavorn::display::PublicDisplay audience;
    tavorn::ui::OperatorUi operatorUi;
    tavorn::ui::SongEditor editor;
    PlaylistDialogState dialog;
    bool fullscreen = false;
    tavorn::ui::activeLanguage = 1;
    ImGuiIO& io = ImGui::GetIO();
    const ToolbarLayout layout = toolbarLayout(0.0f, 0.0f, 1500.0f, false);
    const auto textWidth = [](const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; };
    ImGuiWindow* tooltip = nullptr;
    for (int frame = 0; frame < 40; ++frame) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        const float row = toolbarRowWidth(layout.width - 12.0f, 5.0f);
        const auto buttons = toolbarButtons(row, 8.0f, false, false, false, textWidth);
        ASSERT_NE(buttons[0].tooltip, nullptr) << "the short label shows";
        io.AddMousePosEvent(layout.left + 6.0f + buttons[0].width / 2.0f,
                            layout.top + 5.0f + layout.buttonHeight / 2.0f);
        renderOperatorChrome(nullptr, audience, operatorUi, editor, fullscreen, dialog);
        ImGui::Render();
        tooltip = ImGui::FindWindowByName("##Tooltip_00");
        // A tooltip knows its content's size from its second frame on.
        if (tooltip != nullptr && tooltip->Active && tooltip->ContentSize.x > 0.0f) {
            EXPECT_NEAR(tooltip->ContentSize.x, textWidth(tavorn::ui::tr("Save JSON...")), 1.0f);
            break;
        }
    }
    EXPECT_TRUE(tooltip != nullptr && tooltip->Active && tooltip->ContentSize.x > 0.0f) << "no tooltip came up";
    tavorn::ui::activeLanguage = 0;
}

TEST(PlaylistDialog, SavePathGetsJsonOnlyWithoutExtension) {
    struct Case {
        const char* chosen;
        const char* expected;
    };
    const Case cases[] = {
        {"/shows/friday", "/shows/friday.json"},
        {"/shows/friday.tavornplaylist.json", "/shows/friday.tavornplaylist.json"},
        {"/shows/friday.txt", "/shows/friday.txt"},
        {"/shows/.hidden", "/shows/.hidden.json"},
        {"/shows.d/friday", "/shows.d/friday.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playlistSavePath(c.chosen).string(), c.expected) << c.chosen;
    }
}

// Puts the state in flight as openPlaylistDialog does, without a native dialog.
void startInFlight(PlaylistDialogState& dialog, PlaylistDialogKind kind) {
    ASSERT_FALSE(dialog.busy.exchange(true));
    std::lock_guard lock(dialog.mutex);
    dialog.requestedKind = kind;
    dialog.completedKind = PlaylistDialogKind::None;
}

TEST(PlaylistDialog, ChosenFileIsHandedOverOnce) {
    PlaylistDialogState dialog;
    startInFlight(dialog, PlaylistDialogKind::Save);
    const char* files[] = {"/shows/friday", nullptr};
    playlistFileDialogCallback(&dialog, files, 0);
    EXPECT_FALSE(dialog.busy.load());
    EXPECT_EQ(dialog.requestedKind, PlaylistDialogKind::None);

    PlaylistDialogHandOver first = takePlaylistDialogResult(dialog);
    EXPECT_EQ(first.kind, PlaylistDialogKind::Save);
    EXPECT_EQ(first.path.string(), "/shows/friday.json");
    EXPECT_TRUE(first.error.empty());

    PlaylistDialogHandOver second = takePlaylistDialogResult(dialog);
    EXPECT_EQ(second.kind, PlaylistDialogKind::None);

    startInFlight(dialog, PlaylistDialogKind::Load);
    const char* loadFiles[] = {"/shows/friday", nullptr};
    playlistFileDialogCallback(&dialog, loadFiles, 0);
    PlaylistDialogHandOver load = takePlaylistDialogResult(dialog);
    EXPECT_EQ(load.kind, PlaylistDialogKind::Load);
    EXPECT_EQ(load.path.string(), "/shows/friday");
}

TEST(PlaylistDialog, CancelAndFailureNeitherSaveNorLoad) {
    PlaylistDialogState dialog;
    startInFlight(dialog, PlaylistDialogKind::Save);
    const char* cancelled[] = {nullptr};
    playlistFileDialogCallback(&dialog, cancelled, 0);
    EXPECT_FALSE(dialog.busy.load());
    PlaylistDialogHandOver cancel = takePlaylistDialogResult(dialog);
    EXPECT_EQ(cancel.kind, PlaylistDialogKind::None);
    EXPECT_TRUE(cancel.error.empty());

    startInFlight(dialog, PlaylistDialogKind::Load);
    const char* emptyName[] = {"", nullptr};
    playlistFileDialogCallback(&dialog, emptyName, 0);
    EXPECT_EQ(takePlaylistDialogResult(dialog).kind, PlaylistDialogKind::None);

    startInFlight(dialog, PlaylistDialogKind::Load);
    SDL_SetError("zenity is missing");
    playlistFileDialogCallback(&dialog, nullptr, 0);
    PlaylistDialogHandOver failed = takePlaylistDialogResult(dialog);
    EXPECT_EQ(failed.kind, PlaylistDialogKind::None);
    EXPECT_EQ(failed.error, "zenity is missing");

    startInFlight(dialog, PlaylistDialogKind::Save);
    SDL_ClearError();
    playlistFileDialogCallback(&dialog, nullptr, 0);
    EXPECT_EQ(takePlaylistDialogResult(dialog).error, kPlaylistDialogFailed);

    playlistFileDialogCallback(nullptr, nullptr, 0);
}

// A dialog that cannot show a file's path (a folder or file name that is not UTF-8 in it) answers "(null)"
// in its place: saved as given, that would write "(null).json" in the working folder. An answer that is
// no absolute path is refused, with a status the player panel shows; an absolute one of any bytes is not.
TEST(PlaylistDialog, AnAnswerThatIsNoAbsolutePathIsRefused) {
    struct Case {
        const char* name;
        PlaylistDialogKind kind;
        const char* answer;
        const char* refusal; // empty when taken
    };
    const Case cases[] = {
        {"save, the dialog's stand-in", PlaylistDialogKind::Save, "(null)", kPlaylistSaveNameLost},
        {"load, the dialog's stand-in", PlaylistDialogKind::Load, "(null)", kPlaylistLoadNameLost},
        {"save, a relative text", PlaylistDialogKind::Save, "shows/friday", kPlaylistSaveNameLost},
        {"save, a file named (null) in a real folder", PlaylistDialogKind::Save, "/shows/(null)", ""},
        {"load, a name of Latin-1 bytes", PlaylistDialogKind::Load, "/shows/caf\xe9.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaylistDialogState dialog;
        startInFlight(dialog, c.kind);
        const char* files[] = {c.answer, nullptr};
        playlistFileDialogCallback(&dialog, files, 0);
        const PlaylistDialogHandOver handOver = takePlaylistDialogResult(dialog);
        EXPECT_EQ(handOver.refusal, c.refusal);
        EXPECT_TRUE(handOver.error.empty());
        if (c.refusal[0] != '\0') {
            EXPECT_EQ(handOver.kind, PlaylistDialogKind::None) << "nothing is saved or loaded";
            EXPECT_TRUE(tavorn::ui::statusNeedsAttention(handOver.refusal));
        } else {
            EXPECT_EQ(handOver.kind, c.kind);
        }
    }
}

// The run may end with a dialog open: its completion, on the window layer's thread, then finds the state
// it was given still allocated, and frees it.
TEST(PlaylistDialog, CompletionAfterTheRunFindsItsState) {
    PlaylistDialogState* state = nullptr;
    {
        const auto dialog = tavorn::ui::makeDialogState<PlaylistDialogState>();
        startInFlight(*dialog, PlaylistDialogKind::Load);
        state = dialog.get();
    }
    EXPECT_TRUE(state->busy.load()) << "the state outlives the run";
    EXPECT_TRUE(state->orphaned);
    const char* files[] = {"/shows/late", nullptr};
    std::thread platform([state, &files] { playlistFileDialogCallback(state, files, 0); });
    platform.join();
}

} // namespace
