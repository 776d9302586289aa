// Operator interface: the player panel with the now-playing card, transport, preview, Audience options and mini mixer.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"
#include "ui/LabelFit.h"
#include "ui/NumberFields.h"
#include "ui/PanelRules.h"
#include "ui/PlayerPanelRules.h"
#include "ui/RowLayout.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"
#include "ui/text/Theme.h"

#include <imgui.h>

#include <algorithm>
#include <array>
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

// The transport buttons' margin either side of their labels where the row is too narrow for the usual one.
constexpr float kSlimTransportPadding = 6.0f;

// The mixer cells' padding where the strips do not fit beside each other with the usual one.
constexpr float kNarrowMixerCellPadding = 2.0f;

// A format with its values, whatever its length.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// A section title broken onto more lines where the panel is too narrow for it.
void wrappedSectionTitle(const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    sectionTitle(text);
    ImGui::PopTextWrapPos();
}

ImVec4 scaledAccent(const ImVec4& accent, float factor) {
    return ImVec4(accent.x * factor, accent.y * factor, accent.z * factor, 1.0f);
}

// The narrowest a mixer strip may be: as wide as the widest label and level text it shows.
float mixerStripNeed(const char* const* labels, std::size_t count) {
    float need = std::max({42.0f, ImGui::CalcTextSize("-60.0").x, ImGui::CalcTextSize("+12.0").x});
    for (std::size_t i = 0; i < count; ++i) {
        need = std::max(need, ImGui::CalcTextSize(labels[i]).x);
    }
    return need;
}

// One vertical strip of the mini mixer: label, level slider, value and mute button, never narrower than
// `need` nor wider than its cell.
void miniMixerStrip(const char* id, const char* label, float& levelDb, bool& mute, float minDb, float maxDb,
                    const ImVec4& accent, const PlayerPanelLayout& layout, bool touchMode, float need, bool& changed) {
    ImGui::PushID(id);
    const float available = ImGui::GetContentRegionAvail().x;
    const float widest = touchMode ? 70.0f : 60.0f;
    const float stripWidth = std::min(available, std::max(need, std::min(available - 4.0f, widest)));
    const float sliderWidth = touchMode ? std::clamp(stripWidth - 8.0f, 34.0f, 40.0f) : 34.0f;
    const float x0 = ImGui::GetCursorPosX() + std::max(0.0f, (available - stripWidth) / 2.0f);

    ImGui::BeginGroup();
    // The label is drawn at the top of its cell rather than on the row's text line, which the strips
    // before it in the row lower to their buttons' text: so every strip in a row is level.
    const ImVec2 labelSize = ImGui::CalcTextSize(label);
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (stripWidth - labelSize.x) / 2.0f));
    ImGui::Dummy(labelSize);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetItemRectMin(), ImGui::GetColorU32(accent), label);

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

