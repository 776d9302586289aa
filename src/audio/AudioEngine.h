#pragma once
// The show's audio engine: one output device and up to two microphones, the track player with
// automatic level and crossfade into the next song, the microphone processing, the vocal bus and the
// master chain, at a fixed 48,000 frames per second, stereo, 32-bit float.
//
// Threads. Every public operation runs on the owner's thread unless its line says otherwise. The
// lifecycle operations (initialize, applySetup, setup, shutdown) run one at a time. The playback
// callback holds the engine lock for each whole block; the capture callbacks never take it; the lock
// is never held while a device is opened, started or closed.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <miniaudio.h>

#include "audio/AudioProcessor.h"
#include "audio/AudioSettings.h"
#include "audio/DspProcessor.h"
#include "audio/MicEq3Band.h"
#include "audio/VocalBusProcessor.h"

namespace tavorn::audio {

// One entry of a device list, used for playback and capture devices alike.
struct AudioOutputDevice {
    AudioBackend backend = AudioBackend::Default;
    std::string name;
    bool isDefault = false;
    bool available = false;
    std::string note;
};

class AudioEngine {
public:
    static constexpr unsigned kSampleRate = 48000;
    static constexpr unsigned kChannels = 2;
    static constexpr std::size_t kMicRingSize = 16384;
    // A ring further ahead than this drops its backlog down to kMicRingKeptLag samples.
    static constexpr std::uint64_t kMicRingMaxLag = 2048;
    static constexpr std::uint64_t kMicRingKeptLag = 256;

    struct MicRuntime {
        ma_context context{};
        ma_device device{};
        bool contextReady = false;
        bool deviceReady = false;
        std::array<float, kMicRingSize> ring{};
        std::atomic<std::uint64_t> writeIndex{0};
        std::atomic<std::uint64_t> readIndex{0};
        std::array<float, 2> highPassState{}; // previous input, previous output
        MicEq3Band eq;
    };

    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    AudioEngine(AudioEngine&&) = delete;
    AudioEngine& operator=(AudioEngine&&) = delete;

    // ---- Lifecycle (owner's thread, one at a time) ----
    // Opens the output, then the enabled microphones. True as soon as the output runs; a non-empty
    // error after true is a microphone warning. On a ready engine this is applySetup.
    bool initialize(const AudioSetupSettings& settings, std::string& error);
    // initialize with default settings: default interface and device, microphones off.
    bool initialize(std::string& error);
    // Changes the settings of a ready engine: in place when no device setting differs, otherwise
    // by reopening the devices, rolling back to the previous settings on failure.
    bool applySetup(const AudioSetupSettings& settings, std::string& error);
    // A copy of the settings in force, from the owner's own copy: no lock is taken.
    AudioSetupSettings setup() const;
    // Closes every device, drops both songs, resets the processing. Safe to repeat.
    void shutdown();

    // ---- Device lists (any thread; independent of any engine) ----
    static std::vector<AudioOutputDevice> enumerateOutputDevices(std::string& error);
    static std::vector<AudioOutputDevice> enumerateInputDevices(std::string& error);

    // ---- Settings model ----
    static AudioSetupSettings normalizedSetup(AudioSetupSettings settings);
    // The part of a set-up that the render reads: the settings without the preset list and the device
    // names, whose texts and list own no memory. Any thread.
    static AudioSetupSettings renderShareOf(const AudioSetupSettings& settings);
    // Writes the audio library backend for Wasapi..Jack and returns true; Default (let the library choose
    // in its own order), Asio and unknown values return false and leave out alone. Any thread.
    static bool toMiniaudioBackend(AudioBackend backend, ma_backend& out);

    // ---- Transport (owner's thread) ----
    void play();
    void pause();
    void stop();
    void seekOutputSeconds(double seconds);
    // Play head of the current song after the last rendered frame, in seconds. No lock.
    double outputPositionSeconds() const;
    // Play head of the incoming song during a crossfade, in seconds; meaningful only between the
    // crossfade's start and its hand-over. No lock.
    double incomingPositionSeconds() const;
    // Each reads its event and clears it in one exchange. No lock.
    bool consumeTransitionStarted();
    bool consumeTransitionCompleted();
    bool consumeTrackEnded();

