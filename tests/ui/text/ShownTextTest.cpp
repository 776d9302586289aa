// Texts of any bytes as the operator window draws them: every character of a file name's text reaches
// the GUI, with a stand-in for each byte that is not UTF-8.
#include "ui/text/ShownText.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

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

} // namespace