// OUTPUT and its two choices on one line where they fit, else each choice on the next line that holds it.
void outputRow(audio::VocalMixSettings& vocal, bool& changed) {
    auto radioWidth = [](const char* label) {
        return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
            ImGui::CalcTextSize(label, nullptr, true).x;
    };
    const float outputWidth = ImGui::CalcTextSize(tr("OUTPUT")).x;
    const float stereoWidth = radioWidth(tr("Stereo"));
    const float monoWidth = radioWidth("Mono");
    const RowItem outputItems[] = {{outputWidth, outputWidth}, {stereoWidth, stereoWidth}, {monoWidth, monoWidth}};
    RowPlace outputPlaces[3];
    placeRow(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x, outputItems, 3, outputPlaces);
    ImGui::TextDisabled("%s", tr("OUTPUT"));
    if (outputPlaces[1].line == outputPlaces[0].line) {
        ImGui::SameLine();
    }
    if (ImGui::RadioButton(tr("Stereo"), !vocal.monoOutput)) {
        vocal.monoOutput = false;
        changed = true;
    }
    if (outputPlaces[2].line == outputPlaces[1].line) {
        ImGui::SameLine();
    }
    if (ImGui::RadioButton("Mono", vocal.monoOutput)) {
        vocal.monoOutput = true;
        changed = true;
    }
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

    wrappedSectionTitle(tr("PLAYER / AUDIENCE"));
    ImGui::Separator();
    renderNowPlayingCard(layout);
    renderTransport(layout, renderer, display);
    renderPositionAndStatus(layout, renderer, display);
    const float previewBottom = renderPreview(layout);
    renderAudienceOptions(display);
    renderMiniMixer(layout);

    recordHeightDrawnBelow(kBelowPreviewKey, touchMode, previewBottom);
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

void OperatorUi::renderNowPlayingCard(const PlayerPanelLayout& layout) {
    // Now playing. The card keeps one height whatever it shows (an entry or none, short texts or long
    // ones), so that the transport below it never moves: each text of the entry is one line, cut short
    // where it is too long for the card and shown whole as its tooltip. That height is the layout's, or
    // where that cannot hold the entry's lines or the wrapped hint in this font and width, what they take.
    const playlist::PlaylistEntry* entry = player.currentEntry();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The card spans the panel but for a pixel, its texts inside its padding.
    const float cardTextWidth = ImGui::GetContentRegionAvail().x - 1.0f - 2.0f * style.WindowPadding.x;
    const char* cardTitle = tr("NOW PLAYING");
    const char* hint = tr("Select a playlist entry to load it.");
    // Every digit is as wide as the others in the interface fonts, so any playing time takes this width.
    const float timeWidth = ImGui::CalcTextSize("00:00:00").x;
    const bool timeBesideTitle = ImGui::CalcTextSize(cardTitle).x + style.ItemSpacing.x + timeWidth <= cardTextWidth;
    const float lineHeight = ImGui::GetTextLineHeight();
    const float entryLines = timeBesideTitle ? 4.0f : 5.0f;
    const float entryHeight = entryLines * lineHeight + (entryLines - 1.0f) * style.ItemSpacing.y;
    const float hintHeight =
        lineHeight + style.ItemSpacing.y + ImGui::CalcTextSize(hint, nullptr, false, cardTextWidth).y;
    const float cardHeight =
        std::max(layout.cardHeight, std::max(entryHeight, hintHeight) + 2.0f * style.WindowPadding.y);
    ImGui::BeginChild("NowPlayingCard", ImVec2(-1.0f, cardHeight), ImGuiChildFlags_Borders,
                      ImGuiWindowFlags_NoScrollbar);
    const float cardLeft = ImGui::GetCursorPosX();
    sectionTitle(cardTitle);
    if (entry != nullptr) {
        const playlist::PerformanceSettings& performance = entry->performance;
        const KnownSeconds length = effectiveEntryDurationSeconds(*entry);
        if (length.known) {
            // Right-aligned on the title line, or right-aligned below it where the two would meet.
            const std::string text = formatHms(length.seconds);
            ImGui::SameLine();
            const float lineX = ImGui::GetCursorPosX();
            const float textX = lineX + ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(text.c_str()).x;
            if (timeBesideTitle) {
                ImGui::SameLine(std::max(textX, lineX));
            } else {
                ImGui::NewLine();
                ImGui::SetCursorPosX(std::max(textX, cardLeft));
            }
            ImGui::TextDisabled("%s", text.c_str());
        }
        textLineShowing(library::songLabel(entry->song));
        textLineShowing(
            formatted(tr("Singer: %s"), performance.singer.empty() ? tr("Guest") : performance.singer.c_str()));
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        textLineShowing(formatted("Pitch %+.1f  Tempo %.0f%%  Fade %s/%dms", performance.pitchSemitones,
                                  performance.tempoPercent, performance.fadeNextSong ? "ON" : "OFF",
                                  performance.fadeDurationMs));
        ImGui::PopStyleColor();
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", hint);
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
}

void OperatorUi::renderTransport(const PlayerPanelLayout& layout, SDL_Renderer* renderer,
                                 display::PublicDisplay& display) {
    // Transport: the buttons are placed once from widths that do not depend on Play's label (Play's the
    // widest of its three), so that no button moves when it changes. Where the row has no room for the
    // usual widths, the buttons narrow down to their labels with a slimmer margin, then take two rows.
    const float transportHeight = layout.transportHeight;
    const char* playLabel = playing ? tr("Playing") : (pendingAutoPlay ? tr("Loading") : tr("Play"));
    const std::string playId = std::string(playLabel) + "###Play";
    const float framePaddingX = ImGui::GetStyle().FramePadding.x;
    const float slimPaddingX = std::min(framePaddingX, kSlimTransportPadding);
    auto textWidth = [](const char* label) { return ImGui::CalcTextSize(label, nullptr, true).x; };
    const std::array<std::array<const char*, 3>, 4> labels = {{{tr("Play"), tr("Loading"), tr("Playing")},
                                                               {"Pause", nullptr, nullptr},
                                                               {tr("Stop"), nullptr, nullptr},
                                                               {tr("Next"), nullptr, nullptr}}};
    std::array<float, 4> partWidths{};
    std::array<float, 4> leastWidths{};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (const char* label : labels[i]) {
            if (label != nullptr) {
                partWidths[i] = std::max(partWidths[i], buttonWidthFor(label, layout.transportWidth));
                leastWidths[i] = std::max(leastWidths[i], buttonWidthFor(label, 0.0f, slimPaddingX));
            }
        }
    }
    const TransportPlaces places =
        transportPlaces(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x, partWidths, leastWidths);
    const float rowX = ImGui::GetCursorPosX();
    auto transportButton = [&](std::size_t i, const char* label) {
        if (i > 0 && places.row[i] == places.row[i - 1]) {
            ImGui::SameLine();
        }
        ImGui::SetCursorPosX(rowX + places.x[i]);
        // A narrowed button keeps its label centred and whole inside a slimmer margin.
        const float padding = std::clamp((places.width[i] - textWidth(label)) / 2.0f, 0.0f, framePaddingX);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding, ImGui::GetStyle().FramePadding.y));
        const bool pressed = ImGui::Button(label, ImVec2(places.width[i], transportHeight));
        ImGui::PopStyleVar();
        return pressed;
    };
    ImGui::PushStyleColor(ImGuiCol_Button, kPrimaryButton);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryButtonHovered);
    const bool playPressed = transportButton(0, playId.c_str());
    ImGui::PopStyleColor(2);
    if (playPressed) {
        play(renderer, display);
    }
    if (transportButton(1, "Pause")) {
        pause();
    }
    if (transportButton(2, tr("Stop"))) {
        stop(renderer, display);
    }
    if (transportButton(3, tr("Next"))) {
        next(renderer, display);
    }
}

