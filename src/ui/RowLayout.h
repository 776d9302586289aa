// A row of items that gives way where its line is too narrow: the items at their preferred widths where
// they fit, else narrowed alike towards their least widths, else on more lines. Both widths are the
// caller's, taken from the font and the item's label. Pure rules, no GUI calls; any thread.
#pragma once

#include <cstddef>

namespace tavorn::ui {

// One item of a row: the width it takes where the row has room, and the least it may be narrowed to
// (its label inside a slimmer padding); the two equal for an item that does not narrow.
struct RowItem {
    float preferred = 0.0f;
    float least = 0.0f;
};

// Where an item of a row stands: its left edge from the start of its line, its width and its line.
struct RowPlace {
    float x = 0.0f;
    float width = 0.0f;
    int line = 0;
};

// Widths for `count` items side by side in `room` (the spacing between them already taken off): the
// preferred ones where they fit, else each narrowed towards its least width by the same share, in whole
// pixels; false, leaving `widths` as they were, where even the least widths do not fit.
bool shareLine(float room, const RowItem* items, std::size_t count, float* widths);

// Places `count` items in a line `available` wide with `spacing` between neighbours: where some item
// narrows, all on one line where shareLine gives them room there; else each, at its preferred width, continues the line where it
// still fits on it and otherwise starts the next one, never narrower than its least width nor, where that
// allows, wider than the line. Returns the number of lines.
int placeRow(float available, float spacing, const RowItem* items, std::size_t count, RowPlace* places);

} // namespace tavorn::ui
