// Operator interface: the playlist panel with its table, row controls and queue actions.

#include "ui/OperatorUi.h"

#include "common/PerformanceLimits.h"
#include "ui/LabelFit.h"
#include "ui/NumberFields.h"
#include "ui/PanelRules.h"
#include "ui/QueueColumns.h"
#include "ui/QueueRows.h"
#include "ui/RowLayout.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"
#include "ui/text/Theme.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace tavorn::ui {

namespace {

constexpr ImVec4 kTotalColour(0.6f, 0.86f, 1.0f, 1.0f);
// The performance limits of pitch and tempo as the drag fields take them.
constexpr float kPitchLo = static_cast<float>(common::kMinPitchSemitones);
constexpr float kPitchHi = static_cast<float>(common::kMaxPitchSemitones);
constexpr float kTempoLo = static_cast<float>(common::kMinTempoPercent);
constexpr float kTempoHi = static_cast<float>(common::kMaxTempoPercent);

ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

// The widest texts the row fields show: their values are clamped to their ranges.
constexpr const char* kWidestPitchTexts[] = {"+12.0", "-12.0"};
constexpr const char* kWidestTempoText = "150%";
constexpr const char* kWidestFadeMsText = "15000";
// A singer's name and a run of a title's words that Singer and Song show whole at every width.
constexpr const char* kReadableSingerText = "Marie-Eve 10";
constexpr const char* kReadableSongText = "A Song Whose Title";

float textWidth(const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; }
// The width of a text from outside (a name, a title), "##" and all.
float dataWidth(const std::string& text) { return ImGui::CalcTextSize(text.c_str(), nullptr, false).x; }

// The widest word of a text: what a column needs to show it whole once it wraps word by word. A label's
// "##" and what follows it are not shown.
float widestWord(const char* text, bool label) {
    float widest = 0.0f;
    const char* word = text;
    for (const char* c = text;; ++c) {
        if (*c == ' ' || *c == '\0') {
            widest = std::max(widest, ImGui::CalcTextSize(word, c, label).x);
            if (*c == '\0') {
                return widest;
            }
            word = c + 1;
        }
    }
}

// Ends the table's row, if one is open, and steps over `rows` rows `height` tall without laying them
// out, as the GUI's list clipper steps over the rows it leaves out, so that the rows after them stand
// where they would and the table's alternating backgrounds stay in step.
void skipTableRows(ImGuiTable& table, std::size_t rows, float height) {
    if (table.IsInsideRow) {
        ImGui::TableEndRow(&table);
    }
    if (rows == 0) {
        return;
    }
    ImGuiWindow* window = table.InnerWindow;
    window->DC.CursorPos.y += height;
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
    table.RowPosY2 = window->DC.CursorPos.y;
    table.CurrentRow += static_cast<int>(rows);
    table.RowBgColorCounter += static_cast<int>(rows);
}

// A header as its column shows it: whole where it fits `width`, else broken into lines at its spaces, and
// a line that still does not fit cut short with an ellipsis (`shortened` then true).
std::string shownHeader(const char* text, float width, bool& shortened) {
    shortened = false;
    if (textWidth(text) <= width) {
        return text;
    }
    std::string out = labelLines(text, width);
    for (std::size_t start = 0; start <= out.size();) {
        std::size_t end = std::min(out.find('\n', start), out.size());
        if (ImGui::CalcTextSize(out.c_str() + start, out.c_str() + end).x > width) {
            // A word wider than the column: the header on one line, as many whole characters as fit
            // before an ellipsis, at least one.
            shortened = true;
            const char* ellipsis = ImGui::GetFont()->IsGlyphInFont(0x2026) ? "\xE2\x80\xA6" : "...";
            const float room = width - textWidth(ellipsis);
            const std::size_t length = std::strlen(text);
            std::size_t keep = 0;
            for (std::size_t next = 1; next <= length; ++next) {
                if (next < length && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
                    continue; // inside a character
                }
                if (keep > 0 && ImGui::CalcTextSize(text, text + next).x > room) {
                    break;
                }
                keep = next;
            }
            return std::string(text, keep) + ellipsis;
        }
        start = end + 1;
    }
    return out;
}

// The selected row's mark, over the row's background and under its controls: a frame inside the row's
// edges and a bar down its left edge, in the accent colour.
void drawSelectionMark(ImVec2 min, ImVec2 max) {
    constexpr float kFrame = 2.0f;
    constexpr float kBar = 5.0f;
    const ImU32 colour = ImGui::GetColorU32(kAccent);
    ImGui::TablePushBackgroundChannel();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const float inset = kFrame / 2.0f;
    drawList->AddRect(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset), colour, 0.0f, 0,
                      kFrame);
    drawList->AddRectFilled(min, ImVec2(min.x + kBar, max.y), colour);
    ImGui::TablePopBackgroundChannel();
}

} // namespace

