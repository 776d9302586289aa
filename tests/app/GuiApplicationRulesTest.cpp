// Rules of the application run that need no window: window size, frame limiter, toolbar geometry and labels, and the playlist dialog's hand-over.
#include "app/GuiApplication.h"
#include "app/OperatorChrome.h"
#include "display/PublicDisplay.h"
#include "support/HeadlessGui.h"
#include "ui/HeaderLayout.h"
#include "ui/OperatorUi.h"
#include "ui/PanelRules.h"
#include "ui/SongEditor.h"
#include "ui/text/Localization.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace tavorn::app;

// The cases pin the rule down: the usable bounds less 32 pixels across and 48 down, capped at 1500
// by 900 and raised to at least 800 by 600; with no bounds the cap is taken as it stands.
TEST(OperatorWindowSize, FollowsUsableBoundsWithinLimits) {
    struct Case {
        const char* name;
        bool hasBounds;
        int w, h;
        int expectW, expectH;
    };
    // For example, 1024 by 728 gives 1024 − 32 = 992 and 728 − 48 = 680, both inside the limits,
    // so they stand.
    const Case cases[] = {
        {"large desktop capped", true, 1920, 1040, 1500, 900},
        {"medium desktop minus margins", true, 1024, 728, 992, 680},
        {"small desktop raised to minimum", true, 700, 500, 800, 600},
        {"no bounds", false, 0, 0, 1500, 900},
    };
    for (const Case& c : cases) {
        // With hasBounds false the width and height are zeros; the expected cap shows they are
        // ignored rather than raised to the 800 by 600 minimum.
        const WindowSize size = operatorWindowSize(c.hasBounds, c.w, c.h);
        EXPECT_EQ(size.width, c.expectW) << c.name;
        EXPECT_EQ(size.height, c.expectH) << c.name;
    }
}

// A frame here is 16,666,667 ns, a sixtieth of a second rounded. The delay is that frame less the
// time already spent, and never below zero: 5 ms of work leaves 11,666,667 ns, and 20 ms sleeps
// not at all.
TEST(FrameLimiter, SleepsForTheRestOfTheFrameOnly) {
    EXPECT_EQ(frameLimiterDelayNs(5'000'000), 11'666'667);
    EXPECT_EQ(frameLimiterDelayNs(0), 16'666'667);
    // One nanosecond short of a full frame still sleeps for that nanosecond; only a frame that
    // used all of its time skips the sleep.
    EXPECT_EQ(frameLimiterDelayNs(16'666'666), 1);
    EXPECT_EQ(frameLimiterDelayNs(16'666'667), 0);
    EXPECT_EQ(frameLimiterDelayNs(20'000'000), 0);
}

// Two rules show. Where the toolbar sits 18 below the top, beside the brand row, its width comes
// from the wide rule: 760 at 1920 and 650 at 1334. Where it has a row of its own 88 below the top,
// it is the work area less 28, raised to at least 520. In every case its right edge sits 10 pixels
// inside the work area.
TEST(Toolbar, PlacementFollowsWorkAreaWidth) {
    struct Case {
        const char* name;
        float x0, y0, w;
        bool touch;
        float left, top, width, height;
        bool shortLabels;
    };
    // The 1000-wide case starts at x0 = 10 and y0 = 20, so left = 10 + 1000 − 972 − 10 = 28 and
    // top = 20 + 88 = 108. This shows both offsets are measured from the work area's corner.
    const Case cases[] = {
        {"wide: capped at 760, 18 below the top", 0, 0, 1920, false, 1920 - 760 - 10, 18, 760, 42, false},
        {"1000 wide: 972 wide, 88 below the top", 10, 20, 1000, false, 10 + 1000 - 972 - 10, 108, 972, 42, false},
        {"narrow: at least 520", 0, 0, 540, true, 540 - 520 - 10, 88, 520, 50, true},
        {"1334 takes the wide rule", 0, 0, 1334, false, 1334 - 650 - 10, 18, 650, 42, false},
        {"1248: its own row, W - 28", 0, 0, 1248, true, 1248 - 1220 - 10, 88, 1220, 50, false},
        {"899: W - 28 and short labels", 0, 0, 899, false, 899 - 871 - 10, 88, 871, 42, true},
    };
    for (const Case& c : cases) {
        const ToolbarLayout layout = toolbarLayout(c.x0, c.y0, c.w, c.touch);
        EXPECT_FLOAT_EQ(layout.left, c.left) << c.name;
        EXPECT_FLOAT_EQ(layout.top, c.top) << c.name;
        EXPECT_FLOAT_EQ(layout.width, c.width) << c.name;
        EXPECT_FLOAT_EQ(layout.height, c.height) << c.name;
        // The button height follows the touch flag alone. Bars are 50 or 42 high, so there are 5
        // pixels above and below each button.
        EXPECT_FLOAT_EQ(layout.buttonHeight, c.touch ? 40.0f : 32.0f) << c.name;
        // Short labels come on at 540 and 899 and are off from 1000 up, whatever the mode: 899
        // with the mouse is short, while 1248 with touch is long.
        EXPECT_EQ(layout.shortLabels, c.shortLabels) << c.name;
    }
}

