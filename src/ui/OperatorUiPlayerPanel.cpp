// Operator interface: the player panel with the now-playing card, transport, preview, Audience options and mini mixer.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"
#include "ui/NumberFields.h"
#include "ui/PanelRules.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"
#include "ui/text/Theme.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

namespace tavorn::ui {

namespace {

constexpr ImVec4 kMicAccent(0.93f, 0.95f, 0.98f, 1.0f);
constexpr ImVec4 kReverbAccent(0.12f, 0.58f, 1.0f, 1.0f);
constexpr ImVec4 kTrackAccent(1.0f, 0.78f, 0.12f, 1.0f);
constexpr ImVec4 kMasterAccent(0.95f, 0.16f, 0.18f, 1.0f);

// What was drawn below the preview.
constexpr const char* kBelowPreviewKey = "##BelowPreview";

ImVec4 scaledAccent(const ImVec4& accent, float factor) {
    return ImVec4(accent.x * factor, accent.y * factor, accent.z * factor, 1.0f);
}

// One vertical strip of the mini mixer: label, level slider, value and mute button.
void miniMixerStrip(const char* id, const char* label, float& levelDb, bool& mute, float minDb, float maxDb,
                    const ImVec4& accent, const PlayerPanelLayout& layout, bool touchMode, bool& changed) {
    ImGui::PushID(id);
    const float available = ImGui::GetContentRegionAvail().x;
    const float w = available - 4.0f;
    float stripWidth = 0.0f;
    float sliderWidth = 34.0f;
    if (touchMode) {
        stripWidth = std::clamp(w, 42.0f, 70.0f);
        sliderWidth = std::min(stripWidth - 8.0f, 40.0f);
    } else {
        stripWidth = std::clamp(w, 42.0f, 60.0f);
    }
    const float x0 = ImGui::GetCursorPosX() + std::max(0.0f, (available - stripWidth) / 2.0f);

    ImGui::BeginGroup();
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (stripWidth - ImGui::CalcTextSize(label).x) / 2.0f));
    ImGui::TextColored(accent, "%s", label);

    ImGui::SetCursorPosX(x0 + (stripWidth - sliderWidth) / 2.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, scaledAccent(accent, 0.16f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, scaledAccent(accent, 0.24f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, scaledAccent(accent, 0.32f));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, accent);
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, accent);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, layout.stripGrabSize);
    if (ImGui::VSliderFloat("##Level", ImVec2(sliderWidth, layout.stripSliderHeight), &levelDb, minDb, maxDb, "",
                            ImGuiSliderFlags_AlwaysClamp)) {
        changed = true;
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(5);

    char value[32];
    std::snprintf(value, sizeof value, "%+.1f", levelDb);
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (stripWidth - ImGui::CalcTextSize(value).x) / 2.0f));
    ImGui::TextDisabled("%s", value);

    ImGui::SetCursorPosX(x0);
    if (mute) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.68f, 0.08f, 0.10f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.86f, 0.12f, 0.14f, 1.0f));
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.08f, 0.12f, 0.18f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.12f, 0.20f, 0.30f, 1.0f));
    }
    const bool wasMuted = mute;
    if (ImGui::Button(wasMuted ? "M##On" : "M##Off", ImVec2(stripWidth, layout.stripMuteHeight))) {
        mute = !mute;
        changed = true;
    }
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip(wasMuted ? "Unmute" : "Mute");
    }
    ImGui::EndGroup();
    ImGui::PopID();
}

} // namespace

// ===================================================================================================
// Actions
// ===================================================================================================

void OperatorUi::applyMiniMixer(const audio::AudioSetupSettings& mixer) {
    if (!audioReady) {
        audioSetup.vocal = mixer.vocal;
        return;
    }
    std::string error;
    if (audioEngine.applySetup(mixer, error)) {
        audioSetup.vocal = audioEngine.setup().vocal;
        status = "Live mini mixer updated";
    } else {
        status = "Mini mixer update failed: " + error;
    }
}

