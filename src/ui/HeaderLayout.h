// Geometry of the operator window's header band: its width class, its sizes, the logo size and the
// wordmark zone. Pure rules, no GUI calls; any thread.
#pragma once

namespace tavorn::ui {

enum class HeaderWidthClass { Wide, Medium, Narrow };

// Wide from a work-area width of 1100, medium from 900, narrow below.
HeaderWidthClass headerWidthClass(float workWidth);

// Pixel sizes of one width class; the wordmark size follows the GUI's current font size.
struct HeaderMetrics {
    float bandHeight = 0.0f;
    float plateWidth = 0.0f;
    float plateSlant = 0.0f;
    float logoTop = 0.0f;
    float logoHeight = 0.0f;
    float logoMaxWidth = 0.0f;
    float wordmarkSize = 0.0f;
};
HeaderMetrics headerMetrics(HeaderWidthClass widthClass, bool touchMode, float fontSize);

// The band's height for a work-area width; the toolbar of the shell sits inside it.
float headerBandHeight(float workWidth, bool touchMode);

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

} // namespace tavorn::ui