// The per-button fractions over the enum, from 0 up to Count, must add up to exactly one, so the
// buttons cover the whole row with no remainder.
TEST(Toolbar, ButtonsFillTheRow) {
    float sum = 0.0f;
    for (int i = 0; i < static_cast<int>(ToolbarButton::Count); ++i) {
        sum += toolbarButtonFraction(static_cast<ToolbarButton>(i));
    }
    EXPECT_FLOAT_EQ(sum, 1.0f);
    // 740 gives 715: the gaps between the buttons, 5 pixels each, take 25 pixels.
    EXPECT_FLOAT_EQ(toolbarRowWidth(740.0f, 5.0f), 715.0f);
    // A narrow width is not shrunk further: 200 comes back as 300, a floor the row does not go
    // under.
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
        // The second argument picks the short form; the third picks the switched-on state, which
        // only the Audience and FullScreen cases here set.
        EXPECT_STREQ(toolbarLabel(c.button, false, c.on), c.longLabel);
        EXPECT_STREQ(toolbarLabel(c.button, true, c.on), c.shortLabel);
    }
}

// Labels measured at ten pixels a letter, frame padding 5.
TEST(Toolbar, ShortLabelsAndWidthsWhereFullLabelsDoNotFit) {
    // Ten pixels per character makes every expected width a count of letters. "Save JSON..." is 12
    // characters, or 120 pixels, and 130 with 5 of padding on each side.
    const auto tenPerLetter = [](const char* text) { return 10.0f * static_cast<float>(std::strlen(text)); };
    struct Case {
        const char* name;
        float row;
        std::array<const char*, kToolbarButtonCount> labels;
        std::array<float, kToolbarButtonCount> widths;
    };
    // At a 1000-pixel row the shares are 13, 13, 15, 15, 22 and 22 per cent. At 600 they come to
    // 78, 90 and 132: "Save JSON..." needs 130 and falls back to "Save" at 50, while "Settings"
    // needs exactly its 90.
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
        // Padding is 5 on each side, long labels are asked for and both switch flags are off. The
        // function itself falls back to a short label wherever the long one does not fit its
        // share.
        const auto buttons = toolbarButtons(c.row, 5.0f, false, false, false, tenPerLetter);
        float sum = 0.0f;
        for (std::size_t i = 0; i < kToolbarButtonCount; ++i) {
            const auto button = static_cast<ToolbarButton>(i);
            EXPECT_STREQ(buttons[i].label, c.labels[i]) << c.name;
            EXPECT_NEAR(buttons[i].width, c.widths[i], 0.01f) << c.name << ", button " << i;
            const char* full = toolbarLabel(button, false, false);
            // The tooltip carries the full label only where a short one replaced it, and is null
            // where the full label shows.
            EXPECT_STREQ(buttons[i].tooltip, std::strcmp(full, c.labels[i]) == 0 ? nullptr : full) << c.name;
            sum += buttons[i].width;
        }
        // Width taken from one button is given to another, so the widths still add up to the row.
        EXPECT_NEAR(sum, c.row, 0.01f) << c.name;
    }
}