// ===================================================================================================
// Panel
// ===================================================================================================

void OperatorUi::renderPlayerPanel(SDL_Renderer* renderer, display::PublicDisplay& display) {
    const PlayerPanelLayout layout = playerPanelLayout(touchMode, collapsiblePanels, operatorUiScale());
    // Where the panel is too short for all it holds even with the preview at its smallest, it scrolls.
    ImGui::BeginChild("PlayerPanel", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(layout.itemSpacingX, layout.itemSpacingY));

    sectionTitle(tr("PLAYER / AUDIENCE"));
    ImGui::Separator();

    // Now playing.
    const playlist::PlaylistEntry* entry = player.currentEntry();
    // The card is at least the layout's height and grows to its lines, so that none is cut off.
    const float cardHeight = entry != nullptr ? layout.cardHeightWithEntry : layout.cardHeightWithoutEntry;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, cardHeight), ImVec2(FLT_MAX, FLT_MAX));
    ImGui::BeginChild("NowPlayingCard", ImVec2(-1.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY,
                      ImGuiWindowFlags_NoScrollbar);
    const float cardLeft = ImGui::GetCursorPosX();
    sectionTitle(tr("NOW PLAYING"));
    if (entry != nullptr) {
        const playlist::PerformanceSettings& performance = entry->performance;
        const KnownSeconds length = effectiveEntryDurationSeconds(*entry);
        if (length.known) {
            const std::string text = formatHms(length.seconds);
            ImGui::SameLine();
            const float lineX = ImGui::GetCursorPosX();
            const float rightEdge = lineX + ImGui::GetContentRegionAvail().x;
            ImGui::SameLine(std::max(rightEdge - ImGui::CalcTextSize(text.c_str()).x, cardLeft + 16.0f));
            ImGui::TextDisabled("%s", text.c_str());
        }
        const std::string label = shownText(library::songLabel(entry->song));
        ImGui::TextWrapped("%s", label.c_str());
        ImGui::Text(tr("Singer: %s"), performance.singer.empty() ? tr("Guest") : shownText(performance.singer).c_str());
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::Text("Pitch %+.1f  Tempo %.0f%%  Fade %s/%dms", performance.pitchSemitones, performance.tempoPercent,
                    performance.fadeNextSong ? "ON" : "OFF", performance.fadeDurationMs);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    } else {
        ImGui::TextDisabled("%s", tr("Select a playlist entry to load it."));
    }
    ImGui::EndChild();

    // Transport: each button at least as wide as its label needs; Play as its longest of three, so that
    // it keeps its size whichever it shows, where the row has room for that.
    const float transportWidth = layout.transportWidth;
    const float transportHeight = layout.transportHeight;
    const char* playLabel = playing ? tr("Playing") : (pendingAutoPlay ? tr("Loading") : tr("Play"));
    const std::string playId = std::string(playLabel) + "###Play";
    const float pauseWidth = buttonWidthFor("Pause", transportWidth);
    const float stopWidth = buttonWidthFor(tr("Stop"), transportWidth);
    const float nextWidth = buttonWidthFor(tr("Next"), transportWidth);
    float playWidth =
        buttonWidthFor(tr("Playing"), buttonWidthFor(tr("Loading"), buttonWidthFor(tr("Play"), transportWidth)));
    if (playWidth + pauseWidth + stopWidth + nextWidth + 3.0f * ImGui::GetStyle().ItemSpacing.x >
        ImGui::GetContentRegionAvail().x) {
        playWidth = buttonWidthFor(playId.c_str(), transportWidth);
    }
    ImGui::PushStyleColor(ImGuiCol_Button, kPrimaryButton);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryButtonHovered);
    const bool playPressed = ImGui::Button(playId.c_str(), ImVec2(playWidth, transportHeight));
    ImGui::PopStyleColor(2);
    if (playPressed) {
        play(renderer, display);
    }
    ImGui::SameLine();
    if (ImGui::Button("Pause", ImVec2(pauseWidth, transportHeight))) {
        pause();
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Stop"), ImVec2(stopWidth, transportHeight))) {
        stop(renderer, display);
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Next"), ImVec2(nextWidth, transportHeight))) {
        next(renderer, display);
    }

    // Position.
    const playlist::PlaylistEntry* positioned = player.currentEntry();
    const double lo = positioned != nullptr ? entryStartSeconds(*positioned) : 0.0;
    const double hi = std::max(lo + 0.01, currentEndSeconds());
    float position = static_cast<float>(std::clamp(positionSeconds, lo, hi));
    ImGui::SetNextItemWidth(-1.0f);
    if (sliderFloatField("##Position", position, static_cast<float>(lo), static_cast<float>(hi), "%.3f s")) {
        seekPlayback(position, renderer, display);
    }

    if (statusNeedsAttention(status)) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", shownText(tr(status.c_str())).c_str());
        ImGui::PopStyleColor();
    }
    if (audioReady && layout.showQueueLine) {
        ImGui::TextDisabled("Audio: %zu queued | %.0f MiB cache", audioPreparation.queuedJobs(),
                            static_cast<double>(audioPreparation.cacheBytes()) / 1048576.0);
    }

    // Preview.
    ImGui::TextUnformatted(tr("CDG Preview"));
    // The preview leaves room for what follows it: the layout's height, or what was really drawn below it
    // on the last frame where that is more (touch sizes).
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float reservedBelow = std::max(layout.previewReservedBelow, heightDrawnBelow(kBelowPreviewKey, touchMode));
    const PreviewRect preview =
        previewRect(available.x, available.y, layout.previewHeightCap, reservedBelow, layout.previewMinHeight);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + preview.indentX);
    const ImVec2 previewSize(preview.width, preview.height);
    if (previewTexture != nullptr) {
        ImGui::Image(ImTextureRef(reinterpret_cast<ImTextureID>(previewTexture)), previewSize);
    } else {
        ImGui::Dummy(previewSize);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        drawList->AddRectFilled(min, max, IM_COL32(0, 0, 0, 255), 6.0f);
        drawList->AddRect(min, max, IM_COL32(30, 105, 185, 190), 6.0f, 0, 1.0f);
        const char* hint = "No CDG loaded";
        const ImVec2 textSize = ImGui::CalcTextSize(hint);
        const ImVec2 textPos(min.x + std::max(10.0f, (max.x - min.x - textSize.x) / 2.0f),
                             min.y + std::max(10.0f, (max.y - min.y - textSize.y) / 2.0f));
        drawList->AddText(textPos, IM_COL32(120, 170, 225, 255), hint);
    }
    const float previewBottom = ImGui::GetItemRectMax().y;

    // Audience window.
    ImGui::Separator();
    ImGui::TextUnformatted(tr("Audience screen"));
    const std::vector<std::string> names = display.displayNames();
    const int count = static_cast<int>(names.size());
    const char* previewName = names.empty()
        ? tr("No display")
        : names[static_cast<std::size_t>(std::clamp(display.displayIndex(), 0, count - 1))].c_str();
    ImGui::SetNextItemWidth(-1.0f);
    if (beginComboShowing("##AudienceMonitor", previewName)) {
        for (int i = 0; i < count; ++i) {
            ImGui::PushID(i);
            const bool selected = display.displayIndex() == i;
            if (selectableShowing(names[static_cast<std::size_t>(i)], selected)) {
                display.setDisplayIndex(i);
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Audience monitor");
    }
    // The check boxes keep to their row, uncut, also in a narrow panel with French labels.
    const char* optionLabels[3] = {tr("Audience"), tr("Fullscreen"), tr("Stretch")};
    std::array<float, 3> optionNeeds{};
    for (std::size_t i = 0; i < optionNeeds.size(); ++i) {
        optionNeeds[i] = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
            ImGui::CalcTextSize(optionLabels[i], nullptr, true).x;
    }
    const OptionColumns optionColumns =
        audienceOptionColumns(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().CellPadding.x, optionNeeds);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(optionColumns.cellPaddingX, ImGui::GetStyle().CellPadding.y));
    const bool optionsShown =
        ImGui::BeginTable("AudienceOptions", 3, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    if (optionsShown) {
        for (const float weight : optionColumns.weights) {
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthStretch, weight);
        }
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        bool visible = display.visible();
        if (ImGui::Checkbox(optionLabels[0], &visible)) {
            display.setVisible(visible);
        }
        ImGui::TableSetColumnIndex(1);
        bool fullscreen = display.fullscreen();
        if (ImGui::Checkbox(optionLabels[1], &fullscreen)) {
            display.setFullscreen(fullscreen);
        }
        ImGui::TableSetColumnIndex(2);
        bool stretch = display.stretchToFill();
        if (ImGui::Checkbox(optionLabels[2], &stretch)) {
            display.setStretchToFill(stretch);
        }
        ImGui::EndTable();
    }

    // Mini mixer.
    ImGui::Separator();
    sectionTitle(tr("LIVE MINI MIXER"));
    audio::AudioSetupSettings mixer = audioReady ? audioEngine.setup() : audioSetup;
    audio::VocalMixSettings& vocal = mixer.vocal;
    bool changed = false;
    const int columns = 2 + (vocal.microphones[0].enabled ? 1 : 0) + (vocal.microphones[1].enabled ? 1 : 0) +
        (vocal.reverb.enabled ? 1 : 0);
    if (ImGui::BeginTable("MiniMixerTable", columns,
                          ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableNextRow();
        int column = 0;
        if (vocal.microphones[0].enabled) {
            ImGui::TableSetColumnIndex(column++);
            miniMixerStrip("MiniMixerMic1", "MIC 1", vocal.microphones[0].gainDb, vocal.microphones[0].mute, -24.0f,
                           24.0f, kMicAccent, layout, touchMode, changed);
        }
        if (vocal.microphones[1].enabled) {
            ImGui::TableSetColumnIndex(column++);
            miniMixerStrip("MiniMixerMic2", "MIC 2", vocal.microphones[1].gainDb, vocal.microphones[1].mute, -24.0f,
                           24.0f, kMicAccent, layout, touchMode, changed);
        }
        if (vocal.reverb.enabled) {
            ImGui::TableSetColumnIndex(column++);
            miniMixerStrip("MiniMixerReverb", "REV", vocal.reverbLevelDb, vocal.reverbMute, -60.0f, 12.0f,
                           kReverbAccent, layout, touchMode, changed);
        }
        ImGui::TableSetColumnIndex(column++);
        miniMixerStrip("MiniMixerTrack", "TRAME", vocal.trackLevelDb, vocal.trackMute, -60.0f, 12.0f, kTrackAccent,
                       layout, touchMode, changed);
        ImGui::TableSetColumnIndex(column);
        miniMixerStrip("MiniMixerMaster", "MASTER", vocal.masterLevelDb, vocal.masterMute, -60.0f, 12.0f, kMasterAccent,
                       layout, touchMode, changed);
        ImGui::EndTable();
    }
    ImGui::TextDisabled("%s", tr("OUTPUT"));
    ImGui::SameLine();
    if (ImGui::RadioButton(tr("Stereo"), !vocal.monoOutput)) {
        vocal.monoOutput = false;
        changed = true;
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("Mono", vocal.monoOutput)) {
        vocal.monoOutput = true;
        changed = true;
    }
    if (changed) {
        applyMiniMixer(mixer);
    }

    recordHeightDrawnBelow(kBelowPreviewKey, touchMode, previewBottom);
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

} // namespace tavorn::ui
