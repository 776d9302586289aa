// Master chain of the output: 32-band graphic equaliser and peak limiter, plus the automatic level gain
// of a song. Driven by the engine under its lock, one stereo frame at a time, without allocating.
#pragma once

#include <array>

#include "audio/AudioSettings.h"
#include "audio/Biquad.h"

namespace tavorn::audio {

class DspProcessor {
public:
    // A band: one section, with a state for the left (0) and the right (1) channel.
    using Biquad = audio::Biquad<2>;

    AudioDspSettings settings;
    float sampleRate = 48000.0f;
    std::array<Biquad, AudioDspSettings::kEqBandCount> bands{};
    float limiterGain = 1.0f;
    float releaseCoeff = 0.0f;

    // Takes over settings and rate (at least 8000 Hz); recomputes the bands, clearing only the states
    // of bands switched on or off, and the limiter release. Engine lock held.
    void configure(const AudioDspSettings& newSettings, float newSampleRate);
    // Clears every band state and the limiter gain; coefficients and settings stay. Engine lock held.
    void reset();
    // One frame in place: equaliser, then limiter. Audio thread, engine lock held.
    void processStereo(float& left, float& right);

    // The fixed automatic level gain of a song measured at rmsDb. Any thread.
    static float trackGainLinear(float rmsDb, const AudioDspSettings& settings);

private:
    void flushTinyStates();
    int framesToFlush_ = kTinyStateFrames;
    // The limiter ceiling as a linear level, recomputed whenever settings.limiterCeilingDb differs from
    // the value it was computed for.
    float ceilingDb_ = 0.0f;
    float ceilingLinear_ = 1.0f;
    // The bands that are not identity sections, in band order, with their coefficients laid out so
    // that one vector step runs a band for both channels: b0 in every lane, then (b1, b1, b2, b2) and
    // (a1, a1, a2, a2) against a band's state (z1 left, z1 right, z2 left, z2 right).
    struct PackedCoefficients {
        alignas(16) std::array<float, 4> b0;
        alignas(16) std::array<float, 4> b12;
        alignas(16) std::array<float, 4> a12;
    };
    std::array<unsigned char, AudioDspSettings::kEqBandCount> activeBands_{};
    std::array<PackedCoefficients, AudioDspSettings::kEqBandCount> packed_{};
    std::size_t activeBandCount_ = 0;
};

} // namespace tavorn::audio
