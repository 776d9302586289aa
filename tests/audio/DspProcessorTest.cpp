/*
 * Exercises DspProcessor's 32-band equaliser, its peak limiter and its static track-gain
 * calculation. Each test configures a fresh processor, pushes frames through processStereo, then
 * reads the public bands, settings, sampleRate, releaseCoeff and limiterGain members directly. The
 * helpers work out a section's frequency response in double from its coefficients, so the filter
 * design is checked without running audio. run feeds a deterministic stereo sine pair to build up
 * filter and limiter state. Several tests reconfigure afterwards to check which state survives a
 * second configure call.
 */
#include "audio/DspProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace tavorn::audio {
namespace {

// NaN and infinity are fed in as rates, gains and settings, which configure is expected to clamp
// or fall back from.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Equaliser on and limiter off, so outputs reflect the bands alone; every gain keeps its default.
AudioDspSettings eqOnly() {
    AudioDspSettings s;
    s.eqEnabled = true;
    s.limiterEnabled = false;
    return s;
}

// Pass-through coefficients: output is exactly x, with no feedforward taps and no feedback.
bool isIdentity(const DspProcessor::Biquad& b) {
    return b.b0 == 1.0f && b.b1 == 0.0f && b.b2 == 0.0f && b.a1 == 0.0f && b.a2 == 0.0f;
}

// z1 and z2 are two-element arrays indexed by channel, so a nonzero delay in either channel counts
// as state.
bool hasState(const DspProcessor::Biquad& b) {
    return b.z1[0] != 0.0f || b.z1[1] != 0.0f || b.z2[0] != 0.0f || b.z2[1] != 0.0f;
}

// Magnitude of a section at frequencyHz, in dB, evaluated in double from its coefficients.
double magnitudeDb(const DspProcessor::Biquad& b, double frequencyHz, double rate) {
    // w is the normalized angular frequency; mag gives |c0 + c1·e^(-jw) + c2·e^(-2jw)| from its
    // cos and -sin parts, and numerator over denominator is |H|, so an identity section gives 0
    // dB.
    const double w = 2.0 * M_PI * frequencyHz / rate;
    const auto mag = [w](double c0, double c1, double c2) {
        const double re = c0 + c1 * std::cos(w) + c2 * std::cos(2 * w);
        const double im = -c1 * std::sin(w) - c2 * std::sin(2 * w);
        return std::hypot(re, im);
    };
    return 20.0 * std::log10(mag(b.b0, b.b1, b.b2) / mag(1.0, b.a1, b.a2));
}

// Centre of a peaking section: where the magnitude peaks, searched on a 1 Hz grid.
double peakFrequencyHz(const DspProcessor::Biquad& b, double rate) {
    double best = 0.0;
    double bestDb = -1e9;
    // Scans 10 Hz up to just below Nyquist in 1 Hz steps and keeps the first maximum; 1 Hz is well
    // inside the 0.2 % tolerance used below, for example 7.2 Hz at 3600 Hz.
    for (double f = 10.0; f < rate / 2; f += 1.0) {
        const double db = magnitudeDb(b, f, rate);
        if (db > bestDb) {
            bestDb = db;
            best = f;
        }
    }
    return best;
}

void run(DspProcessor& dsp, int frames, float amplitude = 0.3f) {
    for (int n = 0; n < frames; ++n) {
        // Different step sizes make left and right differ, so both channels' states get exercised.
        float l = amplitude * std::sin(0.05f * n);
        float r = amplitude * std::cos(0.031f * n);
        dsp.processStereo(l, r);
    }
}

TEST(DspProcessor, NeutralChainPassesSamplesBitExactly) {
    AudioDspSettings limiterOff = eqOnly();
    AudioDspSettings eqOff;
    eqOff.limiterEnabled = false;
    // Checked both with the equaliser on and all gains zero, and with it off; either way every
    // band must be identity.
    for (const AudioDspSettings& settings : {limiterOff, eqOff}) {
        DspProcessor dsp;
        dsp.configure(settings, 48000.0f);
        for (const auto& band : dsp.bands)
            EXPECT_TRUE(isIdentity(band));
        std::mt19937 rng(7);
        // Samples up to ±4 pass full scale; with the limiter off nothing may touch them, and
        // ASSERT_EQ demands bit equality.
        std::uniform_real_distribution<float> dist(-4.0f, 4.0f);
        for (int n = 0; n < 2000; ++n) {
            const float l0 = dist(rng), r0 = dist(rng);
            float l = l0, r = r0;
            dsp.processStereo(l, r);
            ASSERT_EQ(l, l0);
            ASSERT_EQ(r, r0);
        }
    }
}

TEST(DspProcessor, BandGainThresholdAndResponse) {
    AudioDspSettings s = eqOnly();
    // 0.0005 dB must leave band 0 identity, while 0.001 dB already designs a real section, so the
    // cutoff lies between them.
    s.eqGainDb[0] = 0.0005f;
    s.eqGainDb[1] = 0.001f;
    s.eqGainDb[18] = 6.0f; // 1000 Hz
    // The coefficients act as -12 dB, yet the stored setting keeps -20, as checked below.
    s.eqGainDb[24] = -20.0f; // 4000 Hz, acts as -12
    DspProcessor dsp;
    dsp.configure(s, 48000.0f);
    EXPECT_TRUE(isIdentity(dsp.bands[0]));
    EXPECT_FALSE(isIdentity(dsp.bands[1]));
    EXPECT_NEAR(magnitudeDb(dsp.bands[18], 1000.0, 48000.0), 6.0, 0.01);
    EXPECT_NEAR(magnitudeDb(dsp.bands[24], 4000.0, 48000.0), -12.0, 0.01);
    // Q 4.318 is about a third of an octave: half the gain (in dB) a sixth of an octave away.
    EXPECT_NEAR(magnitudeDb(dsp.bands[18], 1000.0 * std::pow(2.0, 1.0 / 6.0), 48000.0), 3.0, 0.35);
    EXPECT_EQ(dsp.settings.eqGainDb[24], -20.0f) << "gains are stored unchanged";
}

TEST(DspProcessor, EqualiserRunsEveryActiveBandLikeTheSectionItself) {
    AudioDspSettings s = eqOnly();
    // Every third band stays at 0 dB and so identity; the others range from -11 dB up to about
    // +10.7 dB at band 31.
    for (std::size_t i = 0; i < 32; ++i)
        s.eqGainDb[i] = (i % 3 == 0) ? 0.0f : -11.0f + 0.7f * i;
    DspProcessor dsp;
    dsp.configure(s, 48000.0f);
    // A copy of the designed bands is taken before processing. Running each copy in index order,
    // channel 0 for left and 1 for right, gives the output processStereo must match bit for bit,
    // and the state arrays must match afterwards too.
    auto reference = dsp.bands;
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n = 0; n < 4000; ++n) {
        float l = dist(rng), r = dist(rng);
        float el = l, er = r;
        for (auto& band : reference) {
            el = band.process(el, 0);
            er = band.process(er, 1);
        }
        dsp.processStereo(l, r);
        ASSERT_EQ(l, el) << "frame " << n;
        ASSERT_EQ(r, er) << "frame " << n;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(dsp.bands[i].z1, reference[i].z1) << i;
        EXPECT_EQ(dsp.bands[i].z2, reference[i].z2) << i;
    }
}

