// Operator interface: the audio set-up window with its output section, master EQ, auto level and limiter,
// the live apply of changes, "Apply Audio Setup", and the device lists.

#include "ui/OperatorUi.h"

#include "ui/AudioSetupRules.h"
#include "ui/LabelFit.h"
#include "ui/NumberFields.h"
#include "ui/WindowRows.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"
#include "ui/text/Theme.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tavorn::ui {

namespace {

// Floor for the master EQ box's height.
constexpr float kEqBoxMinHeight = 250.0f;
// These sizes are shared by eqBoxHeight and renderMasterEqSection, so the measured height matches
// the bands as they are drawn.
constexpr float kEqSliderWidth = 25.0f;
constexpr float kEqSliderHeight = 180.0f;
constexpr float kEqBandSpacing = 8.0f;

// The master EQ box's height: at least kEqBoxMinHeight, and as high as its bands and, where they are
// wider than the box, its horizontal scroll bar need. It then never scrolls up and down, so the wheel
// over it scrolls the window.
float eqBoxHeight(const audio::AudioDspSettings& dsp) {
    // Sums each band's width as the widest of its slider, its value text and its frequency label,
    // with kEqBandSpacing between bands. This mirrors the SameLine layout of the drawn bands.
    const ImGuiStyle& style = ImGui::GetStyle();
    float bandsWidth = 0.0f;
    for (std::size_t i = 0; i < audio::AudioDspSettings::kEqBandCount; ++i) {
        char value[32];
        // Formats the value the same way as the "%+.1f" text each band shows above its slider.
        std::snprintf(value, sizeof value, "%+.1f", static_cast<double>(dsp.eqGainDb[i]));
        const std::string frequency = eqBandLabel(audio::AudioDspSettings::kEqFrequenciesHz[i]);
        bandsWidth += (i > 0 ? kEqBandSpacing : 0.0f) +
            std::max({kEqSliderWidth, ImGui::CalcTextSize(value).x, ImGui::CalcTextSize(frequency.c_str()).x});
    }
    // Compares the bands plus the child's side padding against the width the box will get. Only
    // when they overflow is the height of a horizontal scroll bar added.
    const bool scrollsSideways = bandsWidth + 2.0f * style.WindowPadding.x > ImGui::GetContentRegionAvail().x;
    // Each band stacks two text lines (value and frequency) around the slider, separated by two
    // item spacings. With a line height of 20 and spacing of 4: 40 + 180 + 8 = 228. Adding
    // vertical padding of 8 on each side gives 244, and a 14-pixel scroll bar makes 258, which is
    // above the 250 floor.
    const float bandHeight = 2.0f * ImGui::GetTextLineHeight() + kEqSliderHeight + 2.0f * style.ItemSpacing.y;
    return std::max(kEqBoxMinHeight,
                    bandHeight + 2.0f * style.WindowPadding.y + (scrollsSideways ? style.ScrollbarSize : 0.0f));
}

// One master-chain slider; typed numbers beyond the range are left to the engine's clamp.
bool dspSlider(const char* label, float& value, float min, float max, const char* format) {
    // Translates the label itself, so callers pass the untranslated text; mixSlider callers
    // instead pass tr() results.
    const char* shown = tr(label);
    fitNextLabelledField(shown);
    return sliderFloatField(shown, value, min, max, format);
}

} // namespace

// ===================================================================================================
// Opening and device lists
// ===================================================================================================

void OperatorUi::openAudioSetup() {
    // With the engine running, the pending setup is reloaded from the engine, which drops any
    // unapplied edits. Otherwise the previous audioSetup is kept.
    if (audioReady) {
        audioSetup = audioEngine.setup();
    }
    refreshAudioDevices();
    audioSetupOpen = true;
}

void OperatorUi::refreshAudioDevices() {
    std::string outputError;
    std::vector<audio::AudioOutputDevice> outputs = audio::AudioEngine::enumerateOutputDevices(outputError);
    // An empty result keeps the previous list, so a failed enumeration does not empty the combo.
    if (!outputs.empty()) {
        outputDevices = std::move(outputs);
    }
    std::string inputError;
    std::vector<audio::AudioOutputDevice> inputs = audio::AudioEngine::enumerateInputDevices(inputError);
    if (!inputs.empty()) {
        inputDevices = std::move(inputs);
    }
    // status is overwritten only when a side reports an error, and each error is appended with its
    // side. For example, an output error "X" alone gives "Audio device enumeration warning: output
    // X".
    if (!outputError.empty() || !inputError.empty()) {
        status = "Audio device enumeration warning:";
        if (!outputError.empty()) {
            status += " output " + outputError;
        }
        if (!inputError.empty()) {
            status += " input " + inputError;
        }
    }
}

