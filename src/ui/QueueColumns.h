// The queue table's column widths: what the columns need, the widths the queue's width gives them, the
// sizes the host dragged, and those sizes' lines in the GUI's layout file. No window needed.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavorn::ui {

// The queue's fixed columns in table order, their places among the table's eight columns (Singer and
// Song are columns 1 and 2), and their widths where the queue has room.
inline constexpr std::size_t kQueueFixedColumnCount = 6;
using QueueFixedWidths = std::array<float, kQueueFixedColumnCount>;
inline constexpr std::array<int, kQueueFixedColumnCount> kQueueFixedTableColumns{0, 3, 4, 5, 6, 7};
inline constexpr int kQueueSingerColumn = 1;
inline constexpr int kQueueSongColumn = 2;
inline constexpr int kQueueColumnCount = 8;
inline constexpr QueueFixedWidths kQueueFixedColumnWidths{34.0f, 82.0f, 88.0f, 92.0f, 88.0f, 38.0f};

// The queue's cell padding on either side of a column's content where it has room.
inline constexpr float kQueueCellPaddingX = 8.0f;
// What the queue table spends beside its columns' content at a cell padding: the padding of its eight
// columns, the one-pixel spacing between them and the outer border on either side.
constexpr float queueTableOverhead(float cellPaddingX) { return 8 * 2 * cellPaddingX + 7.0f + 2.0f; }

// What the columns need, in pixels of the font: each fixed column its row control (`controls`) and, to
// show its header whole on lines broken at its spaces, that control or the header's longest word where
// wider (`headers`); Singer a name and Song a run of a title's words on one line; and what Singer takes
// where Song or the fixed columns have room to spare: the queue's longest singer name in its field (never less than `singer`);
// and the cell padding that still keeps a cell's text clear of its neighbours, as far as the padding
// narrows on a queue too narrow for its columns.
struct QueueColumnNeeds {
    QueueFixedWidths controls{};
    QueueFixedWidths headers{};
    float singer = 0.0f;
    float singerWish = 0.0f;
    float song = 0.0f;
    float narrowCellPaddingX = 3.0f;
};

// The queue table's columns at the width inside its borders.
struct QueueColumns {
    QueueFixedWidths fixedWidths{};
    float singerWeight = 0.19f;
    float songWeight = 0.33f;
    float cellPaddingX = kQueueCellPaddingX;
    float scrollWidth = 0.0f; // the columns' whole width where the table is narrower (it scrolls sideways), else 0
};

// The widths the host gave the queue's columns by dragging their borders: a fixed column's width, and
// Singer's share of the width that Singer and Song share. Empty where the column keeps the automatic
// width of queueColumns.
struct QueueHostSizes {
    std::array<std::optional<float>, kQueueFixedColumnCount> fixedWidths{};
    std::optional<float> singerShare;
    bool operator==(const QueueHostSizes&) const = default;
};

// The fixed columns at their default widths (or their headers' needs where wider), Singer and Song
// sharing the rest 0.19 : 0.33, each with at least its need. Where the rest is short of Singer's and
// Song's needs, the fixed columns give back what they have above their headers' needs, in proportion;
// then the cell padding narrows, down to the narrow padding; then, where that is enough for both needs,
// the fixed columns give back what they have above their controls' needs (their headers then show
// shortened); else the table scrolls sideways, every header whole. Singer takes up to its wish from what
// Song has above its own need, then from what the fixed columns have above their headers' needs, then
// from the cell padding as far as it narrows: never from the controls or by a sideways scroll.
// A column in `host` keeps the host's width: what it takes beyond its width above comes out of what
// Singer and Song have above their needs, and past that the table scrolls sideways; every column the
// host did not size keeps its width above. Singer takes the host's share of Singer's and Song's width,
// and Song never less than its need: a share that leaves Song its need only where the two are wider
// than the room they have (the host dragged Singer wider where Song had nothing to give) holds Singer
// at the width it has there, s / (1 - s) times Song's need, and the table scrolls sideways.
// While the host holds a border right of Song, Singer and Song keep the width they share
// (`heldStretchWidth`, 0 for none), so that the held border does not run ahead of the pointer as the
// columns before it narrow; the table scrolls sideways instead.
QueueColumns queueColumns(float tableWidth, const QueueColumnNeeds& needs, const QueueHostSizes& host = {},
                          float heldStretchWidth = 0.0f);

// A column's width after the host dragged the border on its right from `before` to `after`: never
// below `minimum`; where the drag moves the column beyond the border too (the two share `pairWidth`,
// 0 when the drag moves no other column), never so far that this neighbour gets less than
// `neighbourMinimum`. Where the two cannot both have their minimum, the width stays `before`.
float queueDraggedWidth(float before, float after, float pairWidth, float minimum, float neighbourMinimum);

// The host's sizes as lines of the GUI's layout file: "Column 3 Width=120" for a fixed column (its
// place in the table) and "SingerShare=0.4" for the share, one per line, each ending in a line feed.
std::string queueHostSizesText(const QueueHostSizes& sizes);
// Takes one such line into `sizes`; false, leaving `sizes` as it was, for any other line or a value out
// of range (a width outside 1..10000 pixels, a share outside 0..1).
bool readQueueHostSizesLine(std::string_view line, QueueHostSizes& sizes);

} // namespace tavorn::ui
