// The audio set-up of the show as one plain value: output device, master chain, microphones, live mix
// and vocal reverb, with the audio interface enumeration and the normalisation into every range.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavorn::audio {

// Audio interface of a device. The settings file stores the identifier, the interface shows the label.
enum class AudioBackend : std::int32_t {
    Default = 0,
    Wasapi = 1,
    DirectSound = 2,
    WinMM = 3,
    CoreAudio = 4,
    PulseAudio = 5,
    Alsa = 6,
    Jack = 7,
    Asio = 8,
};

// Master chain: 32-band graphic equaliser, automatic level, peak limiter.
struct AudioDspSettings {
    static constexpr std::size_t kEqBandCount = 32;
    static constexpr std::array<float, kEqBandCount> kEqFrequenciesHz{
        16.0f,   20.0f,   25.0f,   31.5f,   40.0f,   50.0f,   63.0f,    80.0f,    100.0f,   125.0f,  160.0f,
        200.0f,  250.0f,  315.0f,  400.0f,  500.0f,  630.0f,  800.0f,   1000.0f,  1250.0f,  1600.0f, 2000.0f,
        2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f, 20000.0f};

    bool eqEnabled = false;
    std::array<float, kEqBandCount> eqGainDb{}; // dB, -12..12
    bool autoLevelEnabled = true;
    float targetRmsDb = -18.0f; // dBFS, -30..-8
    float maxBoostDb = 12.0f; // dB, 0..18
    float maxCutDb = 12.0f; // dB, 0..18
    float analysisFloorDb = -55.0f; // dBFS, -80..-30
    bool limiterEnabled = true;
    float limiterCeilingDb = -1.0f; // dBFS, -12..-0.1
    float limiterReleaseMs = 120.0f; // ms, 20..1000

    bool operator==(const AudioDspSettings&) const = default;
};

// One live microphone.
struct MicInputSettings {
    bool enabled = false;
    AudioBackend backend = AudioBackend::Default;
    std::string deviceName; // empty or "System Default": the interface's default device
    bool mute = false;
    float gainDb = 0.0f; // dB, -24..24
    float pan = 0.0f; // -1 left .. 1 right
    float highPassHz = 80.0f; // Hz, 20..300
    float bassEqDb = 0.0f; // dB, -12..12, low shelf at 120 Hz
    float midEqDb = 0.0f; // dB, -12..12, peak at 1500 Hz
    float trebleEqDb = 0.0f; // dB, -12..12, high shelf at 8000 Hz
    float reverbSend = 0.35f; // 0..1

    bool operator==(const MicInputSettings&) const = default;
};

struct VocalReverbSettings {
    bool enabled = true;
    float preDelayMs = 24.0f; // ms, 0..199
    float decaySeconds = 1.8f; // s, 0.2..10
    float roomSize = 0.65f; // 0..1
    float damping = 0.45f; // 0..1
    float diffusion = 0.75f; // 0..1
    float lowCutHz = 120.0f; // Hz, 20..1200
    float highCutHz = 9000.0f; // Hz, 1000..20000
    float stereoWidth = 0.8f; // 0 mono .. 1 full width
    float earlyReflections = 0.25f; // 0..1

    bool operator==(const VocalReverbSettings&) const = default;
};

struct VocalReverbPreset {
    std::string name;
    VocalReverbSettings settings;

    bool operator==(const VocalReverbPreset&) const = default;
};

// A new list of the four built-in presets: "Small Room", "Studio Plate", "Live Hall", "Big Stage".
std::vector<VocalReverbPreset> defaultVocalReverbPresets();

// Microphones, live mixer and vocal reverb.
struct VocalMixSettings {
    std::array<MicInputSettings, 2> microphones{}; // "Mic 1", "Mic 2"
    bool trackMute = false;
    float trackLevelDb = 0.0f; // dB, -60..12
    float vocalDryLevelDb = 0.0f; // dB, -60..12
    bool reverbMute = false;
    float reverbLevelDb = -6.0f; // dB, -60..12
    bool masterMute = false;
    float masterLevelDb = 0.0f; // dB, -60..12
    bool monoOutput = false;
    VocalReverbSettings reverb;
    std::vector<VocalReverbPreset> reverbPresets = defaultVocalReverbPresets();

    bool operator==(const VocalMixSettings&) const = default;
};

struct AudioSetupSettings {
    AudioBackend backend = AudioBackend::Default;
    std::string deviceName; // empty or "System Default": the interface's default device
    std::int32_t bufferFrames = 0; // 0 leaves the period to the driver, else 32..4096
    AudioDspSettings dsp;
    VocalMixSettings vocal;

    // Member by member in declaration order; floats by ordinary equality, so -0 equals 0.
    bool operator==(const AudioSetupSettings&) const = default;
};

// Identifier text to enumerator, exact and case-sensitive; anything unknown gives Default.
AudioBackend backendFromId(std::string_view id);
// "default" for Default and for any value outside the enumeration.
std::string backendToId(AudioBackend backend);
// "System Default" for Default and for any value outside the enumeration.
std::string backendLabel(AudioBackend backend);

// Clamps value into low..high; a NaN gives fallback. Used wherever a setting enters a range.
float clampSetting(float value, float low, float high, float fallback);

// The state of a decaying filter or reverb ends in subnormal numbers, and float rounding can hold a
// feedback loop on one of them for good, where every operation is slow. Every kTinyStateFrames frames
// the processors pass their recursive states through flushTiny: magnitudes below 1e-25 (-500 dB)
// become 0, all others stay exactly as they are.
constexpr float kTinyStateLevel = 1e-25f;
constexpr int kTinyStateFrames = 2048;
inline float flushTiny(float x) { return (x < kTinyStateLevel && x > -kTinyStateLevel) ? 0.0f : x; }

// The reverb fields clamped into their ranges; a NaN becomes the field's default.
VocalReverbSettings normalizedReverb(VocalReverbSettings reverb);

// Every numeric field clamped into its range (a NaN becomes the field's default); backends, device
// names, switches, mutes, preset names and the preset list's length and order stay. Any thread.
AudioSetupSettings normalizedSetup(AudioSetupSettings settings);

// Every numeric field made a finite number: a NaN becomes the field's default, an infinity the bound of
// its range on its side. Finite values, in range or not, and everything else stay. What a settings file
// is written from, since the file can hold no NaN or infinity. Any thread.
AudioSetupSettings finiteSetup(AudioSetupSettings settings);

} // namespace tavorn::audio
