// Microphone tone control: shelf and peaking sections and their configuration.
#include "audio/MicEq3Band.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioSettings.h"

namespace tavorn::audio {

namespace {

// The common basis of the three makers: frequency within 20..0.45 x rate, gain within -12..12 dB.
BiquadBasis basisOf(float sampleRate, float frequencyHz, float gainDb) {
    const float rate = usableSampleRate(sampleRate);
    const float highest = std::max(0.45f * rate, 20.0f);
    const float f = clampSetting(frequencyHz, 20.0f, highest, 20.0f);
    const float gain = clampSetting(gainDb, -12.0f, 12.0f, 0.0f);
    return biquadBasis(rate, f, gain);
}

} // namespace

void MicEq3Band::configure(float sampleRate, float bassDb, float midDb, float trebleDb) {
    const float rate = usableSampleRate(sampleRate);
    lowShelf.setCoefficients(makeLowShelf(rate, 120.0f, bassDb));
    midPeak.setCoefficients(makePeaking(rate, 1500.0f, 0.85f, midDb));
    highShelf.setCoefficients(makeHighShelf(rate, 8000.0f, trebleDb));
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
    return normalizedBiquad(rawLowShelf(basisOf(sampleRate, frequencyHz, gainDb)));
}

MicEq3Band::Biquad MicEq3Band::makePeaking(float sampleRate, float frequencyHz, float q, float gainDb) {
    // A NaN q falls back to the narrowest allowed band rather than poisoning the section.
    const float usableQ = std::isnan(q) ? 0.1f : std::max(q, 0.1f);
    return normalizedBiquad(rawPeaking(basisOf(sampleRate, frequencyHz, gainDb), usableQ));
}

MicEq3Band::Biquad MicEq3Band::makeHighShelf(float sampleRate, float frequencyHz, float gainDb) {
    return normalizedBiquad(rawHighShelf(basisOf(sampleRate, frequencyHz, gainDb)));
}

MicEq3Band::Biquad MicEq3Band::normalized(float b0, float b1, float b2, float a0, float a1, float a2) {
    return normalizedBiquad({b0, b1, b2, a0, a1, a2});
}

} // namespace tavorn::audio
