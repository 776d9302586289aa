// AudioEngine: construction, transport, the two song slots, frame arithmetic, microphone rings and the render.
#include "audio/AudioEngine.h"

#include "audio/Biquad.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavorn::audio {

namespace {

// Largest frame index. kMaxFrameLong is the same bound as a long double, so products can be
// checked against it before they are converted back to an integer, where an out-of-range value
// would be undefined.
constexpr std::uint64_t kMaxFrame = std::numeric_limits<std::uint64_t>::max();
constexpr long double kMaxFrameLong = 18446744073709551615.0L;

// Samples are interleaved stereo, two floats per frame; a trailing odd sample does not count as a
// frame.
std::uint64_t frameCountOf(const AudioBuffer& buffer) { return buffer.samples.size() / 2; }

} // namespace

// ============================================================================================
// Construction
// ============================================================================================

// Nothing is opened and the processors keep their construction state until initialize configures them.
AudioEngine::AudioEngine() : currentSetup(renderShareOf(AudioSetupSettings{})) { updateMicMixCoefficients(); }

AudioEngine::~AudioEngine() { shutdown(); }

// ============================================================================================
// Settings model
// ============================================================================================

AudioSetupSettings AudioEngine::normalizedSetup(AudioSetupSettings settings) {
    // The static member only forwards to the free function of the same name.
    return audio::normalizedSetup(std::move(settings));
}

// Returns false and leaves out untouched for Default and Asio, which have no backend mapped here.
bool AudioEngine::toMiniaudioBackend(AudioBackend backend, ma_backend& out) {
    switch (backend) {
    case AudioBackend::Wasapi:
        out = ma_backend_wasapi;
        return true;
    case AudioBackend::DirectSound:
        out = ma_backend_dsound;
        return true;
    case AudioBackend::WinMM:
        out = ma_backend_winmm;
        return true;
    case AudioBackend::CoreAudio:
        out = ma_backend_coreaudio;
        return true;
    case AudioBackend::PulseAudio:
        out = ma_backend_pulseaudio;
        return true;
    case AudioBackend::Alsa:
        out = ma_backend_alsa;
        return true;
    case AudioBackend::Jack:
        out = ma_backend_jack;
        return true;
    case AudioBackend::Default:
    case AudioBackend::Asio:
        break;
    }
    return false;
}

// ============================================================================================
// Frame arithmetic
// ============================================================================================

std::uint64_t AudioEngine::secondsToFrame(double seconds) {
    // NaN, infinities, zero and negative times all map to frame 0.
    if (!std::isfinite(seconds) || seconds <= 0.0) {
        return 0;
    }
    const long double frames = static_cast<long double>(seconds) * static_cast<long double>(kSampleRate);
    // Too large for the frame type: saturate at the maximum rather than convert.
    if (frames >= kMaxFrameLong) {
        return kMaxFrame;
    }
    // Round halves away from zero without adding 0.5, which could itself round at large magnitudes.
    long double whole = std::floor(frames);
    // Example: 100.5 frames gives whole 100 with a remainder of 0.5, so the result is 101; 100.49
    // stays 100.
    if (frames - whole >= 0.5L) {
        whole += 1.0L;
    }
    // Rounding up can itself reach the bound, hence this second check.
    if (whole >= kMaxFrameLong) {
        return kMaxFrame;
    }
    return static_cast<std::uint64_t>(whole);
}

// No buffer gives an empty range. An end that is non-finite, negative or reaches the frame bound
// means the end of the buffer. Exactly zero means an empty range. Any other end is rounded to a
// frame and cut to the buffer's length.
std::uint64_t AudioEngine::clampEndFrame(const std::shared_ptr<const AudioBuffer>& buffer, double endSeconds) {
    if (!buffer) {
        return 0;
    }
    const std::uint64_t frameCount = frameCountOf(*buffer);
    if (!std::isfinite(endSeconds) || endSeconds < 0.0) {
        return frameCount;
    }
    if (static_cast<long double>(endSeconds) * static_cast<long double>(kSampleRate) >= kMaxFrameLong) {
        return frameCount;
    }
    if (endSeconds == 0.0) {
        return 0;
    }
    return std::min(secondsToFrame(endSeconds), frameCount);
}