// In the program's font, every label the toolbar shows fits its button in English and French, with the
// full label as tooltip where a short one stands in; in English the buttons keep their shares.
TEST(Toolbar, EveryShownLabelFitsInBothLanguages) {
    // A frame is opened so the font is current and the measurements below are in the program's
    // font at its interface size.
    tavorn::test::HeadlessGuiContext gui(true);
    ImGui::NewFrame();
    ASSERT_EQ(ImGui::GetFontSize(), tavorn::ui::kInterfaceFontSizePixels) << "the interface font is installed";
    // Passing true leaves out any text after "##", as the library does when it draws labels, so an
    // ID suffix does not count toward the width.
    const auto textWidth = [](const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; };
    for (const int language : {0, 1}) {
        tavorn::ui::activeLanguage = language;
        // The widths sit on either side of 900 and of 1100, and run from 800 up to 2400.
        for (const float windowWidth : {800.0f, 899.0f, 900.0f, 1099.0f, 1100.0f, 1500.0f, 1920.0f, 2400.0f}) {
            for (const bool touch : {false, true}) {
                for (const bool on : {false, true}) {
                    const ToolbarLayout layout = toolbarLayout(0.0f, 0.0f, windowWidth, touch);
                    const float padding = touch ? 10.0f : 8.0f;
                    // The row is the bar less 6 pixels at each end, the inset the drawn buttons
                    // start at, and less the gaps between the buttons.
                    const float row = toolbarRowWidth(layout.width - 12.0f, 5.0f);
                    // Touch buttons get 10 pixels of padding and mouse ones 8. Both switch flags
                    // follow `on` together, so both switched labels are tried.
                    const auto buttons = toolbarButtons(row, padding, layout.shortLabels, on, on, textWidth);
                    for (std::size_t i = 0; i < kToolbarButtonCount; ++i) {
                        const auto button = static_cast<ToolbarButton>(i);
                        // tr is given the English label and returns it in the active language: 0
                        // is English and 1 is French, as the message shows.
                        const char* full = tavorn::ui::tr(toolbarLabel(button, layout.shortLabels, on));
                        const std::string where = (language == 1 ? "fr " : "en ") + std::to_string(int(windowWidth)) +
                            (touch ? " touch" : "") + (on ? " on" : "") + ", button " + std::to_string(i);
                        // The label plus padding on both sides must fit, with 0.01 of slack for
                        // float rounding in the shares.
                        EXPECT_LE(textWidth(buttons[i].label) + 2.0f * padding, buttons[i].width + 0.01f) << where;
                        if (buttons[i].tooltip != nullptr) {
                            EXPECT_STREQ(buttons[i].tooltip, full) << where;
                            // A tooltip means the short label, in the same language, took the
                            // place of the full one.
                            EXPECT_STREQ(buttons[i].label, tavorn::ui::tr(toolbarLabel(button, true, on))) << where;
                        } else {
                            EXPECT_STREQ(buttons[i].label, full) << where;
                        }
                        if (language == 0) {
                            // Only the English check requires every button to keep exactly its
                            // fraction of the row; French labels may move width between buttons.
                            EXPECT_NEAR(buttons[i].width, toolbarButtonFraction(button) * row, 0.01f) << where;
                        }
                    }
                }
            }
        }
    }
    // The active language is a global, so it is set back to English for the tests that follow.
    tavorn::ui::activeLanguage = 0;
    ImGui::EndFrame();
}

