// Master chain: band coefficients and their state rules, limiter, automatic level gain.
#include "audio/DspProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavorn::audio {

namespace {

// Gains smaller than this in magnitude, in dB, leave a band as an identity section and keep it out
// of the active list.
constexpr float kBandOffDb = 0.001f;
constexpr float kBandQ = 4.318f;
// A default-built section is the identity (b0 1, the rest 0); inactive bands take its
// coefficients.
const DspProcessor::Biquad kIdentity{};

// Applied to the previous settings' unclamped gains, this agrees with configure's own test: a NaN
// fails both, and an out-of-range gain stays on after clamping.
bool bandIsOn(bool eqEnabled, float gainDb) { return eqEnabled && std::fabs(gainDb) >= kBandOffDb; }

} // namespace

// The previous switches, gains and rate are copied before settings is overwritten, because the
// state resets below compare old against new.
void DspProcessor::configure(const AudioDspSettings& newSettings, float newSampleRate) {
    const bool wasEqEnabled = settings.eqEnabled;
    const std::array<float, AudioDspSettings::kEqBandCount> previousGains = settings.eqGainDb;
    const bool wasLimiterEnabled = settings.limiterEnabled;
    const float previousRate = sampleRate;

    // eqGainDb is stored unclamped; each gain is clamped only where its coefficients are built.
    const AudioDspSettings defaults;
    settings = newSettings;
    settings.targetRmsDb = clampSetting(settings.targetRmsDb, -30.0f, -8.0f, defaults.targetRmsDb);
    settings.maxBoostDb = clampSetting(settings.maxBoostDb, 0.0f, 18.0f, defaults.maxBoostDb);
    settings.maxCutDb = clampSetting(settings.maxCutDb, 0.0f, 18.0f, defaults.maxCutDb);
    settings.analysisFloorDb = clampSetting(settings.analysisFloorDb, -80.0f, -30.0f, defaults.analysisFloorDb);
    settings.limiterCeilingDb = clampSetting(settings.limiterCeilingDb, -12.0f, -0.1f, defaults.limiterCeilingDb);
    settings.limiterReleaseMs = clampSetting(settings.limiterReleaseMs, 20.0f, 1000.0f, defaults.limiterReleaseMs);

    sampleRate = usableSampleRate(newSampleRate);
    // A move from 48000 to 44100 Hz counts as changed; float noise below half a hertz does not.
    const bool rateChanged = std::fabs(sampleRate - previousRate) > 0.5f;

    activeBandCount_ = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        Biquad& band = bands[i];
        const bool wasActive = bandIsOn(wasEqEnabled, previousGains[i]);
        bool isActive = false;
        if (settings.eqEnabled) {
            // A NaN gain is no gain: it leaves the band off.
            const float g = clampSetting(settings.eqGainDb[i], -12.0f, 12.0f, 0.0f);
            // At the 8000 Hz floor the cap is 3600 Hz, so every band from 4000 Hz up sits there.
            // At 44100 Hz only the 20000 Hz band moves, to 19845 Hz.
            const float f = std::min(AudioDspSettings::kEqFrequenciesHz[i], 0.45f * sampleRate);
            isActive = std::fabs(g) >= kBandOffDb && f > 0.0f;
            if (isActive) {
                band.setCoefficients(dividedBiquad(rawPeaking(biquadBasis(sampleRate, f, g), kBandQ)));
                PackedCoefficients& p = packed_[activeBandCount_];
                p.b0.fill(band.b0);
                p.b12 = {band.b1, band.b1, band.b2, band.b2};
                p.a12 = {band.a1, band.a1, band.a2, band.a2};
                activeBands_[activeBandCount_++] = static_cast<unsigned char>(i);
            } else {
                band.setCoefficients(kIdentity);
            }
        } else {
            band.setCoefficients(kIdentity);
        }
        // A band that stays on keeps its state through a gain change, so a fader move does not
        // click; switching a band on or off clears its state.
        if (wasActive != isActive || rateChanged)
            band.reset();
    }

    // One-pole release: 120 ms at 48000 Hz gives exp(-1/5760) ≈ 0.99983.
    releaseCoeff = std::exp(-1.0f / ((settings.limiterReleaseMs / 1000.0f) * sampleRate));
    if (rateChanged || settings.limiterEnabled != wasLimiterEnabled)
        limiterGain = 1.0f;
}

void DspProcessor::reset() {
    for (Biquad& band : bands)
        band.reset();
    limiterGain = 1.0f;
}

