// The Audience overlay's record, its layout and texts, and the 5 x 7 block font it is drawn in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavorn::display {

// What the overlay bands show of the current and the next playlist entry. An empty `currentTitle`
// means nothing is current, an empty `nextTitle` that no entry follows.
struct AudienceOverlayInfo {
    std::string currentTitle;
    std::string currentSinger;
    double currentPitchSemitones = 0.0;
    double currentTempoPercent = 100.0;
    bool currentFadeNextSong = false;
    std::int32_t currentFadeDurationMs = 0;
    std::int64_t currentStartTimeUs = 0;
    std::int64_t currentEndTimeUs = -1;
    std::string nextTitle;
    std::string nextSinger;
    double nextPitchSemitones = 0.0;
    double nextTempoPercent = 100.0;
    bool nextFadeNextSong = false;
    std::int32_t nextFadeDurationMs = 0;

    // Field by field; doubles compare by value, so a NaN never equals anything.
    bool operator==(const AudienceOverlayInfo&) const = default;
};

// Sizes of the overlay in output pixels; the large layout (every value doubled) applies above 899
// output pixels of height.
struct OverlayLayout {
    int bandHeight = 44;
    int pad = 8;
    int textScale = 1;
    int secondLineY = 22;
    int closeBoxSize = 28;
    int closeBoxMargin = 6;
    int logoBoxWidth = 118;
    int logoBoxHeight = 15;
    int noLogoTextX = 58;
};

struct OverlayColor {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const OverlayColor&) const = default;
};

// A rectangle in output pixels (floating point, as the renderer takes it).
struct OverlayRect {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// One line of overlay text, ready to be drawn at the layout's scale.
struct OverlayTextLine {
    std::string text;
    float x = 0.0f;
    float y = 0.0f;
    OverlayColor color;
};

inline constexpr OverlayColor kBandFillColor{3, 8, 18, 245};
inline constexpr OverlayColor kBandOutlineColor{30, 105, 185, 225};
inline constexpr OverlayColor kCloseBoxFillColor{38, 8, 14, 235};
inline constexpr OverlayColor kCloseBoxLineColor{210, 58, 72, 255};
inline constexpr OverlayColor kBrandTextColor{55, 190, 255, 255};
inline constexpr OverlayColor kCurrentTitleColor{235, 241, 248, 255};
inline constexpr OverlayColor kDetailLineColor{160, 190, 218, 255};
inline constexpr OverlayColor kIdleLineColor{160, 178, 200, 255};
inline constexpr OverlayColor kNextTitleColor{55, 190, 255, 255};
inline constexpr OverlayColor kEmptyQueueColor{100, 135, 170, 255};

inline constexpr const char* kBrandText = "TAVORN";
inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 7;
inline constexpr int kGlyphAdvanceDots = 6;

// Any thread (pure functions).
OverlayLayout overlayLayout(int outputHeight);

// The close box square; the same square is the click area that hides the window.
OverlayRect closeBoxRect(int outputWidth, int outputHeight);
bool closeBoxContains(int outputWidth, int outputHeight, float px, float py);

// The logo's place in the top band for a logo of the given size (0 x 0 when there is none).
OverlayRect logoRect(int outputHeight, int logoWidth, int logoHeight);

// Where the top band's text starts: after the logo, or at the no-logo column.
float topTextX(int outputHeight, int logoWidth, int logoHeight);

// A text of at most maxBytes bytes unchanged, else its first maxBytes - 3 bytes and "...".
std::string clipped(const std::string& text, std::size_t maxBytes);

// "NATURAL" for a negative time, else the seconds as "%.6fS".
std::string audienceTime(std::int64_t timeUs);

// Line limits in bytes of the top and bottom bands (never below 18).
int topLineLimit(int outputWidth, int outputHeight, float textX);
int bottomLineLimit(int outputWidth, int outputHeight);

// The title and detail lines of both bands (the brand text aside), in drawing order, in English (language 0) or French (language 1).
std::vector<OverlayTextLine> overlayTextLines(const AudienceOverlayInfo& info, int outputWidth, int outputHeight,
                                              float textX, int language);

// The glyph of one byte: 7 rows of 5 bits, the value 16 being the leftmost dot. Letters are
// upper-cased; a byte without a glyph gets the question mark.
const std::array<std::uint8_t, kGlyphRows>& blockGlyph(unsigned char byte);

// The squares that draw `text` with its top-left corner at (x, y), `scale` pixels per dot.
std::vector<OverlayRect> blockTextDots(float x, float y, int scale, const std::string& text);

} // namespace tavorn::display
