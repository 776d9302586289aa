// Overlay layout, texts, cutting, times and the block font, without a window.
#include "display/AudienceOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tavorn::display;

namespace {

// Fills every current-song field and every next-song field except the fade ones, which keep their
// defaults and show as OFF 0MS; an end time of -1 prints as NATURAL and 12500000 microseconds as
// 12.500000S.
AudienceOverlayInfo playingInfo() {
    AudienceOverlayInfo info;
    info.currentTitle = "Artist - Song";
    info.currentSinger = "Anna";
    info.currentPitchSemitones = 2.0;
    info.currentTempoPercent = 95.0;
    info.currentFadeNextSong = true;
    info.currentFadeDurationMs = 4000;
    info.currentStartTimeUs = 12500000;
    info.currentEndTimeUs = -1;
    info.nextTitle = "Other - Tune";
    info.nextSinger = "Bob";
    info.nextPitchSemitones = -1.5;
    info.nextTempoPercent = 100.0;
    return info;
}

} // namespace

TEST(AudienceOverlayLayout, LargeLayoutAbove899PixelsDoublesEveryValue) {
    struct Case {
        int height;
        int band, pad, scale, secondLine, box, margin, logoW, logoH, noLogoX;
    };
    // Heights up to 899 take the small layout and 900 upward the large one, with every value
    // doubled, including the logo box and the text x used when there is no logo.
    const Case cases[] = {
        {720, 44, 8, 1, 22, 28, 6, 118, 15, 58},
        {899, 44, 8, 1, 22, 28, 6, 118, 15, 58},
        {900, 88, 16, 2, 44, 56, 12, 236, 30, 116},
        {1080, 88, 16, 2, 44, 56, 12, 236, 30, 116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const OverlayLayout l = overlayLayout(c.height);
        EXPECT_EQ(l.bandHeight, c.band);
        EXPECT_EQ(l.pad, c.pad);
        EXPECT_EQ(l.textScale, c.scale);
        EXPECT_EQ(l.secondLineY, c.secondLine);
        EXPECT_EQ(l.closeBoxSize, c.box);
        EXPECT_EQ(l.closeBoxMargin, c.margin);
        EXPECT_EQ(l.logoBoxWidth, c.logoW);
        EXPECT_EQ(l.logoBoxHeight, c.logoH);
        EXPECT_EQ(l.noLogoTextX, c.noLogoX);
    }
}

TEST(AudienceOverlayLayout, CloseBoxClickArea) {
    struct Case {
        const char* name;
        int outW, outH;
        float px, py;
        bool inside;
    };
    // Large box: size 56 and margin 12 put it at x 1920 - 12 - 56 = 1852, y 12, so points up to
    // 1908 and 68 count as inside while 1908.5 or 68.5 fall outside. Small box: 1280 - 6 - 28 =
    // 1246 to 1274. At 20 pixels wide, 20 - 6 - 28 is negative and the box is held at x 0.
    const Case cases[] = {
        {"small box near the corner", 1280, 720, 1260, 20, true},
        {"small box left of it", 1280, 720, 1240, 20, false},
        {"large box left edge", 1920, 1080, 1852, 12, true},
        {"large box bottom right edge", 1920, 1080, 1908, 68, true},
        {"large box just outside right", 1920, 1080, 1908.5f, 40, false},
        {"large box just below", 1920, 1080, 1880, 68.5f, false},
        {"narrow output keeps the box at x 0", 20, 300, 0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(closeBoxContains(c.outW, c.outH, c.px, c.py), c.inside);
    }
    const OverlayRect large = closeBoxRect(1920, 1080);
    EXPECT_FLOAT_EQ(large.x, 1852.0f);
    EXPECT_FLOAT_EQ(large.w, 56.0f);
}

TEST(AudienceOverlayLayout, LogoScaledIntoItsBoxMovesTheText) {
    // An 800 by 100 logo in the 118x15 small box is limited by width: 118 / 8 = 14.75 high, placed
    // at the pad of 8. The text then starts after the logo and another pad, 8 + 118 + 8 = 134;
    // with no logo it starts at the layout's fixed x.
    const OverlayRect logo = logoRect(720, 800, 100);
    EXPECT_FLOAT_EQ(logo.x, 8.0f);
    EXPECT_FLOAT_EQ(logo.y, 8.0f);
    EXPECT_FLOAT_EQ(logo.w, 118.0f);
    EXPECT_NEAR(logo.h, 14.75f, 1e-4);
    EXPECT_NEAR(topTextX(720, 800, 100), 134.0f, 1e-4);
    EXPECT_FLOAT_EQ(topTextX(720, 0, 0), 58.0f);
    EXPECT_FLOAT_EQ(topTextX(1080, 0, 0), 116.0f);
}

TEST(AudienceOverlayLayout, LineLimitsFollowTheWidthButNeverDropBelow18) {
    // (1280 - 58 - (16 + 28)) / 6 = 196.3; (1280 - 8 - 44) / 6 = 204.6.
    EXPECT_EQ(topLineLimit(1280, 720, 58.0f), 196);
    EXPECT_EQ(bottomLineLimit(1280, 720), 204);
    // Large layout: (1920 - 116 - (32 + 56)) / 12 = 143.
    EXPECT_EQ(topLineLimit(1920, 1080, 116.0f), 143);
    // Here (100 - 58 - 44) / 6 is negative, so the floor of 18 applies.
    EXPECT_EQ(topLineLimit(100, 720, 58.0f), 18);
    EXPECT_EQ(bottomLineLimit(10, 720), 18);
}

TEST(AudienceOverlayText, ClippedCountsBytes) {
    const std::string forty(40, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // Over the limit, the text keeps limit - 3 bytes and gains three dots: 40 bytes at a limit of
    // 18 become 15 plus the dots. The accented case keeps 2 of its 6 bytes for the same reason.
    const Case cases[] = {
        {"short text unchanged", "ABC", 18, "ABC"},
        {"exactly the limit unchanged", std::string(18, 'y'), 18, std::string(18, 'y')},
        {"40 bytes cut to 18", forty, 18, std::string(15, 'x') + "..."},
        {"multi-byte text counted in bytes", "\xC3\xA9\xC3\xA9\xC3\xA9", 5, "\xC3\xA9..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clipped(c.text, c.limit), c.expected);
    }
}

TEST(AudienceOverlayText, AudienceTime) {
    // Negative times print as NATURAL; zero and above are microseconds written as seconds with six
    // decimals, so 83250000 gives 83.250000S.
    EXPECT_EQ(audienceTime(-1), "NATURAL");
    EXPECT_EQ(audienceTime(-5000000), "NATURAL");
    EXPECT_EQ(audienceTime(0), "0.000000S");
    EXPECT_EQ(audienceTime(83250000), "83.250000S");
    EXPECT_EQ(audienceTime(1), "0.000001S");
}

TEST(AudienceOverlayText, DefaultInfoShowsIdleAndEmptyQueueTexts) {
    struct Case {
        int language;
        const char* idle;
        const char* empty;
    };
    const Case cases[] = {
        {0, "READY FOR THE NEXT SINGER", "NEXT: QUEUE EMPTY"},
        {1, "PRET POUR LE PROCHAIN CHANTEUR", "SUIVANT: FILE VIDE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Language 0 is English and 1 is French. An empty info yields just two lines: the idle
        // text at the top text x and pad 8, and the empty-queue text in the bottom band at 720 -
        // 44 + 8 = 684.
        const auto lines = overlayTextLines(AudienceOverlayInfo{}, 1280, 720, 58.0f, c.language);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, c.idle);
        EXPECT_FLOAT_EQ(lines[0].x, 58.0f);
        EXPECT_FLOAT_EQ(lines[0].y, 8.0f);
        EXPECT_EQ(lines[0].color, kIdleLineColor);
        EXPECT_EQ(lines[1].text, c.empty);
        EXPECT_FLOAT_EQ(lines[1].x, 8.0f);
        EXPECT_FLOAT_EQ(lines[1].y, 720.0f - 44.0f + 8.0f);
        EXPECT_EQ(lines[1].color, kEmptyQueueColor);
    }
}

TEST(AudienceOverlayText, CurrentAndNextLinesInBothLanguages) {
    const AudienceOverlayInfo info = playingInfo();
    // This is the large layout: the detail line sits at secondLineY 44, the next title at the
    // bottom band's top plus the pad, 1080 - 88 + 16 = 1008, and its detail line at 1080 - 88 + 44
    // = 1036. Pitch carries a sign and one decimal, tempo a whole percent.
    const auto english = overlayTextLines(info, 1920, 1080, 116.0f, 0);
    ASSERT_EQ(english.size(), 4u);
    EXPECT_EQ(english[0].text, "NOW: Artist - Song");
    EXPECT_EQ(english[1].text,
              "SINGER: Anna | PITCH: +2.0 | TEMPO: 95% | FADE: ON 4000MS | START: 12.500000S | END: NATURAL");
    EXPECT_EQ(english[2].text, "NEXT: Other - Tune");
    EXPECT_EQ(english[3].text, "SINGER: Bob | PITCH: -1.5 | TEMPO: 100% | FADE: OFF 0MS");
    EXPECT_FLOAT_EQ(english[1].y, 44.0f);
    EXPECT_FLOAT_EQ(english[2].y, 1080.0f - 88.0f + 16.0f);
    EXPECT_FLOAT_EQ(english[3].y, 1080.0f - 88.0f + 44.0f);
    EXPECT_EQ(english[0].color, kCurrentTitleColor);
    EXPECT_EQ(english[1].color, kDetailLineColor);
    EXPECT_EQ(english[2].color, kNextTitleColor);

    const auto french = overlayTextLines(info, 1920, 1080, 116.0f, 1);
    ASSERT_EQ(french.size(), 4u);
    EXPECT_EQ(french[0].text, "EN COURS: Artist - Song");
    EXPECT_EQ(french[1].text,
              "CHANTEUR: Anna | TON: +2.0 | TEMPO: 95% | FONDU: OUI 4000MS | DEBUT: 12.500000S | FIN: NATURAL");
    EXPECT_EQ(french[2].text, "SUIVANT: Other - Tune");
    EXPECT_EQ(french[3].text, "CHANTEUR: Bob | TON: -1.5 | TEMPO: 100% | FONDU: NON 0MS");
}

TEST(AudienceOverlayText, DetailValuesFormatting) {
    struct Case {
        const char* name;
        int language;
        std::string singer;
        double pitch;
        double tempo;
        bool fade;
        int fadeMs;
        std::string expectedPrefix;
    };
    const Case cases[] = {
        {"empty singer is a guest", 0, "", 0.0, 100.0, false, 0,
         "SINGER: GUEST | PITCH: +0.0 | TEMPO: 100% | FADE: OFF 0MS"},
        {"empty singer in French", 1, "", 0.0, 100.0, false, 0,
         "CHANTEUR: INVITE | TON: +0.0 | TEMPO: 100% | FONDU: NON 0MS"},
        {"fade off hides its length", 0, "Zoe", -1.5, 50.0, false, 9000,
         "SINGER: Zoe | PITCH: -1.5 | TEMPO: 50% | FADE: OFF 0MS"},
        {"fade on shows its length", 0, "Zoe", 12.0, 150.0, true, 250,
         "SINGER: Zoe | PITCH: +12.0 | TEMPO: 150% | FADE: ON 250MS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudienceOverlayInfo info;
        info.currentTitle = "T";
        info.currentSinger = c.singer;
        info.currentPitchSemitones = c.pitch;
        info.currentTempoPercent = c.tempo;
        info.currentFadeNextSong = c.fade;
        info.currentFadeDurationMs = c.fadeMs;
        // Assigning a single char makes the one-letter title N.
        info.nextTitle = 'N';
        info.nextSinger = c.singer;
        info.nextPitchSemitones = c.pitch;
        info.nextTempoPercent = c.tempo;
        info.nextFadeNextSong = c.fade;
        info.nextFadeDurationMs = c.fadeMs;
        const auto lines = overlayTextLines(info, 1920, 1080, 116.0f, c.language);
        ASSERT_EQ(lines.size(), 4u);
        // rfind at position 0 only matches at the start, so this is a prefix test: the current
        // detail line goes on with START and END, while the next line ends after FADE and must
        // equal the prefix exactly. A fade that is off shows 0MS whatever length is stored.
        EXPECT_EQ(lines[1].text.rfind(c.expectedPrefix, 0), 0u) << lines[1].text;
        EXPECT_EQ(lines[3].text, c.expectedPrefix);
    }
}

TEST(AudienceOverlayText, LongLinesAreCutToTheBandButIdleTextIsNot) {
    AudienceOverlayInfo info;
    info.currentTitle = std::string(600, 'A');
    info.nextTitle = std::string(40, 'B');
    // A narrow output: both limits fall to 18 bytes.
    const auto lines = overlayTextLines(info, 120, 600, 58.0f, 0);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "NOW: AAAAAAAAAA...");
    EXPECT_EQ(lines[2].text, "NEXT: BBBBBBBBB...");
    for (const auto& line : lines) {
        EXPECT_LE(line.text.size(), 18u);
    }
    const auto idle = overlayTextLines(AudienceOverlayInfo{}, 120, 600, 58.0f, 1);
    // The idle text is 30 bytes, over the 18 limit, yet it is shown whole.
    EXPECT_EQ(idle[0].text, "PRET POUR LE PROCHAIN CHANTEUR");

    // A title longer than the 512-byte buffer is cut at 511 bytes before the line limit applies.
    const auto wide = overlayTextLines(info, 20000, 600, 58.0f, 0);
    // At 20000 wide the line limit runs into the thousands, so the 511 bytes, prefix included,
    // come from the buffer alone.
    EXPECT_EQ(wide[0].text.size(), 511u);
}

TEST(AudienceOverlayInfoCompare, EveryFieldTakesPartAndNaNNeverMatches) {
    const AudienceOverlayInfo base = playingInfo();
    EXPECT_TRUE(base == playingInfo());
    using Change = void (*)(AudienceOverlayInfo&);
    // Each lambda changes exactly one field, and the loop expects every changed copy to compare
    // unequal to the base.
    const Change changes[] = {
        [](AudienceOverlayInfo& i) { i.currentTitle += "x"; },
        [](AudienceOverlayInfo& i) { i.currentSinger += "x"; },
        [](AudienceOverlayInfo& i) { i.currentPitchSemitones += 0.5; },
        [](AudienceOverlayInfo& i) { i.currentTempoPercent += 1.0; },
        [](AudienceOverlayInfo& i) { i.currentFadeNextSong = !i.currentFadeNextSong; },
        [](AudienceOverlayInfo& i) { i.currentFadeDurationMs += 1; },
        [](AudienceOverlayInfo& i) { i.currentStartTimeUs += 1; },
        [](AudienceOverlayInfo& i) { i.currentEndTimeUs += 1; },
        [](AudienceOverlayInfo& i) { i.nextTitle += "x"; },
        [](AudienceOverlayInfo& i) { i.nextSinger += "x"; },
        [](AudienceOverlayInfo& i) { i.nextPitchSemitones += 0.5; },
        [](AudienceOverlayInfo& i) { i.nextTempoPercent += 1.0; },
        [](AudienceOverlayInfo& i) { i.nextFadeNextSong = !i.nextFadeNextSong; },
        [](AudienceOverlayInfo& i) { i.nextFadeDurationMs += 1; },
    };
    int index = 0;
    for (const Change change : changes) {
        SCOPED_TRACE(index++);
        AudienceOverlayInfo changed = base;
        change(changed);
        EXPECT_FALSE(changed == base);
    }
    AudienceOverlayInfo withNaN = base;
    withNaN.nextTempoPercent = std::nan("");
    const AudienceOverlayInfo copy = withNaN;
    // A NaN tempo makes even an unchanged copy compare unequal, since a floating-point ==
    // involving NaN is false.
    EXPECT_FALSE(copy == withNaN);
}

TEST(BlockFont, GlyphLookup) {
    const auto& question = blockGlyph('?');
    // Each glyph is 7 rows of 5 bits, top row first.
    const std::array<std::uint8_t, 7> expectedQuestion{0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b00000, 0b00100};
    EXPECT_EQ(question, expectedQuestion);
    const std::array<std::uint8_t, 7> expectedA{0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001};
    EXPECT_EQ(blockGlyph('A'), expectedA);
    // Comparing addresses shows that lower case returns the very same glyph as upper case, and
    // that each byte without a glyph returns the one shared question-mark glyph.
    EXPECT_EQ(&blockGlyph('a'), &blockGlyph('A'));
    EXPECT_EQ(&blockGlyph('z'), &blockGlyph('Z'));
    EXPECT_NE(&blockGlyph('|'), &question);
    // Bytes without a glyph: an accented e in UTF-8 (two bytes), a control byte, punctuation not in the font.
    for (const int byte : {0xC3, 0xA9, 0x07, int{'#'}, int{'`'}}) {
        EXPECT_EQ(&blockGlyph(static_cast<unsigned char>(byte)), &question) << byte;
    }
}

TEST(BlockFont, DotsOfAText) {
    // "I" has 5 + 1 + 1 + 1 + 1 + 1 + 5 lit dots.
    const auto dots = blockTextDots(10.0f, 20.0f, 2, "I");
    ASSERT_EQ(dots.size(), 15u);
    EXPECT_FLOAT_EQ(dots[0].x, 10.0f);
    EXPECT_FLOAT_EQ(dots[0].y, 20.0f);
    EXPECT_FLOAT_EQ(dots[0].w, 2.0f);
    EXPECT_FLOAT_EQ(dots[5].x, 10.0f + 2 * 2.0f); // row 1, middle column
    EXPECT_FLOAT_EQ(dots[5].y, 20.0f + 2.0f);

    // A space draws nothing but advances one cell; the next glyph starts 6 dots further on.
    const auto spaced = blockTextDots(0.0f, 0.0f, 3, " !");
    // A cell is 6 dots wide, 5 glyph columns plus a gap, so at scale 3 the space moves 18 and the
    // first dot of ! sits in column 2, 6 further on.
    ASSERT_EQ(spaced.size(), 6u);
    EXPECT_FLOAT_EQ(spaced[0].x, 18.0f + 2 * 3.0f);
    EXPECT_TRUE(blockTextDots(0.0f, 0.0f, 1, "").empty());

    // Lower case draws exactly like upper case; "é" draws two question marks.
    const auto lower = blockTextDots(0.0f, 0.0f, 1, "anna");
    const auto upper = blockTextDots(0.0f, 0.0f, 1, "ANNA");
    ASSERT_EQ(lower.size(), upper.size());
    for (std::size_t i = 0; i < lower.size(); ++i) {
        EXPECT_FLOAT_EQ(lower[i].x, upper[i].x);
        EXPECT_FLOAT_EQ(lower[i].y, upper[i].y);
    }
    // Each of the two bytes of the accented e lacks a glyph, so each draws as a question mark.
    EXPECT_EQ(blockTextDots(0.0f, 0.0f, 1, "\xC3\xA9").size(), 2 * blockTextDots(0.0f, 0.0f, 1, "?").size());
}
