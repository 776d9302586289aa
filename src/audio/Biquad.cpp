// Cookbook section formulas and the two ways of dividing by a0.
#include "audio/Biquad.h"

namespace tavorn::audio {

namespace {

// 2 sqrt(A) alpha of a shelf of slope 1, alpha = (s / 2) sqrt(2).
float shelfK(const BiquadBasis& b) { return ((1.4142135f * b.s) * 0.5f) * (2.0f * std::sqrt(b.A)); }

} // namespace

// A is the square root of the linear gain: 12 dB gives 10^0.3 ≈ 1.995, and 0 dB gives exactly 1.
// Nothing is clamped here.
BiquadBasis biquadBasis(float sampleRate, float frequencyHz, float gainDb) {
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float w0 = frequencyHz * kTwoPi / sampleRate;
    return {A, std::sin(w0), std::cos(w0)};
}

// Scaling the numerator by A and the denominator by 1/A makes the response at w0 equal A², the
// full gain. At A = 1 the numerator and denominator match, so the section divides to identity.
RawBiquad rawPeaking(const BiquadBasis& basis, float q) {
    const float A = basis.A;
    const float alpha = basis.s / (2.0f * q);
    return {1.0f + alpha * A, -2.0f * basis.c, 1.0f - alpha * A, 1.0f + alpha / A, -2.0f * basis.c, 1.0f - alpha / A};
}

// At A = 1 each b equals its a, so a 0 dB shelf also divides to identity.
RawBiquad rawLowShelf(const BiquadBasis& basis) {
    const float A = basis.A;
    const float c = basis.c;
    const float k = shelfK(basis);
    return {A * ((A + 1.0f) - (A - 1.0f) * c + k), 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c),
            A * ((A + 1.0f) - (A - 1.0f) * c - k), (A + 1.0f) + (A - 1.0f) * c + k,
            -2.0f * ((A - 1.0f) + (A + 1.0f) * c), (A + 1.0f) + (A - 1.0f) * c - k};
}

RawBiquad rawHighShelf(const BiquadBasis& basis) {
    const float A = basis.A;
    const float c = basis.c;
    const float k = shelfK(basis);
    return {A * ((A + 1.0f) + (A - 1.0f) * c + k), -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c),
            A * ((A + 1.0f) + (A - 1.0f) * c - k), (A + 1.0f) - (A - 1.0f) * c + k,
            2.0f * ((A - 1.0f) - (A + 1.0f) * c), (A + 1.0f) - (A - 1.0f) * c - k};
}

// The negated test also catches a NaN a0, which fails every comparison. There is one division,
// then five multiplications by the reciprocal, so each coefficient is rounded twice.
Biquad<1> normalizedBiquad(const RawBiquad& raw) {
    Biquad<1> section;
    if (!(std::fabs(raw.a0) >= 1e-12f))
        return section;
    const float inverse = 1.0f / raw.a0;
    section.b0 = raw.b0 * inverse;
    section.b1 = raw.b1 * inverse;
    section.b2 = raw.b2 * inverse;
    section.a1 = raw.a1 * inverse;
    section.a2 = raw.a2 * inverse;
    return section;
}

// Each quotient is rounded once, so results can differ from normalizedBiquad in the last bit.
Biquad<1> dividedBiquad(const RawBiquad& raw) {
    Biquad<1> section;
    section.b0 = raw.b0 / raw.a0;
    section.b1 = raw.b1 / raw.a0;
    section.b2 = raw.b2 / raw.a0;
    section.a1 = raw.a1 / raw.a0;
    section.a2 = raw.a2 / raw.a0;
    return section;
}

} // namespace tavorn::audio
