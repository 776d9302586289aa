// Live mixer of the show: music, dry microphones and the vocal reverb return under a master level, with
// an optional mono sum. Driven by the engine under its lock, one frame at a time, without allocating:
// every delay memory is a fixed array inside the object.
#pragma once

#include <array>
#include <cstddef>

#include "audio/AudioSettings.h"

namespace tavorn::audio {

class VocalBusProcessor {
public:
    static constexpr std::size_t kPreDelaySize = 9600; // 200 ms at 48 kHz
    static constexpr std::size_t kCombSize = 2048;
    static constexpr std::size_t kAllpassSize = 1024;

    // Damped feedback comb.
    struct Comb {
        std::array<float, kCombSize> buffer{};
        std::size_t index = 0;
        std::size_t length = 1;
        float store = 0.0f;

        float process(float input, float feedback, float damping) {
            const float out = buffer[index];
            store = store * damping + out * (1.0f - damping);
            buffer[index] = feedback * store + input;
            if (++index >= length)
                index = 0;
            return out;
        }
        void reset() {
            buffer.fill(0.0f);
            index = 0;
            store = 0.0f;
        }
    };

    struct Allpass {
        std::array<float, kAllpassSize> buffer{};
        std::size_t index = 0;
        std::size_t length = 1;

        float process(float input, float gain) {
            const float b = buffer[index];
            const float out = b - input;
            buffer[index] = b * gain + input;
            if (++index >= length)
                index = 0;
            return out;
        }
        void reset() {
            buffer.fill(0.0f);
            index = 0;
        }
    };

    VocalBusProcessor() { updateDerived(); }

    VocalMixSettings settings;
    float sampleRate = 48000.0f;
    std::array<float, kPreDelaySize> preDelayLeft{};
    std::array<float, kPreDelaySize> preDelayRight{};
    std::size_t preDelayIndex = 0;
    std::array<Comb, 4> combsLeft{};
    std::array<Comb, 4> combsRight{};
    std::array<Allpass, 2> allpassesLeft{};
    std::array<Allpass, 2> allpassesRight{};
    float highPassLeftIn = 0.0f;
    float highPassLeftOut = 0.0f;
    float highPassRightIn = 0.0f;
    float highPassRightOut = 0.0f;
    float lowPassLeft = 0.0f;
    float lowPassRight = 0.0f;

    // Takes over the settings (levels and reverb clamped) and the rate (at least 8000 Hz). Recomputes the
    // delay lengths and clears the reverb when the rate moved; otherwise clears it only when the reverb
    // was switched on or off. Engine lock held; copies the settings, so not for the audio thread.
    void configure(const VocalMixSettings& newSettings, float newSampleRate);
    // Clears every delay memory and filter state; lengths, rate and settings stay. Engine lock held.
    void reset();
    // One frame of the mix. Audio thread, engine lock held.
    void process(float trackLeft, float trackRight, float vocalLeft, float vocalRight, float sendLeft, float sendRight,
                 float& outLeft, float& outRight);
    // One frame of the reverb; both outputs 0 while it is switched off. Audio thread, engine lock held.
    void processReverb(float sendLeft, float sendRight, float& wetLeft, float& wetRight);

    // One-pole high-pass; updates the previous input and output.
    float highPass(float x, float cutoffHz, float& previousInput, float& previousOutput) const;
    // One-pole low-pass; updates the state.
    float lowPass(float x, float cutoffHz, float& state) const;
    // The sample written delaySamples frames before the current write slot (at most 9599).
    float preDelayTap(const std::array<float, kPreDelaySize>& ring, std::size_t delaySamples) const;

private:
    // Per-frame values derived from the settings and the rate, recomputed by configure.
    struct Derived {
        float trackGain = 1.0f;
        float dryGain = 1.0f;
        float reverbGain = 0.0f;
        float masterGain = 1.0f;
        float highPassA = 0.0f;
        float lowPassK = 0.0f;
        std::size_t preDelaySamples = 0;
        std::array<std::size_t, 3> earlyTapsLeft{};
        std::array<std::size_t, 3> earlyTapsRight{};
        std::array<float, 4> feedbackLeft{};
        std::array<float, 4> feedbackRight{};
        float damp = 0.0f;
        float allpassGain = 0.0f;
    };
    void updateDerived();
    void flushTinyStates();

    Derived derived_;
    int framesToFlush_ = kTinyStateFrames;
};

} // namespace tavorn::audio
