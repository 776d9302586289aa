// Rules of the operator window's panels that need no window.

#include "ui/PanelRules.h"

#include "ui/RowLayout.h"

#include <algorithm>
#include <cmath>

namespace tavorn::ui {

namespace {

// The C library's tolower in the "C" locale, as a table: ASCII capitals become small letters, every
// other byte stays.
struct LowerTable {
    char bytes[256];
    constexpr LowerTable() : bytes() {
        for (int i = 0; i < 256; ++i) {
            bytes[i] = static_cast<char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
        }
    }
};
constexpr LowerTable kLower;

void appendLower(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    char* target = out.data() + at;
    for (const char c : text) {
        *target++ = kLower.bytes[static_cast<unsigned char>(c)];
    }
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

void buildSongSearchText(const std::vector<library::Song>& songs, std::string& text, std::vector<std::size_t>& starts) {
    text.clear();
    starts.clear();
    starts.reserve(songs.size() + 1);
    std::size_t bytes = 0;
    for (const library::Song& song : songs) {
        bytes += song.artist.size() + song.title.size() + 2;
    }
    text.reserve(bytes);
    for (const library::Song& song : songs) {
        starts.push_back(text.size());
        appendLower(text, song.artist);
        text.push_back(' ');
        appendLower(text, song.title);
        text.push_back('\0');
    }
    starts.push_back(text.size());
}

void filterSongs(const std::string& text, const std::vector<std::size_t>& starts, std::string_view searchText,
                 std::vector<std::size_t>& indices) {
    const std::size_t count = starts.empty() ? 0 : starts.size() - 1;
    indices.clear();
    indices.reserve(count);
    if (searchText.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            indices.push_back(i);
        }
        return;
    }
    std::string needle;
    appendLower(needle, searchText);
    // A needle holds no zero byte (it comes from a C string), so no match runs across two songs.
    std::size_t song = 0;
    std::size_t at = text.find(needle);
    while (at != std::string::npos) {
        song = static_cast<std::size_t>(
                   std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(song), starts.end(), at) -
                   starts.begin()) -
            1;
        indices.push_back(song);
        at = text.find(needle, starts[song + 1]);
    }
}

void buildSongFilter(const std::vector<library::Song>& songs, std::string_view searchText,
                     std::vector<std::size_t>& indices) {
    std::string text;
    std::vector<std::size_t> starts;
    buildSongSearchText(songs, text, starts);
    filterSongs(text, starts, searchText, indices);
}

bool statusNeedsAttention(std::string_view status) {
    for (const std::string_view word : {"failed", "Failed", "unavailable", "warning", "Unable", "error"}) {
        if (status.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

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
    const float width = std::max(150.0f, availableWidth);
    const float naturalHeight = width * 216.0f / 300.0f;
    PreviewRect rect;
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
    const float reach = third + std::min(cellPaddingX, 2.0f * cellPaddingX - gap);
    if (needs[0] <= reach && needs[1] <= reach && needs[2] <= third) {
        return columns;
    }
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
    std::array<RowItem, 4> items{};
    for (std::size_t i = 0; i < 4; ++i) {
        items[i] = {std::max(preferred[i], minimum[i]), minimum[i]};
    }
    std::array<RowPlace, 4> oneRow{};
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
    auto cellWidth = [tableWidth](int perRow, float padding) {
        return (tableWidth - 2.0f * padding * static_cast<float>(perRow - 1)) / static_cast<float>(perRow);
    };
    if (cellWidth(count, cellPaddingX) >= stripNeed) {
        rows.perRow = count;
        rows.cellPaddingX = cellPaddingX;
        return rows;
    }
    rows.cellPaddingX = narrowPaddingX;
    int perRow = count;
    while (perRow > 1 && cellWidth(perRow, narrowPaddingX) < stripNeed) {
        --perRow;
    }
    const int rowCount = (count + perRow - 1) / perRow;
    rows.perRow = (count + rowCount - 1) / rowCount;
    return rows;
}

std::int32_t selectionAfterRemoval(std::int32_t selected, std::size_t removed) {
    if (selected < 0) {
        return selected;
    }
    const auto row = static_cast<std::size_t>(selected);
    if (row == removed) {
        return -1;
    }
    return row > removed ? selected - 1 : selected;
}

std::filesystem::path playlistPath(const char* name, std::string_view extension) {
    const std::string_view base = (name != nullptr && name[0] != '\0') ? std::string_view(name) : "show";
    std::string lowered;
    appendLower(lowered, base);
    std::size_t keep = base.size();
    for (const std::string_view suffix : {".tavornplaylist.json", ".tavornplaylist.xml", ".json", ".xml"}) {
        if (endsWith(lowered, suffix)) {
            keep -= suffix.size();
            break;
        }
    }
    std::string text;
    text.reserve(keep + extension.size());
    text.append(base.substr(0, keep));
    text.append(extension);
    return std::filesystem::path(std::move(text));
}

} // namespace tavorn::ui
