// Rules of the operator window's player panel that need no window: its sizes by mode, the preview's
// rectangle, the Audience check boxes' columns, the transport buttons' places and the mini mixer's rows.
// Pure rules, no GUI calls; any thread.
#pragma once

#include <array>

namespace tavorn::ui {

// Sizes of the player panel, by touch mode and the compact (collapsible) layout.
struct PlayerPanelLayout {
    float itemSpacingX = 8.0f;
    float itemSpacingY = 4.0f;
    float cardHeight = 118.0f; // the now-playing card's, with an entry or without
    float transportWidth = 62.0f;
    float transportHeight = 28.0f;
    float previewHeightCap = 200.0f;
    float previewReservedBelow = 370.0f;
    float previewMinHeight = 72.0f;
    bool showQueueLine = true;
    float stripSliderHeight = 112.0f;
    float stripGrabSize = 16.0f;
    float stripMuteHeight = 24.0f;
};
PlayerPanelLayout playerPanelLayout(bool touchMode, bool compact, float uiScale);

// The CD+G preview at 300 : 216 inside the available space: size and the indent that centres it.
struct PreviewRect {
    float width = 0.0f;
    float height = 0.0f;
    float indentX = 0.0f;
};
PreviewRect previewRect(float availableWidth, float availableHeight, float heightCap, float reservedBelow,
                        float minHeight);

// The player panel's row of three Audience check boxes in a table `tableWidth` wide whose cells have
// `cellPaddingX` on either side, for the widths their boxes and labels need, with at least `gap` between
// a label's end and the next box: three equal columns where each check box fits its third (the first
// two may reach into the padding on their right as far as the gap allows); else columns weighted by
// those widths, with the padding narrowed as far as the three need to stand side by side that far
// apart; else, where they cannot, one column with the boxes one below the other.
struct OptionColumns {
    std::array<float, 3> weights{1.0f, 1.0f, 1.0f};
    float cellPaddingX = 0.0f;
    bool stacked = false;
};
OptionColumns audienceOptionColumns(float tableWidth, float cellPaddingX, float gap, const std::array<float, 3>& needs);

// The transport row's four buttons (Play, Pause, Stop, Next) in a panel `available` wide with `spacing`
// between neighbours: each button's left edge from the row's start, its width and its row. Worked out
// from widths that do not change with what Play shows (Play's the widest of its labels), so that no
// button moves when Play's label changes. One row at the preferred widths where they fit; else one row
// shared out, each button narrowed from its preferred width towards its minimum (its label) by the same
// share; else two rows of two (Play and Pause above Stop and Next), in two columns of half the row where
// the labels fit them, else each row shared out alike on its own; else one button a row.
struct TransportPlaces {
    std::array<float, 4> x{};
    std::array<float, 4> width{};
    std::array<int, 4> row{};
    int rows = 1;
};
TransportPlaces transportPlaces(float available, float spacing, const std::array<float, 4>& preferred,
                                const std::array<float, 4>& minimum);

// The mini mixer's strips in a table `tableWidth` wide: how many strips a row holds and the cells'
// padding (`cellPaddingX` on either side of a cell, 2 * `cellPaddingX` between two cells). All `count`
// strips on one row where each cell is at least `stripNeed` wide with the usual padding; else the
// narrow padding, and as many rows as the strips need, the strips shared evenly between them.
struct MixerRows {
    int perRow = 1;
    float cellPaddingX = 0.0f;
};
MixerRows mixerRows(float tableWidth, int count, float stripNeed, float cellPaddingX, float narrowPaddingX);

} // namespace tavorn::ui