// The header band and the toolbar inside it, at every window size the program opens with, both modes and
// languages, Audience and full screen off and on: no button lies over the wordmark, the tagline or the logo,
// every label fits its button, and every button lies inside the band and the window.
TEST(Toolbar, StaysClearOfTheWordmarkInsideTheBand) {
    using namespace tavorn::ui;
    tavorn::test::HeadlessGuiContext gui(true);
    ImGui::NewFrame();
    ImFont* font = ImGui::GetFont();
    const float fontSize = ImGui::GetFontSize();
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    const auto textWidth = [](const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; };
    // Measures at any size with no wrapping, so the wordmark and tagline can be measured at sizes
    // other than the current one.
    const auto widthAt = [&](float size, const char* text) { return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text).x; };
    struct Rect {
        float left, top, right, bottom;
    };
    // The comparisons are strict: rectangles that only share an edge do not count as overlapping.
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // The comparisons are inclusive on every side: a button may touch the band's edge and still be
    // inside.
    const auto inside = [](const Rect& a, const Rect& outer) {
        return a.left >= outer.left && a.right <= outer.right && a.top >= outer.top && a.bottom <= outer.bottom;
    };
    const std::pair<float, float> sizes[] = {{1500, 900}, {1334, 720}, {1248, 752}, {1248, 672},
                                             {1100, 700}, {992, 720},  {800, 600},  {2400, 1200}};
    for (const auto& [windowWidth, windowHeight] : sizes) {
        for (const bool touch : {false, true}) {
            const Rect window{0.0f, 0.0f, windowWidth, windowHeight};
            // The band starts at the window padding and spans the window less that padding on both
            // sides. The toolbar below is laid out from 0,0 across the full window width, so both
            // are checked in the same window coordinates.
            const float x = pad.x, y = pad.y, w = windowWidth - 2.0f * pad.x;
            const Rect band{x, y, x + w, y + headerBandHeight(windowWidth, touch, y)};
            const HeaderWidthClass widthClass = headerWidthClass(windowWidth);
            const HeaderMetrics m = headerMetrics(widthClass, touch, fontSize);
            // The logo is taken at its largest width, 14 pixels in from the band's left edge.
            const Rect logo{x + 14.0f, y + m.logoTop, x + 14.0f + m.logoMaxWidth, y + m.logoTop + m.logoHeight};
            const HeaderWordmarkZone zone = headerWordmarkZone(widthClass, x, w);
            const char* wordmark = "TAVORN CDG LIROVO";
            // This is the wordmark's size after it is fitted into its zone; the check below
            // requires that none of these window sizes made it shrink.
            const float size = headerWordmarkFit(m.wordmarkSize, widthAt(m.wordmarkSize, wordmark), zone);
            const float wordmarkLeft = headerCentredLeft(zone, widthAt(size, wordmark));
            // The wordmark is taken to start 18 below the band's top and to be as tall as its font
            // size.
            const Rect wordmarkRect{wordmarkLeft, y + 18.0f, wordmarkLeft + widthAt(size, wordmark), y + 18.0f + size};
            // The tagline is 70 per cent of the interface font and never under 10 pixels: a
            // 16-pixel font would give 11.2.
            const float taglineSize = std::max(10.0f, 0.7f * fontSize);
            const float taglineWidth = widthAt(taglineSize, "KARAOKE SHOW CONTROL");
            const float t = headerCentredLeft(zone, taglineWidth);
            // The tagline's box is widened by 62 on each side of the text but held 10 pixels
            // inside the zone, so no button may sit in that margin either.
            const Rect tagline{std::max(t - 62.0f, zone.left + 10.0f), y + 49.0f,
                               std::min(t + taglineWidth + 62.0f, zone.right - 10.0f), y + 49.0f + taglineSize};
            const std::string config =
                std::to_string(int(windowWidth)) + "x" + std::to_string(int(windowHeight)) + (touch ? " touch" : "");
            EXPECT_TRUE(headerTaglineShown(zone, taglineWidth)) << config;
            EXPECT_FLOAT_EQ(size, m.wordmarkSize) << config << ": the wordmark keeps its size";
            EXPECT_FALSE(overlap(wordmarkRect, logo)) << config;
            EXPECT_TRUE(inside(wordmarkRect, band) && inside(tagline, band)) << config;

            const ToolbarLayout layout = toolbarLayout(0.0f, 0.0f, windowWidth, touch);
            const float padding = touch ? 10.0f : 8.0f;
            const float row = toolbarRowWidth(layout.width - 12.0f, 5.0f);
            for (const int language : {0, 1}) {
                activeLanguage = language;
                for (const bool on : {false, true}) {
                    const auto buttons = toolbarButtons(row, padding, layout.shortLabels, on, on, textWidth);
                    // The first button starts 6 pixels inside the bar and 5 below its top, which
                    // centres the 32- or 40-pixel button in the 42- or 50-pixel bar.
                    float left = layout.left + 6.0f;
                    for (std::size_t i = 0; i < kToolbarButtonCount; ++i) {
                        const Rect button{left, layout.top + 5.0f, left + buttons[i].width,
                                          layout.top + 5.0f + layout.buttonHeight};
                        // Each next button starts 5 pixels past the last one, the gap
                        // toolbarRowWidth allowed for.
                        left = button.right + 5.0f;
                        const std::string where =
                            config + (language == 1 ? " fr" : " en") + (on ? " on" : "") + ", " + buttons[i].label;
                        EXPECT_FALSE(overlap(button, wordmarkRect)) << where << " covers the wordmark";
                        EXPECT_FALSE(overlap(button, tagline)) << where << " covers the tagline";
                        EXPECT_FALSE(overlap(button, logo)) << where << " covers the logo";
                        EXPECT_TRUE(inside(button, band)) << where << " leaves the band";
                        EXPECT_TRUE(inside(button, window)) << where << " leaves the window";
                        EXPECT_LE(textWidth(buttons[i].label) + 2.0f * padding, buttons[i].width + 0.01f) << where;
                    }
                }
            }
            // The language is set back to English before the next window size, so the header
            // checks above run in English.
            activeLanguage = 0;
        }
    }
    ImGui::EndFrame();
}

