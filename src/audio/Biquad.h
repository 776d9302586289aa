// Second-order filter sections of the processors: coefficients, per-channel state and the shelf and
// peaking formulas of the well-known audio equaliser cookbook, with the sample-rate floor and 2 pi that
// every processor's filters share. All arithmetic is 32-bit float; nothing here allocates.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace tavorn::audio {

inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kMinimumSampleRate = 8000.0f;

// The rate a processor runs at: never below 8000 Hz. A rate that is not a finite number cannot place a
// filter or a delay, so it gives the floor too.
inline float usableSampleRate(float rate) {
    if (!std::isfinite(rate) || rate < kMinimumSampleRate)
        return kMinimumSampleRate;
    return rate;
}

// Transposed direct-form-II section with a state per channel; a0 is 1. One channel keeps its state in
// plain floats, several in arrays indexed by channel (0 left, 1 right). Built as the identity section.
template <std::size_t Channels>
struct Biquad {
    using State = std::conditional_t<Channels == 1, float, std::array<float, Channels>>;

    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    State z1{};
    State z2{};

    float process(float x)
        requires(Channels == 1)
    {
        return step(x, z1, z2);
    }
    float process(float x, int channel)
        requires(Channels > 1)
    {
        return step(x, z1[channel], z2[channel]);
    }
    void reset() {
        z1 = State{};
        z2 = State{};
    }
    // Takes over the coefficients of another section; this section's state stays.
    template <std::size_t OtherChannels>
    void setCoefficients(const Biquad<OtherChannels>& section) {
        b0 = section.b0;
        b1 = section.b1;
        b2 = section.b2;
        a1 = section.a1;
        a2 = section.a2;
    }

private:
    float step(float x, float& s1, float& s2) const {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// What every cookbook section starts from: A = 10^(gainDb/40) and the sine and cosine of
// w0 = frequencyHz x 2 pi / sampleRate. The caller brings frequency and gain into its own ranges.
struct BiquadBasis {
    float A;
    float s;
    float c;
};
BiquadBasis biquadBasis(float sampleRate, float frequencyHz, float gainDb);

// Raw coefficients of a section, before they are divided by a0.
struct RawBiquad {
    float b0;
    float b1;
    float b2;
    float a0;
    float a1;
    float a2;
};
// Peaking band of quality q: alpha = s / (2 q).
RawBiquad rawPeaking(const BiquadBasis& basis, float q);
// Shelves of slope 1.
RawBiquad rawLowShelf(const BiquadBasis& basis);
RawBiquad rawHighShelf(const BiquadBasis& basis);

// The raw coefficients multiplied by 1/a0, with the state at 0; the identity section when |a0| < 1e-12.
Biquad<1> normalizedBiquad(const RawBiquad& raw);
// The raw coefficients each divided by a0, with the state at 0. Rounds differently from
// normalizedBiquad, so each processor keeps the one its sound was made with.
Biquad<1> dividedBiquad(const RawBiquad& raw);

} // namespace tavorn::audio