// ============================================================================================
// Transport
// ============================================================================================

void AudioEngine::play() {
    // paused is cleared before playing is set, so a render that loads the new playing value also
    // sees paused cleared.
    paused.store(false);
    playing.store(true);
}

void AudioEngine::pause() { paused.store(true); }

// The flags change before the lock is taken, so a block already being rendered finishes as it was.
// Under the lock, both songs are rewound to the start of their ranges, not to frame 0.
void AudioEngine::stop() {
    playing.store(false);
    paused.store(false);
    std::lock_guard<std::mutex> lock(mutex);
    fading = false;
    currentFrame = currentStartFrame;
    nextFrame = nextStartFrame;
    dsp.reset();
    outputFrame.store(currentFrame);
    // Pending transition and end events are dropped, so no event from before the stop is reported
    // afterwards.
    clearEventsLocked();
}

void AudioEngine::seekOutputSeconds(double seconds) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!currentTrack) {
        return;
    }
    // The target stays within [currentStartFrame, currentEndFrame]. A non-positive or non-finite
    // time means the range start. A time past the end parks at the end frame, where the next
    // render hands over to the next song or ends this one.
    std::uint64_t target = currentStartFrame;
    if (std::isfinite(seconds) && seconds > 0.0) {
        target = std::max(secondsToFrame(seconds), currentStartFrame);
    }
    currentFrame = std::min(target, currentEndFrame);
    // Any crossfade under way is abandoned and the next song goes back to its own start, so a
    // later fade begins it afresh.
    fading = false;
    nextFrame = nextStartFrame;
    dsp.reset();
    outputFrame.store(currentFrame);
    clearEventsLocked();
}

double AudioEngine::outputPositionSeconds() const {
    // Read without the lock from the counter that the render stores after each frame.
    return static_cast<double>(outputFrame.load()) / static_cast<double>(kSampleRate);
}

double AudioEngine::incomingPositionSeconds() const {
    return static_cast<double>(incomingFrame.load()) / static_cast<double>(kSampleRate);
}

// The exchange reads and clears the flag in one step, so each event the render raises is reported
// by one consume call only.
bool AudioEngine::consumeTransitionStarted() { return transitionStarted.exchange(false); }
bool AudioEngine::consumeTransitionCompleted() { return transitionCompleted.exchange(false); }
bool AudioEngine::consumeTrackEnded() { return trackEnded.exchange(false); }

void AudioEngine::clearEventsLocked() {
    transitionStarted.store(false);
    transitionCompleted.store(false);
    trackEnded.store(false);
}

// ============================================================================================
// Song slots
// ============================================================================================

float AudioEngine::trackGainFor(const std::shared_ptr<const AudioBuffer>& buffer) const {
    // With no buffer the gain is 1. Otherwise it comes from the song's RMS level and the current
    // DSP settings.
    if (!buffer) {
        return 1.0f;
    }
    return DspProcessor::trackGainLinear(buffer->rmsDb, currentSetup.dsp);
}