// ===================================================================================================
// Queue actions
// ===================================================================================================

void OperatorUi::removePlaylistRow(std::size_t row) {
    if (!playlist.remove(row)) {
        return;
    }
    selectedPlaylistIndex = selectionAfterRemoval(selectedPlaylistIndex, row);
    if (transportActive()) {
        resyncPlayerToActiveEntry();
    } else if (selectedPlaylistIndex >= 0) {
        player.select(static_cast<std::size_t>(selectedPlaylistIndex));
    }
    requestNextFadeAudio();
}

void OperatorUi::moveSelectedPlaylistEntry(int step) {
    const std::int32_t count = static_cast<std::int32_t>(playlist.entries.size());
    const std::int32_t from = selectedPlaylistIndex;
    const std::int32_t to = from + step;
    if (from < 0 || from >= count || to < 0 || to >= count || step == 0) {
        return;
    }
    playlist.move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    selectedPlaylistIndex = to;
    if (transportActive()) {
        resyncPlayerToActiveEntry();
    } else {
        player.select(static_cast<std::size_t>(to));
    }
    requestNextFadeAudio();
}

void OperatorUi::clearPlaylist() {
    playlist.entries.clear();
    player.reset();
    selectedPlaylistIndex = -1;
    resetShow(std::nullopt);
    clearShownPicture();
    status = "Playlist cleared";
}

// ===================================================================================================
// Panel
// ===================================================================================================

OperatorUi::QueueVersion OperatorUi::queueVersion() const {
    return {playlist.entries.size(), playlist.entries.data(), playlist.entryCounter(), queueReorders};
}

float OperatorUi::widestSingerName() {
    const QueueVersion version = queueVersion();
    const float fontSize = ImGui::GetFontSize();
    if (!widestSinger.valid || widestSinger.version != version || widestSinger.singerEdits != queueSingerEdits ||
        widestSinger.fontSize != fontSize) {
        widestSinger.width = 0.0f;
        for (const playlist::PlaylistEntry& entry : playlist.entries) {
            widestSinger.width = std::max(widestSinger.width, dataWidth(entry.performance.singer));
        }
        widestSinger.version = version;
        widestSinger.singerEdits = queueSingerEdits;
        widestSinger.fontSize = fontSize;
        widestSinger.valid = true;
    }
    return widestSinger.width;
}

// The buttons below the queue: their places and widths, their height and the room the table leaves them.
struct QueueButtonRow {
    std::array<RowPlace, 3> places{};
    float height = 0.0f;
    float belowTable = 0.0f;
};

namespace {

QueueButtonRow queueButtonRow(bool touchMode) {
    // The buttons below the table at their own sizes, wider where a label needs it (with half the frame
    // padding on either side), on as many rows as the panel's width needs; the table ends above them.
    const float scale = operatorUiScale();
    const float framePaddingX = ImGui::GetStyle().FramePadding.x;
    const float slimPaddingX = 0.5f * framePaddingX;
    const float moveBase = touchMode ? std::max(96.0f, 96.0f * scale) : 96.0f;
    const float moveWidth = std::max(buttonWidthFor(tr("Move Up"), moveBase, slimPaddingX),
                                     buttonWidthFor(tr("Move Down"), moveBase, slimPaddingX));
    const float clearWidth =
        buttonWidthFor(tr("Clear"), touchMode ? std::max(78.0f, 78.0f * scale) : 78.0f, slimPaddingX);
    QueueButtonRow row;
    row.height = touchMode ? 42.0f : 32.0f;
    const RowItem items[] = {{moveWidth, moveWidth}, {moveWidth, moveWidth}, {clearWidth, clearWidth}};
    const int lines =
        placeRow(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x, items, 3, row.places.data());
    row.belowTable = 58.0f + static_cast<float>(lines - 1) * (row.height + ImGui::GetStyle().ItemSpacing.y);
    return row;
}

} // namespace

