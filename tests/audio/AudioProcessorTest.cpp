/*
 * Checks how audio files are decoded and reshaped by pitch and tempo. Table tests first cover the
 * pure rules: clamping pitch and tempo, the stretched length and the level analysis. A fixture
 * then writes tone and broken files once per suite into a shared temporary directory. Each file
 * test decodes through AudioProcessor::loadMp3 and checks frame counts, exact sample equality,
 * levels, and a frequency measured from left-channel zero crossings. SetUpTestSuite must run
 * before the file tests, since they read its files; two of those tests also write truncated copies
 * into the same directory.
 */
#include "audio/AudioProcessor.h"

#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace tavorn::audio;
namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Samples are interleaved left/right, so halving the sample count gives frames; an odd trailing
// sample would be dropped.
std::size_t frameCount(const AudioBuffer& buffer) { return buffer.samples.size() / 2; }

// Frequency of the left channel from its rising zero crossings over the middle half of the buffer.
double leftFrequencyHz(const AudioBuffer& buffer) {
    const std::size_t frames = frameCount(buffer);
    // The first and last quarter of the buffer are left out, so the measurement covers only the
    // middle of the clip.
    const std::size_t from = frames / 4;
    const std::size_t to = frames * 3 / 4;
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        // Left samples sit at even indices. A rising crossing is a negative sample followed by one
        // at or above zero.
        if (buffer.samples[2 * (i - 1)] < 0.0f && buffer.samples[2 * i] >= 0.0f) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // Fewer than two crossings span no whole period, so 0 is returned, and any 440 Hz expectation
    // then fails.
    if (crossings < 2)
        return 0.0;
    // Crossings minus one full periods span last - first frames. Example at 48 kHz: 11 crossings
    // 1091 frames apart give 10 * 48000 / 1091 ≈ 440 Hz.
    return double(crossings - 1) * kPreparedSampleRate / double(last - first);
}

class AudioProcessorFiles : public ::testing::Test {
protected:
    // WAV and MP3 sources are 44.1 kHz stereo and FLAC is 48 kHz mono, so decoding must resample
    // and duplicate mono to reach 48 kHz stereo. Each holds 2 s of a 440 Hz sine.
    static void SetUpTestSuite() {
        dir = std::make_unique<tavorn::test::TempDir>("audioprocessor");
        ASSERT_TRUE(tavorn::test::writeSineWav(wav440(), 2.0, 440.0, 44100, 2));
        ASSERT_TRUE(tavorn::test::writeSineMp3(mp3440(), 2.0, 440.0, 44100, 2));
        ASSERT_TRUE(tavorn::test::writeSineFlac(flac440(), 2.0, 440.0, 48000, 1));
        // 480 frames at 48 kHz: shorter than the stretcher's latency.
        ASSERT_TRUE(tavorn::test::writeSineWav(*dir / "short.wav", 0.01, 440.0, 48000, 2));
        // A valid WAV with zero frames. It is fed to loadMp3 to reach the "no decodable audio
        // frames" error instead of a decode failure.
        ASSERT_TRUE(tavorn::test::writeWav(*dir / "noframes.wav", 48000, 2, 0, [](std::uint64_t, int) { return 0.0; }));
        ASSERT_TRUE(tavorn::test::writeEmptyFile(*dir / "empty.mp3"));
        // 64 KiB of random bytes, expected to fail decoding as a whole.
        ASSERT_TRUE(tavorn::test::writeRandomBytes(*dir / "random.mp3", 64 * 1024));
    }
    static void TearDownTestSuite() { dir.reset(); }

    static fs::path wav440() { return *dir / "a440.wav"; }
    static fs::path mp3440() { return *dir / "a440.mp3"; }
    static fs::path flac440() { return *dir / "a440.flac"; }

    // Every file test goes through loadMp3, WAV and FLAC included. Failures are reported through
    // the error out-parameter and a null result.
    std::shared_ptr<AudioBuffer> load(const fs::path& path, double pitch, double tempo, std::string& error) const {
        return processor.loadMp3(path, pitch, tempo, error);
    }

    AudioProcessor processor;
    // Static, so the files are written once per suite; it is reset in TearDownTestSuite.
    static std::unique_ptr<tavorn::test::TempDir> dir;
};

std::unique_ptr<tavorn::test::TempDir> AudioProcessorFiles::dir;

} // namespace

TEST(AudioProcessorRules, ClampsAndTreatsNonFiniteAsNeutral) {
    struct Case {
        const char* name;
        double pitchIn;
        double pitch;
        double tempoIn;
        double tempo;
    };
    // Pitch is clamped to ±12 semitones and tempo to 50–150 percent. NaN and either infinity go to
    // the neutral 0 semitones and 100 percent, not to a range end.
    const Case cases[] = {
        {"in range", 3.5, 3.5, 80.0, 80.0},        {"above range", 20.0, 12.0, 200.0, 150.0},
        {"below range", -30.0, -12.0, 10.0, 50.0}, {"not a number", kNaN, 0.0, kNaN, 100.0},
        {"infinite", kInf, 0.0, -kInf, 100.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clampPitchSemitones(c.pitchIn), c.pitch) << c.name;
        EXPECT_EQ(clampTempoPercent(c.tempoIn), c.tempo) << c.name;
    }
    // The neutral tolerance lies between 0.0009 and 0.002 in both units: 0.0005 semitones with
    // 100.0009 percent counts as neutral, 0.002 on either side does not.
    EXPECT_TRUE(isNeutralPitchTempo(0.0005, 100.0009));
    EXPECT_FALSE(isNeutralPitchTempo(0.002, 100.0));
    EXPECT_FALSE(isNeutralPitchTempo(0.0, 100.002));
}

