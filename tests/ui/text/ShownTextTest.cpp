// Texts of any bytes as the operator window draws them: every character of a file name's text reaches
// the GUI, with a stand-in for each byte that is not UTF-8, and a text too long for its line is cut
// between two characters.
#include "ui/text/ShownText.h"

#include "common/Utf8Text.h"
#include "support/HeadlessGui.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace {

// Characters the GUI decodes from the text, as it draws them.
int charactersDrawn(const std::string& text) {
    return ImTextCountCharsFromUtf8(text.c_str(), text.c_str() + text.size());
}

TEST(ShownText, EveryCharacterOfANameOfAnyBytesReachesTheGui) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
        int characters;
    };
    const Case cases[] = {
        {"ASCII", "Band - Song", "Band - Song", 11},
        {"UTF-8 with an emoji", "Caf\xC3\xA9 \xF0\x9F\x8E\xA4", "Caf\xC3\xA9 \xF0\x9F\x8E\xA4", 6},
        {"Latin-1 bytes", "Caf\xE9 - D\xE9j\xE0 Vu", "Caf\xEF\xBF\xBD - D\xEF\xBF\xBDj\xEF\xBF\xBD Vu", 14},
        {"a lone continuation byte", "a\x80" "b", "a\xEF\xBF\xBD" "b", 3},
        {"a sequence cut at the end", "Song \xE2\x82", "Song \xEF\xBF\xBD\xEF\xBF\xBD", 7},
        {"empty", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tavorn::ui::shownText(c.text), c.shown);
        EXPECT_EQ(charactersDrawn(tavorn::ui::shownText(c.text)), c.characters);
    }
    // Drawn as it is, the Latin-1 name loses characters to the bytes that follow each "é".
    EXPECT_LT(charactersDrawn(cases[2].text), 14);
}

// At every width, in the program's font: the text whole where it fits, else the longest run of whole
// characters from its start that fits before the ellipsis, on one line.
TEST(ShownText, ALineTooLongIsCutBetweenTwoCharacters) {
    tavorn::test::HeadlessGuiContext gui(true);
    ImGui::NewFrame();
    const std::string ellipsis = "\xE2\x80\xA6";
    const float ellipsisWidth = ImGui::CalcTextSize(ellipsis.c_str()).x;
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII", "Queen - Bohemian Rhapsody"},
        {"two-byte letters", "D\xC3\xA9j\xC3\xA0 \xC3\xA9t\xC3\xA9 \xC3\x89ternel"},
        {"an emoji and a CJK letter", "Mic \xF0\x9F\x8E\xA4 \xE6\xAD\x8C night"},
        {"Latin-1 bytes", "Caf\xE9 - D\xE9j\xE0 Vu"},
        {"a line break", "First line\nsecond line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shown = tavorn::ui::shownText(c.text);
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        const float whole = ImGui::CalcTextSize(shown.c_str()).x;
        for (float width = ellipsisWidth; width <= whole + 2.0f; width += 1.0f) {
            bool cut = false;
            const std::string line = tavorn::ui::shownWithin(c.text, width, cut);
            EXPECT_EQ(cut, whole > width) << "at " << width;
            EXPECT_LE(ImGui::CalcTextSize(line.c_str()).x, width) << line;
            if (!cut) {
                EXPECT_EQ(line, shown);
                continue;
            }
            ASSERT_GE(line.size(), ellipsis.size());
            ASSERT_EQ(line.substr(line.size() - ellipsis.size()), ellipsis) << line;
            const std::string kept = line.substr(0, line.size() - ellipsis.size());
            EXPECT_EQ(shown.rfind(kept, 0), 0u) << kept << " begins " << shown;
            EXPECT_TRUE(tavorn::common::isValidUtf8(kept)) << "cut inside a character at " << width << ": " << kept;
            // One character more (after the spaces the ellipsis takes the place of) would not fit.
            std::size_t next = kept.size();
            while (shown[next] == ' ') {
                ++next;
            }
            next += ImTextCountUtf8BytesFromChar(shown.c_str() + next, shown.c_str() + shown.size());
            EXPECT_GT(ImGui::CalcTextSize(shown.substr(0, next).c_str()).x + ellipsisWidth, width - 1.0f)
                << kept << " leaves room";
        }
    }
    ImGui::EndFrame();
}

} // namespace