void AudioEngine::setCurrent(std::shared_ptr<const AudioBuffer> buffer, double positionSeconds, double startSeconds,
                             double endSeconds) {
    // The replaced songs move into these locals, which are destroyed only after the inner scope
    // has released the lock.
    std::shared_ptr<const AudioBuffer> released;
    std::shared_ptr<const AudioBuffer> releasedNext;
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = std::move(currentTrack);
        releasedNext = std::move(nextTrack);
        currentTrack = std::move(buffer);
        // Setting the current song always drops the queued next song and any fade; the next song
        // has to be set again afterwards.
        nextTrack.reset();
        currentGain = trackGainFor(currentTrack);
        fading = false;
        nextStartFrame = 0;
        nextFrame = 0;
        nextEndFrame = 0;
        fadeFrames = 0;
        nextGain = 1.0f;
        dsp.reset();
        if (currentTrack) {
            currentEndFrame = clampEndFrame(currentTrack, endSeconds);
            // Example: start 10 s and end 5 s. The end frame is computed first and the start is
            // cut to it, giving an empty range that ends at the first render.
            currentStartFrame = (!std::isfinite(startSeconds) || startSeconds <= 0.0)
                ? 0
                : std::min(secondsToFrame(startSeconds), currentEndFrame);
            currentFrame = currentStartFrame;
            // A position before the range start is raised to it and one past the end is lowered to
            // it. A non-positive or non-finite position starts at the range start.
            if (std::isfinite(positionSeconds) && positionSeconds > 0.0) {
                currentFrame = std::min(std::max(secondsToFrame(positionSeconds), currentStartFrame), currentEndFrame);
            }
        } else {
            currentStartFrame = 0;
            currentFrame = 0;
            currentEndFrame = 0;
        }
        outputFrame.store(currentFrame);
        clearEventsLocked();
    }
    // The replaced songs are released here, outside the lock, when this was their last holder.
}

void AudioEngine::setNext(std::shared_ptr<const AudioBuffer> buffer, int fadeMs, double startSeconds,
                          double endSeconds) {
    std::shared_ptr<const AudioBuffer> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = std::move(nextTrack);
        nextTrack = std::move(buffer);
        if (nextTrack) {
            nextGain = trackGainFor(nextTrack);
            nextEndFrame = clampEndFrame(nextTrack, endSeconds);
            nextStartFrame = (!std::isfinite(startSeconds) || startSeconds <= 0.0)
                ? 0
                : std::min(secondsToFrame(startSeconds), nextEndFrame);
            nextFrame = nextStartFrame;
            // A negative fade length becomes 0, which means no fade. The count is 48 frames per
            // millisecond, so 2000 ms gives 96000 frames.
            fadeFrames = static_cast<std::uint64_t>(std::max(fadeMs, 0)) * 48u;
        } else {
            resetNextSlotLocked();
        }
        // Clears the transition events of any earlier next song; trackEnded is left as it was.
        fading = false;
        transitionStarted.store(false);
        transitionCompleted.store(false);
    }
}

// The next song's play range, gain and fade length back to "no next song"; the lock is held.
void AudioEngine::resetNextSlotLocked() {
    nextGain = 1.0f;
    nextStartFrame = 0;
    nextFrame = 0;
    nextEndFrame = 0;
    fadeFrames = 0;
}

void AudioEngine::clearNext() {
    std::shared_ptr<const AudioBuffer> released;
    // released is declared before the guard, so it is destroyed after the lock is released.
    std::lock_guard<std::mutex> lock(mutex);
    released = std::move(nextTrack);
    nextTrack.reset();
    fading = false;
    resetNextSlotLocked();
}

// ============================================================================================
// Microphone rings
// ============================================================================================

void AudioEngine::writeMicSamples(MicRuntime& mic, const float* samples, unsigned count) {
    // The capture callback is the only writer. The indices only grow and are reduced modulo the
    // ring size when used, so write minus read is the fill level.
    const std::uint64_t write = mic.writeIndex.load(std::memory_order_relaxed);
    const std::uint64_t read = mic.readIndex.load(std::memory_order_acquire);
    std::uint64_t written = 0;
    // Samples that do not fit are dropped rather than overwriting ones the reader has not yet
    // taken.
    while (written < count && (write + written) - read < kMicRingSize) {
        mic.ring[(write + written) % kMicRingSize] = samples[written];
        ++written;
    }
    // The release store makes the new samples visible before the reader can see the higher index.
    mic.writeIndex.store(write + written, std::memory_order_release);
}

