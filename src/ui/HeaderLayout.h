// Geometry of the operator window's header band: its width class, its sizes, the logo size and the
// wordmark zone. Pure rules, no GUI calls; any thread.
#pragma once

namespace tavorn::ui {

enum class HeaderWidthClass { Wide, Medium, Narrow };

// Wide from a work-area width of kHeaderWideFrom, medium from 900, narrow below. In the wide class the shell's
// toolbar sits at the right end of the brand row; in the others it takes its own row under the brand row.
HeaderWidthClass headerWidthClass(float workWidth);

// The narrowest work area whose band (the work area but for the main window's padding on either side)
// holds the logo and plate, a wordmark zone of its least width, and the toolbar at its least width with
// the margin on its left.
inline constexpr float kHeaderLogoZoneWidth = 330.0f;
inline constexpr float kHeaderWordmarkMinWidth = 300.0f;
inline constexpr float kHeaderToolbarMinWidth = 650.0f;
inline constexpr float kHeaderToolbarMarginLeft = 16.0f;
inline constexpr float kHeaderWindowPaddingX = 12.0f;
inline constexpr float kHeaderWideFrom = kHeaderLogoZoneWidth + kHeaderWordmarkMinWidth + kHeaderToolbarMinWidth +
    kHeaderToolbarMarginLeft + 2.0f * kHeaderWindowPaddingX;

// The toolbar's right edge stands this far inside the work area's.
inline constexpr float kHeaderToolbarMarginRight = 10.0f;

// Pixel sizes of one width class; the wordmark size follows the GUI's current font size.
struct HeaderMetrics {
    float plateWidth = 0.0f;
    float plateSlant = 0.0f;
    float logoTop = 0.0f;
    float logoHeight = 0.0f;
    float logoMaxWidth = 0.0f;
    float wordmarkSize = 0.0f;
};
HeaderMetrics headerMetrics(HeaderWidthClass widthClass, bool touchMode, float fontSize);

// The brand row: the logo, the wordmark and the tagline, at the top of the band.
inline constexpr float kHeaderBrandRowHeight = 78.0f;

// Where the shell's toolbar stands: its top below the work area's top, and its height. Beside the
// wordmark in the wide class; else on a row of its own, just under the brand row.
struct HeaderToolbarRow {
    float top = 0.0f;
    float height = 0.0f;
};
HeaderToolbarRow headerToolbarRow(float workWidth, bool touchMode);

// The band's height for a band that starts `bandTop` below the work area's top: the brand row, and
// where the toolbar has a row of its own, down to the toolbar's lower edge, so that the toolbar's own
// padding is all that lies under its buttons.
float headerBandHeight(float workWidth, bool touchMode, float bandTop);

// The drawn logo: the metrics' height, and the image's width for the central 76 % of its height, at most
// the metrics' width.
struct HeaderLogoSize {
    float width = 0.0f;
    float height = 0.0f;
};
HeaderLogoSize headerLogoSize(const HeaderMetrics& metrics, int logoWidth, int logoHeight);

// Horizontal extent of the wordmark for a band starting at x of width w.
struct HeaderWordmarkZone {
    float left = 0.0f;
    float right = 0.0f;
};
HeaderWordmarkZone headerWordmarkZone(HeaderWidthClass widthClass, float x, float w);

// The wordmark's size: `size`, made smaller in proportion where the wordmark measured at that size
// (`widthAtSize`) is wider than the zone, so that it never runs into the toolbar or the logo.
float headerWordmarkFit(float size, float widthAtSize, const HeaderWordmarkZone& zone);

// Left end of a text `width` wide centred in the zone, never left of the zone.
float headerCentredLeft(const HeaderWordmarkZone& zone, float width);

// Whether the tagline, `width` wide, is drawn: only when the zone holds it with 20 to spare.
bool headerTaglineShown(const HeaderWordmarkZone& zone, float width);

} // namespace tavorn::ui
