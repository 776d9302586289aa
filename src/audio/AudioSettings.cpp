// Audio settings model: built-in reverb presets, audio interface names and the normalisation.
#include "audio/AudioSettings.h"

#include <algorithm>
#include <cmath>

namespace tavorn::audio {

namespace {

// Ties one backend value to the id stored in the settings and the label shown to the user.
struct BackendInfo {
    AudioBackend backend;
    const char* id;
    const char* label;
};

// infoOf indexes this table by the enum's integer value, so the entries must stay in enumerator
// order; backendFromId searches it by id instead.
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

// Example: a stored value of -1 or 42 gives the first entry, "default" with the label "System
// Default".
const BackendInfo& infoOf(AudioBackend backend) {
    const auto value = static_cast<std::int32_t>(backend);
    if (value < 0 || value >= static_cast<std::int32_t>(kBackends.size()))
        return kBackends[0];
    return kBackends[static_cast<std::size_t>(value)];
}

// Builds an enabled reverb; every field it does not set keeps its VocalReverbSettings default.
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

// Returns a fresh vector on each call. Every value lies within the ranges of forEachReverbRange,
// so normalising leaves these presets unchanged.
std::vector<VocalReverbPreset> defaultVocalReverbPresets() {
    return {
        {"Small Room", makeReverb(8.0f, 0.8f, 0.3f, 0.55f, 0.65f, 140.0f, 8500.0f, 0.55f, 0.5f)},
        {"Studio Plate", makeReverb(18.0f, 1.7f, 0.55f, 0.35f, 0.9f, 160.0f, 11000.0f, 0.85f, 0.2f)},
        {"Live Hall", makeReverb(32.0f, 2.8f, 0.82f, 0.45f, 0.82f, 120.0f, 9000.0f, 0.95f, 0.32f)},
        {"Big Stage", makeReverb(48.0f, 4.2f, 0.95f, 0.38f, 0.88f, 100.0f, 10500.0f, 1.0f, 0.38f)},
    };
}

// The match is exact and case-sensitive: "WASAPI" or any unlisted id gives Default. Every listed
// backend survives backendToId followed by backendFromId.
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
    // Without this check a NaN would pass through both std::max and std::min unchanged, because
    // every comparison with it is false.
    if (std::isnan(value))
        return fallback;
    // An infinity clamps to the nearer bound; for example clampSetting(+inf, 0, 1, 0.5) gives 1.
    return std::min(std::max(value, low), high);
}

namespace {

// Calls apply(field, low, high, default) on every ranged float of a reverb, with the model's range and
// the field's default.
template <typename Apply> void forEachReverbRange(VocalReverbSettings& reverb, Apply&& apply) {
    // A default-constructed reverb supplies each field's fallback.
    const VocalReverbSettings d;
    apply(reverb.preDelayMs, 0.0f, 199.0f, d.preDelayMs);
    apply(reverb.decaySeconds, 0.2f, 10.0f, d.decaySeconds);
    apply(reverb.roomSize, 0.0f, 1.0f, d.roomSize);
    apply(reverb.damping, 0.0f, 1.0f, d.damping);
    apply(reverb.diffusion, 0.0f, 1.0f, d.diffusion);
    apply(reverb.lowCutHz, 20.0f, 1200.0f, d.lowCutHz);
    apply(reverb.highCutHz, 1000.0f, 20000.0f, d.highCutHz);
    apply(reverb.stereoWidth, 0.0f, 1.0f, d.stereoWidth);
    apply(reverb.earlyReflections, 0.0f, 1.0f, d.earlyReflections);
}

// The same over every ranged float of a set-up: master chain, live mix, microphones, the reverb in force
// and every preset.
template <typename Apply> void forEachRange(AudioSetupSettings& settings, Apply&& apply) {
    const AudioDspSettings dspDefaults;
    AudioDspSettings& dsp = settings.dsp;
    for (float& gain : dsp.eqGainDb)
        apply(gain, -12.0f, 12.0f, 0.0f);
    apply(dsp.targetRmsDb, -30.0f, -8.0f, dspDefaults.targetRmsDb);
    apply(dsp.maxBoostDb, 0.0f, 18.0f, dspDefaults.maxBoostDb);
    apply(dsp.maxCutDb, 0.0f, 18.0f, dspDefaults.maxCutDb);
    apply(dsp.analysisFloorDb, -80.0f, -30.0f, dspDefaults.analysisFloorDb);
    apply(dsp.limiterCeilingDb, -12.0f, -0.1f, dspDefaults.limiterCeilingDb);
    apply(dsp.limiterReleaseMs, 20.0f, 1000.0f, dspDefaults.limiterReleaseMs);

    const VocalMixSettings mixDefaults;
    VocalMixSettings& vocal = settings.vocal;
    apply(vocal.trackLevelDb, -60.0f, 12.0f, mixDefaults.trackLevelDb);
    apply(vocal.vocalDryLevelDb, -60.0f, 12.0f, mixDefaults.vocalDryLevelDb);
    apply(vocal.reverbLevelDb, -60.0f, 12.0f, mixDefaults.reverbLevelDb);
    apply(vocal.masterLevelDb, -60.0f, 12.0f, mixDefaults.masterLevelDb);

    const MicInputSettings micDefaults;
    for (MicInputSettings& mic : vocal.microphones) {
        apply(mic.gainDb, -24.0f, 24.0f, micDefaults.gainDb);
        apply(mic.pan, -1.0f, 1.0f, micDefaults.pan);
        apply(mic.highPassHz, 20.0f, 300.0f, micDefaults.highPassHz);
        apply(mic.bassEqDb, -12.0f, 12.0f, micDefaults.bassEqDb);
        apply(mic.midEqDb, -12.0f, 12.0f, micDefaults.midEqDb);
        apply(mic.trebleEqDb, -12.0f, 12.0f, micDefaults.trebleEqDb);
        apply(mic.reverbSend, 0.0f, 1.0f, micDefaults.reverbSend);
    }

    forEachReverbRange(vocal.reverb, apply);
    // The reverb in force and every preset share one set of reverb ranges.
    for (VocalReverbPreset& preset : vocal.reverbPresets)
        forEachReverbRange(preset.settings, apply);
}

void clampInto(float& value, float low, float high, float fallback) {
    value = clampSetting(value, low, high, fallback);
}

// Unlike clampInto, this only replaces NaN with the fallback and an infinity with the bound on its
// side; finite values outside the range stay. Example: a mic gainDb of 30 stays 30 here but
// becomes 24 under normalizedSetup.
void makeFinite(float& value, float low, float high, float fallback) {
    if (std::isnan(value))
        value = fallback;
    else if (std::isinf(value))
        value = value > 0.0f ? high : low;
}

} // namespace

VocalReverbSettings normalizedReverb(VocalReverbSettings reverb) {
    forEachReverbRange(reverb, clampInto);
    return reverb;
}

AudioSetupSettings normalizedSetup(AudioSetupSettings settings) {
    // A bufferFrames of 0 is kept as it is; any other value is clamped, so 8 becomes 32 and 10000
    // becomes 4096.
    if (settings.bufferFrames != 0)
        settings.bufferFrames = std::clamp(settings.bufferFrames, 32, 4096);
    forEachRange(settings, clampInto);
    return settings;
}

AudioSetupSettings finiteSetup(AudioSetupSettings settings) {
    // bufferFrames is left untouched here, and no finite value is clamped.
    forEachRange(settings, makeFinite);
    return settings;
}

} // namespace tavorn::audio