void OperatorUi::renderPlaylistPanel() {
    ImGui::BeginChild("PlaylistPanel", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
    renderPlaylistHeading();
    ImGui::Separator();
    const QueueButtonRow buttons = queueButtonRow(touchMode);
    std::optional<std::size_t> removeRow;
    renderQueueTable(buttons.belowTable, removeRow);
    if (removeRow) {
        removePlaylistRow(*removeRow);
    }
    renderQueueButtons(buttons);
    ImGui::EndChild();
}

QueueColumnNeeds OperatorUi::queueColumnNeeds(const char* const* fixedHeaders, float deleteWidth) {
    const float fieldPadding = 2.0f * ImGui::GetStyle().FramePadding.x;
    const std::string lastRowNumber = std::to_string(std::max<std::size_t>(1, playlist.entries.size()));
    QueueColumnNeeds needs;
    needs.controls = {
        std::max(textWidth(fixedHeaders[0]), textWidth(lastRowNumber.c_str())),
        std::max(textWidth(kWidestPitchTexts[0]), textWidth(kWidestPitchTexts[1])) + fieldPadding,
        textWidth(kWidestTempoText) + fieldPadding,
        ImGui::GetFrameHeight(),
        textWidth(kWidestFadeMsText) + fieldPadding,
        deleteWidth,
    };
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        needs.headers[i] = std::max(needs.controls[i], widestWord(fixedHeaders[i], true));
    }
    needs.singer = std::max(textWidth(tr("Singer")), textWidth(kReadableSingerText) + fieldPadding);
    needs.singerWish = std::max(needs.singer, widestSingerName() + fieldPadding);
    needs.song = std::max(textWidth(tr("Song")), textWidth(kReadableSongText));
    // A fifth of the font's size, in whole pixels (the table gives its columns whole pixels), still keeps
    // a cell's text clear of the next cell's.
    needs.narrowCellPaddingX = std::min(kQueueCellPaddingX, std::floor(0.2f * ImGui::GetFontSize()));
    return needs;
}

