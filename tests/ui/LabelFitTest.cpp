// How a label fits what shows it, measured in the GUI library's own font.
#include "support/HeadlessGui.h"
#include "ui/LabelFit.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

namespace {

// Measures text in the current context's font, so it is only called after the fixture has started
// a frame.
float width(const char* text) { return ImGui::CalcTextSize(text).x; }

TEST(LabelFit, LabelLinesBreakAtSpacesIntoAsFewLinesAsFit) {
    tavorn::test::HeadlessGuiContext gui;
    ImGui::NewFrame();
    struct Case {
        const char* name;
        const char* text;
        float width;
        const char* lines;
    };
    // The widths are measured here, after NewFrame, so each case's width is relative to the same
    // font labelLines uses; for example "Fade Next" one pixel too narrow splits at its one space.
    const Case cases[] = {
        {"whole where it fits", "Add to Playlist", width("Add to Playlist"), "Add to Playlist"},
        {"two words a line", "Add to Playlist now", width("Add to") + 1.0f, "Add to\nPlaylist\nnow"},
        {"a break only where the line is full", "Fade Next", width("Fade Next") - 1.0f, "Fade\nNext"},
        {"a word too wide stands alone", "Tempo Fade", width("Tem"), "Tempo\nFade"},
        {"no space, no break", "Singer", 1.0f, "Singer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavorn::ui::labelLines(c.text, c.width), c.lines) << c.name;
    }
    // Pairs with NewFrame above so the context ends with its frame closed.
    ImGui::EndFrame();
}

TEST(LabelFit, ButtonWidthHoldsTheShownLabelInsideItsPadding) {
    tavorn::test::HeadlessGuiContext gui;
    ImGui::NewFrame();
    const float padding = ImGui::GetStyle().FramePadding.x;
    // The label is measured as "Scan" alone, then framed by the style's padding on both sides.
    EXPECT_EQ(tavorn::ui::buttonWidthFor("Scan###Scan", 0.0f), width("Scan") + 2.0f * padding)
        << "what follows ## is not shown";
    EXPECT_EQ(tavorn::ui::buttonWidthFor("Scan", 500.0f), 500.0f) << "the wider width given";
    // A given padding of 3 replaces the style's, adding 6 in all.
    EXPECT_EQ(tavorn::ui::buttonWidthFor("Scan", 0.0f, 3.0f), width("Scan") + 6.0f) << "a padding of its own";
    ImGui::EndFrame();
}

} // namespace
