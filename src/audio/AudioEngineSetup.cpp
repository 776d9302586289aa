// AudioEngine: applying a new set-up to a ready engine, in place or by reopening devices with roll-back.
#include "audio/AudioEngine.h"

namespace tavorn::audio {

namespace {

bool outputRoutingDiffers(const AudioSetupSettings& a, const AudioSetupSettings& b) {
    return a.backend != b.backend || a.deviceName != b.deviceName || a.bufferFrames != b.bufferFrames;
}

bool microphoneRoutingDiffers(const AudioSetupSettings& a, const AudioSetupSettings& b) {
    for (std::size_t i = 0; i < a.vocal.microphones.size(); ++i) {
        const MicInputSettings& x = a.vocal.microphones[i];
        const MicInputSettings& y = b.vocal.microphones[i];
        if (x.enabled != y.enabled || x.backend != y.backend || x.deviceName != y.deviceName) {
            return true;
        }
    }
    return false;
}

} // namespace

// Handing the share over under the lock frees and allocates nothing: the texts and the list it replaces
// own no memory either.
AudioSetupSettings AudioEngine::renderShareOf(const AudioSetupSettings& settings) {
    AudioSetupSettings share = settings;
    share.deviceName = std::string();
    for (MicInputSettings& mic : share.vocal.microphones) {
        mic.deviceName = std::string();
    }
    share.vocal.reverbPresets = std::vector<VocalReverbPreset>();
    return share;
}

void AudioEngine::adoptSetup(const AudioSetupSettings& settings, bool resetMicrophones) {
    appliedSetup = settings;
    AudioSetupSettings share = renderShareOf(settings);
    std::lock_guard<std::mutex> lock(mutex);
    currentSetup = std::move(share);
    dsp.configure(currentSetup.dsp, static_cast<float>(kSampleRate));
    vocalBus.configure(currentSetup.vocal, static_cast<float>(kSampleRate));
    configureMicrophoneEq();
    if (resetMicrophones) {
        resetMicrophoneProcessing();
    }
    currentGain = trackGainFor(currentTrack);
    nextGain = trackGainFor(nextTrack);
}

bool AudioEngine::applySetup(const AudioSetupSettings& settings, std::string& error) {
    error.clear();
    const AudioSetupSettings next = normalizedSetup(settings);
    const AudioSetupSettings previous = appliedSetup;

    // An output that is not running (a roll-back that could not restore it) is reopened by any later
    // set-up, so a true result always means the output runs.
    const bool outputChange = outputRoutingDiffers(previous, next) || !deviceReady;
    const bool microphoneChange = microphoneRoutingDiffers(previous, next);

    if (!outputChange && !microphoneChange) {
        adoptSetup(next, false);
        return true;
    }

    shutdownMicInputs();
    if (outputChange) {
        shutdownDeviceOnly();
    }
    adoptSetup(next, true);

    std::string failure;
    bool failed = false;
    if (outputChange && !initializeDevice(failure)) {
        failed = true;
    }
    if (!failed && !initializeMicInputs(failure)) {
        failed = true;
    }
    if (!failed) {
        return true;
    }

    // Roll back to the settings and devices in force before the call.
    shutdownMicInputs();
    if (outputChange) {
        shutdownDeviceOnly();
    }
    adoptSetup(previous, true);
    std::string outputRestore;
    const bool outputRestored = !outputChange || initializeDevice(outputRestore);
    std::string micRestore;
    const bool micsRestored = outputRestored && initializeMicInputs(micRestore);

    error = failure;
    if (!outputRestored) {
        error += " Previous audio output could not be restored: " + outputRestore;
    } else if (!micsRestored) {
        error += " Previous microphone routing could not be restored: " + micRestore;
    }
    return false;
}

} // namespace tavorn::audio