void OperatorUi::renderPositionAndStatus(const PlayerPanelLayout& layout, SDL_Renderer* renderer,
                                         display::PublicDisplay& display) {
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
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("Audio: %zu queued | %.0f MiB cache", audioPreparation.queuedJobs(),
                           static_cast<double>(audioPreparation.cacheBytes()) / 1048576.0);
        ImGui::PopStyleColor();
    }
}

float OperatorUi::renderPreview(const PlayerPanelLayout& layout) {
    // Preview.
    ImGui::TextWrapped("%s", tr("CDG Preview"));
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
    return ImGui::GetItemRectMax().y;
}

void OperatorUi::renderAudienceOptions(display::PublicDisplay& display) {
    // Audience window.
    ImGui::Separator();
    ImGui::TextWrapped("%s", tr("Audience screen"));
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
    // The check boxes keep to their row, uncut and each label clear of the next box by the item spacing,
    // also in a narrow panel with French labels; where the row cannot hold the three, they stand one
    // below the other.
    const char* optionLabels[3] = {tr("Audience"), tr("Fullscreen"), tr("Stretch")};
    std::array<float, 3> optionNeeds{};
    for (std::size_t i = 0; i < optionNeeds.size(); ++i) {
        optionNeeds[i] = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
            ImGui::CalcTextSize(optionLabels[i], nullptr, true).x;
    }
    const OptionColumns optionColumns =
        audienceOptionColumns(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().CellPadding.x,
                              ImGui::GetStyle().ItemSpacing.x, optionNeeds);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(optionColumns.cellPaddingX, ImGui::GetStyle().CellPadding.y));
    const bool optionsShown = ImGui::BeginTable("AudienceOptions", optionColumns.stacked ? 1 : 3,
                                                ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    if (optionsShown) {
        if (!optionColumns.stacked) {
            for (const float weight : optionColumns.weights) {
                ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthStretch, weight);
            }
        }
        ImGui::TableNextColumn();
        bool visible = display.visible();
        if (ImGui::Checkbox(optionLabels[0], &visible)) {
            display.setVisible(visible);
        }
        ImGui::TableNextColumn();
        bool fullscreen = display.fullscreen();
        if (ImGui::Checkbox(optionLabels[1], &fullscreen)) {
            display.setFullscreen(fullscreen);
        }
        ImGui::TableNextColumn();
        bool stretch = display.stretchToFill();
        if (ImGui::Checkbox(optionLabels[2], &stretch)) {
            display.setStretchToFill(stretch);
        }
        ImGui::EndTable();
    }
}

