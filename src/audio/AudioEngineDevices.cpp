// AudioEngine: lifecycle, opening and closing the output and microphone devices, and the device lists.
#include "audio/AudioEngine.h"

#include <cstring>
#include <optional>

namespace tavorn::audio {

namespace {

// The first entry of every device list carries this name, and meansDefaultDevice treats it like an
// empty name, so a set-up that stores that entry's name opens the interface's default device
// instead of searching for a device called that.
constexpr const char* kSystemDefaultName = "System Default";
// Returned as the error when an Asio interface is chosen: the output text by initializeDevice, the
// microphone text by initializeMicInput, both before any context is created, so nothing needs
// closing.
constexpr const char* kAsioOutputText =
    "ASIO is not available in this commercial build yet. A proprietary Steinberg ASIO SDK-enabled build is required.";
constexpr const char* kAsioMicText =
    "ASIO microphone capture is not available in this commercial build yet. Use WASAPI/DirectSound/WinMM or a "
    "proprietary ASIO-enabled build.";
// Notes carried by the single Asio entry that ends each device list, an entry marked neither
// default nor available.
constexpr const char* kAsioOutputNote =
    "ASIO requires a proprietary Steinberg ASIO SDK-enabled TAVORN build. The GPL ASIO SDK is intentionally not "
    "linked into the commercial application.";
constexpr const char* kAsioInputNote =
    "ASIO microphone capture requires a proprietary Steinberg ASIO SDK-enabled TAVORN build.";

// Creates a context for one interface: the library's own order for Default, exactly one backend for
// the others. A value that maps to no backend creates nothing.
bool initContextFor(AudioBackend backend, ma_context& context) {
    // A null backend list with a count of 0 lets the library try its backends in its own order.
    if (backend == AudioBackend::Default) {
        return ma_context_init(nullptr, 0, nullptr, &context) == MA_SUCCESS;
    }
    // Asio and unknown values map to no backend and return false before any context exists;
    // callers set their contextReady flag only on success, so a failure leaves nothing to uninit.
    ma_backend library{};
    if (!AudioEngine::toMiniaudioBackend(backend, library)) {
        return false;
    }
    // Exactly one backend is passed, so if that backend cannot start, no other backend is tried in
    // its place.
    return ma_context_init(&library, 1, nullptr, &context) == MA_SUCCESS;
}

bool meansDefaultDevice(const std::string& deviceName) {
    // Either form keeps pDeviceID null, which opens the default device of the chosen interface.
    return deviceName.empty() || deviceName == kSystemDefaultName;
}

// Stopping first wakes the device's worker: a PulseAudio stream whose device went away (a microphone
// unplugged) delivers no more events, and an uninit alone would wait for one forever.
void stopThenUninit(ma_device& device) {
    ma_device_stop(&device);
    ma_device_uninit(&device);
}

// Kept apart so callers can report a failed enumeration and a missing device with different
// messages.
enum class LookUp { Found, EnumerationFailed, NotFound };

// The first device of the context's own enumeration whose name equals deviceName byte for byte.
LookUp findDevice(ma_context& context, ma_device_type type, const std::string& deviceName, ma_device_id& id) {
    ma_device_info* playback = nullptr;
    ma_uint32 playbackCount = 0;
    ma_device_info* capture = nullptr;
    ma_uint32 captureCount = 0;
    // The library fills the playback and capture lists in one call; the arrays belong to the
    // context, which is why the id is copied into the caller's variable.
    if (ma_context_get_devices(&context, &playback, &playbackCount, &capture, &captureCount) != MA_SUCCESS) {
        return LookUp::EnumerationFailed;
    }
    ma_device_info* infos = type == ma_device_type_playback ? playback : capture;
    const ma_uint32 count = type == ma_device_type_playback ? playbackCount : captureCount;
    for (ma_uint32 i = 0; i < count; ++i) {
        // With several devices of the same name, only the first can be chosen by name.
        if (deviceName == infos[i].name) {
            id = infos[i].id;
            return LookUp::Found;
        }
    }
    return LookUp::NotFound;
}

std::vector<AudioOutputDevice> enumerateDevices(ma_device_type type, const char* asioNote) {
    std::vector<AudioOutputDevice> list;
    // Every list starts with this fixed entry (default and available) and ends with the Asio
    // entry, so a list holds at least those two.
    list.push_back({AudioBackend::Default, kSystemDefaultName, true, true, {}});
    // Only PulseAudio, Alsa and Jack are probed; a backend whose context fails to start is skipped
    // without any message.
    for (AudioBackend backend : {AudioBackend::PulseAudio, AudioBackend::Alsa, AudioBackend::Jack}) {
        ma_context context{};
        if (!initContextFor(backend, context)) {
            continue;
        }
        ma_device_info* playback = nullptr;
        ma_uint32 playbackCount = 0;
        ma_device_info* capture = nullptr;
        ma_uint32 captureCount = 0;
        // A failed enumeration adds no entries, but the context is still closed below.
        if (ma_context_get_devices(&context, &playback, &playbackCount, &capture, &captureCount) == MA_SUCCESS) {
            ma_device_info* infos = type == ma_device_type_playback ? playback : capture;
            const ma_uint32 count = type == ma_device_type_playback ? playbackCount : captureCount;
            for (ma_uint32 i = 0; i < count; ++i) {
                // The name is copied into a std::string here, before the context that owns the
                // device information is closed.
                list.push_back({backend, infos[i].name, infos[i].isDefault != 0, true, {}});
            }
        }
        ma_context_uninit(&context);
    }
    list.push_back({AudioBackend::Asio, "ASIO", false, false, asioNote});
    return list;
}

} // namespace

// ============================================================================================
// Device lists
// ============================================================================================

std::vector<AudioOutputDevice> AudioEngine::enumerateOutputDevices(std::string& error) {
    // The error is cleared and never set: a failing backend shows up only as missing entries.
    error.clear();
    return enumerateDevices(ma_device_type_playback, kAsioOutputNote);
}

std::vector<AudioOutputDevice> AudioEngine::enumerateInputDevices(std::string& error) {
    error.clear();
    return enumerateDevices(ma_device_type_capture, kAsioInputNote);
}

// ============================================================================================
// Lifecycle
// ============================================================================================

bool AudioEngine::initialize(std::string& error) { return initialize(AudioSetupSettings{}, error); }

bool AudioEngine::initialize(const AudioSetupSettings& settings, std::string& error) {
    error.clear();
    // A second call reconfigures through applySetup instead of opening a second output device.
    if (initialized) {
        return applySetup(settings, error);
    }
    // Adopted before opening, because initializeDevice and initializeMicInput read appliedSetup;
    // true also clears the microphone filter state. The settings stay adopted when the output then
    // fails.
    adoptSetup(normalizedSetup(settings), true);
    // On an output failure the microphones are not tried and initialized stays false, so a later
    // call opens everything afresh.
    if (!initializeDevice(error)) {
        return false;
    }
    std::string micError;
    // A microphone failure is not fatal: with micError "Mic 2: Unable to start selected
    // microphone." the call returns true with "Audio output ready; microphone warning: Mic 2:
    // Unable to start selected microphone.", and both microphones are closed.
    if (!initializeMicInputs(micError)) {
        error = "Audio output ready; microphone warning: " + micError;
    }
    initialized = true;
    return true;
}

AudioSetupSettings AudioEngine::setup() const { return appliedSetup; }

void AudioEngine::shutdown() {
    playing.store(false);
    // The devices are closed before the lock is taken, as the engine's threading rule requires;
    // once uninit returns, their callbacks no longer run.
    shutdownMicInputs();
    shutdownDeviceOnly();
    std::shared_ptr<const AudioBuffer> releasedCurrent;
    std::shared_ptr<const AudioBuffer> releasedNext;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The buffers move into locals declared outside the locked scope, so they are released at
        // the end of the function, after the lock is dropped.
        releasedCurrent = std::move(currentTrack);
        releasedNext = std::move(nextTrack);
        currentTrack.reset();
        nextTrack.reset();
        currentGain = 1.0f;
        nextGain = 1.0f;
        fading = false;
        fadeFrames = 0;
        currentStartFrame = 0;
        currentFrame = 0;
        currentEndFrame = 0;
        nextStartFrame = 0;
        nextFrame = 0;
        nextEndFrame = 0;
        // The processors and the microphone filter state are reset under the lock, which
        // resetMicrophoneProcessing expects to be held.
        dsp.reset();
        vocalBus.reset();
        resetMicrophoneProcessing();
    }
    initialized = false;
}

