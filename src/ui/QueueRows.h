// The queue table's rows as the playlist panel lays them out: every row's height, kept from frame to
// frame while the queue and the table's layout stay the same, so that a frame lays out only the rows in
// sight and steps over the others by their heights.
#pragma once

#include "playlist/Playlist.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavorn::ui {

// The song label of a queue row as its Song cell shows it: bytes that are not UTF-8 as U+FFFD.
std::string queueRowLabel(const playlist::PlaylistEntry& entry);

// Main thread only; measure() inside a GUI frame, in the font the rows are drawn in.
class QueueRows {
public:
    // What a row's height depends on besides its song label: the Song cell's wrap width, the row's least
    // height, the height of its tallest control, the cell padding above and below, and the font.
    struct Layout {
        float wrapWidth = 0.0f;
        float rowMinHeight = 0.0f;
        float controlHeight = 0.0f;
        float cellPaddingY = 0.0f;
        float fontSize = 0.0f;
        const void* font = nullptr;
        bool operator==(const Layout&) const = default;
    };

    // Before the rows of a frame: every row of `entries` gets its height for `layout`, kept from the
    // frame before where `entriesChanged` is false and the layout is the same, else measured from its
    // song label as the row will lay it out.
    void measure(const std::vector<playlist::PlaylistEntry>& entries, bool entriesChanged, const Layout& layout);

    std::size_t count() const { return heights.size(); }
    // How far row `row` (up to count(), the end of the last row) starts below the first row's top.
    float offset(std::size_t row) const;
    // The rows [first, end) that lie, wholly or in part, between `top` and `bottom` (offsets as above),
    // with one more row on either side, so that the keyboard can move on to a row just out of sight.
    std::pair<std::size_t, std::size_t> rowsBetween(float top, float bottom) const;
    // The height a row took where it was laid out.
    void laidOut(std::size_t row, float height);

    // The row whose control holds the keyboard, or whose menu is open, laid out every frame wherever it
    // lies so that scrolling it out of sight does not end its edit: the frame's rows report it with
    // holdsKeyboard(); startFrame() hands over the one of the frame before.
    std::optional<std::size_t> startFrame();
    void holdsKeyboard(std::size_t row) { keyboardRow = row; }

private:
    void sum() const;

    Layout measuredFor;
    // Each row's song label as its cell shows it, and its width on one line.
    std::vector<std::string> labels;
    std::vector<float> labelWidths;
    std::vector<float> heights;
    // offsets[i]: the sum of the heights of rows 0..i-1, valid up to `summedUpTo`.
    mutable std::vector<float> offsets;
    mutable std::size_t summedUpTo = 0;
    std::optional<std::size_t> keyboardRow;
};

} // namespace tavorn::ui