// Only active bands are flushed; the others were cleared when they were switched off.
void DspProcessor::flushTinyStates() {
    framesToFlush_ = kTinyStateFrames;
    for (std::size_t n = 0; n < activeBandCount_; ++n) {
        Biquad& band = bands[activeBands_[n]];
        for (int c = 0; c < 2; ++c) {
            band.z1[c] = flushTiny(band.z1[c]);
            band.z2[c] = flushTiny(band.z2[c]);
        }
    }
}

void DspProcessor::processStereo(float& left, float& right) {
    if (settings.eqEnabled) {
        if (--framesToFlush_ <= 0)
            flushTinyStates();
            // Identity sections pass a finite sample unchanged, so only the active bands are run. Both
            // channels go through a band together; every lane does the same float operations, in the same
            // order, as the scalar section.
#if defined(__SSE2__)
        static_assert(offsetof(Biquad, z2) == offsetof(Biquad, z1) + 2 * sizeof(float), "z1 and z2 side by side");
        const __m128 zero = _mm_setzero_ps();
        // Lanes 2-3 repeat left and right so that one multiply can pair (b1, b1, b2, b2) with
        // them.
        __m128 x = _mm_setr_ps(left, right, left, right);
        for (std::size_t n = 0; n < activeBandCount_; ++n) {
            float* state = bands[activeBands_[n]].z1.data();
            const PackedCoefficients& p = packed_[n];
            const __m128 z = _mm_loadu_ps(state); // z1L z1R z2L z2R
            const __m128 z1 = _mm_movelh_ps(z, z); // z1L z1R z1L z1R
            const __m128 z2 = _mm_movehl_ps(zero, z); // z2L z2R 0 0
            const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_load_ps(p.b0.data()), x), z1);
            // Lanes 0-1: b1 x - a1 y + z2; lanes 2-3: b2 x - a2 y (+ 0).
            const __m128 next = _mm_add_ps(
                _mm_sub_ps(_mm_mul_ps(_mm_load_ps(p.b12.data()), x), _mm_mul_ps(_mm_load_ps(p.a12.data()), y)), z2);
            // The static_assert guarantees that the four floats at z1.data() are z1 then z2, so
            // this store writes both states in place.
            _mm_storeu_ps(state, next);
            // Lanes 2-3 of y equal lanes 0-1, so y is again (L, R, L, R) for the next band.
            x = y;
        }
        left = _mm_cvtss_f32(x);
        right = _mm_cvtss_f32(_mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
#else
        for (std::size_t n = 0; n < activeBandCount_; ++n) {
            Biquad& band = bands[activeBands_[n]];
            left = band.process(left, 0);
            right = band.process(right, 1);
        }
#endif
    }

    if (settings.limiterEnabled) {
        if (settings.limiterCeilingDb != ceilingDb_) {
            ceilingDb_ = settings.limiterCeilingDb;
            ceilingLinear_ = std::pow(10.0f, ceilingDb_ / 20.0f);
        }
        const float c = ceilingLinear_;
        const float peak = std::max(std::fabs(left), std::fabs(right));
        // A -1 dB ceiling is about 0.891; a peak of 1.2 wants 0.891 / 1.2 ≈ 0.743.
        const float wanted = peak > c ? c / peak : 1.0f;
        // Attack is instant. Otherwise the distance to 1 shrinks by releaseCoeff each frame,
        // whatever wanted is.
        if (limiterGain > wanted) {
            limiterGain = wanted;
        } else {
            limiterGain = 1.0f - (1.0f - limiterGain) * releaseCoeff;
        }
        // Release can lift the gain above wanted for a frame, so the result is clipped hard at the
        // ceiling.
        left = std::min(std::max(left * limiterGain, -c), c);
        right = std::min(std::max(right * limiterGain, -c), c);
    }
}

float DspProcessor::trackGainLinear(float rmsDb, const AudioDspSettings& settings) {
    if (!settings.autoLevelEnabled || !std::isfinite(rmsDb) || rmsDb <= settings.analysisFloorDb)
        return 1.0f;
    // Negative limits count as 0, so the clamp's low bound never exceeds its high bound. Target
    // -18 at rms -24 gives +6 dB, a gain of about 1.995; at rms -40 the +22 dB is held to a 12 dB
    // boost, about 3.98.
    const float d = std::clamp(settings.targetRmsDb - rmsDb, -std::max(settings.maxCutDb, 0.0f),
                               std::max(settings.maxBoostDb, 0.0f));
    const float gain = std::pow(10.0f, d / 20.0f);
    // Settings that were never normalized (a NaN target) must not turn the song into NaN.
    return std::isfinite(gain) ? gain : 1.0f;
}

} // namespace tavorn::audio