// ============================================================================================
// Output device
// ============================================================================================

bool AudioEngine::initializeDevice(std::string& error) {
    error.clear();
    // Reads the owner's copy of the settings, so no lock is needed while the device is opened.
    const AudioBackend backend = appliedSetup.backend;
    const std::string& deviceName = appliedSetup.deviceName;
    const int bufferFrames = appliedSetup.bufferFrames;
    if (backend == AudioBackend::Asio) {
        error = kAsioOutputText;
        return false;
    }
    if (!initContextFor(backend, context)) {
        error = "Unable to initialize audio backend " + std::string(backendLabel(backend)) + ".";
        return false;
    }
    // Set as soon as the context exists, so each later failure path can close it through
    // shutdownDeviceOnly.
    contextReady = true;

    // Left empty for the default device, which makes pDeviceID null below.
    std::optional<ma_device_id> deviceId;
    if (!meansDefaultDevice(deviceName)) {
        ma_device_id id{};
        switch (findDevice(context, ma_device_type_playback, deviceName, id)) {
        case LookUp::EnumerationFailed:
            shutdownDeviceOnly();
            error = "Unable to enumerate the selected audio backend.";
            return false;
        case LookUp::NotFound:
            shutdownDeviceOnly();
            error = "The selected audio output device is no longer available: " + deviceName;
            return false;
        case LookUp::Found:
            deviceId = id;
            break;
        }
    }

    ma_device_config config = ma_device_config_init(ma_device_type_playback);
    config.playback.format = ma_format_f32;
    config.playback.channels = kChannels;
    config.playback.pDeviceID = deviceId ? &*deviceId : nullptr;
    config.sampleRate = kSampleRate;
    // Zero or negative leaves the period size to the library; 256, for example, requests periods
    // of 256 frames.
    if (bufferFrames > 0) {
        config.periodSizeInFrames = static_cast<ma_uint32>(bufferFrames);
    }
    config.dataCallback = &AudioEngine::dataCallback;
    // dataCallback finds the engine through this pointer, one reason the engine can be neither
    // copied nor moved.
    config.pUserData = this;
    if (ma_device_init(&context, &config, &device) != MA_SUCCESS) {
        shutdownDeviceOnly();
        error = "Unable to initialize the selected audio output device.";
        return false;
    }
    // Set before the start so that a failed start still uninits the device.
    deviceReady = true;
    if (ma_device_start(&device) != MA_SUCCESS) {
        shutdownDeviceOnly();
        error = "Unable to start the selected audio output device.";
        return false;
    }
    return true;
}