void OperatorUi::renderQueueTable(float belowTable, std::optional<std::size_t>& removeRow) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);

    // Every column the host has not sized by dragging its border follows the queue's width every frame:
    // where the queue is narrow, never narrower than its header's longest word, or where that spares the
    // table its sideways scroll its row control (the header then shows shortened, the whole one as its
    // tooltip); Singer and Song never narrower than a name and a run of a title's words. A column the
    // host sized keeps the host's width (Singer its share), and a queue too narrow for all that scrolls
    // sideways. The table itself saves nothing: the host's sizes have their own record in the layout
    // file, so that no width saved at another window size comes back.
    const ImVec2 deleteSize = touchMode ? ImVec2(36.0f, 34.0f) : ImVec2(28.0f, ImGui::GetFrameHeight());
    const char* const fixedHeaders[kQueueFixedColumnCount] = {"#",           tr("Pitch"), tr("Tempo"), tr("Fade Next"),
                                                              tr("Fade ms"), "##Actions"};
    const QueueColumnNeeds needs = queueColumnNeeds(fixedHeaders, deleteSize.x);
    // A drag leaves every column its control and its header's longest word.
    std::array<float, kQueueColumnCount> dragMinimum{};
    dragMinimum[kQueueSingerColumn] = needs.singer;
    dragMinimum[kQueueSongColumn] = needs.song;
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        dragMinimum[kQueueFixedTableColumns[i]] = needs.headers[i];
    }
    queueColumnSizing.attach();
    // The columns are worked out before the table begins, with a drag of its borders in the frame before
    // taken in, and room kept for its vertical scroll bar where it showed one in the frame before.
    const ImGuiTable* previous = ImGui::TableFindByID(ImGui::GetID("PlaylistTable"));
    queueColumnSizing.takeHostDrags(previous, dragMinimum);
    const bool verticalBar =
        previous == nullptr || previous->InnerWindow == nullptr || previous->InnerWindow->ScrollbarY;
    const float outerWidth =
        ImGui::GetContentRegionAvail().x - 2.0f - (verticalBar ? ImGui::GetStyle().ScrollbarSize : 0.0f);
    const QueueColumns columns =
        queueColumns(outerWidth, needs, queueColumnSizing.hostSizes(), queueColumnSizing.heldStretchWidth());
    const bool scrollSideways = columns.scrollWidth > 0.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(columns.cellPaddingX, 7.0f));
    const ImGuiTableFlags tableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg |
        ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_ScrollY |
        ImGuiTableFlags_NoSavedSettings | (scrollSideways ? ImGuiTableFlags_ScrollX : 0);
    if (ImGui::BeginTable("PlaylistTable", kQueueColumnCount, tableFlags, ImVec2(-1.0f, -belowTable),
                          columns.scrollWidth)) {
        ImGuiTable& table = *ImGui::GetCurrentTable();
        // The header's context menu offers the way back to the automatic widths, in the interface's
        // language, in place of the table's own menu.
        table.DisableDefaultContextMenu = true;
        ImGui::TableSetupScrollFreeze(0, 1);
        renderQueueHeaderRow(table, fixedHeaders, columns);

        renderQueueRows(table, deleteSize, removeRow);
        ImGui::EndTable();
        queueColumnSizing.takeAutomaticRequests(table);
    }
    ImGui::PopStyleVar(3);
}

void OperatorUi::renderQueueHeaderRow(ImGuiTable& table, const char* const* fixedHeaders, const QueueColumns& columns) {
    std::array<std::string, kQueueFixedColumnCount> headers;
    std::array<bool, kQueueFixedColumnCount> shortened{};
    for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
        bool cut = false;
        headers[i] = shownHeader(fixedHeaders[i], columns.fixedWidths[i], cut);
        shortened[i] = cut;
    }
    ImGui::TableSetupColumn(headers[0].c_str(), ImGuiTableColumnFlags_WidthFixed, columns.fixedWidths[0]);
    ImGui::TableSetupColumn(tr("Singer"), ImGuiTableColumnFlags_WidthStretch, columns.singerWeight);
    ImGui::TableSetupColumn(tr("Song"), ImGuiTableColumnFlags_WidthStretch, columns.songWeight);
    for (std::size_t i = 1; i < kQueueFixedColumnCount; ++i) {
        ImGui::TableSetupColumn(headers[i].c_str(), ImGuiTableColumnFlags_WidthFixed, columns.fixedWidths[i]);
    }
    queueColumnSizing.apply(table, columns);
    // The header row, with the whole header as the tooltip of one shown shortened.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, ImGui::TableGetHeaderRowHeight());
    for (int column = 0; column < kQueueColumnCount; ++column) {
        if (!ImGui::TableSetColumnIndex(column)) {
            continue;
        }
        ImGui::PushID(column);
        ImGui::TableHeader(ImGui::TableGetColumnName(column));
        ImGui::PopID();
        for (std::size_t i = 0; i < kQueueFixedColumnCount; ++i) {
            if (kQueueFixedTableColumns[i] == column && shortened[i] && ImGui::IsItemHovered()) {
                ImGui::SetTooltip("%s", fixedHeaders[i]);
            }
        }
    }
    if (ImGui::TableBeginContextMenuPopup(&table)) {
        if (ImGui::MenuItem(tr("Reset Column Widths"))) {
            queueColumnSizing.reset();
        }
        ImGui::EndPopup();
    }
}

