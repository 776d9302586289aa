/*
 * Checks MicEq3Band, a mono equaliser with low-shelf, mid-peak and high-shelf sections, through
 * its public sections and static coefficient makers. Response tests add up the three sections'
 * magnitudes, worked out in double from the coefficients, rather than running audio. Other tests
 * cover gain clamping to ±12 dB and the 8000 Hz rate floor. They also cover normalized's division
 * by a0, configure keeping delay states while reset clears them, and states decaying to exactly
 * zero.
 */
#include "audio/MicEq3Band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tavorn::audio {
namespace {

using Biquad = MicEq3Band::Biquad;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// |B(e^(-jw))| / |A(e^(-jw))| in dB from one section's coefficients; the delays play no part.
double magnitudeDb(const Biquad& b, double frequencyHz, double rate) {
    const double w = 2.0 * M_PI * frequencyHz / rate;
    const auto mag = [w](double c0, double c1, double c2) {
        return std::hypot(c0 + c1 * std::cos(w) + c2 * std::cos(2 * w), -c1 * std::sin(w) - c2 * std::sin(2 * w));
    };
    return 20.0 * std::log10(mag(b.b0, b.b1, b.b2) / mag(1.0, b.a1, b.a2));
}

// Exact float comparison of coefficients only, so differing delay states do not matter.
void expectSameCoefficients(const Biquad& a, const Biquad& b) {
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

// A unit impulse at frame 0 followed by zeros; the outputs form the impulse response.
std::vector<float> impulseResponse(MicEq3Band& eq, int frames) {
    std::vector<float> out;
    for (int n = 0; n < frames; ++n)
        out.push_back(eq.process(n == 0 ? 1.0f : 0.0f));
    return out;
}

TEST(MicEq3Band, ZeroGainsPassTheSignal) {
    MicEq3Band eq;
    eq.configure(48000.0f, 0.0f, 0.0f, 0.0f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // The 1e-5 tolerance means zero-gain sections need not be exact identity.
    for (int n = 0; n < 5000; ++n) {
        const float x = dist(rng);
        ASSERT_NEAR(eq.process(x), x, 1e-5f);
    }
}

TEST(MicEq3Band, SectionsHaveTheirGainAtTheirFrequencies) {
    struct Case {
        const char* what;
        float bass, mid, treble;
        double probeHz;
        double expectedDb;
        double toleranceDb;
    };
    // The low shelf has its corner at 120 Hz with half the gain there, the peak sits at 1500 Hz,
    // and the high shelf's corner is at 8000 Hz; requests past ±12 dB clamp.
    const Case cases[] = {
        {"low shelf boosts the lows", 9.0f, 0, 0, 20.0, 9.0, 0.2},
        {"low shelf is half way at its corner", 9.0f, 0, 0, 120.0, 4.5, 0.1},
        {"low shelf leaves the highs", 9.0f, 0, 0, 5000.0, 0.0, 0.05},
        {"peak at 1500 Hz", 0, -8.0f, 0, 1500.0, -8.0, 0.01},
        {"peak leaves the lows", 0, -8.0f, 0, 40.0, 0.0, 0.05},
        {"high shelf at its corner", 0, 0, 6.0f, 8000.0, 3.0, 0.1},
        {"high shelf near the top", 0, 0, 6.0f, 23000.0, 6.0, 0.2},
        {"+20 dB acts as +12", 20.0f, 0, 0, 20.0, 12.0, 0.3},
        {"-30 dB acts as -12", 0, -30.0f, 0, 1500.0, -12.0, 0.01},
    };
    for (const Case& c : cases) {
        MicEq3Band eq;
        eq.configure(48000.0f, c.bass, c.mid, c.treble);
        const double db = magnitudeDb(eq.lowShelf, c.probeHz, 48000) + magnitudeDb(eq.midPeak, c.probeHz, 48000) +
            magnitudeDb(eq.highShelf, c.probeHz, 48000);
        EXPECT_NEAR(db, c.expectedDb, c.toleranceDb) << c.what;
    }
    // A treble of 99 and the other out-of-range gains must give coefficients identical to exactly
    // ±12 dB.
    MicEq3Band clamped, twelve;
    clamped.configure(48000.0f, 20.0f, -30.0f, 99.0f);
    twelve.configure(48000.0f, 12.0f, -12.0f, 12.0f);
    expectSameCoefficients(clamped.lowShelf, twelve.lowShelf);
    expectSameCoefficients(clamped.midPeak, twelve.midPeak);
    expectSameCoefficients(clamped.highShelf, twelve.highShelf);
}

TEST(MicEq3Band, RateFloorMovesOnlyTheHighShelf) {
    // Rates below 8000 or invalid design as at 8000: the low and mid sections keep their usual
    // frequencies, while the high shelf's corner moves down to 3600 Hz, where it reaches half of
    // its 5 dB.
    for (float rate : {8000.0f, 4000.0f, 0.0f, -5.0f, kNaN}) {
        SCOPED_TRACE(rate);
        MicEq3Band eq;
        eq.configure(rate, 5.0f, 5.0f, 5.0f);
        expectSameCoefficients(eq.lowShelf, MicEq3Band::makeLowShelf(8000.0f, 120.0f, 5.0f));
        expectSameCoefficients(eq.midPeak, MicEq3Band::makePeaking(8000.0f, 1500.0f, 0.85f, 5.0f));
        expectSameCoefficients(eq.highShelf, MicEq3Band::makeHighShelf(8000.0f, 3600.0f, 5.0f));
        EXPECT_NEAR(magnitudeDb(eq.highShelf, 3600.0, 8000.0), 2.5, 0.1);
    }
    // The makers keep the frequency at 20 Hz or more.
    expectSameCoefficients(MicEq3Band::makeLowShelf(48000.0f, 5.0f, 3.0f),
                           MicEq3Band::makeLowShelf(48000.0f, 20.0f, 3.0f));
}

TEST(MicEq3Band, ConfigureKeepsStatesAndResetGivesTheFreshImpulseResponse) {
    MicEq3Band eq;
    eq.configure(48000.0f, 3.0f, 2.0f, -4.0f);
    for (int n = 0; n < 200; ++n)
        eq.process(std::sin(0.1f * n));
    // The delays are scalars here, one per section, since the equaliser is mono.
    const float z1 = eq.midPeak.z1, z2 = eq.lowShelf.z2;
    ASSERT_NE(z1, 0.0f);
    // Changing the mid gain re-designs the coefficients but must leave every delay untouched.
    eq.configure(48000.0f, 3.0f, 9.0f, -4.0f);
    EXPECT_EQ(eq.midPeak.z1, z1);
    EXPECT_EQ(eq.lowShelf.z2, z2);

    for (int n = 0; n < 100; ++n)
        eq.process(0.0f);
    // After reset, the next 256 outputs must equal a freshly configured equaliser's impulse
    // response exactly.
    eq.reset();
    MicEq3Band fresh;
    fresh.configure(48000.0f, 3.0f, 9.0f, -4.0f);
    EXPECT_EQ(impulseResponse(eq, 256), impulseResponse(fresh, 256));
}

TEST(MicEq3Band, StatesDecayToZeroInSilence) {
    MicEq3Band eq;
    eq.configure(48000.0f, 6.0f, 6.0f, 6.0f);
    for (int n = 0; n < 100; ++n)
        eq.process(0.5f);
    // 12 s of silence at 48 kHz must take every delay to exactly zero.
    for (int n = 0; n < 12 * 48000; ++n)
        eq.process(0.0f);
    for (const auto* section : {&eq.lowShelf, &eq.midPeak, &eq.highShelf}) {
        EXPECT_EQ(section->z1, 0.0f);
        EXPECT_EQ(section->z2, 0.0f);
    }
}

TEST(MicEq3Band, NormalizedDividesByA0OrFallsBackToIdentity) {
    // With a0 = 2, the inputs 2, 4, 6, 1 and -1 become 1, 2, 3, 0.5 and -0.5, and the delays start
    // at zero.
    const Biquad n = MicEq3Band::normalized(2.0f, 4.0f, 6.0f, 2.0f, 1.0f, -1.0f);
    EXPECT_EQ(n.b0, 1.0f);
    EXPECT_EQ(n.b1, 2.0f);
    EXPECT_EQ(n.b2, 3.0f);
    EXPECT_EQ(n.a1, 0.5f);
    EXPECT_EQ(n.a2, -0.5f);
    EXPECT_EQ(n.z1, 0.0f);
    // An a0 of zero, ±1e-13 or NaN yields default Biquad coefficients instead of huge or NaN ones.
    for (float a0 : {0.0f, 1e-13f, -1e-13f, kNaN}) {
        const Biquad id = MicEq3Band::normalized(2.0f, 4.0f, 6.0f, a0, 1.0f, -1.0f);
        expectSameCoefficients(id, Biquad{});
    }
}

TEST(MicEq3Band, BadGainsAndFiniteInputGiveFiniteOutput) {
    MicEq3Band eq;
    // A NaN bass acts as 0, an infinite mid as +12 and -1e30 treble as -12, as the midOnly
    // comparison below checks.
    eq.configure(48000.0f, kNaN, std::numeric_limits<float>::infinity(), -1e30f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-50.0f, 50.0f);
    for (int n = 0; n < 20000; ++n)
        ASSERT_TRUE(std::isfinite(eq.process(dist(rng))));
    MicEq3Band midOnly;
    midOnly.configure(48000.0f, 0.0f, 12.0f, -12.0f);
    expectSameCoefficients(eq.midPeak, midOnly.midPeak);
    expectSameCoefficients(eq.highShelf, midOnly.highShelf);
}

} // namespace
} // namespace tavorn::audio
