// Three-band tone control of one microphone: low shelf at 120 Hz, peak at 1500 Hz, high shelf at 8 kHz.
// Driven by the engine under its lock, one sample at a time, without allocating.
#pragma once

#include "audio/AudioSettings.h"
#include "audio/Biquad.h"

namespace tavorn::audio {

class MicEq3Band {
public:
    // A section with the state of the one microphone channel.
    using Biquad = audio::Biquad<1>;

    Biquad lowShelf;
    Biquad midPeak;
    Biquad highShelf;

    // Rebuilds the three sections for these gains (rate at least 8000 Hz), keeping their states so a
    // change on a live microphone does not click. Engine lock held.
    void configure(float sampleRate, float bassDb, float midDb, float trebleDb);
    // Clears the three states. Engine lock held.
    void reset();
    // One sample through low shelf, peak and high shelf. Audio thread, engine lock held.
    float process(float x) {
        if (--framesToFlush_ <= 0)
            flushTinyStates();
        return highShelf.process(midPeak.process(lowShelf.process(x)));
    }

    // Sections with their state at 0; frequency kept within 20..0.45 x rate, gain within -12..12 dB.
    static Biquad makeLowShelf(float sampleRate, float frequencyHz, float gainDb);
    static Biquad makePeaking(float sampleRate, float frequencyHz, float q, float gainDb);
    static Biquad makeHighShelf(float sampleRate, float frequencyHz, float gainDb);
    // The raw coefficients divided by a0; the identity section when |a0| < 1e-12.
    static Biquad normalized(float b0, float b1, float b2, float a0, float a1, float a2);

private:
    void flushTinyStates();
    int framesToFlush_ = kTinyStateFrames;
};

} // namespace tavorn::audio
