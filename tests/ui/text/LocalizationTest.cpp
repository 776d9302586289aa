/*
 * Tests tr. In English it returns its argument pointer unchanged; in French it returns the table's
 * translation of a key matched by whole content, and returns unknown text as the same pointer.
 * activeLanguage is shared by all tests, so each test sets it and a guard restores English.
 */
#include "ui/text/Localization.h"

#include <gtest/gtest.h>

#include <string>

using tavorn::ui::activeLanguage;
using tavorn::ui::tr;

namespace {

struct LanguageGuard {
    // Runs on scope exit, even when an ASSERT ends the test early, so later tests start in
    // English.
    ~LanguageGuard() { activeLanguage = 0; }
};

} // namespace

TEST(Localization, EnglishReturnsTheArgumentItself) {
    LanguageGuard guard;
    activeLanguage = 0;
    for (const char* text : {"Play", "Settings##TAVORNSettings", "not a key", ""}) {
        // EXPECT_EQ on const char* compares addresses, so this checks that the very same pointer
        // comes back.
        EXPECT_EQ(tr(text), text);
    }
    EXPECT_EQ(tr(nullptr), nullptr);
    activeLanguage = 7; // anything but 1 is English
    const char* play = "Play";
    EXPECT_EQ(tr(play), play);
}

TEST(Localization, FrenchTranslatesWholeKeysOnly) {
    LanguageGuard guard;
    activeLanguage = 1;
    struct Case {
        const char* english;
        const char* french;
    } hits[] = {
        {"Play", "Lire"},
        {"Settings##TAVORNSettings", "Paramètres##TAVORNSettings"},
        {"Exit TAVORN CDG Lirovo?", "Quitter TAVORN CDG Lirovo ?"},
        {"Singer: %s", "Chanteur : %s"},
        {"Open Audio Settings...", "Ouvrir les réglages audio…"},
        {"Stretch CDG to screen", "Étirer le CDG à l’écran"},
        {"AUDIENCE DISPLAY", "ÉCRAN PUBLIC"},
        {"%zu files checked | %zu MP3 + CDG pairs", "%zu fichiers vérifiés | %zu paires MP3 + CDG"},
        {"VOCAL ONLY: the reverb input is hard-wired to Mic 1 + Mic 2 sends. The karaoke music track bypasses this "
         "effect completely.",
         "La réverbération s’applique seulement aux micros 1 et 2; la piste musicale n’est pas traitée."},
        {"Collapsible Panels disabled", "Panneaux repliables désactivés"},
        // values equal to their keys still come from the table
        {"INTERFACE", "INTERFACE"},
        {"Diffusion", "Diffusion"},
        {"Pause", "Pause"},
        {"Mono", "Mono"},
        {"Tempo", "Tempo"},
        {"Zoom", "Zoom"},
    };
    for (const Case& c : hits) {
        const char* french = tr(c.english);
        ASSERT_NE(french, nullptr) << c.english;
        EXPECT_EQ(std::string(french), c.french) << c.english;
    }

    // Near misses come back as the same pointer.
    for (const char* miss : {"play", "Play ", " Play", "PLAY", "Settings##Other", "", "English", "Français"}) {
        EXPECT_EQ(tr(miss), miss) << '"' << miss << '"';
    }
    EXPECT_EQ(tr(nullptr), nullptr);

    // A key spelled in another buffer is found by content.
    const std::string copy = "Cancel";
    // The string's buffer is not the literal's, so a match shows the lookup compares content, not
    // addresses.
    EXPECT_STREQ(tr(copy.c_str()), "Annuler");
}

TEST(Localization, SwitchingLanguagesKeepsTheSameTable) {
    LanguageGuard guard;
    activeLanguage = 1;
    const char* first = tr("Library");
    activeLanguage = 0;
    EXPECT_STREQ(tr("Library"), "Library");
    activeLanguage = 1;
    // Getting the same pointer after switching away and back shows the translation comes from a
    // fixed table, not a buffer made per call.
    EXPECT_EQ(tr("Library"), first);
    EXPECT_STREQ(first, "Bibliothèque");
}
