// Layout, texts and block font of the Audience overlay (no drawing here).
#include "display/AudienceOverlay.h"

#include <algorithm>
#include <cstdio>

namespace tavorn::display {

namespace {

// The overlay's own upper-case texts; the French ones carry no accents because the block font has none.
struct OverlayTexts {
    // Each field is either a printf format or a plain text. Both detail formats take the singer,
    // pitch, tempo, fade word and fade milliseconds in that order, and the current one adds the
    // start and end times, matching the argument lists built in overlayTextLines.
    const char* currentTitle;
    const char* currentDetail;
    const char* idle;
    const char* nextTitle;
    const char* nextDetail;
    const char* emptyQueue;
    const char* guest;
    const char* fadeOn;
    const char* fadeOff;
};

// Used for every language value other than 1.
constexpr OverlayTexts kEnglishTexts{
    "NOW: %s",
    "SINGER: %s | PITCH: %+.1f | TEMPO: %.0f%% | FADE: %s %dMS | START: %s | END: %s",
    "READY FOR THE NEXT SINGER",
    "NEXT: %s",
    "SINGER: %s | PITCH: %+.1f | TEMPO: %.0f%% | FADE: %s %dMS",
    "NEXT: QUEUE EMPTY",
    "GUEST",
    "ON",
    "OFF",
};

// Chosen only when overlayTextLines gets language 1.
constexpr OverlayTexts kFrenchTexts{
    "EN COURS: %s",
    "CHANTEUR: %s | TON: %+.1f | TEMPO: %.0f%% | FONDU: %s %dMS | DEBUT: %s | FIN: %s",
    "PRET POUR LE PROCHAIN CHANTEUR",
    "SUIVANT: %s",
    "CHANTEUR: %s | TON: %+.1f | TEMPO: %.0f%% | FONDU: %s %dMS",
    "SUIVANT: FILE VIDE",
    "INVITE",
    "OUI",
    "NON",
};

// Every line is formatted into a buffer of this size; a longer result is cut at 511 bytes.
constexpr std::size_t kLineBufferBytes = 512;
// The floor lineLimit applies, so even a very narrow output gets 18 bytes per line, though they
// may then run past the band's edge.
constexpr int kMinLineBytes = 18;

// snprintf returns the length the whole result would have had, so that count is capped at 511, the
// most the buffer holds before its terminator. For example, a 600-byte result gives written = 600
// and a 511-byte string. A negative return, a formatting error, gives an empty string.
template <typename... Args>
std::string formatLine(const char* format, Args... args) {
    char buffer[kLineBufferBytes];
    const int written = std::snprintf(buffer, sizeof buffer, format, args...);
    if (written < 0) {
        return {};
    }
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), kLineBufferBytes - 1));
}

using Glyph = std::array<std::uint8_t, kGlyphRows>;

// One font entry: a byte code and its seven rows, bit 4 (value 16) of each row being the leftmost
// of five dots.
struct GlyphEntry {
    unsigned char code;
    Glyph rows;
};

// The fallback glyph. '?' has no entry of its own in kGlyphs, so it reaches this glyph through the
// default that GlyphIndex sets for every byte.
constexpr Glyph kQuestionGlyph{0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b00000, 0b00100};

// Holds only upper-case letters, digits and a few punctuation marks. blockGlyph maps lower case to
// upper case, and any other byte, such as each byte of a multi-byte UTF-8 sequence, draws as the
// question mark.
constexpr GlyphEntry kGlyphs[] = {
    {' ', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000}},
    {'!', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00000, 0b00100}},
    {'%', {0b11001, 0b11010, 0b00010, 0b00100, 0b01000, 0b01011, 0b10011}},
    {'&', {0b01100, 0b10010, 0b10100, 0b01000, 0b10101, 0b10010, 0b01101}},
    {'(', {0b00010, 0b00100, 0b01000, 0b01000, 0b01000, 0b00100, 0b00010}},
    {')', {0b01000, 0b00100, 0b00010, 0b00010, 0b00010, 0b00100, 0b01000}},
    {'+', {0b00000, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0b00000}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {'/', {0b00001, 0b00010, 0b00010, 0b00100, 0b01000, 0b01000, 0b10000}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11110, 0b00001, 0b00001, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b10000, 0b11110, 0b00001, 0b00001, 0b11110}},
    {'6', {0b01110, 0b10000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00001, 0b01110}},
    {':', {0b00000, 0b00100, 0b00100, 0b00000, 0b00100, 0b00100, 0b00000}},
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b11111}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b10010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b11011, 0b10001}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'|', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
};

// Byte-indexed view of the font, built once; bytes without a glyph point at the question mark.
struct GlyphIndex {
    // Has 256 entries, one for every unsigned char value, so indexing by any byte stays in range.
    const Glyph* byByte[256];
    GlyphIndex() {
        for (auto& glyph : byByte) {
            glyph = &kQuestionGlyph;
        }
        // Runs after the defaults are set, so each listed code replaces the question-mark pointer
        // with its own glyph.
        for (const GlyphEntry& entry : kGlyphs) {
            byByte[entry.code] = &entry.rows;
        }
    }
};

