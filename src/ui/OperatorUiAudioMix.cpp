// Operator interface: the audio set-up window's microphone cards, the vocal reverb with its presets,
// and the live mix.

#include "ui/OperatorUi.h"

#include "ui/AudioSetupRules.h"
#include "ui/LabelFit.h"
#include "ui/NumberFields.h"
#include "ui/WindowRows.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

namespace tavorn::ui {

namespace {

// Floor for each microphone card's height; with ImGuiChildFlags_AutoResizeY the card can grow
// beyond it, but it never shrinks below it.
constexpr float kMicCardMinHeight = 248.0f;

// Copies at most capacity - 1 bytes of text, cut back to a whole UTF-8 character, zero-terminated.
void copyUtf8Field(char* target, std::size_t capacity, const std::string& text) {
    // Leaves one byte for the terminator, so capacity must be at least 1. When the text fits,
    // count is its whole length and the loop below is skipped.
    std::size_t count = std::min(text.size(), capacity - 1);
    if (count < text.size()) {
        // After a cut, step back over UTF-8 continuation bytes (top bits 10) until the cut lands
        // on a character's lead byte. Take "ab" followed by a three-byte character (5 bytes) and
        // capacity 4: count starts at 3, a continuation byte, then drops to 2, the lead byte, so
        // only "ab" is copied.
        while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80) {
            --count;
        }
    }
    std::memcpy(target, text.data(), count);
    // count is at most capacity - 1, so the terminator always lands inside the buffer.
    target[count] = '\0';
}

// One labelled slider row of a microphone card; typed values are clamped to the range.
bool micSliderRow(const char* id, const char* label, float& value, float min, float max, const char* format,
                  float displayScale) {
    bool changed = false;
    // The ID scope keeps "##MicSliderRow" and "##Control" apart between rows, since every row uses
    // the same inner names.
    ImGui::PushID(id);
    constexpr ImGuiTableFlags kRowFlags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_NoSavedSettings;
    // The label column is fixed at 138, the value column at 92, and the slider takes what remains.
    // EndTable is called only when BeginTable succeeded, but PopID always runs to match the
    // PushID.
    if (ImGui::BeginTable("##MicSliderRow", 3, kRowFlags)) {
        ImGui::TableSetupColumn("Label", ImGuiTableColumnFlags_WidthFixed, 138.0f);
        ImGui::TableSetupColumn("Slider", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthFixed, 92.0f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-1.0f);
        // The slider shows no text of its own because its format is empty. Its value appears in
        // the third column instead, formatted with the row's format and displayScale. For example,
        // Reverb Send passes 100 with "%.0f%%", so a stored 0.5 can read as 50%.
        changed = sliderFloatField("##Control", value, min, max, "", ImGuiSliderFlags_AlwaysClamp);
        ImGui::TableSetColumnIndex(2);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(micValueText(format, value, displayScale).c_str());
        ImGui::EndTable();
    }
    ImGui::PopID();
    return changed;
}

// One band of a microphone's three-band EQ, in the next column of the bands table.
bool micEqBand(const char* id, const char* label, float& valueDb, ImVec4 colour, bool touch) {
    // Each call fills the next column, so three consecutive calls make up one row of the
    // three-column bands table.
    ImGui::TableNextColumn();
    const float available = ImGui::GetContentRegionAvail().x;
    const ImVec2 sliderSize = touch ? ImVec2(38.0f, 112.0f) : ImVec2(30.0f, 92.0f);
    const float startX = ImGui::GetCursorPosX();

    // Centres the label in the column as (available - width) / 2, floored at 0 so that a label
    // wider than the column starts at its left edge. For example, available 80 and a label 30 wide
    // give an offset of 25.
    ImGui::SetCursorPosX(startX + std::max(0.0f, (available - ImGui::CalcTextSize(label).x) / 2.0f));
    ImGui::TextColored(colour, "%s", label);

    ImGui::SetCursorPosX(startX + std::max(0.0f, (available - sliderSize.x) / 2.0f));
    // The frame takes 10% of the band colour (18% when hovered) and the grab takes the full
    // colour. PopStyleColor(4) below must match these four pushes.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(colour.x * 0.10f, colour.y * 0.10f, colour.z * 0.10f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(colour.x * 0.18f, colour.y * 0.18f, colour.z * 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, colour);
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, colour);
    // Each band ranges over ±12 dB and is clamped. The empty format keeps text out of the narrow
    // slider; the value is printed underneath it instead.
    const bool changed = ImGui::VSliderFloat(id, sliderSize, &valueDb, -12.0f, 12.0f, "", ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopStyleColor(4);

    char value[32];
    // A value of 3 prints as "+3.0 dB" and -1.25 as "-1.2 dB" (rounded to one decimal). The cast
    // to double is there because it passes through varargs.
    std::snprintf(value, sizeof value, "%+.1f dB", static_cast<double>(valueDb));
    ImGui::SetCursorPosX(startX + std::max(0.0f, (available - ImGui::CalcTextSize(value).x) / 2.0f));
    ImGui::TextDisabled("%s", value);
    return changed;
}

// A live-mix or reverb slider; typed numbers beyond the range are left to the engine's clamp.
bool mixSlider(const char* label, float& value, float min, float max, const char* format) {
    // Sizes the next field to fit this label. Unlike the microphone rows, this slider passes no
    // AlwaysClamp flag.
    fitNextLabelledField(label);
    return sliderFloatField(label, value, min, max, format);
}

} // namespace

