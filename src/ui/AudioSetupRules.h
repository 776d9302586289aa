// Rules of the audio set-up window that need no window or device: item and preview texts, the EQ
// band labels, the live-apply merge, and the reverb preset list edits. Any thread; no GUI calls.
#pragma once

#include "audio/AudioEngine.h"
#include "audio/AudioSettings.h"

#include <array>
#include <cstdint>
#include <string>

namespace tavorn::ui {

// Buffer sizes offered by the "Audio buffer" combo, in frames; 0 is the driver's default.
inline constexpr std::array<std::int32_t, 6> kAudioBufferOptions{0, 64, 128, 256, 512, 1024};
// The preset list never grows beyond this many entries.
inline constexpr std::size_t kMaxReverbPresets = 64;

// "Driver Default" below 1 frame, else "%d frames" (also for a size that is not offered).
std::string audioBufferLabel(std::int32_t frames);

// Frequency label of one master EQ band: "1k", "1.2k", "31.5", "80", "630".
std::string eqBandLabel(float frequencyHz);

// Device combo texts. An item reads "label - name", an entry of the Default interface its label alone;
// the preview reads the interface label, followed by " - " and the name when there is one.
std::string audioDeviceItemText(const audio::AudioOutputDevice& device);
std::string audioDevicePreview(audio::AudioBackend backend, const std::string& deviceName);
// The list entry that stands for the chosen interface and device.
bool audioDeviceSelected(const audio::AudioOutputDevice& device, audio::AudioBackend backend,
                         const std::string& deviceName);
// Takes over an entry's interface and name (the empty name for the Default interface).
void chooseAudioDevice(const audio::AudioOutputDevice& device, audio::AudioBackend& backend, std::string& deviceName);

// The set-up handed to the engine by a live change: the engine's running set-up (its output choice
// included) with the changed parts of the working copy.
audio::AudioSetupSettings liveApplySettings(audio::AudioSetupSettings running, const audio::AudioSetupSettings& working,
                                            bool dspChanged, bool vocalChanged);
// After a live apply the changed parts of the working copy take back what the engine runs.
void takeBackLiveParts(audio::AudioSetupSettings& working, const audio::AudioSetupSettings& engine, bool dspChanged,
                       bool vocalChanged);
// Status of a live apply: the vocal message wins when both parts changed.
std::string liveApplyStatus(bool applied, bool vocalChanged, const std::string& error);

// ---- Reverb presets. `selected` is -1, or any index outside the list, for custom settings.
bool reverbPresetIsSelected(const audio::VocalMixSettings& vocal, std::int32_t selected);
// The preset's name, or "Custom".
std::string reverbPresetPreview(const audio::VocalMixSettings& vocal, std::int32_t selected);

enum class ReverbPresetSave {
    Ignored, // empty name: nothing happens
    Overwritten, // a preset of exactly that name took the current reverb
    Added, // appended as a new preset
    ListFull, // a new name while the list holds kMaxReverbPresets: nothing added
};
// Saves the current reverb under `name`: the first preset of exactly that name (case-sensitive) is
// overwritten, else one is appended while there is room. The saved preset becomes the selection.
ReverbPresetSave saveReverbPreset(audio::VocalMixSettings& vocal, std::int32_t& selected, const std::string& name);
// The status text of a save; empty for Ignored.
std::string reverbPresetSaveStatus(ReverbPresetSave result, const std::string& name);
// Removes the selected preset; the selection becomes -1 and the current reverb stays. False when
// nothing valid is selected.
bool deleteReverbPreset(audio::VocalMixSettings& vocal, std::int32_t& selected);
// Takes over preset `index` as the current reverb (all ten values) and selects it.
void chooseReverbPreset(audio::VocalMixSettings& vocal, std::int32_t& selected, std::size_t index);

// Value text of a microphone slider row: `format` applied to value x displayScale (single precision).
std::string micValueText(const char* format, float value, float displayScale);

} // namespace tavorn::ui