// Divides the width by one character cell (6 dots times the scale). For example, 500 pixels at
// scale 1 gives 83.33 cells, so 83. A width of zero or less gives at most 0 cells, and the result
// is 18.
int lineLimit(float available, int scale) {
    const float cells = available / static_cast<float>(kGlyphAdvanceDots * scale);
    // The integer part (toward zero) of the cells that fit, never below the minimum.
    return std::max(kMinLineBytes, static_cast<int>(cells));
}

} // namespace

// Starts from the defaults in OverlayLayout and doubles every field at once for tall outputs. For
// example, height 1080 gives band 88, pad 16, text scale 2 and close box 56; height 899 keeps the
// defaults.
OverlayLayout overlayLayout(int outputHeight) {
    OverlayLayout layout;
    if (outputHeight > 899) {
        layout.bandHeight *= 2;
        layout.pad *= 2;
        layout.textScale *= 2;
        layout.secondLineY *= 2;
        layout.closeBoxSize *= 2;
        layout.closeBoxMargin *= 2;
        layout.logoBoxWidth *= 2;
        layout.logoBoxHeight *= 2;
        layout.noLogoTextX *= 2;
    }
    return layout;
}

// Places the square at the top-right corner, keeping the margin both above it and to its right.
// For example, 1920 x 1080 gives box 56 and margin 12, so the square sits at (1852, 12). When the
// output is narrower than box plus margin, x is clamped to 0.
OverlayRect closeBoxRect(int outputWidth, int outputHeight) {
    const OverlayLayout layout = overlayLayout(outputHeight);
    const int box = layout.closeBoxSize;
    const int x = std::max(0, outputWidth - box - layout.closeBoxMargin);
    return {static_cast<float>(x), static_cast<float>(layout.closeBoxMargin), static_cast<float>(box),
            static_cast<float>(box)};
}

bool closeBoxContains(int outputWidth, int outputHeight, float px, float py) {
    const OverlayRect box = closeBoxRect(outputWidth, outputHeight);
    // All four edges count as inside, so a click exactly on the border hides the window.
    return px >= box.x && px <= box.x + box.w && py >= box.y && py <= box.y + box.h;
}

// Takes the smaller of the two ratios so the logo keeps its aspect ratio and fits inside the logo
// box; a small logo is scaled up. For example, a 236 x 30 logo at height 720 gives min(15/30,
// 118/236) = 0.5, a 118 x 15 rectangle at (8, 8).
OverlayRect logoRect(int outputHeight, int logoWidth, int logoHeight) {
    if (logoWidth <= 0 || logoHeight <= 0) {
        return {};
    }
    const OverlayLayout layout = overlayLayout(outputHeight);
    const float scale = std::min(static_cast<float>(layout.logoBoxHeight) / static_cast<float>(logoHeight),
                                 static_cast<float>(layout.logoBoxWidth) / static_cast<float>(logoWidth));
    const auto pad = static_cast<float>(layout.pad);
    return {pad, pad, static_cast<float>(logoWidth) * scale, static_cast<float>(logoHeight) * scale};
}

// Text starts one pad to the right of the logo. With the 236 x 30 logo at height 720 that is 8 +
// 118 + 8 = 134.
float topTextX(int outputHeight, int logoWidth, int logoHeight) {
    const OverlayLayout layout = overlayLayout(outputHeight);
    if (logoWidth <= 0 || logoHeight <= 0) {
        return static_cast<float>(layout.noLogoTextX);
    }
    const OverlayRect logo = logoRect(outputHeight, logoWidth, logoHeight);
    return logo.x + logo.w + static_cast<float>(layout.pad);
}

// Counts bytes, not characters. For example, "ABCDEFGHIJ" with maxBytes 8 becomes "ABCDE...".
// Below 3 bytes there is no room for the dots, so the text is only cut.
std::string clipped(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    if (maxBytes < 3) {
        return text.substr(0, maxBytes);
    }
    return text.substr(0, maxBytes - 3) + "...";
}

// For example, 1500000 microseconds gives "1.500000S" and -1 gives "NATURAL".
std::string audienceTime(std::int64_t timeUs) {
    if (timeUs < 0) {
        return "NATURAL";
    }
    return formatLine("%.6fS", static_cast<double>(timeUs) / 1000000.0);
}

// Reserves two pads and the close box on the right. For example, width 1280, height 720 and textX
// 134 leave 1280 - 134 - 44 = 1102 pixels, so a limit of 183 bytes.
int topLineLimit(int outputWidth, int outputHeight, float textX) {
    const OverlayLayout layout = overlayLayout(outputHeight);
    const float reserved = static_cast<float>(2 * layout.pad + layout.closeBoxSize);
    return lineLimit(static_cast<float>(outputWidth) - textX - reserved, layout.textScale);
}