// The operator window and the shell's toolbar over it, drawn headless as the shell draws them.
struct ChromeFrames {
    // Declared first, so the headless GUI context is built before the other members and is
    // destroyed after them.
    tavorn::test::HeadlessGuiContext gui{true};
    tavorn::display::PublicDisplay audience;
    tavorn::ui::OperatorUi operatorUi;
    tavorn::ui::SongEditor editor;
    PlaylistDialogState dialog;
    bool fullscreen = false;
    // Draws the shell's chrome with nullptr as its first argument, over this struct's own display,
    // panels, editor and dialog state.
    void drawChrome() { renderOperatorChrome(nullptr, audience, operatorUi, editor, fullscreen, dialog); }
};

// The toolbar as drawn: the pointer resting on the French Save button, which shows its short label,
// brings up a tooltip as wide as the full label.
TEST(Toolbar, AShortLabelsTooltipIsTheFullLabel) {
    ChromeFrames shell;
    // In French the full Save label does not fit its share even at 1500 wide, so the short label
    // shows; the assert below checks this.
    tavorn::ui::activeLanguage = 1;
    ImGuiIO& io = ImGui::GetIO();
    const ToolbarLayout layout = toolbarLayout(0.0f, 0.0f, 1500.0f, false);
    const auto textWidth = [](const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; };
    ImGuiWindow* tooltip = nullptr;
    // The tooltip comes up only after the pointer has rested for a while, so up to 40 frames of a
    // sixtieth of a second are run, about two-thirds of a second.
    for (int frame = 0; frame < 40; ++frame) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        const float row = toolbarRowWidth(layout.width - 12.0f, 5.0f);
        const auto buttons = toolbarButtons(row, 8.0f, false, false, false, textWidth);
        ASSERT_NE(buttons[0].tooltip, nullptr) << "the short label shows";
        // The pointer goes to the middle of the first button: 6 in from the bar and 5 down, then
        // half the button's width and height.
        io.AddMousePosEvent(layout.left + 6.0f + buttons[0].width / 2.0f,
                            layout.top + 5.0f + layout.buttonHeight / 2.0f);
        shell.drawChrome();
        ImGui::Render();
        // "##Tooltip_00" is the name the library gives to the first tooltip window of a frame.
        tooltip = ImGui::FindWindowByName("##Tooltip_00");
        // A tooltip knows its content's size from its second frame on.
        if (tooltip != nullptr && tooltip->Active && tooltip->ContentSize.x > 0.0f) {
            // The width must be within a pixel of the French full label, measured the same way the
            // buttons are.
            EXPECT_NEAR(tooltip->ContentSize.x, textWidth(tavorn::ui::tr("Save JSON...")), 1.0f);
            break;
        }
    }
    // This fails if the loop ended without the break: no tooltip had content within 40 frames.
    EXPECT_TRUE(tooltip != nullptr && tooltip->Active && tooltip->ContentSize.x > 0.0f) << "no tooltip came up";
    tavorn::ui::activeLanguage = 0;
}

