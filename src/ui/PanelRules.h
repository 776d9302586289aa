// Rules of the operator window's panels that need no window: the library search filter, the status
// line filter, the preview and player panel sizes, the Audience check boxes' columns, the transport
// buttons' places, the mini mixer's rows, the selection after a removal and playlist names.
#pragma once

#include "library/LibraryScanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

} // namespace tavorn::ui