void OperatorUi::renderMiniMixer(const PlayerPanelLayout& layout) {
    // Mini mixer.
    ImGui::Separator();
    wrappedSectionTitle(tr("LIVE MINI MIXER"));
    audio::AudioSetupSettings mixer = audioReady ? audioEngine.setup() : audioSetup;
    audio::VocalMixSettings& vocal = mixer.vocal;
    bool changed = false;
    // Every strip as wide as the widest label; where one row cannot hold them all, the cells narrow their
    // padding, then the strips take two rows (or more).
    struct Strip {
        const char* id;
        const char* label;
        float* levelDb;
        bool* mute;
        float minDb;
        float maxDb;
        ImVec4 accent;
    };
    std::array<Strip, 5> strips{};
    std::array<const char*, 5> stripLabels{};
    std::size_t stripCount = 0;
    auto addStrip = [&](const Strip& strip) {
        stripLabels[stripCount] = strip.label;
        strips[stripCount++] = strip;
    };
    if (vocal.microphones[0].enabled) {
        addStrip({"MiniMixerMic1", "MIC 1", &vocal.microphones[0].gainDb, &vocal.microphones[0].mute, -24.0f, 24.0f,
                  kMicAccent});
    }
    if (vocal.microphones[1].enabled) {
        addStrip({"MiniMixerMic2", "MIC 2", &vocal.microphones[1].gainDb, &vocal.microphones[1].mute, -24.0f, 24.0f,
                  kMicAccent});
    }
    if (vocal.reverb.enabled) {
        addStrip({"MiniMixerReverb", "REV", &vocal.reverbLevelDb, &vocal.reverbMute, -60.0f, 12.0f, kReverbAccent});
    }
    addStrip({"MiniMixerTrack", "TRAME", &vocal.trackLevelDb, &vocal.trackMute, -60.0f, 12.0f, kTrackAccent});
    addStrip({"MiniMixerMaster", "MASTER", &vocal.masterLevelDb, &vocal.masterMute, -60.0f, 12.0f, kMasterAccent});
    const float stripNeed = mixerStripNeed(stripLabels.data(), stripCount);
    const MixerRows mixerLayout = mixerRows(ImGui::GetContentRegionAvail().x, static_cast<int>(stripCount), stripNeed,
                                            ImGui::GetStyle().CellPadding.x, kNarrowMixerCellPadding);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(mixerLayout.cellPaddingX, ImGui::GetStyle().CellPadding.y));
    const bool mixerShown = ImGui::BeginTable("MiniMixerTable", mixerLayout.perRow,
                                              ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    if (mixerShown) {
        for (std::size_t i = 0; i < stripCount; ++i) {
            const Strip& strip = strips[i];
            ImGui::TableNextColumn();
            miniMixerStrip(strip.id, strip.label, *strip.levelDb, *strip.mute, strip.minDb, strip.maxDb, strip.accent,
                           layout, touchMode, stripNeed, changed);
        }
        ImGui::EndTable();
    }
    outputRow(vocal, changed);
    if (changed) {
        applyMiniMixer(mixer);
    }
}

} // namespace tavorn::ui
