/*
 * These tests check the vocal bus processor, which mixes a stereo music track, stereo vocals and a
 * stereo reverb send into one stereo output, and its reverb, built from pre-delay lines, comb
 * lines and allpass lines. Each test builds a processor through makeBus, which configures it with
 * settings and a sample rate. It then drives either processReverb for the wet return alone or
 * process for the whole mix, one frame at a time. The tests read the processor's public state
 * (buffers, indices, filter states and the clamped settings) to see which configure calls keep the
 * reverb memory and which clear it.
 */
#include "audio/VocalBusProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace tavorn::audio {
namespace {

// Non-finite values fed in as settings and sample rates, to check that configure clamps them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The processor holds about 140 kB of delay memory: keep it off the test's stack.
std::unique_ptr<VocalBusProcessor> makeBus(const VocalMixSettings& settings, float rate = 48000.0f) {
    auto bus = std::make_unique<VocalBusProcessor>();
    // The rate defaults to 48 kHz, and the lengths and times expected below assume it.
    bus->configure(settings, rate);
    return bus;
}

std::vector<std::size_t> lengthsOf(const VocalBusProcessor& bus) {
    // The order is left combs, right combs, left allpasses, right allpasses, which matches the
    // layout of the expected vectors in DelayLengthsScaleWithTheRate.
    std::vector<std::size_t> lengths;
    for (const auto& c : bus.combsLeft)
        lengths.push_back(c.length);
    for (const auto& c : bus.combsRight)
        lengths.push_back(c.length);
    for (const auto& a : bus.allpassesLeft)
        lengths.push_back(a.length);
    for (const auto& a : bus.allpassesRight)
        lengths.push_back(a.length);
    return lengths;
}

// True only when every delay buffer is zero, every read and write index is back at 0, each comb's
// stored filter value is 0, and the left high-pass states and both low-pass states are 0.
bool reverbMemoryIsSilent(const VocalBusProcessor& bus) {
    // Generic lambda, so one check covers the pre-delay, comb and allpass buffer types.
    const auto zero = [](const auto& buffer) {
        for (float v : buffer) {
            if (v != 0.0f)
                return false;
        }
        return true;
    };
    bool silent = zero(bus.preDelayLeft) && zero(bus.preDelayRight) && bus.preDelayIndex == 0;
    for (const auto& c : bus.combsLeft)
        silent = silent && zero(c.buffer) && c.store == 0.0f && c.index == 0;
    for (const auto& c : bus.combsRight)
        silent = silent && zero(c.buffer) && c.store == 0.0f && c.index == 0;
    for (const auto& a : bus.allpassesLeft)
        silent = silent && zero(a.buffer) && a.index == 0;
    for (const auto& a : bus.allpassesRight)
        silent = silent && zero(a.buffer) && a.index == 0;
    return silent && bus.highPassLeftIn == 0.0f && bus.highPassLeftOut == 0.0f && bus.lowPassLeft == 0.0f &&
        bus.lowPassRight == 0.0f;
}

struct Wet {
    std::vector<float> left, right;
};

// Wet return of an impulse on both send channels, followed by silence.
Wet impulseWet(VocalBusProcessor& bus, int frames) {
    // One entry per frame for each side. The left and right sends are the same, so any difference
    // between the sides comes from the reverb itself.
    Wet wet;
    for (int n = 0; n < frames; ++n) {
        float l = 0.0f, r = 0.0f;
        const float x = n == 0 ? 1.0f : 0.0f;
        bus.processReverb(x, x, l, r);
        wet.left.push_back(l);
        wet.right.push_back(r);
    }
    return wet;
}

// Returns -1 when the whole vector is zero, so a return that never starts shows up as -1 rather
// than as an index.
std::ptrdiff_t firstNonZero(const std::vector<float>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != 0.0f)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// The expected lengths are 44.1 kHz lengths scaled by rate/44100 and rounded: 1116 becomes 1116 *
// 48000 / 44100 = 1214.7, so 1215. A rate of 0 or NaN gives the same lengths as 8 kHz. At 96 kHz
// the combs stop at 2048 and the allpasses at 1024, except 441 * 96000 / 44100 = 960 and 464 →
// 1010, which stay below that cap. The right side sits 25 samples above the left at 48 kHz and 23
// at 44.1 kHz.
TEST(VocalBusProcessor, DelayLengthsScaleWithTheRate) {
    struct Case {
        float rate;
        std::vector<std::size_t> lengths; // combs left, right, allpasses left, right
    };
    const Case cases[] = {
        {48000.0f, {1215, 1293, 1390, 1476, 1240, 1318, 1415, 1501, 605, 480, 630, 505}},
        {44100.0f, {1116, 1188, 1277, 1356, 1139, 1211, 1300, 1379, 556, 441, 579, 464}},
        {8000.0f, {202, 216, 232, 246, 207, 220, 236, 250, 101, 80, 105, 84}},
        {0.0f, {202, 216, 232, 246, 207, 220, 236, 250, 101, 80, 105, 84}},
        {kNaN, {202, 216, 232, 246, 207, 220, 236, 250, 101, 80, 105, 84}},
        {96000.0f, {2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 1024, 960, 1024, 1010}},
        {1e30f, {2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 1024, 1024, 1024, 1024}},
    };
    for (const Case& c : cases) {
        auto bus = makeBus(VocalMixSettings{}, c.rate);
        EXPECT_EQ(lengthsOf(*bus), c.lengths) << "rate " << c.rate;
    }
}

TEST(VocalBusProcessor, RateChangeRecomputesLengthsAndClearsTheReverb) {
    auto bus = makeBus(VocalMixSettings{});
    // 3000 frames of impulse response fill the memory, so that clearing it is visible.
    impulseWet(*bus, 3000);
    ASSERT_FALSE(reverbMemoryIsSilent(*bus));
    bus->configure(VocalMixSettings{}, 48000.4f);
    EXPECT_FALSE(reverbMemoryIsSilent(*bus)) << "0.4 Hz is no rate change";
    // A real rate change: the memory is zeroed and the first left comb takes its 8 kHz length of
    // 202.
    bus->configure(VocalMixSettings{}, 8000.0f);
    EXPECT_TRUE(reverbMemoryIsSilent(*bus));
    EXPECT_EQ(bus->combsLeft[0].length, 202u);
}

// At 48 kHz, 24 ms is 1152 samples and 199 ms is 9552. 500 ms lands on the same 9552, so longer
// pre-delays are held there. With early reflections at 1, the first sound comes at 336 and 370,
// before the 1152-sample pre-delay, so the early taps do not wait behind it. Width 1 keeps the two
// sides apart.
TEST(VocalBusProcessor, PreDelayAndEarlyReflectionTimes) {
    // The combs answer one comb length after their input; the allpasses pass the input at once.
    struct Case {
        float preDelayMs;
        float earlyReflections;
        std::ptrdiff_t firstLeft;
        std::ptrdiff_t firstRight;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1215, 1240},
        {24.0f, 0.0f, 1152 + 1215, 1152 + 1240},
        {199.0f, 0.0f, 9552 + 1215, 9552 + 1240},
        {500.0f, 0.0f, 9552 + 1215, 9552 + 1240},
        {24.0f, 1.0f, 336, 370},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pre-delay " << c.preDelayMs << " early " << c.earlyReflections);
        VocalMixSettings s;
        s.reverb.preDelayMs = c.preDelayMs;
        s.reverb.earlyReflections = c.earlyReflections;
        s.reverb.stereoWidth = 1.0f;
        auto bus = makeBus(s);
        // 11000 frames cover the latest expected start, 9552 + 1240 = 10792.
        const Wet wet = impulseWet(*bus, 11000);
        EXPECT_EQ(firstNonZero(wet.left), c.firstLeft);
        EXPECT_EQ(firstNonZero(wet.right), c.firstRight);
    }
    // The three early taps on each side: the filtered impulse arrives as a step in the return.
    VocalMixSettings s;
    s.reverb.earlyReflections = 1.0f;
    s.reverb.stereoWidth = 1.0f;
    auto bus = makeBus(s);
    const Wet wet = impulseWet(*bus, 1000);
    // The jump between neighbouring samples. A tap arriving through a filter shows as a jump above
    // 0.05, while between taps the return moves by under 0.001, as checked at sample 500.
    const auto step = [](const std::vector<float>& v, std::size_t i) { return std::fabs(v[i] - v[i - 1]); };
    for (std::size_t tap : {336u, 624u, 912u})
        EXPECT_GT(step(wet.left, tap), 0.05f) << tap;
    for (std::size_t tap : {370u, 677u, 974u})
        EXPECT_GT(step(wet.right, tap), 0.05f) << tap;
    EXPECT_LT(step(wet.left, 500), 0.001f);
}