float AudioEngine::readMicSample(MicRuntime& mic) {
    const std::uint64_t write = mic.writeIndex.load(std::memory_order_acquire);
    std::uint64_t read = mic.readIndex.load(std::memory_order_relaxed);
    // An empty ring yields silence for this frame.
    if (read >= write) {
        return 0.0f;
    }
    // A reader that has fallen too far behind skips the oldest samples and keeps only
    // kMicRingKeptLag of backlog, which bounds the microphone's delay.
    if (write - read > kMicRingMaxLag) {
        read = write - kMicRingKeptLag;
    }
    const float sample = mic.ring[read % kMicRingSize];
    mic.readIndex.store(read + 1, std::memory_order_release);
    return sample;
}

// ============================================================================================
// Audio callbacks
// ============================================================================================

void AudioEngine::dataCallback(ma_device* device, void* output, const void* /*input*/, unsigned frameCount) {
    // The playback device's user data is the engine. A missing device, engine or output buffer
    // leaves the block untouched.
    auto* engine = device ? static_cast<AudioEngine*>(device->pUserData) : nullptr;
    if (engine == nullptr || output == nullptr) {
        return;
    }
    engine->renderAudio(static_cast<float*>(output), frameCount);
}

void AudioEngine::captureCallback(ma_device* device, void* /*output*/, const void* input, unsigned frameCount) {
    // A capture device's user data is its microphone's runtime, so each callback fills only that
    // ring.
    auto* mic = device ? static_cast<MicRuntime*>(device->pUserData) : nullptr;
    if (mic == nullptr || input == nullptr) {
        return;
    }
    writeMicSamples(*mic, static_cast<const float*>(input), frameCount);
}

// ============================================================================================
// Render
// ============================================================================================

void AudioEngine::mixMicrophones(float& dryLeft, float& dryRight, float& sendLeft, float& sendRight) {
    dryLeft = 0.0f;
    dryRight = 0.0f;
    sendLeft = 0.0f;
    sendRight = 0.0f;
    // The sums are reset first, so a frame with no enabled microphone adds silence to both the dry
    // and send paths.
    for (std::size_t i = 0; i < mics.size(); ++i) {
        const MicInputSettings& settings = currentSetup.vocal.microphones[i];
        // A disabled microphone's ring is not read and its filters do not advance.
        if (!settings.enabled) {
            continue;
        }
        MicRuntime& mic = mics[i];
        const MicMixCoefficients& k = micMix[i];
        const float x = readMicSample(mic);
        // One-pole high-pass: y = k·(y1 + x − x1), where highPassState keeps the previous input
        // and output.
        const float y = ((mic.highPassState[1] + x) - mic.highPassState[0]) * k.highPassFactor;
        mic.highPassState[0] = x;
        mic.highPassState[1] = y;
        const float e = mic.eq.process(y);
        // Muting comes after the filters, so their state keeps following the input and unmuting
        // does not start from stale state.
        if (settings.mute) {
            continue;
        }
        const float s = e * k.gain;
        const float left = s * k.panLeft;
        const float right = s * k.panRight;
        dryLeft += left;
        dryRight += right;
        sendLeft += left * k.send;
        sendRight += right * k.send;
    }
}

void AudioEngine::updateMicMixCoefficients() {
    for (std::size_t i = 0; i < mics.size(); ++i) {
        const MicInputSettings& settings = currentSetup.vocal.microphones[i];
        MicMixCoefficients& k = micMix[i];
        // The cut-off is floored at 20 Hz, so a zero or negative setting cannot divide by zero.
        const float rc = 1.0f / (std::max(settings.highPassHz, 20.0f) * kTwoPi);
        k.highPassFactor = rc / (2.0833333e-5f + rc);
        // Decibels to linear amplitude: 0 dB gives 1, +6 dB about 2, −6 dB about 0.5.
        k.gain = std::pow(10.0f, settings.gainDb / 20.0f);
        // Constant-power pan. Pan −1, 0 and +1 map to angles 0, π/4 and π/2, so left/right is 1/0,
        // about 0.707 each, and 0/1.
        const float angle = (std::clamp(settings.pan, -1.0f, 1.0f) + 1.0f) * 3.1415927f * 0.25f;
        k.panLeft = std::cos(angle);
        k.panRight = std::sin(angle);
        k.send = std::clamp(settings.reverbSend, 0.0f, 1.0f);
    }
}

