// A row of items that gives way where its line is too narrow.
#include "ui/RowLayout.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tavorn::ui {

// Sums both widths first: where the preferred sum fits, the items keep it; where even the least
// sum does not, false; otherwise each item gives up the same share of its own give (preferred
// minus least).
bool shareLine(float room, const RowItem* items, std::size_t count, float* widths) {
    float preferredSum = 0.0f;
    float leastSum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        preferredSum += items[i].preferred;
        leastSum += items[i].least;
    }
    if (preferredSum <= room) {
        for (std::size_t i = 0; i < count; ++i) {
            widths[i] = items[i].preferred;
        }
        return true;
    }
    if (leastSum > room) {
        return false;
    }
    // Here P > room >= L, so the divisor is positive and share lies in (0, 1]; e.g. preferred 100
    // and 100, least 60 and 60, room 160 gives share 40/80 = 0.5 and widths 80 and 80.
    const float share = (preferredSum - room) / (preferredSum - leastSum);
    for (std::size_t i = 0; i < count; ++i) {
        const RowItem& item = items[i];
        widths[i] = std::max(item.least, std::floor(item.preferred - share * (item.preferred - item.least)));
    }
    return true;
}

int placeRow(float available, float spacing, const RowItem* items, std::size_t count, RowPlace* places) {
    if (count == 0) {
        return 0;
    }
    // Items that do not narrow simply flow; the others first share one line.
    bool narrows = false;
    for (std::size_t i = 0; i < count; ++i) {
        narrows = narrows || items[i].least < items[i].preferred;
    }
    // More than 16 items skip the sharing and flow over lines.
    float widths[16];
    if (narrows && count <= std::size(widths) &&
        shareLine(available - static_cast<float>(count - 1) * spacing, items, count, widths)) {
        float x = 0.0f;
        for (std::size_t i = 0; i < count; ++i) {
            places[i] = {x, widths[i], 0};
            x += widths[i] + spacing;
        }
        return 1;
    }
    int line = 0;
    float lineEnd = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const RowItem& item = items[i];
        // Fitting is tested, and lineEnd summed, on preferred widths, while x follows the previous
        // item's placed width.
        const bool onLine = i > 0 && lineEnd + spacing + item.preferred <= available;
        if (i > 0 && !onLine) {
            ++line;
            lineEnd = 0.0f;
        }
        const float x = onLine ? places[i - 1].x + (places[i - 1].width + spacing) : 0.0f;
        // E.g. available 100, preferred 150, least 40 gives width 100; a least of 120 would win
        // instead.
        places[i] = {x, std::max(item.least, std::min(item.preferred, available)), line};
        lineEnd += (onLine ? spacing : 0.0f) + item.preferred;
    }
    return line + 1;
}

} // namespace tavorn::ui
