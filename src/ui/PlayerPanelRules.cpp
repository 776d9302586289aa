// Rules of the operator window's player panel that need no window.
#include "ui/PlayerPanelRules.h"

#include "ui/RowLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tavorn::ui {

// Non-compact, non-touch keeps the struct defaults. Compact overrides sizes with touch and mouse
// variants. Non-compact touch scales the transport width with `uiScale`, never below 62. The
// slider and grab sizes follow touch mode in either layout.
PlayerPanelLayout playerPanelLayout(bool touchMode, bool compact, float uiScale) {
    PlayerPanelLayout layout;
    if (compact) {
        layout.itemSpacingX = 6.0f;
        layout.itemSpacingY = 1.0f;
        layout.cardHeight = touchMode ? 82.0f : 74.0f;
        layout.transportWidth = touchMode ? 66.0f : 54.0f;
        layout.transportHeight = touchMode ? 34.0f : 26.0f;
        layout.previewHeightCap = touchMode ? 210.0f : 190.0f;
        layout.previewReservedBelow = touchMode ? 360.0f : 330.0f;
        layout.previewMinHeight = 96.0f;
        layout.showQueueLine = false;
        layout.stripMuteHeight = touchMode ? 30.0f : 26.0f;
    } else if (touchMode) {
        layout.cardHeight = 132.0f;
        layout.transportWidth = std::max(62.0f, 62.0f * uiScale);
        layout.transportHeight = 42.0f;
        layout.previewHeightCap = 220.0f;
        layout.previewReservedBelow = 410.0f;
        layout.stripMuteHeight = 42.0f;
    }
    if (touchMode) {
        layout.stripSliderHeight = 124.0f;
        layout.stripGrabSize = 20.0f;
    }
    return layout;
}

PreviewRect previewRect(float availableWidth, float availableHeight, float heightCap, float reservedBelow,
                        float minHeight) {
    // The width is at least 150. The natural height keeps 300 : 216, so a width of 300 gives 216.
    const float width = std::max(150.0f, availableWidth);
    const float naturalHeight = width * 216.0f / 300.0f;
    PreviewRect rect;
    // The height is the least of the cap, the natural height and the room left above
    // `reservedBelow`, where that room is at least `minHeight`. The width then follows the height.
    // For 400 by 500, cap 200, reserved 370 and min 72: the room is 130, so the height is 130, the
    // width about 180.6 and the indent about 109.7.
    rect.height = std::min({heightCap, naturalHeight, std::max(minHeight, availableHeight - reservedBelow)});
    rect.width = std::min(rect.height * 300.0f / 216.0f, width);
    rect.indentX = std::max(0.0f, (width - rect.width) / 2.0f);
    return rect;
}

OptionColumns audienceOptionColumns(float tableWidth, float cellPaddingX, float gap,
                                    const std::array<float, 3>& needs) {
    OptionColumns columns;
    columns.cellPaddingX = cellPaddingX;
    // Two neighbouring cells' contents lie a third and both their paddings apart.
    const float third = (tableWidth - 4.0f * cellPaddingX) / 3.0f;
    // For a width of 304, padding 4 and gap 6, `third` is 96 and `reach` is 98.
    const float reach = third + std::min(cellPaddingX, 2.0f * cellPaddingX - gap);
    if (needs[0] <= reach && needs[1] <= reach && needs[2] <= third) {
        return columns;
    }
    // When the three needs plus two gaps overflow the table, the boxes stack. Otherwise the
    // padding shrinks to a quarter of what is left over, but never grows: a width of 300 and needs
    // totalling 280 give min(5, 4) = 4.
    const float total = needs[0] + needs[1] + needs[2];
    if (total + 2.0f * gap > tableWidth) {
        columns.stacked = true;
        return columns;
    }
    columns.weights = needs;
    columns.cellPaddingX = std::min((tableWidth - total) / 4.0f, cellPaddingX);
    return columns;
}

TransportPlaces transportPlaces(float available, float spacing, const std::array<float, 4>& preferred,
                                const std::array<float, 4>& minimum) {
    TransportPlaces places;
    const std::array<float, 4>& least = minimum;
    // A minimum above the preferred width wins.
    std::array<RowItem, 4> items{};
    for (std::size_t i = 0; i < 4; ++i) {
        items[i] = {std::max(preferred[i], minimum[i]), minimum[i]};
    }
    std::array<RowPlace, 4> oneRow{};
    // A `placeRow` result of 1 is taken as all four fitting on one line.
    if (placeRow(available, spacing, items.data(), 4, oneRow.data()) == 1) {
        for (std::size_t i = 0; i < 4; ++i) {
            places.x[i] = oneRow[i].x;
            places.width[i] = oneRow[i].width;
        }
        return places;
    }
    // Two rows: Play and Pause above Stop and Next, in two columns of half the row where the labels fit
    // them, else each row shared out on its own.
    const float half = std::floor((available - spacing) / 2.0f);
    bool twoRows = true;
    // The first pass handles Play and Pause, the second Stop and Next. A failed `shareLine` ends
    // the loop and drops to one button a row.
    for (std::size_t first = 0; first < 4 && twoRows; first += 2) {
        float* widths = places.width.data() + first;
        if (least[first] <= half && least[first + 1] <= half) {
            widths[0] = widths[1] = half;
        } else {
            twoRows = shareLine(available - spacing, items.data() + first, 2, widths);
        }
        places.x[first] = 0.0f;
        places.x[first + 1] = widths[0] + spacing;
        places.row[first] = places.row[first + 1] = static_cast<int>(first / 2);
    }
    if (twoRows) {
        places.rows = 2;
        return places;
    }
    // Each width is the preferred one, capped at `available` but never below the label's minimum.
    places.x = {};
    places.rows = 4;
    for (std::size_t i = 0; i < 4; ++i) {
        places.width[i] = std::max(least[i], std::min(items[i].preferred, available));
        places.row[i] = static_cast<int>(i);
    }
    return places;
}

MixerRows mixerRows(float tableWidth, int count, float stripNeed, float cellPaddingX, float narrowPaddingX) {
    MixerRows rows;
    count = std::max(count, 1);
    // The strips are the items of a row, two cells' padding apart: how many the first line holds.
    std::vector<RowItem> strips(static_cast<std::size_t>(count), RowItem{stripNeed, stripNeed});
    std::vector<RowPlace> places(strips.size());
    auto firstLine = [&](float padding) {
        placeRow(tableWidth, 2.0f * padding, strips.data(), strips.size(), places.data());
        return static_cast<int>(
            std::count_if(places.begin(), places.end(), [](const RowPlace& place) { return place.line == 0; }));
    };
    if (stripNeed <= tableWidth && firstLine(cellPaddingX) == count) {
        rows.perRow = count;
        rows.cellPaddingX = cellPaddingX;
        return rows;
    }
    rows.cellPaddingX = narrowPaddingX;
    const int perRow = firstLine(narrowPaddingX);
    // The rows needed, then the strips evened out: 7 strips with 5 a line give 2 rows of 4 and 3,
    // not 5 and 2.
    const int rowCount = (count + perRow - 1) / perRow;
    rows.perRow = (count + rowCount - 1) / rowCount;
    return rows;
}

} // namespace tavorn::ui