// ===================================================================================================
// LIVE VOCAL INPUTS
// ===================================================================================================

bool OperatorUi::renderMicrophoneCards() {
    sectionTitle(tr("LIVE VOCAL INPUTS"));
    dimmedWrapped(tr("Two independent microphone inputs. Microphones remain live even when the music is "
                     "paused/stopped."));
    bool changed = false;
    // Loops over however many microphones the setup holds. Using |= means every card renders each
    // frame, and a change on any card reports true.
    for (std::size_t i = 0; i < audioSetup.vocal.microphones.size(); ++i) {
        // Each card gets its own ID scope starting at 1000 (card 0 gets 1000), so the identically
        // named widgets inside the cards do not collide.
        ImGui::PushID(static_cast<int>(1000 + i));
        changed |= renderMicrophoneCard(i);
        ImGui::PopID();
        ImGui::Spacing();
    }
    return changed;
}

bool OperatorUi::renderMicrophoneCard(std::size_t index) {
    // A reference into audioSetup: edits go straight into the pending setup, which
    // renderAudioSetup may then live-apply.
    audio::MicInputSettings& mic = audioSetup.vocal.microphones[index];
    bool changed = false;
    char text[32];
    // Index 0 gives "##MicCard1". The same buffer is rewritten with the visible title once the
    // child has begun.
    std::snprintf(text, sizeof text, "##MicCard%zu", index + 1);
    // The card does not scroll, so it grows with its content (taller in touch mode): every control stays
    // on screen.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, kMicCardMinHeight), ImVec2(FLT_MAX, FLT_MAX));
    // A zero size takes the full width, and the height comes from the auto-resize. EndChild runs
    // unconditionally, as Dear ImGui requires whatever BeginChild returns.
    ImGui::BeginChild(text, ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    std::snprintf(text, sizeof text, "MIC %zu SETTINGS", index + 1);
    sectionTitle(text);
    ImGui::SameLine();
    changed |= ImGui::Checkbox(tr("Enable"), &mic.enabled);
    ImGui::SameLine();
    changed |= ImGui::Checkbox(tr("Mute"), &mic.mute);
    ImGui::Separator();

    constexpr ImGuiTableFlags kLayoutFlags =
        ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_NoSavedSettings;
    // Controls take 62% of the width and the EQ 38%, with a vertical border between them.
    if (ImGui::BeginTable("MicSettingsLayout", 2, kLayoutFlags)) {
        ImGui::TableSetupColumn("MicControls", ImGuiTableColumnFlags_WidthStretch, 0.62f);
        ImGui::TableSetupColumn("MicEq", ImGuiTableColumnFlags_WidthStretch, 0.38f);
        ImGui::TableNextRow();

        ImGui::TableSetColumnIndex(0);
        ImGui::SetNextItemWidth(-1.0f);
        // On a choice, writes the chosen device's backend and name into the mic's settings.
        changed |= renderDeviceCombo("##InputDevice", inputDevices, mic.backend, mic.deviceName);
        changed |= micSliderRow("InputGain", "Input Gain", mic.gainDb, -24.0f, 24.0f, "%+.1f dB", 1.0f);
        changed |= micSliderRow("Pan", "Pan", mic.pan, -1.0f, 1.0f, "%.2f", 1.0f);
        changed |= micSliderRow("HighPass", "High Pass Filter", mic.highPassHz, 20.0f, 300.0f, "%.0f Hz", 1.0f);
        // The group makes the whole Reverb Send row count as one item, so IsItemHovered shows the
        // tooltip anywhere over it.
        ImGui::BeginGroup();
        changed |= micSliderRow("ReverbSend", "Reverb Send", mic.reverbSend, 0.0f, 1.0f, "%.0f%%", 100.0f);
        ImGui::EndGroup();
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Vocal-only send. The music track has no path into the reverb.");
        }

        ImGui::TableSetColumnIndex(1);
        sectionTitle(tr("3-BAND EQ"));
        constexpr ImGuiTableFlags kBandFlags = ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings;
        // Three equal-width columns, one per micEqBand call below.
        if (ImGui::BeginTable("MicEqBands", 3, kBandFlags)) {
            changed |= micEqBand("##BassEq", "BASS", mic.bassEqDb, ImVec4(0.95f, 0.74f, 0.18f, 1.0f), touchMode);
            changed |= micEqBand("##MidEq", "MID", mic.midEqDb, ImVec4(0.12f, 0.72f, 1.0f, 1.0f), touchMode);
            changed |= micEqBand("##TrebleEq", "TREBLE", mic.trebleEqDb, ImVec4(0.63f, 0.78f, 1.0f, 1.0f), touchMode);
            ImGui::EndTable();
        }
        const float flatHeight = touchMode ? touchButtonHeight(true, 30.0f) : 30.0f;
        // Resets all three bands to 0 dB and reports a change, so the reset goes out with the rest
        // of the frame's edits.
        if (ImGui::Button(tr("FLAT EQ"), ImVec2(-1.0f, flatHeight))) {
            mic.bassEqDb = 0.0f;
            mic.midEqDb = 0.0f;
            mic.trebleEqDb = 0.0f;
            changed = true;
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    return changed;
}

// ===================================================================================================
// VOCAL REVERB
// ===================================================================================================

bool OperatorUi::renderVocalReverbSection() {
    audio::VocalMixSettings& vocal = audioSetup.vocal;
    audio::VocalReverbSettings& reverb = vocal.reverb;
    bool changed = false;
    sectionTitle(tr("VOCAL REVERB"));
    ImGui::TextWrapped("%s",
                       tr("VOCAL ONLY: the reverb input is hard-wired to Mic 1 + Mic 2 sends. The karaoke music "
                          "track bypasses this effect completely."));
    dimmedWrapped(tr("TRACK / TRAME REVERB SEND: LOCKED OFF"));

    // The preview is built from selectedReverbPreset, which may name no preset.
    const std::string preview = reverbPresetPreview(vocal, selectedReverbPreset);
    const char* presetLabel = tr("Reverb preset");
    fitNextLabelledField(presetLabel);
    if (beginComboShowing(presetLabel, preview)) {
        for (std::size_t i = 0; i < vocal.reverbPresets.size(); ++i) {
            const bool selected = static_cast<std::int32_t>(i) == selectedReverbPreset;
            // Names may repeat in a settings file: each item carries its index as identity too.
            ImGui::PushID(static_cast<int>(i));
            if (selectableShowing(vocal.reverbPresets[i].name, selected)) {
                // After a preset is picked, its name is copied into the name field so that Save
                // overwrites it by default. The copy is cut to fit the buffer.
                chooseReverbPreset(vocal, selectedReverbPreset, i);
                copyUtf8Field(reverbPresetName, sizeof reverbPresetName, vocal.reverbPresets[i].name);
                changed = true;
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }

    fitNextLabelledField("Preset name");
    // The fixed buffer's size bounds the length of the name that can be typed.
    ImGui::InputText("Preset name", reverbPresetName, sizeof reverbPresetName);
    if (ImGui::Button(tr("Save / Overwrite Preset"))) {
        const std::string name(reverbPresetName);
        const ReverbPresetSave result = saveReverbPreset(vocal, selectedReverbPreset, name);
        // Ignored leaves both changed and status untouched. Every other result marks a change and
        // reports a status for the name.
        if (result != ReverbPresetSave::Ignored) {
            changed = true;
            status = reverbPresetSaveStatus(result, name);
        }
    }
    sameLineIfFits(buttonWidthFor(tr("Delete Preset")));
    // Delete is greyed out while no preset is selected.
    ImGui::BeginDisabled(!reverbPresetIsSelected(vocal, selectedReverbPreset));
    // Thanks to &&, deleteReverbPreset runs only on a click. The name field is cleared only when
    // the delete reports success.
    if (ImGui::Button(tr("Delete Preset")) && deleteReverbPreset(vocal, selectedReverbPreset)) {
        reverbPresetName[0] = '\0';
        changed = true;
        status = "Vocal reverb preset deleted";
    }
    ImGui::EndDisabled();

    changed |= ImGui::Checkbox(tr("Enable vocal reverb"), &reverb.enabled);
    // While the reverb is off its sliders are greyed out, but their values are kept.
    ImGui::BeginDisabled(!reverb.enabled);
    changed |= mixSlider(tr("Pre-delay"), reverb.preDelayMs, 0.0f, 199.0f, "%.0f ms");
    changed |= mixSlider(tr("Decay / RT60"), reverb.decaySeconds, 0.2f, 10.0f, "%.2f s");
    changed |= mixSlider(tr("Room size"), reverb.roomSize, 0.0f, 1.0f, "%.2f");
    changed |= mixSlider(tr("Damping"), reverb.damping, 0.0f, 1.0f, "%.2f");
    changed |= mixSlider("Diffusion", reverb.diffusion, 0.0f, 1.0f, "%.2f");
    changed |= mixSlider(tr("Reverb low-cut"), reverb.lowCutHz, 20.0f, 1200.0f, "%.0f Hz");
    changed |= mixSlider(tr("Reverb high-cut"), reverb.highCutHz, 1000.0f, 20000.0f, "%.0f Hz");
    changed |= mixSlider(tr("Stereo width"), reverb.stereoWidth, 0.0f, 1.0f, "%.2f");
    changed |= mixSlider(tr("Early reflections"), reverb.earlyReflections, 0.0f, 1.0f, "%.2f");
    ImGui::EndDisabled();
    return changed;
}

// ===================================================================================================
// LIVE MIX
// ===================================================================================================

bool OperatorUi::renderLiveMixSection() {
    audio::VocalMixSettings& vocal = audioSetup.vocal;
    bool changed = false;
    sectionTitle(tr("LIVE MIX"));
    changed |= ImGui::Checkbox(tr("Mute TRAME / Music"), &vocal.trackMute);
    // Every level on this section uses the same -60 to +12 dB range.
    changed |= mixSlider(tr("TRAME / Music"), vocal.trackLevelDb, -60.0f, 12.0f, "%+.1f dB");
    changed |= mixSlider(tr("VOCAL Dry"), vocal.vocalDryLevelDb, -60.0f, 12.0f, "%+.1f dB");
    changed |= ImGui::Checkbox(tr("Mute REVERB Out"), &vocal.reverbMute);
    changed |= mixSlider(tr("REVERB Wet"), vocal.reverbLevelDb, -60.0f, 12.0f, "%+.1f dB");
    changed |= ImGui::Checkbox(tr("Mute MASTER"), &vocal.masterMute);
    changed |= mixSlider(tr("MASTER"), vocal.masterLevelDb, -60.0f, 12.0f, "%+.1f dB");
    // RadioButton returns true on any click, so clicking the option that is already active still
    // sets changed.
    if (ImGui::RadioButton(tr("Stereo output"), !vocal.monoOutput)) {
        vocal.monoOutput = false;
        changed = true;
    }
    // The Mono button's width is the radio circle (frame height) plus inner spacing plus its
    // label. It goes on the same line only if that much room is left.
    sameLineIfFits(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                   ImGui::CalcTextSize(tr("Mono output")).x);
    if (ImGui::RadioButton(tr("Mono output"), vocal.monoOutput)) {
        vocal.monoOutput = true;
        changed = true;
    }
    return changed;
}

} // namespace tavorn::ui
