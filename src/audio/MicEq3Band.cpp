// Microphone tone control: shelf and peaking sections and their configuration.
#include "audio/MicEq3Band.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioSettings.h"

namespace tavorn::audio {

namespace {

constexpr float kTwoPi = 6.2831855f;

float usableSampleRate(float rate) {
    if (!std::isfinite(rate) || rate < 8000.0f)
        return 8000.0f;
    return rate;
}

// The section's frequency, A and trigonometry, common to the three makers.
struct SectionBasis {
    float A;
    float s;
    float c;
};

SectionBasis basisOf(float sampleRate, float frequencyHz, float gainDb) {
    const float highest = std::max(0.45f * sampleRate, 20.0f);
    const float f = clampSetting(frequencyHz, 20.0f, highest, 20.0f);
    const float gain = clampSetting(gainDb, -12.0f, 12.0f, 0.0f);
    const float A = std::pow(10.0f, gain / 40.0f);
    const float w0 = f * kTwoPi / sampleRate;
    return {A, std::sin(w0), std::cos(w0)};
}

float shelfK(const SectionBasis& b) { return ((1.4142135f * b.s) * 0.5f) * (2.0f * std::sqrt(b.A)); }

} // namespace

void MicEq3Band::configure(float sampleRate, float bassDb, float midDb, float trebleDb) {
    const float rate = usableSampleRate(sampleRate);
    Biquad low = makeLowShelf(rate, 120.0f, bassDb);
    Biquad mid = makePeaking(rate, 1500.0f, 0.85f, midDb);
    Biquad high = makeHighShelf(rate, 8000.0f, trebleDb);
    low.z1 = lowShelf.z1;
    low.z2 = lowShelf.z2;
    mid.z1 = midPeak.z1;
    mid.z2 = midPeak.z2;
    high.z1 = highShelf.z1;
    high.z2 = highShelf.z2;
    lowShelf = low;
    midPeak = mid;
    highShelf = high;
}

void MicEq3Band::reset() {
    lowShelf.reset();
    midPeak.reset();
    highShelf.reset();
}

void MicEq3Band::flushTinyStates() {
    framesToFlush_ = kTinyStateFrames;
    for (Biquad* section : {&lowShelf, &midPeak, &highShelf}) {
        section->z1 = flushTiny(section->z1);
        section->z2 = flushTiny(section->z2);
    }
}

MicEq3Band::Biquad MicEq3Band::makeLowShelf(float sampleRate, float frequencyHz, float gainDb) {
    const SectionBasis b = basisOf(usableSampleRate(sampleRate), frequencyHz, gainDb);
    const float A = b.A;
    const float c = b.c;
    const float k = shelfK(b);
    return normalized(A * ((A + 1.0f) - (A - 1.0f) * c + k), 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c),
                      A * ((A + 1.0f) - (A - 1.0f) * c - k), (A + 1.0f) + (A - 1.0f) * c + k,
                      -2.0f * ((A - 1.0f) + (A + 1.0f) * c), (A + 1.0f) + (A - 1.0f) * c - k);
}

MicEq3Band::Biquad MicEq3Band::makePeaking(float sampleRate, float frequencyHz, float q, float gainDb) {
    const SectionBasis b = basisOf(usableSampleRate(sampleRate), frequencyHz, gainDb);
    const float A = b.A;
    // A NaN q falls back to the narrowest allowed band rather than poisoning the section.
    const float alpha = b.s / (2.0f * (std::isnan(q) ? 0.1f : std::max(q, 0.1f)));
    return normalized(1.0f + alpha * A, -2.0f * b.c, 1.0f - alpha * A, 1.0f + alpha / A, -2.0f * b.c, 1.0f - alpha / A);
}

MicEq3Band::Biquad MicEq3Band::makeHighShelf(float sampleRate, float frequencyHz, float gainDb) {
    const SectionBasis b = basisOf(usableSampleRate(sampleRate), frequencyHz, gainDb);
    const float A = b.A;
    const float c = b.c;
    const float k = shelfK(b);
    return normalized(A * ((A + 1.0f) + (A - 1.0f) * c + k), -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c),
                      A * ((A + 1.0f) + (A - 1.0f) * c - k), (A + 1.0f) - (A - 1.0f) * c + k,
                      2.0f * ((A - 1.0f) - (A + 1.0f) * c), (A + 1.0f) - (A - 1.0f) * c - k);
}

MicEq3Band::Biquad MicEq3Band::normalized(float b0, float b1, float b2, float a0, float a1, float a2) {
    Biquad section;
    if (!(std::fabs(a0) >= 1e-12f))
        return section;
    const float inverse = 1.0f / a0;
    section.b0 = b0 * inverse;
    section.b1 = b1 * inverse;
    section.b2 = b2 * inverse;
    section.a1 = a1 * inverse;
    section.a2 = a2 * inverse;
    return section;
}

} // namespace tavorn::audio
