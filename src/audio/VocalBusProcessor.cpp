// Live mixer and vocal reverb: configuration, delay lengths, the mix and one reverb frame.
#include "audio/VocalBusProcessor.h"

#include <algorithm>
#include <cmath>

#include "audio/Biquad.h"

namespace tavorn::audio {

namespace {

// Delay lengths are given in samples at 44100 Hz and scaled to the running rate: comb 1116 at
// 48000 Hz becomes 1116 × 1.0884 ≈ 1214.7, rounded to 1215.
constexpr float kTuningRate = 44100.0f;
constexpr std::array<float, 4> kCombTuningsLeft{1116.0f, 1188.0f, 1277.0f, 1356.0f};
// Every right-channel tuning is its left one plus 23 samples, so the two sides do not ring in
// step.
constexpr std::array<float, 4> kCombTuningsRight{1139.0f, 1211.0f, 1300.0f, 1379.0f};
constexpr std::array<float, 2> kAllpassTuningsLeft{556.0f, 441.0f};
constexpr std::array<float, 2> kAllpassTuningsRight{579.0f, 464.0f};
// Early reflection times in milliseconds, read from the pre-delay ring counting back from the
// current write position, independent of the pre-delay itself.
constexpr std::array<float, 3> kEarlyTapsLeftMs{7.0f, 13.0f, 19.0f};
constexpr std::array<float, 3> kEarlyTapsRightMs{7.7f, 14.1f, 20.3f};
constexpr std::array<float, 3> kEarlyTapWeights{0.45f, 0.3f, 0.25f};

// -59.9 dB and below is silence.
float levelGain(float levelDb) { return levelDb <= -59.9f ? 0.0f : std::pow(10.0f, levelDb / 20.0f); }

// Rounds a non-negative sample count, capping before the conversion so a huge rate cannot overflow it.
std::size_t roundedSamples(float samples, std::size_t cap) {
    const float capped = std::min(std::max(samples, 0.0f), static_cast<float>(cap));
    return std::min(static_cast<std::size_t>(std::lroundf(capped)), cap);
}

// Each length is at least one sample, so a ring always has a slot even at the smallest scale.
std::size_t delayLength(float tuning, float scale, std::size_t cap) {
    return std::max<std::size_t>(roundedSamples(tuning * scale, cap), 1);
}

} // namespace

void VocalBusProcessor::configure(const VocalMixSettings& newSettings, float newSampleRate) {
    const float previousRate = sampleRate;
    const bool wasReverbEnabled = settings.reverb.enabled;

    settings = newSettings;
    sampleRate = usableSampleRate(newSampleRate);
    settings.trackLevelDb = clampSetting(settings.trackLevelDb, -60.0f, 12.0f, 0.0f);
    settings.vocalDryLevelDb = clampSetting(settings.vocalDryLevelDb, -60.0f, 12.0f, 0.0f);
    settings.reverbLevelDb = clampSetting(settings.reverbLevelDb, -60.0f, 12.0f, -6.0f);
    settings.masterLevelDb = clampSetting(settings.masterLevelDb, -60.0f, 12.0f, 0.0f);
    settings.reverb = normalizedReverb(settings.reverb);

    // A ring of a new length would hold old samples in the wrong places. So a resize, done on a
    // rate move of over half a hertz or when the first comb has under 2 samples, clears
    // everything.
    if (std::fabs(sampleRate - previousRate) > 0.5f || combsLeft[0].length < 2) {
        const float scale = sampleRate / kTuningRate;
        for (std::size_t i = 0; i < 4; ++i) {
            combsLeft[i].length = delayLength(kCombTuningsLeft[i], scale, kCombSize);
            combsRight[i].length = delayLength(kCombTuningsRight[i], scale, kCombSize);
        }
        for (std::size_t i = 0; i < 2; ++i) {
            allpassesLeft[i].length = delayLength(kAllpassTuningsLeft[i], scale, kAllpassSize);
            allpassesRight[i].length = delayLength(kAllpassTuningsRight[i], scale, kAllpassSize);
        }
        reset();
    } else if (settings.reverb.enabled != wasReverbEnabled) {
        reset();
    }
    // Derived values come last because comb feedback depends on the lengths just set.
    updateDerived();
}

void VocalBusProcessor::updateDerived() {
    const VocalReverbSettings& reverb = settings.reverb;
    Derived& d = derived_;
    // Mutes force a gain of 0; the dry vocal has no mute. levelGain turns -59.9 dB and below into
    // exact silence.
    d.trackGain = settings.trackMute ? 0.0f : levelGain(settings.trackLevelDb);
    d.dryGain = levelGain(settings.vocalDryLevelDb);
    d.reverbGain = settings.reverbMute ? 0.0f : levelGain(settings.reverbLevelDb);
    d.masterGain = settings.masterMute ? 0.0f : levelGain(settings.masterLevelDb);

    // One-pole high-pass coefficient a = RC / (dt + RC): at 120 Hz and 48000 Hz, RC ≈ 0.0013263 s,
    // dt ≈ 0.0000208 s and a ≈ 0.9845.
    const float rc = 1.0f / (std::max(reverb.lowCutHz, 20.0f) * kTwoPi);
    d.highPassA = rc / (1.0f / sampleRate + rc);
    // Low-pass pole exp(-2π fc / rate), with fc kept within 1000..0.45 × rate: 9000 Hz at 48000 Hz
    // gives exp(-1.1781) ≈ 0.308.
    d.lowPassK = std::exp(-kTwoPi * std::min(0.45f * sampleRate, std::max(reverb.highCutHz, 1000.0f)) / sampleRate);

    // A tap of the full ring size would land on the slot about to be overwritten, so delays stop
    // at size - 1.
    const std::size_t maxDelay = kPreDelaySize - 1;
    // 24 ms at 48000 Hz gives 1152 samples.
    d.preDelaySamples = roundedSamples(sampleRate * reverb.preDelayMs / 1000.0f, maxDelay);
    for (std::size_t i = 0; i < 3; ++i) {
        d.earlyTapsLeft[i] = roundedSamples(sampleRate * kEarlyTapsLeftMs[i] / 1000.0f, maxDelay);
        d.earlyTapsRight[i] = roundedSamples(sampleRate * kEarlyTapsRightMs[i] / 1000.0f, maxDelay);
    }

    // Room size 0..1 maps the feedback factor to 0.72..0.99.
    const float roomFactor = 0.72f + 0.27f * reverb.roomSize;
    const auto feedbackOf = [&](const Comb& comb) {
        // 0.001^(t / decay) is the per-pass gain that falls 60 dB in decaySeconds. A 1215-sample
        // comb at 48000 Hz (0.0253 s) with a 1.8 s decay gives about 0.907; times 0.8955 for room
        // 0.65, that is about 0.813.
        const float fb =
            std::pow(0.001f, (static_cast<float>(comb.length) / sampleRate) / reverb.decaySeconds) * roomFactor;
        // A ceiling of 0.985 keeps every comb's feedback below 1.
        return std::min(std::max(fb, 0.0f), 0.985f);
    };
    for (std::size_t i = 0; i < 4; ++i) {
        d.feedbackLeft[i] = feedbackOf(combsLeft[i]);
        d.feedbackRight[i] = feedbackOf(combsRight[i]);
    }
    // Damping reaches at most 0.92; allpass gain spans 0.2 at diffusion 0 to 0.75 at diffusion 1.
    d.damp = 0.92f * reverb.damping;
    d.allpassGain = 0.55f * reverb.diffusion + 0.2f;
}

void VocalBusProcessor::flushTinyStates() {
    framesToFlush_ = kTinyStateFrames;
    // Each ring is flushed up to its current length, along with the comb's store.
    const auto flushComb = [](Comb& comb) {
        for (std::size_t i = 0; i < comb.length; ++i)
            comb.buffer[i] = flushTiny(comb.buffer[i]);
        comb.store = flushTiny(comb.store);
    };
    const auto flushAllpass = [](Allpass& allpass) {
        for (std::size_t i = 0; i < allpass.length; ++i)
            allpass.buffer[i] = flushTiny(allpass.buffer[i]);
    };
    for (Comb& comb : combsLeft)
        flushComb(comb);
    for (Comb& comb : combsRight)
        flushComb(comb);
    for (Allpass& allpass : allpassesLeft)
        flushAllpass(allpass);
    for (Allpass& allpass : allpassesRight)
        flushAllpass(allpass);
    for (float* state :
         {&highPassLeftIn, &highPassLeftOut, &highPassRightIn, &highPassRightOut, &lowPassLeft, &lowPassRight}) {
        *state = flushTiny(*state);
    }
}

void VocalBusProcessor::reset() {
    preDelayLeft.fill(0.0f);
    preDelayRight.fill(0.0f);
    preDelayIndex = 0;
    for (Comb& comb : combsLeft)
        comb.reset();
    for (Comb& comb : combsRight)
        comb.reset();
    for (Allpass& allpass : allpassesLeft)
        allpass.reset();
    for (Allpass& allpass : allpassesRight)
        allpass.reset();
    highPassLeftIn = highPassLeftOut = highPassRightIn = highPassRightOut = 0.0f;
    lowPassLeft = lowPassRight = 0.0f;
}

void VocalBusProcessor::process(float trackLeft, float trackRight, float vocalLeft, float vocalRight, float sendLeft,
                                float sendRight, float& outLeft, float& outRight) {
    float wetLeft = 0.0f;
    float wetRight = 0.0f;
    // The reverb runs under a muted return too, so un-muting finds its tail still ringing.
    if (settings.reverb.enabled)
        processReverb(sendLeft, sendRight, wetLeft, wetRight);

    const Derived& d = derived_;
    // Track, dry vocal and reverb return are summed and then scaled by the master gain; a -6 dB
    // return is about 0.501.
    outLeft = ((trackLeft * d.trackGain + vocalLeft * d.dryGain) + wetLeft * d.reverbGain) * d.masterGain;
    outRight = ((trackRight * d.trackGain + vocalRight * d.dryGain) + wetRight * d.reverbGain) * d.masterGain;
    // Mono is the average of the two mixed channels, taken after the master gain.
    if (settings.monoOutput) {
        const float mono = (outRight + outLeft) * 0.5f;
        outLeft = mono;
        outRight = mono;
    }
}

void VocalBusProcessor::processReverb(float sendLeft, float sendRight, float& wetLeft, float& wetRight) {
    // The outputs are zeroed first, so a disabled reverb returns silence.
    wetLeft = 0.0f;
    wetRight = 0.0f;
    if (!settings.reverb.enabled)
        return;
    if (--framesToFlush_ <= 0)
        flushTinyStates();
    const Derived& d = derived_;
    const VocalReverbSettings& reverb = settings.reverb;

    // Input band: one-pole high-pass, then one-pole low-pass.
    float yl = ((highPassLeftOut + sendLeft) - highPassLeftIn) * d.highPassA;
    // This is the one-pole high-pass y = a (previous y + x - previous x), using updateDerived's
    // coefficient.
    highPassLeftIn = sendLeft;
    highPassLeftOut = yl;
    float yr = ((highPassRightOut + sendRight) - highPassRightIn) * d.highPassA;
    highPassRightIn = sendRight;
    highPassRightOut = yr;
    // Each low-pass state moves toward its input by 1 - K of the gap.
    lowPassLeft = (1.0f - d.lowPassK) * (yl - lowPassLeft) + lowPassLeft;
    lowPassRight = (1.0f - d.lowPassK) * (yr - lowPassRight) + lowPassRight;

    // Pre-delay and early reflections read the rings before this frame is written.
    float combInLeft = lowPassLeft;
    float combInRight = lowPassRight;
    // A zero pre-delay skips the ring, because a tap of 0 would read the slot about to be
    // overwritten, which holds the oldest sample.
    if (d.preDelaySamples != 0) {
        combInLeft = preDelayTap(preDelayLeft, d.preDelaySamples);
        combInRight = preDelayTap(preDelayRight, d.preDelaySamples);
    }
    float earlyLeft = 0.0f;
    float earlyRight = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        earlyLeft += kEarlyTapWeights[i] * preDelayTap(preDelayLeft, d.earlyTapsLeft[i]);
        earlyRight += kEarlyTapWeights[i] * preDelayTap(preDelayRight, d.earlyTapsRight[i]);
    }
    // Writing after all reads makes a tap of d return the sample written d frames earlier.
    preDelayLeft[preDelayIndex] = lowPassLeft;
    preDelayRight[preDelayIndex] = lowPassRight;
    if (++preDelayIndex >= kPreDelaySize)
        preDelayIndex = 0;

