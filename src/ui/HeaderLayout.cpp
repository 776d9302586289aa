// Geometry of the operator window's header band.
#include "ui/HeaderLayout.h"

#include <algorithm>

namespace tavorn::ui {

HeaderWidthClass headerWidthClass(float workWidth) {
    // kHeaderWideFrom is 330 + 300 + 650 + 16 + 2 x 12 = 1320, so 1320 is wide, 900 up to just
    // below 1320 is medium, and anything smaller is narrow.
    if (workWidth >= kHeaderWideFrom) {
        return HeaderWidthClass::Wide;
    }
    if (workWidth >= 900.0f) {
        return HeaderWidthClass::Medium;
    }
    return HeaderWidthClass::Narrow;
}

HeaderMetrics headerMetrics(HeaderWidthClass widthClass, bool touchMode, float fontSize) {
    switch (widthClass) {
    case HeaderWidthClass::Wide:
        return {334.0f, 56.0f, 8.0f, 62.0f, 286.0f, std::max(18.0f, 1.28f * fontSize)};
    case HeaderWidthClass::Medium:
        return {272.0f, 42.0f, 12.0f, 54.0f, 238.0f, std::max(17.0f, 1.16f * fontSize)};
    case HeaderWidthClass::Narrow:
        break;
    }
    return {224.0f, 42.0f, 16.0f, 46.0f, 200.0f, std::max(16.0f, 1.06f * fontSize)};
}

HeaderToolbarRow headerToolbarRow(float workWidth, bool touchMode) {
    const float height = touchMode ? 50.0f : 42.0f;
    // In the wide class the toolbar sits 18 below the top, beside the wordmark; otherwise it sits
    // at 88, just under the 78-high brand row.
    return {headerWidthClass(workWidth) == HeaderWidthClass::Wide ? 18.0f : 88.0f, height};
}

float headerBandHeight(float workWidth, bool touchMode, float bandTop) {
    if (headerWidthClass(workWidth) == HeaderWidthClass::Wide) {
        return kHeaderBrandRowHeight;
    }
    const HeaderToolbarRow toolbar = headerToolbarRow(workWidth, touchMode);
    // For a non-wide class without touch and with bandTop 0, the height is 88 + 42 - 0 = 130; a
    // larger bandTop shortens the band, but never below 78.
    return std::max(kHeaderBrandRowHeight, toolbar.top + toolbar.height - bandTop);
}

HeaderLogoSize headerLogoSize(const HeaderMetrics& metrics, int logoWidth, int logoHeight) {
    const float height = metrics.logoHeight;
    // The image height is cut to its central 76 % and floored at 1: a 400 x 200 logo at height 62
    // gives 400 x 62 / 152 = 163.2, below the 286 cap.
    const float width =
        std::min(metrics.logoMaxWidth,
                 static_cast<float>(logoWidth) * height / std::max(1.0f, static_cast<float>(logoHeight) * 0.76f));
    return {width, height};
}

HeaderWordmarkZone headerWordmarkZone(HeaderWidthClass widthClass, float x, float w) {
    switch (widthClass) {
    case HeaderWidthClass::Wide: {
        const float left = x + kHeaderLogoZoneWidth;
        // For w = 1400 at x = 0 the toolbar takes max(650, 602) = 650, so right = 1400 - 650 - 16
        // = 734; the toolbar allowance never exceeds 760.
        const float right = x + w - std::min(760.0f, std::max(kHeaderToolbarMinWidth, 0.43f * w)) -
            kHeaderToolbarMarginLeft;
        // When the band is too narrow, the zone still keeps its least width of 300 and extends
        // past the toolbar allowance.
        return {left, std::max(right, left + kHeaderWordmarkMinWidth)};
    }
    case HeaderWidthClass::Medium:
        return {x + 264.0f, x + w - 16.0f};
    case HeaderWidthClass::Narrow:
        break;
    }
    return {x + 214.0f, x + w - 16.0f};
}

float headerWordmarkFit(float size, float widthAtSize, const HeaderWordmarkZone& zone) {
    const float room = zone.right - zone.left;
    // The non-positive width test avoids dividing by zero; room 300, width 450 and size 36 give
    // 24, and a negative room gives 0.
    if (widthAtSize <= room || widthAtSize <= 0.0f) {
        return size;
    }
    return size * std::max(0.0f, room) / widthAtSize;
}

float headerCentredLeft(const HeaderWordmarkZone& zone, float width) {
    // For the zone 330 to 734 and width 200, the centre 532 minus 100 gives 432.
    return std::max(zone.left, (zone.left + zone.right) / 2.0f - width / 2.0f);
}

bool headerTaglineShown(const HeaderWordmarkZone& zone, float width) { return zone.right - zone.left >= width + 20.0f; }

} // namespace tavorn::ui