// The operator window as drawn with its toolbar: where the toolbar has a row of its own under the brand
// row, the panels follow the toolbar's lower edge as closely as they follow the band where the toolbar
// shares the brand row, with no empty strip between, and the toolbar covers none of them.
TEST(Toolbar, ThePanelsFollowItsOwnRowWithNoStripBetween) {
    ChromeFrames shell;
    ImGuiIO& io = ImGui::GetIO();
    // The library panel's top and the toolbar's lower edge, in a window of that size.
    struct Drawn {
        float panelTop, toolbarBottom;
    };
    // Three frames are drawn per size, so the values read back come from a frame drawn after the
    // new display size took effect.
    const auto draw = [&](float width, float height) {
        io.DisplaySize = ImVec2(width, height);
        for (int frame = 0; frame < 3; ++frame) {
            io.DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            shell.operatorUi.render(nullptr, shell.audience);
            shell.drawChrome();
            ImGui::Render();
        }
        // The library panel is a child window of the main operator window; its top is the panels'
        // upper edge.
        const ImGuiWindow* panel =
            tavorn::test::childWindow(ImGui::FindWindowByName("TAVORN CDG Lirovo##Main"), "LibraryPanel");
        const ImGuiWindow* toolbar = ImGui::FindWindowByName("##TAVORNOperatorChrome");
        EXPECT_TRUE(panel != nullptr && toolbar != nullptr);
        // Zeros after a failed lookup keep the comparisons below from reading a null window.
        return panel != nullptr && toolbar != nullptr ? Drawn{panel->Pos.y, toolbar->Pos.y + toolbar->Size.y}
                                                      : Drawn{0.0f, 0.0f};
    };
    for (const bool touch : {false, true}) {
        shell.operatorUi.touchMode = touch;
        // The band's lower edge is the window padding plus the brand row.
        const float bandBottom = ImGui::GetStyle().WindowPadding.y + tavorn::ui::kHeaderBrandRowHeight;
        // At 1500 by 900 the toolbar shares the brand row, so the gap between band and panel there
        // is the reference every other size is held to.
        const float besideBand = draw(1500.0f, 900.0f).panelTop - bandBottom;
        EXPECT_GT(besideBand, 0.0f);
        // At these sizes the toolbar has a row of its own under the brand row.
        const std::pair<float, float> sizes[] = {{1248, 672}, {1100, 700}, {992, 720}, {899, 700}, {800, 600}};
        for (const auto& [width, height] : sizes) {
            const Drawn drawn = draw(width, height);
            // The panels must start within half a pixel of as far under the toolbar as they start
            // under the band at 1500.
            EXPECT_NEAR(drawn.panelTop - drawn.toolbarBottom, besideBand, 0.5f)
                << width << " x " << height << (touch ? " touch" : "") << ": the panels start "
                << drawn.panelTop - drawn.toolbarBottom << " px under the toolbar, " << besideBand
                << " px under the band beside it";
        }
    }
}

// Only a name with no extension gets ".json". As std::filesystem reads names, a single leading dot
// begins the stem, not an extension, so ".hidden" gets one too; a dot in a folder name does not
// count.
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
    // busy must have been false, or a dialog was already in flight; exchange sets it in the same
    // step.
    ASSERT_FALSE(dialog.busy.exchange(true));
    // The kinds are written under the state's mutex, since the callback reads and clears them.
    std::lock_guard lock(dialog.mutex);
    dialog.requestedKind = kind;
    // A result left over from an earlier dialog is cleared, so the next take can only hand over
    // this one.
    dialog.completedKind = PlaylistDialogKind::None;
}