TEST(DspProcessor, BandStatesDecayToZeroInSilence) {
    // Float rounding would otherwise hold the decaying states on subnormal values for good.
    AudioDspSettings s = eqOnly();
    for (std::size_t i = 0; i < 32; ++i)
        s.eqGainDb[i] = (i % 2 == 0) ? 6.0f : -6.0f;
    DspProcessor dsp;
    dsp.configure(s, 48000.0f);
    run(dsp, 100, 0.5f);
    // 12 s of zeros at 48 kHz is 576000 frames after the 0.5-amplitude burst; every delay must end
    // exactly zero, not merely tiny.
    for (int n = 0; n < 12 * 48000; ++n) {
        float l = 0.0f, r = 0.0f;
        dsp.processStereo(l, r);
    }
    for (const auto& band : dsp.bands)
        EXPECT_FALSE(hasState(band));
}

TEST(DspProcessor, BandCentresFollowTheRate) {
    struct Case {
        float rate;
        std::size_t band;
        double centreHz;
    };
    // 19845 is 0.45 × 44100 and 3600 is 0.45 × 8000, so a centre above 45 % of the rate is held
    // there, while bands 30 and 23 keep 16000 and 3150. Rates of 0, 100, NaN and -48000 fall back
    // to 8000 and so also cap at 3600.
    const Case cases[] = {
        {44100.0f, 31, 19845.0}, {44100.0f, 30, 16000.0}, {8000.0f, 24, 3600.0},
        {8000.0f, 31, 3600.0},   {8000.0f, 23, 3150.0},   {0.0f, 31, 3600.0},
        {100.0f, 31, 3600.0},    {kNaN, 31, 3600.0},      {-48000.0f, 28, 3600.0},
    };
    for (const Case& c : cases) {
        AudioDspSettings s = eqOnly();
        s.eqGainDb[c.band] = 9.0f;
        DspProcessor dsp;
        dsp.configure(s, c.rate);
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " band " << c.band);
        // The stored rate is the given one if it is finite and at least 8000, else 8000.
        EXPECT_EQ(dsp.sampleRate, std::isfinite(c.rate) && c.rate >= 8000.0f ? c.rate : 8000.0f);
        EXPECT_NEAR(peakFrequencyHz(dsp.bands[c.band], dsp.sampleRate), c.centreHz, c.centreHz * 0.002);
    }
}

