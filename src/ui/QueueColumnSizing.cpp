// The queue table's column widths as the host sized them, and their record in the GUI's layout file.

#include "ui/QueueColumnSizing.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace tavorn::ui {

namespace {

constexpr const char* kTypeName = "QueueColumns";
constexpr const char* kEntryName = "PlaylistTable";

QueueHostSizes& sizesOf(ImGuiSettingsHandler* handler) { return *static_cast<QueueHostSizes*>(handler->UserData); }

void clearSizes(ImGuiContext*, ImGuiSettingsHandler* handler) { sizesOf(handler) = {}; }

void* openEntry(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    return std::strcmp(name, kEntryName) == 0 ? handler->UserData : nullptr;
}

void readLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    readQueueHostSizesLine(line, *static_cast<QueueHostSizes*>(entry));
}

// A record only while the host sized a column, so that a layout file without one means every column
// follows the window.
void writeAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    const std::string lines = queueHostSizesText(sizesOf(handler));
    if (!lines.empty()) {
        out->appendf("[%s][%s]\n%s\n", kTypeName, kEntryName, lines.c_str());
    }
}

} // namespace

QueueColumnSizing::~QueueColumnSizing() {
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    ImGuiSettingsHandler* handler = ImGui::FindSettingsHandler(kTypeName);
    if (handler != nullptr && handler->UserData == &host) {
        ImGui::RemoveSettingsHandler(kTypeName);
    }
}

void QueueColumnSizing::attach() {
    if (ImGuiSettingsHandler* handler = ImGui::FindSettingsHandler(kTypeName)) {
        handler->UserData = &host;
        return;
    }
    ImGuiSettingsHandler handler;
    handler.TypeName = kTypeName;
    handler.TypeHash = ImHashStr(kTypeName);
    handler.ClearAllFn = clearSizes;
    handler.ReadInitFn = clearSizes;
    handler.ReadOpenFn = openEntry;
    handler.ReadLineFn = readLine;
    handler.WriteAllFn = writeAll;
    handler.UserData = &host;
    ImGui::AddSettingsHandler(&handler);
}

namespace {

// The place of a table column among the fixed columns, or -1 for Singer and Song.
int fixedIndex(int column) {
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        if (kQueueFixedTableColumns[i] == column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

void QueueColumnSizing::takeHostDrags(const ImGuiTable* table, const std::array<float, kQueueColumnCount>& minimum) {
    // The column whose right border the pointer holds, else -1. Only a table that was given this object's
    // widths in the frame before can show a drag.
    const int dragged = table != nullptr ? table->ResizedColumn : -1;
    if (dragged < 0 || dragged + 1 >= kQueueColumnCount || table->ID != appliedTable ||
        appliedFrame != ImGui::GetFrameCount() - 1) {
        dragNeighbours = {};
        heldStretch.reset();
        return;
    }
    // The width the pointer asks for, before the table would hold it inside its own width.
    const float wanted =
        table->ResizedColumnNextWidth != FLT_MAX ? table->ResizedColumnNextWidth : table->Columns[dragged].WidthGiven;
    const float singer = table->Columns[kQueueSingerColumn].WidthGiven;
    const float song = table->Columns[kQueueSongColumn].WidthGiven;
    const QueueHostSizes before = host;
    const int draggedFixed = fixedIndex(dragged);
    // A press on a border that has not moved it yet sizes nothing.
    auto take = [&](std::size_t fixed, float width) {
        if (host.fixedWidths[fixed] || std::fabs(width - appliedWidths[fixed]) >= 1.0f) {
            host.fixedWidths[fixed] = width;
        }
    };
    if (draggedFixed > 0) {
        // Between two fixed columns: the neighbour gives up what the dragged one takes while it has more
        // than its minimum; past that the columns after it move on. Singer and Song, before the border,
        // keep their width while the drag lasts.
        const std::size_t fixed = static_cast<std::size_t>(draggedFixed);
        if (!heldStretch) {
            heldStretch = singer + song;
        }
        const float pair = appliedWidths[fixed] + appliedWidths[fixed + 1];
        take(fixed, std::max(wanted, minimum[dragged]));
        if (host.fixedWidths[fixed]) {
            dragNeighbours[fixed + 1] =
                std::max(pair - *host.fixedWidths[fixed], minimum[kQueueFixedTableColumns[fixed + 1]]);
        }
    } else if (draggedFixed == 0) {
        // The first column: every column after it moves; Singer and Song give it what they have above
        // their needs, and past that the table grows.
        take(static_cast<std::size_t>(draggedFixed), std::max(wanted, minimum[dragged]));
    } else if (dragged == kQueueSingerColumn) {
        // Between Singer and Song: Singer takes what Song has above its need, and past that the table
        // grows, Song keeping its width. The share of the two that this leaves Singer is the host's.
        const float width = std::max(wanted, minimum[kQueueSingerColumn]);
        const float rest = std::max(singer + song - width, minimum[kQueueSongColumn]);
        if (host.singerShare || std::fabs(width - singer) >= 1.0f) {
            host.singerShare = std::clamp(width / (width + rest), 0.01f, 0.99f);
        }
    } else {
        // Between Song and Pitch: the border is Pitch's left edge. Pitch takes what Singer and Song give up,
        // or gives it to them, as far as they keep what they need and Pitch its own minimum.
        const std::size_t pitch = 1;
        const float stretchNeed = minimum[kQueueSingerColumn] + minimum[kQueueSongColumn];
        const float pair = song + appliedWidths[pitch];
        const float songLeast = std::max(1.0f, stretchNeed - singer);
        take(pitch, pair - queueDraggedWidth(song, wanted, pair, songLeast, minimum[kQueueFixedTableColumns[pitch]]));
    }
    if (!(host == before)) {
        changed();
    }
}

void QueueColumnSizing::apply(ImGuiTable& table, const QueueColumns& columns) {
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        table.Columns[kQueueFixedTableColumns[i]].WidthRequest = columns.fixedWidths[i];
        appliedWidths[i] = columns.fixedWidths[i];
    }
    table.Columns[kQueueSingerColumn].StretchWeight = columns.singerWeight;
    table.Columns[kQueueSongColumn].StretchWeight = columns.songWeight;
    appliedTable = table.ID;
    appliedFrame = ImGui::GetFrameCount();
}

void QueueColumnSizing::takeAutomaticRequests(ImGuiTable& table) {
    const int column = table.AutoFitSingleColumn;
    if (column < 0) {
        return;
    }
    table.AutoFitSingleColumn = -1;
    // A border's drag resizes the column on its left and, past the first column, the one on its right.
    resetColumn(column);
    if (column >= 1 && column + 1 < kQueueColumnCount) {
        resetColumn(column + 1);
    }
    changed();
}

void QueueColumnSizing::reset() {
    host = {};
    dragNeighbours = {};
    heldStretch.reset();
    changed();
}

void QueueColumnSizing::resetColumn(int column) {
    if (column == kQueueSingerColumn || column == kQueueSongColumn) {
        host.singerShare.reset();
        return;
    }
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        if (kQueueFixedTableColumns[i] == column) {
            host.fixedWidths[i].reset();
        }
    }
}

QueueHostSizes QueueColumnSizing::hostSizes() const {
    QueueHostSizes shown = host;
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        if (dragNeighbours[i]) {
            shown.fixedWidths[i] = dragNeighbours[i];
        }
    }
    return shown;
}

void QueueColumnSizing::changed() {
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::MarkIniSettingsDirty();
    }
}

} // namespace tavorn::ui
