// Rules of the audio set-up window that need no window or device.
#include "ui/AudioSetupRules.h"

#include <cmath>
#include <cstdio>

namespace tavorn::ui {

std::string audioBufferLabel(std::int32_t frames) {
    // Zero and any negative count read as the driver's default.
    if (frames < 1) {
        return "Driver Default";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d frames", frames);
    return text;
}

std::string eqBandLabel(float frequencyHz) {
    char text[32];
    // Kilohertz with two significant digits: 1600 gives "1.6k", 16000 gives "16k".
    if (frequencyHz >= 1000.0f) {
        const float kilo = frequencyHz / 1000.0f;
        std::snprintf(text, sizeof text, "%.2gk", static_cast<double>(kilo));
    } else if (frequencyHz < 100.0f && frequencyHz != std::floor(frequencyHz)) {
        // Reached only for a fractional value under 100, such as 31.5; whole values like 80, and
        // values from 100 to 999, take the %.0f branch.
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(frequencyHz));
    } else {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(frequencyHz));
    }
    return text;
}

std::string audioDeviceItemText(const audio::AudioOutputDevice& device) {
    // Entries of the Default interface show the label alone, whatever name they carry.
    if (device.backend == audio::AudioBackend::Default) {
        return audio::backendLabel(device.backend);
    }
    return audio::backendLabel(device.backend) + " - " + device.name;
}

std::string audioDevicePreview(audio::AudioBackend backend, const std::string& deviceName) {
    std::string text = audio::backendLabel(backend);
    // An empty name, as stored for the Default interface, adds nothing after the label.
    if (!deviceName.empty()) {
        text += " - " + deviceName;
    }
    return text;
}

bool audioDeviceSelected(const audio::AudioOutputDevice& device, audio::AudioBackend backend,
                         const std::string& deviceName) {
    if (device.backend != backend) {
        return false;
    }
    // The Default entry also matches the empty name that chooseAudioDevice stores for it, so it
    // stays marked after being picked.
    return device.name == deviceName || (device.backend == audio::AudioBackend::Default && deviceName.empty());
}

void chooseAudioDevice(const audio::AudioOutputDevice& device, audio::AudioBackend& backend, std::string& deviceName) {
    backend = device.backend;
    // The empty name for Default keeps the stored choice in step with audioDevicePreview and
    // audioDeviceSelected.
    deviceName = device.backend == audio::AudioBackend::Default ? std::string() : device.name;
}

// `running` is taken by value, so the output choice and every unflagged part come from the engine,
// and only the flagged parts come from the working copy.
audio::AudioSetupSettings liveApplySettings(audio::AudioSetupSettings running, const audio::AudioSetupSettings& working,
                                            bool dspChanged, bool vocalChanged) {
    if (dspChanged) {
        running.dsp = working.dsp;
    }
    if (vocalChanged) {
        running.vocal = working.vocal;
    }
    return running;
}

void takeBackLiveParts(audio::AudioSetupSettings& working, const audio::AudioSetupSettings& engine, bool dspChanged,
                       bool vocalChanged) {
    // Only flagged parts are taken back, so edits in other parts of the working copy survive.
    if (dspChanged) {
        working.dsp = engine.dsp;
    }
    if (vocalChanged) {
        working.vocal = engine.vocal;
    }
}

std::string liveApplyStatus(bool applied, bool vocalChanged, const std::string& error) {
    if (!applied) {
        // On failure the change flags play no part, and the error text is appended as given.
        return "Realtime audio update failed: " + error;
    }
    return vocalChanged ? "Realtime vocal mixer / reverb updated" : "Realtime EQ / DSP updated";
}

bool reverbPresetIsSelected(const audio::VocalMixSettings& vocal, std::int32_t selected) {
    // A negative selection fails the first test and is never converted to an unsigned size.
    return selected >= 0 && static_cast<std::size_t>(selected) < vocal.reverbPresets.size();
}

std::string reverbPresetPreview(const audio::VocalMixSettings& vocal, std::int32_t selected) {
    if (!reverbPresetIsSelected(vocal, selected)) {
        return "Custom";
    }
    return vocal.reverbPresets[static_cast<std::size_t>(selected)].name;
}

ReverbPresetSave saveReverbPreset(audio::VocalMixSettings& vocal, std::int32_t& selected, const std::string& name) {
    if (name.empty()) {
        return ReverbPresetSave::Ignored;
    }
    // The search runs before the size check, so an existing name is still overwritten when the
    // list already holds 64 presets.
    for (std::size_t i = 0; i < vocal.reverbPresets.size(); ++i) {
        if (vocal.reverbPresets[i].name == name) {
            vocal.reverbPresets[i].settings = vocal.reverb;
            selected = static_cast<std::int32_t>(i);
            return ReverbPresetSave::Overwritten;
        }
    }
    // On ListFull neither the list nor `selected` changes.
    if (vocal.reverbPresets.size() >= kMaxReverbPresets) {
        return ReverbPresetSave::ListFull;
    }
    vocal.reverbPresets.push_back({name, vocal.reverb});
    // The new preset is last; with 4 presets it becomes index 4.
    selected = static_cast<std::int32_t>(vocal.reverbPresets.size() - 1);
    return ReverbPresetSave::Added;
}

std::string reverbPresetSaveStatus(ReverbPresetSave result, const std::string& name) {
    switch (result) {
    case ReverbPresetSave::Overwritten:
    case ReverbPresetSave::Added:
        return "Vocal reverb preset saved: " + name;
    case ReverbPresetSave::ListFull:
        return "Vocal reverb preset not saved: the list is full (64 presets)";
    case ReverbPresetSave::Ignored:
        // Ignored leaves the switch and reaches the empty return.
        break;
    }
    return {};
}

bool deleteReverbPreset(audio::VocalMixSettings& vocal, std::int32_t& selected) {
    if (!reverbPresetIsSelected(vocal, selected)) {
        return false;
    }
    // Presets after the removed one move down by one index.
    vocal.reverbPresets.erase(vocal.reverbPresets.begin() + selected);
    selected = -1;
    return true;
}

void chooseReverbPreset(audio::VocalMixSettings& vocal, std::int32_t& selected, std::size_t index) {
    // An out-of-range index leaves both the reverb and the selection unchanged.
    if (index >= vocal.reverbPresets.size()) {
        return;
    }
    vocal.reverb = vocal.reverbPresets[index].settings;
    selected = static_cast<std::int32_t>(index);
}

std::string micValueText(const char* format, float value, float displayScale) {
    char text[64];
    // The product is formed in float and then widened for the printf-style call: format "%.0f",
    // value 0.25 and scale 100 give "25".
    const float shown = value * displayScale;
    std::snprintf(text, sizeof text, format, static_cast<double>(shown));
    return text;
}

} // namespace tavorn::ui