TEST(DspProcessor, ConfigureClearsOnlyTheStatesOfSwitchedBands) {
    struct Case {
        const char* what;
        float newGain; // band 10; band 20 stays at 5 dB
        bool eqEnabled;
        float rate;
        bool band10Cleared;
        bool band20Cleared;
    };
    // Band 20 stays at 5 dB as a control. A gain of 3 to 4 re-designs band 10 but keeps its
    // delays. A gain of 0 or NaN makes the band identity and clears it. Turning the equaliser off,
    // or changing the rate, clears every band. A 0.5 Hz shift counts as the same rate.
    const Case cases[] = {
        {"gain 3 to 4 keeps the state", 4.0f, true, 48000.0f, false, false},
        {"gain 3 to 0 clears it", 0.0f, true, 48000.0f, true, false},
        {"gain 3 to NaN clears it", kNaN, true, 48000.0f, true, false},
        {"equaliser off clears every active band", 3.0f, false, 48000.0f, true, true},
        {"a rate change clears every band", 3.0f, true, 44100.0f, true, true},
        {"a rate moved by 0.5 Hz is no change", 3.0f, true, 48000.5f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioDspSettings s = eqOnly();
        s.eqGainDb[10] = 3.0f;
        s.eqGainDb[20] = 5.0f;
        DspProcessor dsp;
        dsp.configure(s, 48000.0f);
        run(dsp, 300);
        // Without built-up state here, the "cleared" expectations would pass trivially.
        ASSERT_TRUE(hasState(dsp.bands[10]) && hasState(dsp.bands[20]));
        const DspProcessor::Biquad before10 = dsp.bands[10];
        const DspProcessor::Biquad before20 = dsp.bands[20];
        s.eqGainDb[10] = c.newGain;
        s.eqEnabled = c.eqEnabled;
        dsp.configure(s, c.rate);
        EXPECT_EQ(!hasState(dsp.bands[10]), c.band10Cleared);
        EXPECT_EQ(!hasState(dsp.bands[20]), c.band20Cleared);
        if (!c.band10Cleared) {
            EXPECT_EQ(dsp.bands[10].z1, before10.z1);
        }
        if (!c.band20Cleared) {
            EXPECT_EQ(dsp.bands[20].z2, before20.z2);
        }
        if (!c.eqEnabled) {
            for (const auto& band : dsp.bands)
                EXPECT_TRUE(isIdentity(band));
        }
    }
}

TEST(DspProcessor, ResetClearsStatesAndLimiterGainButKeepsCoefficients) {
    AudioDspSettings s = eqOnly();
    s.eqGainDb[5] = -7.0f;
    s.limiterEnabled = true;
    DspProcessor dsp;
    dsp.configure(s, 48000.0f);
    // Amplitude 3 goes past the ceiling, pushing limiterGain below 1; reset must bring it back to
    // 1 and zero the delays while leaving the coefficients.
    run(dsp, 100, 3.0f);
    ASSERT_LT(dsp.limiterGain, 1.0f);
    const float b0 = dsp.bands[5].b0;
    dsp.reset();
    EXPECT_FALSE(hasState(dsp.bands[5]));
    EXPECT_EQ(dsp.bands[5].b0, b0);
    EXPECT_EQ(dsp.limiterGain, 1.0f);
}

TEST(DspProcessor, LimiterActsAtOnceAndReleasesPerFrame) {
    AudioDspSettings s;
    s.limiterCeilingDb = -6.0f;
    DspProcessor dsp;
    dsp.configure(s, 48000.0f);
    // exp(-1/(0.12·48000)) = exp(-1/5760) ≈ 0.999826, a one-pole release with a 0.12 s time
    // constant, matched exactly in float.
    EXPECT_NEAR(dsp.releaseCoeff, 0.99983f, 0.000005f);
    EXPECT_EQ(dsp.releaseCoeff, std::exp(-1.0f / (0.12f * 48000.0f)));

    // c = 10^(-6/20) ≈ 0.501. The frame's peak of 2 drops the gain to c/2 ≈ 0.251 at once, for
    // both channels: left 2 becomes c and right 0.5 becomes c/4.
    const float c = std::pow(10.0f, -6.0f / 20.0f);
    float l = 2.0f, r = 0.5f;
    dsp.processStereo(l, r);
    EXPECT_FLOAT_EQ(dsp.limiterGain, c / 2.0f);
    EXPECT_FLOAT_EQ(l, c);
    EXPECT_FLOAT_EQ(r, c / 4.0f);

    float expectedGain = dsp.limiterGain;
    for (int n = 0; n < 1000; ++n) {
        float ql = 0.01f, qr = -0.01f;
        dsp.processStereo(ql, qr);
        // Each quiet frame shrinks the distance to unity by releaseCoeff; samples of 0.01 stay far
        // below the ceiling, so no new attack interferes.
        expectedGain = 1.0f - (1.0f - expectedGain) * dsp.releaseCoeff;
        ASSERT_EQ(dsp.limiterGain, expectedGain);
        ASSERT_EQ(ql, 0.01f * expectedGain);
    }
    // While the gain recovers, a loud frame still never passes the ceiling.
    float big = 0.9f, small = -0.9f;
    // 0.95 × 0.9 ≈ 0.855 exceeds c ≈ 0.501, so the limiter must pull the gain down again within
    // this frame.
    dsp.limiterGain = 0.95f;
    dsp.processStereo(big, small);
    EXPECT_LE(big, c);
    EXPECT_GE(small, -c);
}

TEST(DspProcessor, LimiterLetsTheCeilingLevelThrough) {
    AudioDspSettings s;
    s.limiterCeilingDb = -0.1f;
    DspProcessor dsp;
    dsp.configure(s, 48000.0f);
    const float c = std::pow(10.0f, -0.1f / 20.0f);
    // A peak exactly at the ceiling is not reduced: the gain stays 1 and the samples stay
    // bit-identical.
    float l = c, r = -c;
    dsp.processStereo(l, r);
    EXPECT_EQ(dsp.limiterGain, 1.0f);
    EXPECT_EQ(l, c);
    EXPECT_EQ(r, -c);
}

TEST(DspProcessor, LimiterGainResetsOnRateOrSwitchChangeOnly) {
    struct Case {
        const char* what;
        bool limiterEnabled;
        float rate;
        float ceilingDb;
        bool reset;
    };
    const Case cases[] = {
        {"ceiling change keeps the gain", true, 48000.0f, -3.0f, false},
        {"rate change resets it", true, 44100.0f, -1.0f, true},
        {"limiter switched off resets it", false, 48000.0f, -1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DspProcessor dsp;
        // With default settings, an input of 4 drives limiterGain below 1, giving a held value to
        // compare after reconfiguring.
        dsp.configure(AudioDspSettings{}, 48000.0f);
        float l = 4.0f, r = 0.0f;
        dsp.processStereo(l, r);
        const float held = dsp.limiterGain;
        AudioDspSettings s;
        s.limiterEnabled = c.limiterEnabled;
        s.limiterCeilingDb = c.ceilingDb;
        dsp.configure(s, c.rate);
        EXPECT_EQ(dsp.limiterGain, c.reset ? 1.0f : held);
    }
}

TEST(DspProcessor, TrackGainTable) {
    AudioDspSettings defaults;
    AudioDspSettings off;
    off.autoLevelEnabled = false;
    AudioDspSettings noBoost;
    noBoost.maxBoostDb = 0.0f;
    AudioDspSettings broken; // never normalized
    broken.targetRmsDb = kNaN;
    struct Case {
        const char* what;
        float rmsDb;
        const AudioDspSettings* settings;
        float expected;
    };
    // With the -18 dB target, -40 needs +22 dB, capped at +12 (≈3.981). -10 needs -8 dB (≈0.398).
    // +6 needs -24 dB, capped at -12. Levels at or below the -55 floor, NaN and -inf get unity. So
    // do automatic level off, zero boost, and a NaN target in settings never normalized.
    const Case cases[] = {
        {"quiet song gets the full boost", -40.0f, &defaults, std::pow(10.0f, 12.0f / 20.0f)},
        {"loud song is cut to the target", -10.0f, &defaults, std::pow(10.0f, -8.0f / 20.0f)},
        {"song at the target is left alone", -18.0f, &defaults, 1.0f},
        {"very loud song gets at most the cut", 6.0f, &defaults, std::pow(10.0f, -12.0f / 20.0f)},
        {"below the floor", -60.0f, &defaults, 1.0f},
        {"at the floor", -55.0f, &defaults, 1.0f},
        {"NaN level", kNaN, &defaults, 1.0f},
        {"infinite level", -kInf, &defaults, 1.0f},
        {"automatic level off", -40.0f, &off, 1.0f},
        {"no boost allowed", -40.0f, &noBoost, 1.0f},
        {"NaN target", -40.0f, &broken, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DspProcessor::trackGainLinear(c.rmsDb, *c.settings), c.expected, 1e-5f) << c.what;
    }
    EXPECT_NEAR(DspProcessor::trackGainLinear(-40.0f, defaults), 3.981f, 0.001f);
    EXPECT_NEAR(DspProcessor::trackGainLinear(-10.0f, defaults), 0.398f, 0.001f);
}

TEST(DspProcessor, BadSettingsAreClampedAndFiniteInputStaysFinite) {
    AudioDspSettings bad;
    bad.eqEnabled = true;
    for (std::size_t i = 0; i < 32; ++i)
        bad.eqGainDb[i] = (i % 4 == 0) ? kNaN : (i % 4 == 1) ? kInf : (i % 4 == 2) ? -1e30f : 1e30f;
    bad.targetRmsDb = kNaN;
    bad.maxBoostDb = kInf;
    bad.maxCutDb = -kInf;
    bad.analysisFloorDb = 1e9f;
    bad.limiterCeilingDb = kNaN;
    bad.limiterReleaseMs = -kInf;
    // Rates below the floor, non-finite and high are all expected to produce the same clamped
    // settings and a finite release coefficient.
    for (float rate : {0.0f, -1.0f, 7999.0f, kNaN, kInf, 48000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        DspProcessor dsp;
        dsp.configure(bad, rate);
        EXPECT_EQ(dsp.settings.targetRmsDb, -18.0f);
        EXPECT_EQ(dsp.settings.maxBoostDb, 18.0f);
        EXPECT_EQ(dsp.settings.maxCutDb, 0.0f);
        EXPECT_EQ(dsp.settings.analysisFloorDb, -30.0f);
        EXPECT_EQ(dsp.settings.limiterCeilingDb, -1.0f);
        EXPECT_EQ(dsp.settings.limiterReleaseMs, 20.0f);
        EXPECT_GE(dsp.sampleRate, 8000.0f);
        EXPECT_TRUE(std::isfinite(dsp.releaseCoeff));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
        // The -1 dB fallback ceiling must bound the left output even for random input up to ±100.
        const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
        for (int n = 0; n < 20000; ++n) {
            float l = dist(rng), r = dist(rng);
            dsp.processStereo(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "frame " << n;
            ASSERT_LE(std::fabs(l), ceiling);
        }
    }
}

} // namespace
} // namespace tavorn::audio