    // ---- Songs (owner's thread) ----
    // Negative endSeconds means the buffer's end.
    void setCurrent(std::shared_ptr<const AudioBuffer> buffer, double positionSeconds, double startSeconds,
                    double endSeconds);
    // fadeMs 0 (or negative) is a gapless hand-over.
    void setNext(std::shared_ptr<const AudioBuffer> buffer, int fadeMs, double startSeconds, double endSeconds);
    void clearNext();
    // Automatic-level gain of a buffer under the settings in force; the caller holds the lock.
    float trackGainFor(const std::shared_ptr<const AudioBuffer>& buffer) const;

    // ---- Frame arithmetic ----
    // Seconds to the nearest frame at 48,000 Hz (halves away from zero); 0 for non-finite or
    // non-positive seconds, the largest value on overflow.
    static std::uint64_t secondsToFrame(double seconds);
    // End frame of a play range: the buffer's end for a negative or non-finite end.
    static std::uint64_t clampEndFrame(const std::shared_ptr<const AudioBuffer>& buffer, double endSeconds);

    // ---- Microphone rings ----
    // Writer end, on the capture thread: drops what does not fit.
    static void writeMicSamples(MicRuntime& mic, const float* samples, unsigned count);
    // Reader end, in the render: 0 when empty; drops a backlog beyond kMicRingMaxLag.
    static float readMicSample(MicRuntime& mic);

    // ---- Audio callbacks (audio library threads) ----
    static void dataCallback(ma_device* device, void* output, const void* input, unsigned frameCount);
    static void captureCallback(ma_device* device, void* output, const void* input, unsigned frameCount);

    // ---- Render (output device thread; takes the engine lock for the whole block) ----
    void renderAudio(float* output, unsigned frameCount);
    // One frame of both microphones; the caller holds the lock.
    void mixMicrophones(float& dryLeft, float& dryRight, float& sendLeft, float& sendRight);

    // ---- State ----
    // Open to the owners for `playing` and to the tests for inspection. The lifecycle flags belong to
    // the owner's thread; the songs, frames and settings are guarded by `mutex`; the atomics are read
    // without it.
    ma_context context{};
    ma_device device{};
    bool contextReady = false;
    bool deviceReady = false;
    bool initialized = false;
    mutable std::mutex mutex;
    // The render's share of the settings in force (no preset list, no device names), guarded by `mutex`.
    AudioSetupSettings currentSetup;
    DspProcessor dsp;
    VocalBusProcessor vocalBus;
    std::array<MicRuntime, 2> mics{};
    std::shared_ptr<const AudioBuffer> currentTrack;
    std::shared_ptr<const AudioBuffer> nextTrack;
    float currentGain = 1.0f;
    float nextGain = 1.0f;
    std::uint64_t currentStartFrame = 0;
    std::uint64_t currentFrame = 0;
    std::uint64_t currentEndFrame = 0;
    std::uint64_t nextStartFrame = 0;
    std::uint64_t nextFrame = 0;
    std::uint64_t nextEndFrame = 0;
    std::uint64_t fadeFrames = 0;
    bool fading = false;
    std::atomic<bool> playing{false};
    std::atomic<bool> paused{false};
    std::atomic<std::uint64_t> outputFrame{0};
    std::atomic<std::uint64_t> incomingFrame{0}; // the next song's play head while fading
    std::atomic<bool> transitionStarted{false};
    std::atomic<bool> transitionCompleted{false};
    std::atomic<bool> trackEnded{false};

private:
    // Per-microphone factors of the mix derived from the settings in force, so the render does no
    // trigonometry or exponentials per frame.
    struct MicMixCoefficients {
        float highPassFactor = 0.0f;
        float gain = 1.0f;
        float panLeft = 0.0f;
        float panRight = 0.0f;
        float send = 0.0f;
    };
    std::array<MicMixCoefficients, 2> micMix{};
    // The whole settings in force, normalised; the owner's thread alone reads and writes it, so setup()
    // and the device openings never wait for the render.
    AudioSetupSettings appliedSetup;

    bool initializeDevice(std::string& error);
    bool initializeMicInput(std::size_t index, std::string& error);
    bool initializeMicInputs(std::string& error);
    void shutdownMicInput(std::size_t index);
    void shutdownMicInputs();
    void shutdownDeviceOnly();
    // These expect the engine lock to be held.
    void configureMicrophoneEq();
    void updateMicMixCoefficients();
    void resetMicrophoneProcessing();
    // Makes `settings` the settings in force: the owner's copy first, then, under the lock, the render's
    // share and the processors. Owner's thread, lock not held.
    void adoptSetup(const AudioSetupSettings& settings, bool resetMicrophones);
    void clearEventsLocked();
    void resetNextSlotLocked();
};

} // namespace tavorn::audio
