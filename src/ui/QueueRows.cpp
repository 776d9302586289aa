// The queue table's row heights and the rows in sight.

#include "ui/QueueRows.h"

#include "library/LibraryScanner.h"
#include "ui/text/ShownText.h"

#include <imgui.h>

#include <algorithm>

namespace tavorn::ui {

std::string queueRowLabel(const playlist::PlaylistEntry& entry) { return shownText(library::songLabel(entry.song)); }

void QueueRows::measure(const std::vector<playlist::PlaylistEntry>& entries, bool entriesChanged,
                        const Layout& layout) {
    // A new font or size changes every label's width, so the one-line widths are measured again
    // along with the heights.
    const bool fontChanged = layout.font != measuredFor.font || layout.fontSize != measuredFor.fontSize;
    if (entriesChanged || fontChanged || labels.size() != entries.size()) {
        labels.resize(entries.size());
        labelWidths.resize(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            labels[i] = queueRowLabel(entries[i]);
            labelWidths[i] = ImGui::CalcTextSize(labels[i].c_str(), nullptr, false).x;
        }
    } else if (layout == measuredFor) {
        return;
    }
    measuredFor = layout;
    // A row is as tall as its tallest cell and its padding, and at least its least height; only the song
    // label can take more than one line.
    const float oneLine =
        std::max(layout.rowMinHeight, std::max(layout.fontSize, layout.controlHeight) + 2.0f * layout.cellPaddingY);
    heights.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        float height = oneLine;
        // Only a label wider than the Song cell's wrap width is measured again with wrapping;
        // every other row keeps the one-line height.
        if (labelWidths[i] > layout.wrapWidth) {
            const float text = ImGui::CalcTextSize(labels[i].c_str(), nullptr, false, layout.wrapWidth).y;
            height = std::max(layout.rowMinHeight, std::max(text, layout.controlHeight) + 2.0f * layout.cellPaddingY);
        }
        heights[i] = height;
    }
    // One more offset than rows, so the last offset is the total height; setting summedUpTo to 0
    // makes offset() sum every offset again on its next call.
    offsets.resize(entries.size() + 1);
    summedUpTo = 0;
}

void QueueRows::sum() const {
    if (summedUpTo == 0) {
        offsets[0] = 0.0f;
    }
    // Starts at the first stale offset (never 0, which is always 0.0) and runs to the end.
    for (std::size_t i = std::max<std::size_t>(summedUpTo, 1); i < offsets.size(); ++i) {
        offsets[i] = offsets[i - 1] + heights[i - 1];
    }
    summedUpTo = offsets.size();
}

float QueueRows::offset(std::size_t row) const {
    if (summedUpTo <= row) {
        sum();
    }
    // Rows past count() are clamped to count(), so they give the total height.
    return offsets[std::min(row, heights.size())];
}

std::pair<std::size_t, std::size_t> QueueRows::rowsBetween(float top, float bottom) const {
    if (heights.empty()) {
        return {0, 0};
    }
    offset(heights.size());
    // The first row that ends below `top`, and the first that starts at or below `bottom`.
    const auto begin = offsets.begin();
    const std::size_t count = heights.size();
    // Heights 10, 10, 10 give offsets 0, 10, 20, 30; top 15 finds 20 at index 2, so the first row
    // is 1.
    const std::size_t first =
        std::min(static_cast<std::size_t>(std::upper_bound(begin + 1, offsets.end(), top) - begin) - 1, count);
    const std::size_t end = std::max(
        static_cast<std::size_t>(std::lower_bound(begin, begin + static_cast<std::ptrdiff_t>(count), bottom) - begin),
        first);
    return {first > 0 ? first - 1 : 0, std::min(end + 1, count)};
}

void QueueRows::laidOut(std::size_t row, float height) {
    if (row < heights.size() && heights[row] != height) {
        heights[row] = height;
        // offsets[row + 1] and later depend on this height; offsets up to index row stay valid.
        summedUpTo = std::min(summedUpTo, row + 1);
    }
}

std::optional<std::size_t> QueueRows::startFrame() {
    std::optional<std::size_t> previous = keyboardRow;
    keyboardRow.reset();
    // A row the queue no longer has, after it shrank, is dropped.
    if (previous && *previous >= heights.size()) {
        previous.reset();
    }
    return previous;
}

} // namespace tavorn::ui
