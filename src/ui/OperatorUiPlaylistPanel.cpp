// Operator interface: the playlist panel with its table, row controls and queue actions.

#include "ui/OperatorUi.h"

#include "ui/NumberFields.h"
#include "ui/PanelRules.h"
#include "ui/text/Localization.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

namespace tavorn::ui {

namespace {

constexpr ImVec4 kTotalColour(0.6f, 0.86f, 1.0f, 1.0f);

ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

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
    invalidatePreparedAudio(true);
    cdg.clear();
    visualEntryId.clear();
    status = "Playlist cleared";
}

// ===================================================================================================
// Panel
// ===================================================================================================

void OperatorUi::renderPlaylistPanel() {
    ImGui::BeginChild("PlaylistPanel", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);

    sectionTitle(tr("SINGER QUEUE / PLAYLIST"));
    ImGui::SameLine();
    ImGui::TextDisabled(tr("%zu entries"), playlist.entries.size());

    const KnownSeconds total = playlistTotalDurationSeconds();
    const std::string totalText = total.known ? "TOTAL  " + formatHms(total.seconds) : std::string("TOTAL  --:--:--");
    ImGui::SameLine();
    {
        // Right-aligned, but at least 18 pixels clear of the heading before it.
        const float lineX = ImGui::GetCursorPosX();
        const float rightEdge = lineX + ImGui::GetContentRegionAvail().x;
        const float textWidth = ImGui::CalcTextSize(totalText.c_str()).x;
        ImGui::SameLine(std::max(lineX + 18.0f, rightEdge - textWidth));
    }
    ImGui::TextColored(kTotalColour, "%s", totalText.c_str());
    if (!total.known && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("TAVORN is calculating MP3 durations in the background.");
    }
    ImGui::Separator();

    const std::optional<std::size_t> current = player.currentIndex();
    const bool active = transportActive();
    std::optional<std::size_t> removeRow;

    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 7.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg |
        ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("PlaylistTable", 8, kTableFlags, ImVec2(-1.0f, -58.0f))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        const float fixed = queueFixedColumnScale(ImGui::GetContentRegionAvail().x);
        ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 34.0f * fixed);
        ImGui::TableSetupColumn(tr("Singer"), ImGuiTableColumnFlags_WidthStretch, 0.19f);
        ImGui::TableSetupColumn(tr("Song"), ImGuiTableColumnFlags_WidthStretch, 0.33f);
        ImGui::TableSetupColumn(tr("Pitch"), ImGuiTableColumnFlags_WidthFixed, 82.0f * fixed);
        ImGui::TableSetupColumn(tr("Tempo"), ImGuiTableColumnFlags_WidthFixed, 88.0f * fixed);
        ImGui::TableSetupColumn(tr("Fade Next"), ImGuiTableColumnFlags_WidthFixed, 92.0f * fixed);
        ImGui::TableSetupColumn(tr("Fade ms"), ImGuiTableColumnFlags_WidthFixed, 88.0f * fixed);
        ImGui::TableSetupColumn("##Actions", ImGuiTableColumnFlags_WidthFixed, 38.0f * fixed);
        ImGui::TableHeadersRow();