void AudioEngine::shutdownDeviceOnly() {
    // Each step is guarded by its flag, so a repeated call, or one after a partial open, closes
    // only what is open.
    if (deviceReady) {
        stopThenUninit(device);
        deviceReady = false;
    }
    if (contextReady) {
        ma_context_uninit(&context);
        contextReady = false;
    }
}

// ============================================================================================
// Microphones
// ============================================================================================

bool AudioEngine::initializeMicInput(std::size_t index, std::string& error) {
    error.clear();
    // Only indices 0 and 1 exist, matching the two MicRuntime entries.
    if (index > 1) {
        error = "Invalid microphone index.";
        return false;
    }
    const MicInputSettings& settings = appliedSetup.vocal.microphones[index];
    const int bufferFrames = appliedSetup.bufferFrames;
    MicRuntime& mic = mics[index];
    {
        // Both indexes are reset under the engine lock, which the render holds while reading the
        // rings, so it never sees one index reset without the other.
        std::lock_guard<std::mutex> lock(mutex);
        mic.writeIndex.store(0);
        mic.readIndex.store(0);
    }
    // A disabled microphone counts as success, with an empty ring and no context or device.
    if (!settings.enabled) {
        return true;
    }
    if (settings.backend == AudioBackend::Asio) {
        error = kAsioMicText;
        return false;
    }
    if (!initContextFor(settings.backend, mic.context)) {
        error = "Unable to initialize microphone backend " + std::string(backendLabel(settings.backend)) + ".";
        return false;
    }
    mic.contextReady = true;

    std::optional<ma_device_id> deviceId;
    if (!meansDefaultDevice(settings.deviceName)) {
        ma_device_id id{};
        switch (findDevice(mic.context, ma_device_type_capture, settings.deviceName, id)) {
        case LookUp::EnumerationFailed:
            shutdownMicInput(index);
            error = "Unable to enumerate microphone devices.";
            return false;
        case LookUp::NotFound:
            shutdownMicInput(index);
            error = "Selected microphone is no longer available: " + settings.deviceName;
            return false;
        case LookUp::Found:
            deviceId = id;
            break;
        }
    }

    ma_device_config config = ma_device_config_init(ma_device_type_capture);
    config.capture.format = ma_format_f32;
    // Mono capture: each frame is one sample written into this microphone's ring.
    config.capture.channels = 1;
    config.capture.pDeviceID = deviceId ? &*deviceId : nullptr;
    config.sampleRate = kSampleRate;
    if (bufferFrames > 0) {
        config.periodSizeInFrames = static_cast<ma_uint32>(bufferFrames);
    }
    config.performanceProfile = ma_performance_profile_low_latency;
    config.dataCallback = &AudioEngine::captureCallback;
    // captureCallback receives this microphone's MicRuntime, so each device writes only its own
    // ring.
    config.pUserData = &mic;
    if (ma_device_init(&mic.context, &config, &mic.device) != MA_SUCCESS) {
        shutdownMicInput(index);
        error = "Unable to initialize selected microphone.";
        return false;
    }
    // Set before the start so that a failed start still uninits the device.
    mic.deviceReady = true;
    if (ma_device_start(&mic.device) != MA_SUCCESS) {
        shutdownMicInput(index);
        error = "Unable to start selected microphone.";
        return false;
    }
    return true;
}