    float sumLeft = 0.0f;
    float sumRight = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        sumLeft += combsLeft[i].process(combInLeft, d.feedbackLeft[i], d.damp);
        sumRight += combsRight[i].process(combInRight, d.feedbackRight[i], d.damp);
    }

    float xl = sumLeft * 0.25f;
    float xr = sumRight * 0.25f;
    for (std::size_t i = 0; i < 2; ++i) {
        xl = allpassesLeft[i].process(xl, d.allpassGain);
        xr = allpassesRight[i].process(xr, d.allpassGain);
    }

    const float wL = xl + earlyLeft * reverb.earlyReflections;
    const float wR = xr + earlyRight * reverb.earlyReflections;
    // Width scales each side's difference from the mid: wL 1 and wR 0 at width 0.8 give 0.9 and
    // 0.1.
    const float mid = (wL + wR) * 0.5f;
    wetLeft = (wL - mid) * reverb.stereoWidth + mid;
    wetRight = (wR - mid) * reverb.stereoWidth + mid;
}

// Computes its coefficient on every call, with the same formula as updateDerived's highPassA.
float VocalBusProcessor::highPass(float x, float cutoffHz, float& previousInput, float& previousOutput) const {
    const float rc = 1.0f / (std::max(cutoffHz, 20.0f) * kTwoPi);
    const float a = rc / (1.0f / sampleRate + rc);
    const float y = ((previousOutput + x) - previousInput) * a;
    previousInput = x;
    previousOutput = y;
    return y;
}

float VocalBusProcessor::lowPass(float x, float cutoffHz, float& state) const {
    const float k = std::exp(-kTwoPi * std::min(0.45f * sampleRate, std::max(cutoffHz, 1000.0f)) / sampleRate);
    state = (1.0f - k) * (x - state) + state;
    return state;
}

float VocalBusProcessor::preDelayTap(const std::array<float, kPreDelaySize>& ring, std::size_t delaySamples) const {
    const std::size_t delay = std::min(delaySamples, kPreDelaySize - 1);
    // (preDelayIndex + size - delay) mod size, without a division.
    const std::size_t slot = preDelayIndex >= delay ? preDelayIndex - delay : preDelayIndex + kPreDelaySize - delay;
    return ring[slot];
}

} // namespace tavorn::audio