void OperatorUi::renderQueueRows(ImGuiTable& table, ImVec2 deleteSize, std::optional<std::size_t>& removeRow) {
    const std::optional<std::size_t> current = player.currentIndex();
    const bool active = transportActive();
    // Only the rows in sight are laid out, and the row whose control holds the keyboard or whose menu
    // is open; the table steps over the others by the heights they had, or would have, when laid out.
    skipTableRows(table, 0, 0.0f);
    const ImGuiTableColumn& song = table.Columns[kQueueSongColumn];
    QueueRows::Layout rowLayout;
    rowLayout.wrapWidth = song.WorkMaxX - song.WorkMinX;
    rowLayout.rowMinHeight = touchMode ? 50.0f : 42.0f;
    rowLayout.controlHeight = std::max(ImGui::GetFrameHeight(), deleteSize.y);
    rowLayout.cellPaddingY = ImGui::GetStyle().CellPadding.y;
    rowLayout.fontSize = ImGui::GetFontSize();
    rowLayout.font = ImGui::GetFont();
    const QueueVersion version = queueVersion();
    queueRows.measure(playlist.entries, rowsMeasuredFor != version, rowLayout);
    rowsMeasuredFor = version;
    const float firstRowTop = table.RowPosY2;
    const auto [first, end] =
        queueRows.rowsBetween(table.BgClipRect.Min.y - firstRowTop, table.BgClipRect.Max.y - firstRowTop);
    std::array<std::pair<std::size_t, std::size_t>, 2> runs{{{first, end}, {end, end}}};
    if (const std::optional<std::size_t> keyboard = queueRows.startFrame(); keyboard) {
        if (*keyboard < first) {
            runs = {{{*keyboard, *keyboard + 1}, {first, end}}};
        } else if (*keyboard >= end) {
            runs[1] = {*keyboard, *keyboard + 1};
        }
    }
    std::size_t next = 0;
    for (const auto& [from, to] : runs) {
        skipTableRows(table, from - next, queueRows.offset(from) - queueRows.offset(next));
        for (std::size_t row = from; row < to; ++row) {
            renderPlaylistRow(row, current, active, deleteSize.x, deleteSize.y, removeRow);
            const float rowTop = table.RowPosY1;
            skipTableRows(table, 0, 0.0f);
            queueRows.laidOut(row, table.RowPosY2 - rowTop);
        }
        next = std::max(next, to);
    }
    skipTableRows(table, queueRows.count() - next, queueRows.offset(queueRows.count()) - queueRows.offset(next));
}

void OperatorUi::renderQueueButtons(const QueueButtonRow& buttons) {
    const bool activeAfterRemoval = transportActive();
    const char* const buttonLabels[] = {tr("Move Up"), tr("Move Down"), tr("Clear")};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && buttons.places[i].line == buttons.places[i - 1].line) {
            ImGui::SameLine();
        }
        ImGui::BeginDisabled(i == 2 && activeAfterRemoval);
        if (ImGui::Button(buttonLabels[i], ImVec2(buttons.places[i].width, buttons.height))) {
            if (i == 2) {
                clearPlaylist();
            } else {
                moveSelectedPlaylistEntry(i == 0 ? -1 : 1);
            }
        }
        ImGui::EndDisabled();
    }
}