TEST(AudioProcessorRules, StretchedLengthFollowsTempo) {
    struct Case {
        std::uint64_t inFrames;
        double tempo;
        std::int64_t outFrames;
    };
    // Output is the input times 100 / tempo, rounded to nearest. Example: 48001 at 80 percent
    // gives 60001.25, which becomes 60001.
    const Case cases[] = {
        {48000, 100.0, 48000},
        {48000, 50.0, 96000},
        {48000, 150.0, 32000},
        {48001, 80.0, 60001}, // 60001.25
        {3, 120.0, 3}, // 2.5 rounds away from zero
        {1073741823, 50.0, 2147483646}, // the longest input that fits at half speed
        {1073741824, 50.0, 2147483648}, // one more frame is over the limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(stretchedFrameCount(c.inFrames, c.tempo), c.outFrames) << c.inFrames << " @ " << c.tempo;
    // The rows at 50 percent bound the limit: 2147483646 frames must fit, 2147483648 must exceed
    // kMaxStretchFrames.
    EXPECT_GT(stretchedFrameCount(1073741824, 50.0), std::int64_t(kMaxStretchFrames));
}

TEST(AudioProcessorRules, AnalysisIgnoresQuietSamples) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        float rmsDb;
        float peakDb;
    };
    // Samples below -55 dBFS are left out of the RMS, and with none left RMS reads -120 dB. The
    // peak uses the absolute value and reads -240 dB for digital silence but -120 dB for an empty
    // buffer. Half scale gives 20·log10(0.5) = -6.0206 dB.
    const Case cases[] = {
        {"empty", {}, -120.0f, -120.0f},
        {"digital silence", std::vector<float>(64, 0.0f), -120.0f, -240.0f},
        {"all below -55 dBFS", std::vector<float>(64, 0.001f), -120.0f, -60.0f},
        {"half scale", std::vector<float>(64, 0.5f), -6.0206f, -6.0206f},
        {"quiet samples left out", {0.5f, -0.5f, 0.001f, -0.001f}, -6.0206f, -6.0206f},
        {"negative peak", {-1.0f, 0.25f}, -2.7470f, 0.0f}, // sqrt((1 + 1/16) / 2)
    };
    for (const auto& c : cases) {
        AudioBuffer buffer;
        buffer.samples = c.samples;
        analyseBuffer(buffer);
        EXPECT_NEAR(buffer.rmsDb, c.rmsDb, 1e-3) << c.name;
        EXPECT_NEAR(buffer.peakDb, c.peakDb, 1e-3) << c.name;
    }
}

TEST_F(AudioProcessorFiles, DecodesEveryFormatTo48kStereo) {
    const struct {
        fs::path path;
        double minSeconds;
        double maxSeconds;
    } cases[] = {
        {wav440(), 2.0, 2.0}, {flac440(), 2.0, 2.0}, {mp3440(), 2.0, 2.1}, // the encoder pads the stream
    };
    for (const auto& c : cases) {
        // Pre-filled so that a successful load is seen to clear it.
        std::string error = "stale";
        const auto buffer = load(c.path, 0.0, 100.0, error);
        ASSERT_TRUE(buffer) << c.path << ": " << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(buffer->samples.size() % 2, 0u);
        EXPECT_GE(frameCount(*buffer), std::size_t(c.minSeconds * 48000) - 1) << c.path;
        EXPECT_LE(frameCount(*buffer), std::size_t(c.maxSeconds * 48000) + 1) << c.path;
        EXPECT_NEAR(leftFrequencyHz(*buffer), 440.0, 2.0) << c.path;
        // A half-scale sine has RMS 0.5/√2, which is -6.02 - 3.01 = -9.03 dB.
        EXPECT_NEAR(buffer->rmsDb, -9.03f, 0.6f) << c.path; // a sine at half scale
        // Mono files come out on both channels.
        EXPECT_FLOAT_EQ(buffer->samples[2 * 24000], buffer->samples[2 * 24000 + 1]) << c.path;
    }
}