void AudioEngine::renderAudio(float* output, unsigned frameCount) {
    // The whole block is zeroed before the lock is taken; each frame below then writes both
    // channels.
    std::fill(output, output + static_cast<std::size_t>(frameCount) * kChannels, 0.0f);
    // The lock is held for the whole block, so setters and seeks wait and never change a song
    // mid-block.
    std::lock_guard<std::mutex> lock(mutex);

    // Decided once per block and only ever cleared inside it, so a pause or play takes effect from
    // the next block.
    bool active = playing.load() && !paused.load() && currentTrack != nullptr;
    const bool monoOutput = currentSetup.vocal.monoOutput;
    std::shared_ptr<const AudioBuffer> handedOver; // the outgoing song, released after the block

    for (unsigned i = 0; i < frameCount; ++i) {
        float tL = 0.0f;
        float tR = 0.0f;
        if (active) {
            if (currentFrame >= currentEndFrame) {
                // Hand-over: the next song continues from nextFrame, which the crossfade may
                // already have advanced, so its faded-in part is not played twice.
                if (nextTrack && nextFrame < nextEndFrame) {
                    handedOver = std::move(currentTrack);
                    currentTrack = std::move(nextTrack);
                    nextTrack.reset();
                    currentGain = nextGain;
                    currentStartFrame = nextStartFrame;
                    currentFrame = nextFrame;
                    currentEndFrame = nextEndFrame;
                    resetNextSlotLocked();
                    fading = false;
                    transitionCompleted.store(true);
                } else {
                    playing.store(false);
                    trackEnded.store(true);
                    active = false;
                }
            }
        }
        if (active) {
            const float* current = currentTrack->samples.data() + currentFrame * 2;
            const std::uint64_t remaining = currentEndFrame - currentFrame;
            // The fade starts once no more than fadeFrames remain in the current range. With no
            // next song or a zero fade, the song plays to its end at full gain.
            if (nextTrack && fadeFrames > 0 && fadeFrames >= remaining) {
                if (!fading) {
                    fading = true;
                    incomingFrame.store(nextFrame);
                    transitionStarted.store(true);
                }
                // Linear ramp: with fadeFrames 96000 and 48000 frames remaining, x is 0.5, so each
                // song plays at half its own gain.
                const float x =
                    std::clamp(1.0f - static_cast<float>(remaining) / static_cast<float>(fadeFrames), 0.0f, 1.0f);
                const float outgoing = currentGain * (1.0f - x);
                tL = current[0] * outgoing;
                tR = current[1] * outgoing;
                // If the incoming range runs out during the fade, only the outgoing song keeps
                // sounding.
                if (nextFrame < nextEndFrame) {
                    const float* next = nextTrack->samples.data() + nextFrame * 2;
                    const float incoming = x * nextGain;
                    tL += next[0] * incoming;
                    tR += next[1] * incoming;
                    ++nextFrame;
                    incomingFrame.store(nextFrame, std::memory_order_relaxed);
                }
                ++currentFrame;
            } else {
                tL = current[0] * currentGain;
                tR = current[1] * currentGain;
                ++currentFrame;
            }
            outputFrame.store(currentFrame, std::memory_order_relaxed);
        }

        float dryLeft;
        float dryRight;
        float sendLeft;
        float sendRight;
        // The microphones are mixed every frame, even while no song plays.
        mixMicrophones(dryLeft, dryRight, sendLeft, sendRight);
        float left = 0.0f;
        float right = 0.0f;
        // Track and microphone signals meet in the vocal bus, and its stereo result then passes
        // through dsp.
        vocalBus.process(tL, tR, dryLeft, dryRight, sendLeft, sendRight, left, right);
        dsp.processStereo(left, right);
        if (monoOutput) {
            // Mono output averages the two channels after all processing and writes the result to
            // both.
            const float mono = (right + left) * 0.5f;
            left = mono;
            right = mono;
        }
        output[2 * i] = left;
        output[2 * i + 1] = right;
    }
}

} // namespace tavorn::audio