bool AudioEngine::initializeMicInputs(std::string& error) {
    error.clear();
    // Stops at the first failure and closes both, so either every enabled microphone runs or none
    // does; the index shown is one-based.
    for (std::size_t index = 0; index < mics.size(); ++index) {
        std::string micError;
        if (!initializeMicInput(index, micError)) {
            shutdownMicInputs();
            error = "Mic " + std::to_string(index + 1) + ": " + micError;
            return false;
        }
    }
    return true;
}

void AudioEngine::shutdownMicInput(std::size_t index) {
    // Out-of-range indices are ignored.
    if (index > 1) {
        return;
    }
    MicRuntime& mic = mics[index];
    if (mic.deviceReady) {
        stopThenUninit(mic.device);
        mic.deviceReady = false;
    }
    if (mic.contextReady) {
        ma_context_uninit(&mic.context);
        mic.contextReady = false;
    }
    // The lock is taken only after the device is closed; emptying the ring means a reopened
    // microphone starts without old samples.
    std::lock_guard<std::mutex> lock(mutex);
    mic.writeIndex.store(0);
    mic.readIndex.store(0);
}

void AudioEngine::shutdownMicInputs() {
    shutdownMicInput(0);
    shutdownMicInput(1);
}

void AudioEngine::configureMicrophoneEq() {
    // Reads the render's share of the settings, which the caller's held lock guards, and
    // configures each equaliser for 48,000 Hz with its three band gains in dB.
    for (std::size_t i = 0; i < mics.size(); ++i) {
        const MicInputSettings& settings = currentSetup.vocal.microphones[i];
        mics[i].eq.configure(static_cast<float>(kSampleRate), settings.bassEqDb, settings.midEqDb, settings.trebleEqDb);
    }
    // The mix factors are recomputed in the same locked step, so the render never uses a new
    // equaliser with old factors.
    updateMicMixCoefficients();
}

void AudioEngine::resetMicrophoneProcessing() {
    for (MicRuntime& mic : mics) {
        // Clears the high-pass filter's previous input and output, so no history from earlier
        // audio carries into the next frames.
        mic.highPassState = {0.0f, 0.0f};
        mic.eq.reset();
    }
}

} // namespace tavorn::audio