TEST_F(AudioProcessorFiles, PitchAndTempoChangeFrequencyAndLength) {
    std::string error;
    const auto neutral = load(wav440(), 0.0, 100.0, error);
    ASSERT_TRUE(neutral) << error;
    const auto inFrames = frameCount(*neutral);

    struct Case {
        const char* name;
        double pitch;
        double tempo;
        double hz;
        std::int64_t frames;
    };
    // Lengths follow the stretchedFrameCount rule, and the frequency scales by 2^(semitones/12)
    // independent of tempo. -30 clamps to -12, giving 220 Hz, and 10 percent clamps to 50,
    // doubling the length.
    const Case cases[] = {
        {"octave up, same length", 12.0, 100.0, 880.0, std::int64_t(inFrames)},
        {"clamped to an octave down, clamped to half speed", -30.0, 10.0, 220.0, std::int64_t(2 * inFrames)},
        {"slower, same pitch", 0.0, 80.0, 440.0, std::llround(inFrames * 1.25)},
        {"clamped to 150 percent", 0.0, 200.0, 440.0, std::llround(inFrames * (2.0 / 3.0))},
        {"two semitones up", 2.0, 95.0, 440.0 * std::pow(2.0, 2.0 / 12.0), std::llround(inFrames * (100.0 / 95.0))},
    };
    for (const auto& c : cases) {
        const auto buffer = load(wav440(), c.pitch, c.tempo, error);
        ASSERT_TRUE(buffer) << c.name << ": " << error;
        EXPECT_EQ(std::int64_t(frameCount(*buffer)), c.frames) << c.name;
        EXPECT_NEAR(leftFrequencyHz(*buffer), c.hz, c.hz * 0.01) << c.name;
        // Guards against processing that keeps the length but returns near-silence.
        EXPECT_GT(buffer->rmsDb, -20.0f) << c.name;
    }
}

// Settings that count as neutral must skip processing entirely, so the samples equal the neutral
// decode bit for bit.
TEST_F(AudioProcessorFiles, NearNeutralAndNonFiniteSettingsKeepTheDecodedSamples) {
    std::string error;
    const auto neutral = load(mp3440(), 0.0, 100.0, error);
    ASSERT_TRUE(neutral) << error;
    const struct {
        const char* name;
        double pitch;
        double tempo;
    } cases[] = {
        {"within tolerance", 0.0005, 100.0009},
        {"not a number", kNaN, kNaN},
        {"infinite", kInf, -kInf},
    };
    for (const auto& c : cases) {
        const auto buffer = load(mp3440(), c.pitch, c.tempo, error);
        ASSERT_TRUE(buffer) << c.name << ": " << error;
        EXPECT_EQ(buffer->samples, neutral->samples) << c.name;
    }
}

// A 2-semitone shift on 480 frames keeps the input length but returns only zeros, with no error.
// The levels are then the silent values, -120 RMS and -240 peak.
TEST_F(AudioProcessorFiles, ClipShorterThanTheStretcherComesBackSilent) {
    std::string error;
    const auto buffer = load(*dir / "short.wav", 2.0, 100.0, error);
    ASSERT_TRUE(buffer) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(frameCount(*buffer), 480u);
    for (const float s : buffer->samples)
        ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(buffer->rmsDb, -120.0f);
    EXPECT_EQ(buffer->peakDb, -240.0f);
}

// Each bad file is tried at neutral and at shifted pitch, so both paths give one message. Decode
// failures name the path; a file with zero frames gets its own message.
TEST_F(AudioProcessorFiles, BadFilesGiveOneClearError) {
    const fs::path truncatedHeader = *dir / "truncated-header.mp3";
    fs::copy_file(mp3440(), truncatedHeader, fs::copy_options::overwrite_existing);
    // Cutting to 3 bytes leaves less than one MP3 frame header.
    ASSERT_TRUE(tavorn::test::truncateFile(truncatedHeader, 3));

    const fs::path missing = *dir / "missing.mp3";
    const struct {
        const char* name;
        fs::path path;
        std::string error;
    } cases[] = {
        {"missing file", missing, "Unable to decode MP3: " + missing.native()},
        {"empty file", *dir / "empty.mp3", "Unable to decode MP3: " + (*dir / "empty.mp3").native()},
        {"random bytes", *dir / "random.mp3", "Unable to decode MP3: " + (*dir / "random.mp3").native()},
        {"cut inside the first frame", truncatedHeader, "Unable to decode MP3: " + truncatedHeader.native()},
        {"no frames", *dir / "noframes.wav", "The MP3 contains no decodable audio frames."},
    };
    for (const auto& c : cases) {
        for (const double pitch : {0.0, 3.0}) {
            std::string error = "stale";
            EXPECT_EQ(load(c.path, pitch, 100.0, error), nullptr) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST_F(AudioProcessorFiles, TruncatedMp3KeepsTheAudioBeforeTheCut) {
    const fs::path truncated = *dir / "truncated.mp3";
    fs::copy_file(mp3440(), truncated, fs::copy_options::overwrite_existing);
    // Half the file size leaves about 1 s of the 2 s tone, checked within 0.1 s.
    ASSERT_TRUE(tavorn::test::truncateFile(truncated, fs::file_size(truncated) / 2));
    std::string error;
    const auto buffer = load(truncated, 0.0, 100.0, error);
    ASSERT_TRUE(buffer) << error;
    EXPECT_NEAR(double(frameCount(*buffer)) / 48000.0, 1.0, 0.1);
    EXPECT_NEAR(leftFrequencyHz(*buffer), 440.0, 2.0);
}
