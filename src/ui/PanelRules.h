// Rules of the operator window's panels that need no window: the library search filter, the status
// line filter, the preview and player panel sizes, the Audience check boxes' columns, the transport
// buttons' places, the mini mixer's rows, the selection after a removal, playlist names, and the queue's
// column widths with the sizes the host dragged and their lines in the layout file.
#pragma once

#include "library/LibraryScanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorn::ui {

// The search texts of a song list: each song's artist, one space and its title, lower-cased byte by
// byte (ASCII letters only), one after the other in `text` with a zero byte after each; `starts[i]` is
// where song i's text begins, and one more entry marks the end. Built once per song list, so that a
// keystroke only searches one block of memory.
void buildSongSearchText(const std::vector<library::Song>& songs, std::string& text, std::vector<std::size_t>& starts);
// Fills `indices` with the ascending indices of the songs whose search text contains `searchText`,
// ASCII letters compared without case; every song for an empty search text.
void filterSongs(const std::string& text, const std::vector<std::size_t>& starts, std::string_view searchText,
                 std::vector<std::size_t>& indices);
// Both steps at once, for a list searched only once.
void buildSongFilter(const std::vector<library::Song>& songs, std::string_view searchText,
                     std::vector<std::size_t>& indices);

// True when the player panel draws the status: it holds one of the problem words (case-sensitive).
bool statusNeedsAttention(std::string_view status);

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

// Selected playlist row after row `removed` was taken out: -1 when it was the selected one, one less
// when it lay above it, unchanged otherwise.
std::int32_t selectionAfterRemoval(std::int32_t selected, std::size_t removed);

// The playlist file for a name: "show" for an empty name, one known playlist suffix removed whatever
// its letter case, then `extension`; the bytes taken over unchanged.
std::filesystem::path playlistPath(const char* name, std::string_view extension);

// The queue's fixed columns in table order, their places among the table's eight columns (Singer and
// Song are columns 1 and 2), and their widths where the queue has room.
inline constexpr std::size_t kQueueFixedColumnCount = 6;
using QueueFixedWidths = std::array<float, kQueueFixedColumnCount>;
inline constexpr std::array<int, kQueueFixedColumnCount> kQueueFixedTableColumns{0, 3, 4, 5, 6, 7};
inline constexpr int kQueueSingerColumn = 1;
inline constexpr int kQueueSongColumn = 2;
inline constexpr int kQueueColumnCount = 8;
inline constexpr QueueFixedWidths kQueueFixedColumnWidths{34.0f, 82.0f, 88.0f, 92.0f, 88.0f, 38.0f};

// The queue's cell padding on either side of a column's content where it has room, and as far as it
// narrows on a queue too narrow for its columns.
inline constexpr float kQueueCellPaddingX = 8.0f;
inline constexpr float kQueueNarrowCellPaddingX = 4.0f;
// What the queue table spends beside its columns' content at a cell padding: the padding of its eight
// columns, the one-pixel spacing between them and the outer border on either side.
constexpr float queueTableOverhead(float cellPaddingX) { return 8 * 2 * cellPaddingX + 7.0f + 2.0f; }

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
// The fixed columns at their default widths, Singer and Song sharing the rest 0.19 : 0.33. Where that
// leaves Singer or Song less than it needs to be read (`singerMinimum`, `songMinimum`), first the other
// one gives up what it has above its own need; then the fixed columns give back what they have above
// what their controls need (`fixedMinimum`), in proportion; then the cell padding narrows, down to
// kQueueNarrowCellPaddingX; only then does the table scroll sideways. A column in `host` keeps the
// host's width (or share) instead, and gives nothing back; Singer and Song still get their needs.
QueueColumns queueColumns(float tableWidth, const QueueFixedWidths& fixedMinimum, float singerMinimum,
                          float songMinimum, const QueueHostSizes& host = {});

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