        for (std::size_t row = 0; row < playlist.entries.size(); ++row) {
            playlist::PlaylistEntry& entry = playlist.entries[row];
            playlist::PerformanceSettings& performance = entry.performance;
            const bool isCurrent = current && *current == row;
            const bool isNext = current && *current + 1 == row;
            const bool isSelected = static_cast<std::int32_t>(row) == selectedPlaylistIndex;

            ImGui::PushID(static_cast<int>(row));
            ImGui::TableNextRow(ImGuiTableRowFlags_None, touchMode ? 50.0f : 42.0f);
            if (isCurrent) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, rgba(10, 67, 123, 220));
            } else if (isSelected) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, rgba(12, 52, 91, 205));
            } else if (isNext) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, rgba(7, 38, 58, 180));
            }

            ImGui::TableSetColumnIndex(0);
            const std::string number = std::to_string(row + 1);
            if (ImGui::Selectable(number.c_str(), isSelected,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap)) {
                selectedPlaylistIndex = static_cast<std::int32_t>(row);
                if (!active) {
                    putIdlePlayerOn(row);
                }
            }
            if (ImGui::BeginPopupContextItem("QueueSongContext", ImGuiPopupFlags_MouseButtonRight)) {
                selectedPlaylistIndex = static_cast<std::int32_t>(row);
                if (ImGui::MenuItem(tr("Edit Song / Performance..."))) {
                    queuePerformanceEditorRequest(row);
                }
                ImGui::EndPopup();
            }

            ImGui::TableSetColumnIndex(1);
            ImGui::SetNextItemWidth(-1.0f);
            ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::ColorConvertU32ToFloat4(rgba(9, 20, 34, 245)));
            ImGui::InputText("##Singer", &performance.singer, ImGuiInputTextFlags_AutoSelectAll);
            ImGui::PopStyleColor();

            ImGui::TableSetColumnIndex(2);
            const std::string label = library::songLabel(entry.song);
            ImGui::TextWrapped("%s", label.c_str());

            bool pitchOrTempoChanged = false;
            bool fadeChanged = false;

            ImGui::TableSetColumnIndex(3);
            ImGui::SetNextItemWidth(-1.0f);
            float pitch = static_cast<float>(performance.pitchSemitones);
            if (dragFloatField("##Pitch", pitch, 0.5f, -12.0f, 12.0f, "%+.1f", ImGuiSliderFlags_AlwaysClamp)) {
                performance.pitchSemitones = pitch;
                pitchOrTempoChanged = true;
            }

            ImGui::TableSetColumnIndex(4);
            ImGui::SetNextItemWidth(-1.0f);
            float tempo = static_cast<float>(performance.tempoPercent);
            if (dragFloatField("##Tempo", tempo, 1.0f, 50.0f, 150.0f, "%.0f%%", ImGuiSliderFlags_AlwaysClamp)) {
                performance.tempoPercent = tempo;
                pitchOrTempoChanged = true;
            }

            ImGui::TableSetColumnIndex(5);
            const float indent = std::max(0.0f, (ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight()) / 2.0f);
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
            if (ImGui::Checkbox("##FadeNext", &performance.fadeNextSong)) {
                fadeChanged = true;
            }
            if (ImGui::IsItemHovered()) {
                ImGui::SetTooltip("Fade into the next playlist song");
            }

            ImGui::TableSetColumnIndex(6);
            ImGui::SetNextItemWidth(-1.0f);
            if (dragIntField("##FadeMs", performance.fadeDurationMs, 100.0f, 250, 15000, "%.0f",
                             ImGuiSliderFlags_AlwaysClamp)) {
                fadeChanged = true;
            }

            ImGui::TableSetColumnIndex(7);
            ImGui::BeginDisabled(isCurrent && active);
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::ColorConvertU32ToFloat4(rgba(75, 20, 28, 230)));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::ColorConvertU32ToFloat4(rgba(150, 35, 45, 255)));
            if (ImGui::Button("X##Delete", touchMode ? ImVec2(36.0f, 34.0f) : ImVec2(28.0f, 0.0f))) {
                removeRow = row;
            }
            ImGui::PopStyleColor(2);
            ImGui::EndDisabled();
            ImGui::PopID();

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
        ImGui::EndTable();
    }
    ImGui::PopStyleVar(3);

    if (removeRow) {
        removePlaylistRow(*removeRow);
    }
    const bool activeAfterRemoval = transportActive();
    const float scale = operatorUiScale();
    const ImVec2 moveSize = touchMode ? ImVec2(std::max(96.0f, 96.0f * scale), 42.0f) : ImVec2(96.0f, 32.0f);
    const ImVec2 clearSize = touchMode ? ImVec2(std::max(78.0f, 78.0f * scale), 42.0f) : ImVec2(78.0f, 32.0f);
    if (ImGui::Button(tr("Move Up"), moveSize)) {
        moveSelectedPlaylistEntry(-1);
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Move Down"), moveSize)) {
        moveSelectedPlaylistEntry(1);
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(activeAfterRemoval);
    if (ImGui::Button(tr("Clear"), clearSize)) {
        clearPlaylist();
    }
    ImGui::EndDisabled();

    ImGui::EndChild();
}

} // namespace tavorn::ui
