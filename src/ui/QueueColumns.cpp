// The queue table's column widths and the host's sizes' lines in the layout file.

#include "ui/QueueColumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tavorn::ui {

namespace {

// The fixed columns give back up to `wanted` of what they have above `floor`, each in proportion to its
// own; returns what they gave.
float giveBack(QueueFixedWidths& widths, const QueueFixedWidths& floor, float wanted) {
    float above = 0.0f;
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        above += std::max(0.0f, widths[i] - floor[i]);
    }
    if (wanted <= 0.0f || above <= 0.0f) {
        return 0.0f;
    }
    const float given = std::min(wanted, above);
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        widths[i] -= std::max(0.0f, widths[i] - floor[i]) * given / above;
    }
    return given;
}

} // namespace

QueueColumns queueColumns(float tableWidth, const QueueColumnNeeds& needs, const QueueHostSizes& host,
                          float heldStretchWidth) {
    // The widths the queue's width gives the columns, as if the host had sized none.
    QueueColumns columns;
    float fixedSum = 0.0f;
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        columns.fixedWidths[i] = std::max(kQueueFixedColumnWidths[i], needs.headers[i]);
        fixedSum += columns.fixedWidths[i];
    }
    const float songNeed = needs.song;
    float stretchNeed = needs.singer + songNeed;
    float stretch = tableWidth - queueTableOverhead(kQueueCellPaddingX) - fixedSum;
    if (!std::isfinite(stretch)) {
        stretch = 0.0f;
    }
    stretch += giveBack(columns.fixedWidths, needs.headers, stretchNeed - stretch);
    // A singer's name longer than Singer's need takes, beyond Song's room, what the fixed columns the host
    // did not size have above their headers' needs, then what the padding gives: never a shortened header
    // or a sideways scroll.
    const float wishNeed = host.singerShare ? stretchNeed : std::max(needs.singerWish, needs.singer) + songNeed;
    QueueFixedWidths floor = needs.headers;
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        if (host.fixedWidths[i]) {
            floor[i] = std::max(floor[i], columns.fixedWidths[i]);
        }
    }
    stretch += giveBack(columns.fixedWidths, floor, wishNeed - stretch);
    if (stretch < wishNeed) {
        // Each cell's two sides give up an equal part, down to the narrow padding.
        constexpr float kCellSides = 2.0f * static_cast<float>(kQueueColumnCount);
        const float perSide =
            std::clamp((wishNeed - stretch) / kCellSides, 0.0f, kQueueCellPaddingX - needs.narrowCellPaddingX);
        columns.cellPaddingX = kQueueCellPaddingX - perSide;
        stretch += kCellSides * perSide;
    }
    // Headers shortened only where that spares the table its sideways scroll.
    float aboveControls = 0.0f;
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        aboveControls += std::max(0.0f, columns.fixedWidths[i] - needs.controls[i]);
    }
    if (stretchNeed - stretch <= aboveControls) {
        stretch += giveBack(columns.fixedWidths, needs.controls, stretchNeed - stretch);
    }

    // The host's widths in place of those: what they take beyond them comes out of Singer's and Song's
    // room, and past their needs the table grows.
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        if (host.fixedWidths[i]) {
            stretch -= *host.fixedWidths[i] - columns.fixedWidths[i];
            columns.fixedWidths[i] = *host.fixedWidths[i];
        }
    }
    float singerNeed = needs.singer;
    if (host.singerShare) {
        const float share = *host.singerShare;
        singerNeed = std::max(singerNeed, share / (1.0f - share) * songNeed);
        columns.singerWeight = share;
        columns.songWeight = 1.0f - share;
    }
    stretchNeed = singerNeed + songNeed;
    stretch = std::max({stretch, stretchNeed, heldStretchWidth});
    float columnsWidth = queueTableOverhead(columns.cellPaddingX) + stretch;
    for (const float width : columns.fixedWidths) {
        columnsWidth += width;
    }
    if (columnsWidth > std::max(tableWidth, 0.0f) + 0.01f) {
        columns.scrollWidth = columnsWidth;
    }

    // Singer's width: its share of Singer's and Song's width, at least its need and at most what leaves
    // Song its need; without a host's share, as much of its wish as that leaves. The weights change only
    // where that is not their share.
    const float share = columns.singerWeight / (columns.singerWeight + columns.songWeight);
    const float most = stretch - songNeed;
    float singer = std::max(singerNeed, std::min(stretch * share, most));
    if (!host.singerShare) {
        singer = std::max(singer, std::min(needs.singerWish, most));
    }
    if (stretch > 0.0f && std::fabs(singer - stretch * share) > 0.01f) {
        columns.singerWeight = singer / stretch;
        columns.songWeight = 1.0f - columns.singerWeight;
    }
    return columns;
}

float queueDraggedWidth(float before, float after, float pairWidth, float minimum, float neighbourMinimum) {
    if (pairWidth <= 0.0f) {
        return std::max(after, minimum);
    }
    const float most = pairWidth - neighbourMinimum;
    return most < minimum ? before : std::clamp(after, minimum, most);
}

namespace {

constexpr std::string_view kColumnWidthLine = "Column ";
constexpr std::string_view kWidthKey = " Width=";
constexpr std::string_view kSingerShareKey = "SingerShare=";

// A whole text as a finite number, read the same in every locale.
std::optional<float> wholeNumber(std::string_view text) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

void appendNumber(std::string& out, float value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace

std::string queueHostSizesText(const QueueHostSizes& sizes) {
    std::string text;
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        if (sizes.fixedWidths[i]) {
            text.append(kColumnWidthLine);
            text.append(std::to_string(kQueueFixedTableColumns[i]));
            text.append(kWidthKey);
            appendNumber(text, *sizes.fixedWidths[i]);
            text.push_back('\n');
        }
    }
    if (sizes.singerShare) {
        text.append(kSingerShareKey);
        appendNumber(text, *sizes.singerShare);
        text.push_back('\n');
    }
    return text;
}

bool readQueueHostSizesLine(std::string_view line, QueueHostSizes& sizes) {
    if (line.substr(0, kSingerShareKey.size()) == kSingerShareKey) {
        const std::optional<float> share = wholeNumber(line.substr(kSingerShareKey.size()));
        if (!share || *share <= 0.0f || *share >= 1.0f) {
            return false;
        }
        sizes.singerShare = share;
        return true;
    }
    if (line.substr(0, kColumnWidthLine.size()) != kColumnWidthLine) {
        return false;
    }
    line.remove_prefix(kColumnWidthLine.size());
    const std::size_t key = line.find(kWidthKey);
    if (key == std::string_view::npos) {
        return false;
    }
    const std::string_view columnText = line.substr(0, key);
    int column = -1;
    const auto [end, error] = std::from_chars(columnText.data(), columnText.data() + columnText.size(), column);
    const std::optional<float> width = wholeNumber(line.substr(key + kWidthKey.size()));
    if (error != std::errc() || end != columnText.data() + columnText.size() || !width || *width < 1.0f ||
        *width > 10000.0f) {
        return false;
    }
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        if (kQueueFixedTableColumns[i] == column) {
            sizes.fixedWidths[i] = width;
            return true;
        }
    }
    return false;
}

} // namespace tavorn::ui
