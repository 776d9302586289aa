// Audio settings model: built-in reverb presets, audio interface names and the normalisation.
#include "audio/AudioSettings.h"

#include <algorithm>
#include <cmath>

namespace tavorn::audio {

namespace {

struct BackendInfo {
    AudioBackend backend;
    const char* id;
    const char* label;
};

constexpr std::array<BackendInfo, 9> kBackends{{
    {AudioBackend::Default, "default", "System Default"},
    {AudioBackend::Wasapi, "wasapi", "WASAPI"},
    {AudioBackend::DirectSound, "directsound", "DirectSound"},
    {AudioBackend::WinMM, "winmm", "Windows Multimedia"},
    {AudioBackend::CoreAudio, "coreaudio", "CoreAudio"},
    {AudioBackend::PulseAudio, "pulseaudio", "PulseAudio"},
    {AudioBackend::Alsa, "alsa", "ALSA"},
    {AudioBackend::Jack, "jack", "JACK"},
    {AudioBackend::Asio, "asio", "ASIO"},
}};

const BackendInfo& infoOf(AudioBackend backend) {
    const auto value = static_cast<std::int32_t>(backend);
    if (value < 0 || value >= static_cast<std::int32_t>(kBackends.size()))
        return kBackends[0];
    return kBackends[static_cast<std::size_t>(value)];
}

VocalReverbSettings makeReverb(float preDelayMs, float decaySeconds, float roomSize, float damping, float diffusion,
                               float lowCutHz, float highCutHz, float stereoWidth, float earlyReflections) {
    VocalReverbSettings reverb;
    reverb.enabled = true;
    reverb.preDelayMs = preDelayMs;
    reverb.decaySeconds = decaySeconds;
    reverb.roomSize = roomSize;
    reverb.damping = damping;
    reverb.diffusion = diffusion;
    reverb.lowCutHz = lowCutHz;
    reverb.highCutHz = highCutHz;
    reverb.stereoWidth = stereoWidth;
    reverb.earlyReflections = earlyReflections;
    return reverb;
}

} // namespace

std::vector<VocalReverbPreset> defaultVocalReverbPresets() {
    return {
        {"Small Room", makeReverb(8.0f, 0.8f, 0.3f, 0.55f, 0.65f, 140.0f, 8500.0f, 0.55f, 0.5f)},
        {"Studio Plate", makeReverb(18.0f, 1.7f, 0.55f, 0.35f, 0.9f, 160.0f, 11000.0f, 0.85f, 0.2f)},
        {"Live Hall", makeReverb(32.0f, 2.8f, 0.82f, 0.45f, 0.82f, 120.0f, 9000.0f, 0.95f, 0.32f)},
        {"Big Stage", makeReverb(48.0f, 4.2f, 0.95f, 0.38f, 0.88f, 100.0f, 10500.0f, 1.0f, 0.38f)},
    };
}

AudioBackend backendFromId(std::string_view id) {
    for (const BackendInfo& info : kBackends) {
        if (id == info.id)
            return info.backend;
    }
    return AudioBackend::Default;
}

std::string backendToId(AudioBackend backend) { return infoOf(backend).id; }

std::string backendLabel(AudioBackend backend) { return infoOf(backend).label; }

float clampSetting(float value, float low, float high, float fallback) {
    if (std::isnan(value))
        return fallback;
    return std::min(std::max(value, low), high);
}

VocalReverbSettings normalizedReverb(VocalReverbSettings reverb) {
    const VocalReverbSettings d;
    reverb.preDelayMs = clampSetting(reverb.preDelayMs, 0.0f, 199.0f, d.preDelayMs);
    reverb.decaySeconds = clampSetting(reverb.decaySeconds, 0.2f, 10.0f, d.decaySeconds);
    reverb.roomSize = clampSetting(reverb.roomSize, 0.0f, 1.0f, d.roomSize);
    reverb.damping = clampSetting(reverb.damping, 0.0f, 1.0f, d.damping);
    reverb.diffusion = clampSetting(reverb.diffusion, 0.0f, 1.0f, d.diffusion);
    reverb.lowCutHz = clampSetting(reverb.lowCutHz, 20.0f, 1200.0f, d.lowCutHz);
    reverb.highCutHz = clampSetting(reverb.highCutHz, 1000.0f, 20000.0f, d.highCutHz);
    reverb.stereoWidth = clampSetting(reverb.stereoWidth, 0.0f, 1.0f, d.stereoWidth);
    reverb.earlyReflections = clampSetting(reverb.earlyReflections, 0.0f, 1.0f, d.earlyReflections);
    return reverb;
}

AudioSetupSettings normalizedSetup(AudioSetupSettings settings) {
    if (settings.bufferFrames != 0)
        settings.bufferFrames = std::clamp(settings.bufferFrames, 32, 4096);

    const AudioDspSettings dspDefaults;
    AudioDspSettings& dsp = settings.dsp;
    for (float& gain : dsp.eqGainDb)
        gain = clampSetting(gain, -12.0f, 12.0f, 0.0f);
    dsp.targetRmsDb = clampSetting(dsp.targetRmsDb, -30.0f, -8.0f, dspDefaults.targetRmsDb);
    dsp.maxBoostDb = clampSetting(dsp.maxBoostDb, 0.0f, 18.0f, dspDefaults.maxBoostDb);
    dsp.maxCutDb = clampSetting(dsp.maxCutDb, 0.0f, 18.0f, dspDefaults.maxCutDb);
    dsp.analysisFloorDb = clampSetting(dsp.analysisFloorDb, -80.0f, -30.0f, dspDefaults.analysisFloorDb);
    dsp.limiterCeilingDb = clampSetting(dsp.limiterCeilingDb, -12.0f, -0.1f, dspDefaults.limiterCeilingDb);
    dsp.limiterReleaseMs = clampSetting(dsp.limiterReleaseMs, 20.0f, 1000.0f, dspDefaults.limiterReleaseMs);

    const VocalMixSettings mixDefaults;
    VocalMixSettings& vocal = settings.vocal;
    vocal.trackLevelDb = clampSetting(vocal.trackLevelDb, -60.0f, 12.0f, mixDefaults.trackLevelDb);
    vocal.vocalDryLevelDb = clampSetting(vocal.vocalDryLevelDb, -60.0f, 12.0f, mixDefaults.vocalDryLevelDb);
    vocal.reverbLevelDb = clampSetting(vocal.reverbLevelDb, -60.0f, 12.0f, mixDefaults.reverbLevelDb);
    vocal.masterLevelDb = clampSetting(vocal.masterLevelDb, -60.0f, 12.0f, mixDefaults.masterLevelDb);

    const MicInputSettings micDefaults;
    for (MicInputSettings& mic : vocal.microphones) {
        mic.gainDb = clampSetting(mic.gainDb, -24.0f, 24.0f, micDefaults.gainDb);
        mic.pan = clampSetting(mic.pan, -1.0f, 1.0f, micDefaults.pan);
        mic.highPassHz = clampSetting(mic.highPassHz, 20.0f, 300.0f, micDefaults.highPassHz);
        mic.bassEqDb = clampSetting(mic.bassEqDb, -12.0f, 12.0f, micDefaults.bassEqDb);
        mic.midEqDb = clampSetting(mic.midEqDb, -12.0f, 12.0f, micDefaults.midEqDb);
        mic.trebleEqDb = clampSetting(mic.trebleEqDb, -12.0f, 12.0f, micDefaults.trebleEqDb);
        mic.reverbSend = clampSetting(mic.reverbSend, 0.0f, 1.0f, micDefaults.reverbSend);
    }

    vocal.reverb = normalizedReverb(vocal.reverb);
    for (VocalReverbPreset& preset : vocal.reverbPresets)
        preset.settings = normalizedReverb(preset.settings);
    return settings;
}

} // namespace tavorn::audio