TEST(PlaylistDialog, ChosenFileIsHandedOverOnce) {
    PlaylistDialogState dialog;
    startInFlight(dialog, PlaylistDialogKind::Save);
    const char* files[] = {"/shows/friday", nullptr};
    // The list ends with a null pointer, as SDL's dialog callbacks give it; the last argument is
    // the chosen filter, here the first.
    playlistFileDialogCallback(&dialog, files, 0);
    // The callback clears busy and the requested kind, so a new dialog may start at once.
    EXPECT_FALSE(dialog.busy.load());
    EXPECT_EQ(dialog.requestedKind, PlaylistDialogKind::None);

    PlaylistDialogHandOver first = takePlaylistDialogResult(dialog);
    EXPECT_EQ(first.kind, PlaylistDialogKind::Save);
    // For Save the answer gets ".json"; the Load case below shows a Load answer is taken as it is.
    EXPECT_EQ(first.path.string(), "/shows/friday.json");
    EXPECT_TRUE(first.error.empty());

    PlaylistDialogHandOver second = takePlaylistDialogResult(dialog);
    // Taking the result clears it, so a second take hands over nothing.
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
    // A list holding only its closing null is a cancel: it gives no kind and no error.
    const char* cancelled[] = {nullptr};
    playlistFileDialogCallback(&dialog, cancelled, 0);
    EXPECT_FALSE(dialog.busy.load());
    PlaylistDialogHandOver cancel = takePlaylistDialogResult(dialog);
    EXPECT_EQ(cancel.kind, PlaylistDialogKind::None);
    EXPECT_TRUE(cancel.error.empty());

    startInFlight(dialog, PlaylistDialogKind::Load);
    // An empty name is treated like a cancel.
    const char* emptyName[] = {"", nullptr};
    playlistFileDialogCallback(&dialog, emptyName, 0);
    EXPECT_EQ(takePlaylistDialogResult(dialog).kind, PlaylistDialogKind::None);

    startInFlight(dialog, PlaylistDialogKind::Load);
    SDL_SetError("zenity is missing");
    // A null list is a failure; the error text is SDL's, set just before the callback.
    playlistFileDialogCallback(&dialog, nullptr, 0);
    PlaylistDialogHandOver failed = takePlaylistDialogResult(dialog);
    EXPECT_EQ(failed.kind, PlaylistDialogKind::None);
    EXPECT_EQ(failed.error, "zenity is missing");

    startInFlight(dialog, PlaylistDialogKind::Save);
    SDL_ClearError();
    // With no SDL error text, the hand-over carries kPlaylistDialogFailed instead of an empty
    // error.
    playlistFileDialogCallback(&dialog, nullptr, 0);
    EXPECT_EQ(takePlaylistDialogResult(dialog).error, kPlaylistDialogFailed);

    // A null state must not crash the callback.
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
        // An empty refusal means the answer was taken. A refusal leaves the error empty, so the
        // two reports never mix.
        EXPECT_EQ(handOver.refusal, c.refusal);
        EXPECT_TRUE(handOver.error.empty());
        if (c.refusal[0] != '\0') {
            EXPECT_EQ(handOver.kind, PlaylistDialogKind::None) << "nothing is saved or loaded";
            // The refusal text must be one the status check flags as needing attention, so the
            // player panel marks it.
            EXPECT_TRUE(tavorn::ui::statusNeedsAttention(handOver.refusal));
        } else {
            EXPECT_EQ(handOver.kind, c.kind);
        }
    }
}

// The run may end with a dialog open: its completion, on the window layer's thread, then finds the state
// it was given still allocated, and frees it.
TEST(PlaylistDialog, CompletionAfterTheRunFindsItsState) {
    // The raw pointer is kept past the scope of the handle that owns the state.
    PlaylistDialogState* state = nullptr;
    {
        const auto dialog = tavorn::ui::makeDialogState<PlaylistDialogState>();
        startInFlight(*dialog, PlaylistDialogKind::Load);
        state = dialog.get();
    }
    // Leaving the scope did not end the state: it is still busy and marked orphaned, because its
    // dialog had not yet answered.
    EXPECT_TRUE(state->busy.load()) << "the state outlives the run";
    EXPECT_TRUE(state->orphaned);
    const char* files[] = {"/shows/late", nullptr};
    // The callback runs on another thread, as the window layer's would; the state is not read
    // again after the join.
    std::thread platform([state, &files] { playlistFileDialogCallback(state, files, 0); });
    platform.join();
}

} // namespace