// ===================================================================================================
// The window
// ===================================================================================================

void OperatorUi::renderAudioSetup() {
    if (!audioSetupOpen) {
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 work = viewport->WorkSize;
    // The first size is 94% of the work width, clamped to 720–1460, and 90% of the height, clamped
    // to 620–840. A 1920×1080 work area gives 1460×840, and 1280×720 gives about 1203×648.
    const ImVec2 firstSize(std::min(std::max(work.x * 0.94f, 720.0f), 1460.0f),
                           std::min(std::max(work.y * 0.90f, 620.0f), 840.0f));
    // The text after "##" does not appear in the title bar; it only feeds the window's ID.
    const char* title = tr("Audio Setup##TAVORNAudioSetup");
    // The layout file keeps the window's place and size, which may be from a larger operator window.
    audioSetupPlacement.placeNextAsKept(title, firstSize);
    // Begin returns false when the window is collapsed, and End is still required then.
    if (!ImGui::Begin(title, &audioSetupOpen)) {
        ImGui::End();
        return;
    }

    renderAudioOutputSection();

    ImGui::Separator();
    // Uses |= rather than ||, so every section is drawn each frame even after an earlier one
    // reports a change.
    bool vocalChanged = renderMicrophoneCards();
    vocalChanged |= renderVocalReverbSection();
    vocalChanged |= renderLiveMixSection();

    ImGui::Separator();
    bool dspChanged = renderMasterEqSection();
    ImGui::Separator();
    dspChanged |= renderAutoLevelSection();
    ImGui::Separator();
    dspChanged |= renderLimiterSection();

    // Live changes go to the engine only once it is running. Before that, edits wait in audioSetup
    // for Apply Audio Setup.
    if ((dspChanged || vocalChanged) && audioReady) {
        applyLiveAudioChanges(dspChanged, vocalChanged);
    }

    ImGui::Separator();
    const float scale = operatorUiScale();
    // In touch mode the height and both widths grow with the scale, but never fall below their
    // base sizes.
    const float buttonHeight = touchMode ? touchButtonHeight(true, 36.0f) : 36.0f;
    const float applyWidth = touchMode ? std::max(170.0f, 170.0f * scale) : 170.0f;
    const float closeWidth = touchMode ? std::max(100.0f, 100.0f * scale) : 100.0f;
    ImGui::PushStyleColor(ImGuiCol_Button, kPrimaryButton);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryButtonHovered);
    const char* applyLabel = tr("Apply Audio Setup");
    const bool apply = ImGui::Button(applyLabel, ImVec2(buttonWidthFor(applyLabel, applyWidth), buttonHeight));
    ImGui::PopStyleColor(2);
    // Applied after the style pop, so a status change or reload cannot leave the colour stack
    // unbalanced.
    if (apply) {
        applyAudioSetup();
    }
    const char* closeLabel = tr("Close");
    sameLineIfFits(buttonWidthFor(closeLabel, closeWidth));
    if (ImGui::Button(closeLabel, ImVec2(buttonWidthFor(closeLabel, closeWidth), buttonHeight))) {
        audioSetupOpen = false;
    }
    ImGui::End();
}