// The bottom band's text starts at one pad with no logo before it, so that pad comes off the width
// in place of textX.
int bottomLineLimit(int outputWidth, int outputHeight) {
    const OverlayLayout layout = overlayLayout(outputHeight);
    const float reserved = static_cast<float>(2 * layout.pad + layout.closeBoxSize);
    return lineLimit(static_cast<float>(outputWidth - layout.pad) - reserved, layout.textScale);
}

// Gives two lines for each band that has an entry and one fixed line for a band that has none, so
// 2 to 4 lines. Top lines sit at pad and secondLineY; bottom ones sit at the same offsets below
// outputHeight - bandHeight.
std::vector<OverlayTextLine> overlayTextLines(const AudienceOverlayInfo& info, int outputWidth, int outputHeight,
                                              float textX, int language) {
    const OverlayTexts& texts = language == 1 ? kFrenchTexts : kEnglishTexts;
    const OverlayLayout layout = overlayLayout(outputHeight);
    const auto pad = static_cast<float>(layout.pad);
    const auto secondLineY = static_cast<float>(layout.secondLineY);
    const auto bottomTop = static_cast<float>(outputHeight - layout.bandHeight);
    const auto topLimit = static_cast<std::size_t>(topLineLimit(outputWidth, outputHeight, textX));
    const auto bottomLimit = static_cast<std::size_t>(bottomLineLimit(outputWidth, outputHeight));

    std::vector<OverlayTextLine> lines;

    if (!info.currentTitle.empty()) {
        // An empty singer name shows as the guest word of the chosen language.
        const std::string singer = info.currentSinger.empty() ? texts.guest : info.currentSinger;
        const std::string start = audienceTime(info.currentStartTimeUs);
        const std::string end = audienceTime(info.currentEndTimeUs);
        const std::string title = formatLine(texts.currentTitle, info.currentTitle.c_str());
        // When fade is off, the milliseconds are passed as 0, so the line reads "OFF 0MS" whatever
        // duration is stored.
        const std::string detail = formatLine(
            texts.currentDetail, singer.c_str(), info.currentPitchSemitones, info.currentTempoPercent,
            info.currentFadeNextSong ? texts.fadeOn : texts.fadeOff,
            info.currentFadeNextSong ? static_cast<int>(info.currentFadeDurationMs) : 0, start.c_str(), end.c_str());
        lines.push_back({clipped(title, topLimit), textX, pad, kCurrentTitleColor});
        lines.push_back({clipped(detail, topLimit), textX, secondLineY, kDetailLineColor});
    } else {
        // The idle text is a fixed string and is not clipped.
        lines.push_back({texts.idle, textX, pad, kIdleLineColor});
    }

    if (!info.nextTitle.empty()) {
        const std::string singer = info.nextSinger.empty() ? texts.guest : info.nextSinger;
        const std::string title = formatLine(texts.nextTitle, info.nextTitle.c_str());
        const std::string detail =
            formatLine(texts.nextDetail, singer.c_str(), info.nextPitchSemitones, info.nextTempoPercent,
                       info.nextFadeNextSong ? texts.fadeOn : texts.fadeOff,
                       info.nextFadeNextSong ? static_cast<int>(info.nextFadeDurationMs) : 0);
        lines.push_back({clipped(title, bottomLimit), pad, bottomTop + pad, kNextTitleColor});
        lines.push_back({clipped(detail, bottomLimit), pad, bottomTop + secondLineY, kDetailLineColor});
    } else {
        // Like the idle line, this text is fixed and not clipped.
        lines.push_back({texts.emptyQueue, pad, bottomTop + pad, kEmptyQueueColor});
    }
    return lines;
}

// The index is a function-local static, built once on the first call; C++ runs that initialisation
// only once even when several threads make the first call. Only a to z are upper-cased before the
// lookup.
const std::array<std::uint8_t, kGlyphRows>& blockGlyph(unsigned char byte) {
    static const GlyphIndex index;
    if (byte >= 'a' && byte <= 'z') {
        byte = static_cast<unsigned char>(byte - 'a' + 'A');
    }
    return *index.byByte[byte];
}

// Gives one square per lit dot, so the cost grows with the dots drawn. For example, 'I' has 5 + 1
// + 1 + 1 + 1 + 1 + 5 = 15 lit dots, hence 15 squares.
std::vector<OverlayRect> blockTextDots(float x, float y, int scale, const std::string& text) {
    std::vector<OverlayRect> dots;
    const auto dot = static_cast<float>(scale);
    for (const char c : text) {
        const auto& rows = blockGlyph(static_cast<unsigned char>(c));
        for (int r = 0; r < kGlyphRows; ++r) {
            for (int col = 0; col < kGlyphColumns; ++col) {
                // 0x10 >> col tests bit 4 for column 0 down to bit 0 for column 4, matching the
                // glyph rows' left-to-right order.
                if (rows[r] & (0x10 >> col)) {
                    dots.push_back({x + static_cast<float>(col) * dot, y + static_cast<float>(r) * dot, dot, dot});
                }
            }
        }
        // Advances 6 dots per byte: the 5 glyph columns plus one blank column between characters.
        x += static_cast<float>(kGlyphAdvanceDots) * dot;
    }
    return dots;
}

} // namespace tavorn::display