// The gain follows 10^(dB/20), so -59.8 dB gives about 0.00102 times 0.7. The mute boundary lies
// between -59.9 and -59.8 dB, and anything lower, down to -200, gives exact zeros.
TEST(VocalBusProcessor, LevelLawAndMutes) {
    struct Case {
        const char* what;
        float levelDb;
        bool silent;
    };
    const Case cases[] = {
        {"-60 dB", -60.0f, true}, {"-59.9 dB", -59.9f, true}, {"-59.8 dB", -59.8f, false}, {"-200 dB", -200.0f, true}};
    for (const Case& c : cases) {
        VocalMixSettings s;
        // With the reverb off, only the dry track and vocal paths reach the output.
        s.reverb.enabled = false;
        s.trackLevelDb = c.levelDb;
        auto bus = makeBus(s);
        float l, r;
        bus->process(0.7f, -0.7f, 0.0f, 0.0f, 0.0f, 0.0f, l, r);
        EXPECT_EQ(l == 0.0f && r == 0.0f, c.silent) << c.what;
        if (!c.silent) {
            EXPECT_NEAR(l, 0.7f * std::pow(10.0f, c.levelDb / 20.0f), 1e-7f);
        }
    }

    VocalMixSettings s;
    s.reverb.enabled = false;
    s.trackLevelDb = 6.0f;
    s.vocalDryLevelDb = -6.0f;
    s.masterLevelDb = -3.0f;
    auto bus = makeBus(s);
    float l, r;
    // Track gain is about 1.995, vocal gain about 0.501 and master gain about 0.708, so the left
    // output is (0.25 * 1.995 + 0.5 * 0.501) * 0.708 ≈ 0.530.
    bus->process(0.25f, 0.5f, 0.5f, 0.25f, 0.0f, 0.0f, l, r);
    const float gT = std::pow(10.0f, 6.0f / 20.0f), gD = std::pow(10.0f, -6.0f / 20.0f),
                gM = std::pow(10.0f, -3.0f / 20.0f);
    EXPECT_FLOAT_EQ(l, (0.25f * gT + 0.5f * gD) * gM);
    EXPECT_FLOAT_EQ(r, (0.5f * gT + 0.25f * gD) * gM);

    s.trackMute = true;
    // Reconfiguring at the same rate applies the mute without clearing anything.
    bus->configure(s, 48000.0f);
    bus->process(0.25f, 0.5f, 0.5f, 0.25f, 0.0f, 0.0f, l, r);
    EXPECT_FLOAT_EQ(l, 0.5f * gD * gM) << "track mute silences only the music";
    s.masterMute = true;
    bus->configure(s, 48000.0f);
    bus->process(0.25f, 0.5f, 0.5f, 0.25f, 0.0f, 0.0f, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

// The comparisons are exact, so 0 dB must give a gain of exactly 1. The random sends must not
// reach the output at all while the reverb is off. The fixed seed makes the run repeatable.
TEST(VocalBusProcessor, NeutralMixIsExactlyMusicPlusVocals) {
    VocalMixSettings s;
    s.reverb.enabled = false;
    s.reverbLevelDb = 0.0f;
    auto bus = makeBus(s);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n = 0; n < 2000; ++n) {
        const float tl = dist(rng), tr = dist(rng), vl = dist(rng), vr = dist(rng);
        float l, r;
        bus->process(tl, tr, vl, vr, dist(rng), dist(rng), l, r);
        ASSERT_EQ(l, tl + vl);
        ASSERT_EQ(r, tr + vr);
    }
}

// Narrow and full differ only in width, and both use full early reflections so that the return
// starts early. The send is 200 frames of sine on the left and -0.5 times that on the right, then
// silence.
TEST(VocalBusProcessor, StereoWidthAndMonoOutput) {
    VocalMixSettings narrow;
    narrow.reverb.stereoWidth = 0.0f;
    narrow.reverb.earlyReflections = 1.0f;
    VocalMixSettings full = narrow;
    full.reverb.stereoWidth = 1.0f;
    VocalMixSettings mono;
    mono.monoOutput = true;

    auto narrowBus = makeBus(narrow);
    auto fullBus = makeBus(full);
    auto monoBus = makeBus(mono);
    bool sidesDiffer = false;
    for (int n = 0; n < 6000; ++n) {
        const float send = n < 200 ? std::sin(0.3f * n) : 0.0f;
        float nl, nr, fl, fr, ml, mr;
        narrowBus->processReverb(send, -0.5f * send, nl, nr);
        fullBus->processReverb(send, -0.5f * send, fl, fr);
        // At width 0 the sides must be bit-identical, and each must equal the mean of the
        // full-width sides within 1e-6.
        ASSERT_EQ(nl, nr) << "width 0 gives a mono return, frame " << n;
        ASSERT_NEAR(nl, (fl + fr) * 0.5f, 1e-6f) << "the mono return is the mean of the sides";
        sidesDiffer = sidesDiffer || fl != fr;
        // The track and vocals differ per side, yet mono output must give identical sides.
        monoBus->process(0.3f * send, -0.2f, send, 0.1f, send, 0.0f, ml, mr);
        ASSERT_EQ(ml, mr);
    }
    EXPECT_TRUE(sidesDiffer) << "width 1 keeps the sides apart";
}

TEST(VocalBusProcessor, ReverbOffLeavesMemoryUntouchedAndRestartsFromSilence) {
    VocalMixSettings on;
    VocalMixSettings off = on;
    off.reverb.enabled = false;
    auto bus = makeBus(on);
    impulseWet(*bus, 2000);
    // Switching the reverb off through configure zeroes the memory left by the impulse.
    bus->configure(off, 48000.0f);
    EXPECT_TRUE(reverbMemoryIsSilent(*bus)) << "switching the reverb clears it";
    bus->combsLeft[2].buffer[7] = 0.125f; // a marker: nothing may touch the memory while off
    // While the reverb is off, both entry points must write zeros and must not advance or
    // overwrite any delay memory.
    for (int n = 0; n < 3000; ++n) {
        float wl = 1.0f, wr = 1.0f, l, r;
        bus->processReverb(0.8f, -0.8f, wl, wr);
        ASSERT_EQ(wl, 0.0f);
        ASSERT_EQ(wr, 0.0f);
        bus->process(0.0f, 0.0f, 0.0f, 0.0f, 0.8f, -0.8f, l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    EXPECT_EQ(bus->combsLeft[2].buffer[7], 0.125f);
    EXPECT_EQ(bus->combsLeft[2].index, 0u);
    EXPECT_EQ(bus->preDelayIndex, 0u);

    // Switching the reverb back on must clear the memory again, marker included, so the bus then
    // answers sample for sample like a newly built one.
    bus->configure(on, 48000.0f);
    auto fresh = makeBus(on);
    const Wet a = impulseWet(*bus, 4000);
    const Wet b = impulseWet(*fresh, 4000);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// A reverb mute silences only the return. The send still feeds the reverb, so after 3000 frames
// the tail is alive, and a configure that only lifts the mute keeps it.
TEST(VocalBusProcessor, MutedReturnKeepsTheTailRinging) {
    VocalMixSettings muted;
    muted.reverbMute = true;
    VocalMixSettings open = muted;
    open.reverbMute = false;
    auto bus = makeBus(muted);
    float l, r;
    for (int n = 0; n < 3000; ++n) {
        // The send is an impulse on frame 0, with the track and vocals at zero.
        bus->process(0.0f, 0.0f, 0.0f, 0.0f, n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
    bus->configure(open, 48000.0f);
    bus->process(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, l, r);
    // The input is all zero, so a nonzero output can only come from the tail.
    EXPECT_NE(l, 0.0f) << "un-muting brings back a tail that is already ringing";
}

// Decay, room size, return level and mono output change at the same rate. Neither a comb sample
// nor the pre-delay index may be altered by this.
TEST(VocalBusProcessor, ParameterChangeKeepsTheDelayMemories) {
    auto bus = makeBus(VocalMixSettings{});
    impulseWet(*bus, 2000);
    const float marker = bus->combsRight[1].buffer[100];
    const std::size_t index = bus->preDelayIndex;
    VocalMixSettings s;
    s.reverb.decaySeconds = 6.0f;
    s.reverb.roomSize = 0.1f;
    s.reverbLevelDb = 3.0f;
    s.monoOutput = true;
    bus->configure(s, 48000.0f);
    EXPECT_EQ(bus->combsRight[1].buffer[100], marker);
    EXPECT_EQ(bus->preDelayIndex, index);
}

TEST(VocalBusProcessor, TailDecaysToExactSilence) {
    // Float rounding would otherwise hold the combs on subnormal values for good.
    VocalMixSettings s;
    s.reverb.decaySeconds = 0.5f;
    s.reverb.roomSize = 1.0f;
    s.reverb.damping = 0.0f;
    auto bus = makeBus(s);
    // Ten seconds at 48 kHz, twenty times the 0.5 s decay, with full room size and no damping, the
    // slowest case for the combs.
    impulseWet(*bus, 10 * 48000);
    float l = 1.0f, r = 1.0f;
    bus->processReverb(0.0f, 0.0f, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    for (const auto& comb : bus->combsLeft) {
        for (float v : comb.buffer)
            ASSERT_EQ(v, 0.0f);
        EXPECT_EQ(comb.store, 0.0f);
    }
}

// NaN and out-of-range values read back clamped. A NaN track level becomes 0 dB, +inf and 1e30
// become the 12 dB ceiling, and -inf master becomes the -60 dB floor. The clamped values must not
// depend on the rate, which also runs through 0, 7999, NaN, inf and 1e30.
TEST(VocalBusProcessor, BadSettingsAreClampedAndFiniteInputStaysFinite) {
    VocalMixSettings bad;
    bad.trackLevelDb = kNaN;
    bad.vocalDryLevelDb = kInf;
    bad.reverbLevelDb = 1e30f;
    bad.masterLevelDb = -kInf;
    bad.reverb = {true, kNaN, -kInf, kInf, 1e9f, -1e9f, kNaN, 0.0f, kInf, kNaN};
    for (float rate : {0.0f, 7999.0f, kNaN, kInf, 1e30f, 48000.0f}) {
        SCOPED_TRACE(rate);
        auto bus = makeBus(bad, rate);
        const VocalMixSettings& s = bus->settings;
        EXPECT_EQ(s.trackLevelDb, 0.0f);
        EXPECT_EQ(s.vocalDryLevelDb, 12.0f);
        EXPECT_EQ(s.reverbLevelDb, 12.0f);
        EXPECT_EQ(s.masterLevelDb, -60.0f);
        EXPECT_EQ(s.reverb.preDelayMs, 24.0f);
        EXPECT_EQ(s.reverb.decaySeconds, 0.2f);
        EXPECT_EQ(s.reverb.roomSize, 1.0f);
        EXPECT_EQ(s.reverb.lowCutHz, 120.0f);
        EXPECT_EQ(s.reverb.highCutHz, 1000.0f);
        EXPECT_EQ(s.reverb.stereoWidth, 1.0f);
        EXPECT_EQ(s.reverb.earlyReflections, 0.25f);

        // Clamped settings pushed to their loudest: +12 dB master, 10 s decay and no damping, with
        // inputs of ±10 on all six channels for 20000 frames. Every output must stay finite.
        VocalMixSettings loud = bad;
        loud.masterLevelDb = 12.0f;
        loud.reverb.decaySeconds = 10.0f;
        loud.reverb.damping = 0.0f;
        bus->configure(loud, rate);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
        for (int n = 0; n < 20000; ++n) {
            float l, r;
            bus->process(dist(rng), dist(rng), dist(rng), dist(rng), dist(rng), dist(rng), l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "frame " << n;
        }
    }
}

TEST(VocalBusProcessor, HelpersFollowTheReverbArithmetic) {
    auto bus = makeBus(VocalMixSettings{});
    float in = 0.0f, out = 0.0f;
    // 6.2831855f is 2π in float. A is the one-pole high-pass coefficient RC / (dt + RC) for a 120
    // Hz cutoff at 48 kHz.
    const float rc = 1.0f / (120.0f * 6.2831855f);
    const float a = rc / (1.0f / 48000.0f + rc);
    // On a unit step, the first output is a * (0 + 1 - 0) = a. The second is a * (a + 1 - 1) = a²,
    // and the last input, 1, is kept in the input state.
    EXPECT_EQ(bus->highPass(1.0f, 120.0f, in, out), a);
    EXPECT_EQ(bus->highPass(1.0f, 120.0f, in, out), a * a);
    EXPECT_EQ(in, 1.0f);
    float state = 0.0f;
    // The low-pass moves its state toward the input by 1 - k, with k = exp(-2π f / rate). From a
    // state of 0, one sample of 1 gives 1 - k.
    const float k = std::exp(-6.2831855f * 9000.0f / 48000.0f);
    EXPECT_EQ(bus->lowPass(1.0f, 9000.0f, state), 1.0f - k);
    float capped = 0.0f;
    // 30 kHz is above the cap, so the cutoff is held at 0.45 of the rate (21.6 kHz here).
    EXPECT_EQ(bus->lowPass(1.0f, 30000.0f, capped), 1.0f - std::exp(-6.2831855f * 0.45f));
    // On a new bus the pre-delay index is 0, so a delay of 1 reads entry 9599 and a delay of 2
    // reads entry 9598. The buffer wraps at 9600, and a delay of 20000 is held at 9599, which
    // lands on entry 1.
    bus->preDelayLeft[9599] = 3.0f;
    bus->preDelayLeft[9598] = 2.0f;
    EXPECT_EQ(bus->preDelayTap(bus->preDelayLeft, 1), 3.0f);
    EXPECT_EQ(bus->preDelayTap(bus->preDelayLeft, 2), 2.0f);
    EXPECT_EQ(bus->preDelayTap(bus->preDelayLeft, 20000), bus->preDelayLeft[1]);
}

} // namespace
} // namespace tavorn::audio