void OperatorUi::renderPlaylistRow(std::size_t row, std::optional<std::size_t> current, bool active, float deleteWidth,
                                   float deleteHeight, std::optional<std::size_t>& removeRow) {
    playlist::PlaylistEntry& entry = playlist.entries[row];
    playlist::PerformanceSettings& performance = entry.performance;
    const bool isCurrent = current && *current == row;
    const bool isNext = current && *current + 1 == row;
    const bool isSelected = static_cast<std::int32_t>(row) == selectedPlaylistIndex;
    // A control that has the keyboard (a field being edited or dragged, or one the keyboard moved to)
    // keeps its row laid out.
    auto noteKeyboard = [&] {
        if (ImGui::IsItemActive() || ImGui::IsItemFocused()) {
            queueRows.holdsKeyboard(row);
        }
    };

    ImGui::PushID(static_cast<int>(row));
    const float rowHeight = touchMode ? 50.0f : 42.0f;
    const float cellPaddingY = ImGui::GetStyle().CellPadding.y;
    ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
    if (isCurrent) {
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, rgba(10, 67, 123, 220));
    } else if (isSelected) {
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, rgba(12, 52, 91, 205));
    } else if (isNext) {
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, rgba(7, 38, 58, 180));
    }

    // The song label comes first: its wrapped height decides how tall the row is. A word wider than the
    // cell is broken, so the label then shows whole as its tooltip.
    ImGui::TableSetColumnIndex(2);
    const std::string label = queueRowLabel(entry);
    const float wrapWidth = ImGui::GetContentRegionAvail().x;
    ImGui::TextWrapped("%s", label.c_str());
    if (ImGui::IsItemHovered() && widestWord(label.c_str(), false) > wrapWidth) {
        ImGui::SetTooltip("%s", label.c_str());
    }
    const float contentHeight =
        std::max({rowHeight - 2.0f * cellPaddingY, ImGui::GetItemRectSize().y, ImGui::GetFrameHeight(), deleteHeight});

    // The singer's name whole as the field's tooltip where the field is too narrow for it.
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::ColorConvertU32ToFloat4(rgba(9, 20, 34, 245)));
    if (ImGui::InputText("##Singer", &performance.singer, ImGuiInputTextFlags_AutoSelectAll)) {
        ++queueSingerEdits;
    }
    ImGui::PopStyleColor();
    noteKeyboard();
    if (!ImGui::IsItemActive() && ImGui::IsItemHovered() &&
        dataWidth(performance.singer) > ImGui::GetItemRectSize().x - 2.0f * ImGui::GetStyle().FramePadding.x) {
        ImGui::SetTooltip("%s", shownText(performance.singer).c_str());
    }

    bool pitchOrTempoChanged = false;
    bool fadeChanged = false;

    ImGui::TableSetColumnIndex(3);
    ImGui::SetNextItemWidth(-1.0f);
    float pitch = static_cast<float>(performance.pitchSemitones);
    if (dragFloatField("##Pitch", pitch, 0.5f, kPitchLo, kPitchHi, "%+.1f", ImGuiSliderFlags_AlwaysClamp)) {
        performance.pitchSemitones = pitch;
        pitchOrTempoChanged = true;
    }
    noteKeyboard();

    ImGui::TableSetColumnIndex(4);
    ImGui::SetNextItemWidth(-1.0f);
    float tempo = static_cast<float>(performance.tempoPercent);
    if (dragFloatField("##Tempo", tempo, 1.0f, kTempoLo, kTempoHi, "%.0f%%", ImGuiSliderFlags_AlwaysClamp)) {
        performance.tempoPercent = tempo;
        pitchOrTempoChanged = true;
        ++queueTimeEdits;
    }
    noteKeyboard();

    ImGui::TableSetColumnIndex(5);
    const float indent = std::max(0.0f, (ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight()) / 2.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    if (ImGui::Checkbox("##FadeNext", &performance.fadeNextSong)) {
        fadeChanged = true;
    }
    noteKeyboard();
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Fade into the next playlist song");
    }

    ImGui::TableSetColumnIndex(6);
    ImGui::SetNextItemWidth(-1.0f);
    if (dragIntField("##FadeMs", performance.fadeDurationMs, 100.0f, common::kMinFadeDurationMs,
                     common::kMaxFadeDurationMs, "%.0f", ImGuiSliderFlags_AlwaysClamp)) {
        fadeChanged = true;
    }
    noteKeyboard();

    ImGui::TableSetColumnIndex(7);
    ImGui::BeginDisabled(isCurrent && active);
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::ColorConvertU32ToFloat4(rgba(75, 20, 28, 230)));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::ColorConvertU32ToFloat4(rgba(150, 35, 45, 255)));
    if (ImGui::Button("X##Delete", ImVec2(deleteWidth, deleteHeight))) {
        removeRow = row;
    }
    ImGui::PopStyleColor(2);
    ImGui::EndDisabled();
    noteKeyboard();

    // The row's selectable covers the whole row, its cell padding too (the half item spacing it adds
    // above and below), so that a click anywhere off the row's controls selects the row. It comes after
    // the controls, so that a control under the pointer takes the click and, elsewhere, the selectable
    // takes it in the very frame the pointer arrives (an overlapping item is hovered only from the
    // frame after). The row's background shows its role; the selection shows as an accent frame with a
    // bar at the row's left edge over it, so that it reads on the current and the next row as well.
    // The controls have set the row's text baseline to their frame padding; the number and the
    // selectable's rectangle keep to the cell's top.
    ImGui::TableSetColumnIndex(0);
    ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;
    const std::string number = std::to_string(row + 1);
    const float spacingX = ImGui::GetStyle().ItemSpacing.x;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacingX, 2.0f * cellPaddingY));
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    const bool rowClicked =
        ImGui::Selectable(number.c_str(), isSelected, ImGuiSelectableFlags_SpanAllColumns, ImVec2(0.0f, contentHeight));
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    noteKeyboard();
    if (isSelected) {
        drawSelectionMark(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    if (rowClicked) {
        selectedPlaylistIndex = static_cast<std::int32_t>(row);
        if (!active) {
            putIdlePlayerOn(row);
        }
    }
    if (ImGui::BeginPopupContextItem("QueueSongContext", ImGuiPopupFlags_MouseButtonRight)) {
        queueRows.holdsKeyboard(row);
        selectedPlaylistIndex = static_cast<std::int32_t>(row);
        if (ImGui::MenuItem(tr("Edit Song / Performance..."))) {
            queuePerformanceEditorRequest(row);
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();

    if (fadeChanged) {
        ++queueTimeEdits;
    }
    if (pitchOrTempoChanged) {
        if (isCurrent && !active) {
            invalidatePreparedAudio(true);
        } else if (isNext && active) {
            requestNextFadeAudio();
        }
    }
    if (fadeChanged && isCurrent && currentAudioLoaded) {
        requestNextFadeAudio();
    }
}

// The heading, the number of entries and the running time on one line where they fit; else the running
// time on a line of its own (and the number below the heading where the two do not fit beside each
// other), so that each stays whole.
void OperatorUi::renderPlaylistHeading() {
    const char* title = tr("SINGER QUEUE / PLAYLIST");
    if (textWidth(title) <= ImGui::GetContentRegionAvail().x) {
        sectionTitle(title);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, kAccent);
        ImGui::TextWrapped("%s", title);
        ImGui::PopStyleColor();
    }
    titleCount(tr("%zu entries"), playlist.entries.size());

    // The time of the known entries alone is marked as a lower bound: "at least", where the font has
    // the sign.
    const PlaylistTotal& total = shownPlaylistTotal();
    std::string totalText;
    if (total.measuring) {
        totalText = "TOTAL  --:--:--";
    } else if (total.songsWithoutLength > 0) {
        totalText =
            (ImGui::GetFont()->IsGlyphInFont(0x2265) ? "TOTAL \xE2\x89\xA5 " : "TOTAL >= ") + formatHms(total.seconds);
    } else {
        totalText = "TOTAL  " + formatHms(total.seconds);
    }
    const float totalWidth = textWidth(totalText.c_str());
    // Right-aligned, and at least 18 pixels clear of what comes before it on its line; else on a line
    // of its own. (Positions in the panel's own coordinates.)
    const float lineStartX = ImGui::GetCursorPosX();
    const float lineEndX = lineStartX + ImGui::GetContentRegionAvail().x;
    const float beforeX = ImGui::GetItemRectMax().x - ImGui::GetCursorScreenPos().x + lineStartX;
    if (beforeX + ImGui::GetStyle().ItemSpacing.x + 18.0f + totalWidth <= lineEndX) {
        ImGui::SameLine(lineEndX - totalWidth);
    } else {
        ImGui::SetCursorPosX(lineStartX + std::max(0.0f, lineEndX - lineStartX - totalWidth));
    }
    ImGui::TextColored(kTotalColour, "%s", totalText.c_str());
    if (ImGui::IsItemHovered()) {
        if (total.measuring) {
            ImGui::SetTooltip("TAVORN is calculating MP3 durations in the background.");
        } else if (total.songsWithoutLength == 1) {
            ImGui::SetTooltip("1 song has no known length.");
        } else if (total.songsWithoutLength > 1) {
            ImGui::SetTooltip("%zu songs have no known length.", total.songsWithoutLength);
        }
    }
}

} // namespace tavorn::ui
