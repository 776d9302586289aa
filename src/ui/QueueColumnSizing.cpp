// The queue table's column widths as the host sized them, and their record in the GUI's layout file.

#include "ui/QueueColumnSizing.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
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

bool QueueColumnSizing::takeHostDrags(ImGuiTable& table, float singerMinimum, float songMinimum) {
    // Only a table that was given this object's widths in the frame before can show a drag.
    if (table.IsInitializing || table.ID != appliedTable || appliedFrame != ImGui::GetFrameCount() - 1) {
        return false;
    }
    bool any = false;
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        const float width = table.Columns[kQueueFixedTableColumns[i]].WidthRequest;
        if (std::fabs(width - appliedWidths[i]) >= 1.0f) {
            host.fixedWidths[i] = width;
            any = true;
        }
    }
    // A drag that moves Singer's or Song's border sets both columns' widths and derives their weights.
    const ImGuiTableColumn& singer = table.Columns[kQueueSingerColumn];
    const ImGuiTableColumn& song = table.Columns[kQueueSongColumn];
    constexpr float kWeightTolerance = 1e-4f;
    if (std::fabs(singer.StretchWeight - appliedSingerWeight) > kWeightTolerance ||
        std::fabs(song.StretchWeight - appliedSongWeight) > kWeightTolerance) {
        const float shared = singer.WidthRequest + song.WidthRequest;
        if (shared > 0.0f) {
            float singerWidth = singer.WidthRequest;
            if (shared >= singerMinimum + songMinimum) {
                singerWidth = std::clamp(singerWidth, singerMinimum, shared - songMinimum);
            }
            host.singerShare = std::clamp(singerWidth / shared, 0.01f, 0.99f);
            any = true;
        }
    }
    if (any) {
        changed();
    }
    return any;
}

void QueueColumnSizing::apply(ImGuiTable& table, const QueueColumns& columns) {
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        table.Columns[kQueueFixedTableColumns[i]].WidthRequest = columns.fixedWidths[i];
        appliedWidths[i] = columns.fixedWidths[i];
    }
    table.Columns[kQueueSingerColumn].StretchWeight = appliedSingerWeight = columns.singerWeight;
    table.Columns[kQueueSongColumn].StretchWeight = appliedSongWeight = columns.songWeight;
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

void QueueColumnSizing::changed() {
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::MarkIniSettingsDirty();
    }
}

} // namespace tavorn::ui