bool OperatorUi::renderDeviceCombo(const char* id, const std::vector<audio::AudioOutputDevice>& devices,
                                   audio::AudioBackend& backend, std::string& deviceName) {
    // Returns true only when an available device is picked from the list.
    bool chosen = false;
    const std::string preview = audioDevicePreview(backend, deviceName);
    if (beginComboShowing(id, preview)) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const audio::AudioOutputDevice& device = devices[i];
            const bool selected = audioDeviceSelected(device, backend, deviceName);
            // The index ID keeps items apart even when two devices show the same text.
            ImGui::PushID(static_cast<int>(i));
            ImGui::BeginDisabled(!device.available);
            // Also checks availability, so an unavailable device is never chosen even if the
            // Selectable reports a click.
            if (selectableShowing(audioDeviceItemText(device), selected) && device.available) {
                chooseAudioDevice(device, backend, deviceName);
                chosen = true;
            }
            ImGui::EndDisabled();
            // AllowWhenDisabled lets a device's note show on hover even when the item is greyed
            // out.
            if (!device.note.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                ImGui::SetTooltip("%s", device.note.c_str());
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return chosen;
}

void OperatorUi::renderAudioOutputSection() {
    sectionTitle(tr("AUDIO OUTPUT"));
    dimmedWrapped(tr("Choose the output API and physical device used by TAVORN CDG Lirovo."));
    // The device combo narrows so that its label and Refresh stay beside it; where even the narrowest
    // combo leaves no room, Refresh goes below.
    const char* outputLabel = tr("Output device");
    const char* refreshLabel = tr("Refresh");
    // The room Refresh needs beside the combo: one item spacing plus the button's width.
    const float refreshRoom = ImGui::GetStyle().ItemSpacing.x + buttonWidthFor(refreshLabel);
    // Refresh stays beside the combo when the width left after the label (text after "##" hidden),
    // the inner spacing and Refresh is still at least the narrowest field. For example, 600 - 100
    // - 4 - 80 = 416 must reach labelledFieldMinWidth().
    const bool refreshBeside = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(outputLabel, nullptr, true).x -
            ImGui::GetStyle().ItemInnerSpacing.x - refreshRoom >=
        labelledFieldMinWidth();
    fitNextLabelledField(outputLabel, refreshBeside ? refreshRoom : 0.0f);
    // Its return value is dropped. The output device, like the buffer size, is not part of the
    // live change flags and takes effect through Apply Audio Setup.
    renderDeviceCombo(outputLabel, outputDevices, audioSetup.backend, audioSetup.deviceName);
    if (refreshBeside) {
        ImGui::SameLine();
    }
    if (ImGui::Button(refreshLabel)) {
        refreshAudioDevices();
    }

    const std::string bufferPreview = audioBufferLabel(audioSetup.bufferFrames);
    const char* bufferLabel = tr("Audio buffer");
    fitNextLabelledField(bufferLabel);
    if (ImGui::BeginCombo(bufferLabel, bufferPreview.c_str())) {
        // If bufferFrames is not one of the options, the preview still shows it but no item is
        // marked selected.
        for (const std::int32_t frames : kAudioBufferOptions) {
            const bool selected = frames == audioSetup.bufferFrames;
            if (ImGui::Selectable(audioBufferLabel(frames).c_str(), selected)) {
                audioSetup.bufferFrames = frames;
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    dimmedWrapped(tr("ASIO is listed only when a proprietary Steinberg ASIO SDK-enabled TAVORN build is "
                     "available. The commercial build never links the GPL ASIO SDK."));
}

// ===================================================================================================
// Master chain
// ===================================================================================================

bool OperatorUi::renderMasterEqSection() {
    audio::AudioDspSettings& dsp = audioSetup.dsp;
    bool changed = false;
    sectionTitle(tr("32-BAND GRAPHIC EQ"));
    dimmedWrapped(tr("REALTIME: EQ changes are applied immediately while audio is playing."));
    changed |= ImGui::Checkbox(tr("Enable 32-band EQ"), &dsp.eqEnabled);
    sameLineIfFits(buttonWidthFor(tr("Flat")));
    if (ImGui::Button(tr("Flat"))) {
        // The Flat button is not greyed out, so all bands reset to 0 dB even while the EQ is off.
        dsp.eqGainDb.fill(0.0f);
        changed = true;
    }

    // The height is measured before the child begins, from the current content width.
    ImGui::BeginChild("##EqScroller", ImVec2(0.0f, eqBoxHeight(dsp)), ImGuiChildFlags_Borders,
                      ImGuiWindowFlags_HorizontalScrollbar);
    // While the EQ is off its sliders are greyed out, but their gains are kept.
    ImGui::BeginDisabled(!dsp.eqEnabled);
    for (std::size_t i = 0; i < audio::AudioDspSettings::kEqBandCount; ++i) {
        if (i > 0) {
            ImGui::SameLine(0.0f, kEqBandSpacing);
        }
        ImGui::PushID(static_cast<int>(i));
        // The group stacks value, slider and label as one column, so the next SameLine places the
        // following band to its right.
        ImGui::BeginGroup();
        ImGui::TextDisabled("%+.1f", static_cast<double>(dsp.eqGainDb[i]));
        changed |=
            ImGui::VSliderFloat("##Gain", ImVec2(kEqSliderWidth, kEqSliderHeight), &dsp.eqGainDb[i], -12.0f, 12.0f, "");
        ImGui::TextUnformatted(eqBandLabel(audio::AudioDspSettings::kEqFrequenciesHz[i]).c_str());
        ImGui::EndGroup();
        ImGui::PopID();
    }
    ImGui::EndDisabled();
    ImGui::EndChild();
    return changed;
}

bool OperatorUi::renderAutoLevelSection() {
    audio::AudioDspSettings& dsp = audioSetup.dsp;
    bool changed = false;
    sectionTitle(tr("EXPANDER / AUTO LEVEL"));
    changed |= ImGui::Checkbox(tr("Enable automatic song leveling"), &dsp.autoLevelEnabled);
    ImGui::TextWrapped("%s",
                       tr("TAVORN analyses each prepared song non-destructively. Quiet tracks are expanded "
                          "upward toward the target level, hot tracks are reduced, and the limiter catches "
                          "remaining peaks. Your original MP3/CDG files are never modified."));
    ImGui::BeginDisabled(!dsp.autoLevelEnabled);
    // The auto-level controls are greyed out while leveling is off, and their values are kept.
    changed |= dspSlider("Target level", dsp.targetRmsDb, -30.0f, -8.0f, "%.1f dBFS");
    changed |= dspSlider("Maximum gain expansion", dsp.maxBoostDb, 0.0f, 18.0f, "+%.1f dB");
    // The attenuation is stored as a positive number, and the format adds the minus sign: 6 is
    // shown as "-6.0 dB".
    changed |= dspSlider("Maximum attenuation", dsp.maxCutDb, 0.0f, 18.0f, "-%.1f dB");
    changed |= dspSlider("Analysis floor", dsp.analysisFloorDb, -80.0f, -30.0f, "%.1f dBFS");
    ImGui::EndDisabled();
    return changed;
}

bool OperatorUi::renderLimiterSection() {
    audio::AudioDspSettings& dsp = audioSetup.dsp;
    bool changed = false;
    sectionTitle(tr("MASTER LIMITER"));
    changed |= ImGui::Checkbox(tr("Enable master limiter"), &dsp.limiterEnabled);
    ImGui::BeginDisabled(!dsp.limiterEnabled);
    // The ceiling ranges from -12 to -0.1 dBFS, so it stays below full scale.
    changed |= dspSlider("Output ceiling", dsp.limiterCeilingDb, -12.0f, -0.1f, "%.1f dBFS");
    changed |= dspSlider("Release", dsp.limiterReleaseMs, 20.0f, 1000.0f, "%.0f ms");
    ImGui::EndDisabled();
    return changed;
}

// ===================================================================================================
// Applying
// ===================================================================================================

void OperatorUi::applyLiveAudioChanges(bool dspChanged, bool vocalChanged) {
    // Builds the settings from the engine's current setup and the pending audioSetup, as selected
    // by the two change flags.
    const audio::AudioSetupSettings live = liveApplySettings(audioEngine.setup(), audioSetup, dspChanged, vocalChanged);
    std::string error;
    const bool applied = audioEngine.applySetup(live, error);
    // Runs whether or not the apply succeeded, passing the engine's setup as it stands after the
    // attempt.
    takeBackLiveParts(audioSetup, audioEngine.setup(), dspChanged, vocalChanged);
    status = liveApplyStatus(applied, vocalChanged, error);
}

void OperatorUi::applyAudioSetup() {
    // Readiness is taken before the attempt; it decides between applySetup on a running engine and
    // initialize on a stopped one.
    const bool wasOpen = audioReady;
    std::string error;
    const bool applied =
        wasOpen ? audioEngine.applySetup(audioSetup, error) : audioEngine.initialize(audioSetup, error);
    // On failure, audioReady and audioSetup stay as they were and only status reports the error.
    if (!applied) {
        status = "Audio setup failed: " + error;
        return;
    }
    if (!wasOpen) {
        // The show may be running on pictures alone; it halts where it is, so that the next Play
        // prepares the song's audio and plays it with the picture.
        haltPicturesOnlyTransport();
    }
    audioReady = true;
    // Reloads the pending setup from the engine, so the window shows the settings the engine
    // holds.
    audioSetup = audioEngine.setup();
    if (!wasOpen) {
        audioPreparation.start(2);
    }
    // error can be non-empty even after a successful apply; in that case it is appended to the
    // success message.
    status = error.empty() ? "Audio setup applied" : "Audio setup applied; " + error;
}

void OperatorUi::haltPicturesOnlyTransport() {
    // Freezes both the position and the clock base at the pictures-only clock's current value.
    // pendingAutoPlay is cleared whether or not anything was playing.
    if (playing) {
        positionSeconds = clockBaseSeconds = picturesOnlyClockSeconds();
        playing = false;
    }
    pendingAutoPlay = false;
}

} // namespace tavorn::ui
