/*
 * These tests cover the waveform rules and the background waveform service. The rules are bucket
 * clamping, a duration counted at 48 kHz, the min/max of a chunk's mono mix, merging chunk pairs
 * into buckets, and WaveformService::summarize. The service takes request(path, buckets) and
 * returns increasing ids. A worker thread decodes each request, and poll hands back finished
 * results, while queuedJobs counts requests the worker has not yet taken. The WaveformFiles
 * fixture writes its sample files once per suite. The service tests then check replacement of the
 * running job, the limit of four waiting results, and stopping and restarting the worker.
 */
#include "audio/WaveformService.h"

#include "support/ServiceWait.h"
#include "support/SuiteFolder.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace tavorn::audio;
using tavorn::test::waitForResult;
namespace fs = std::filesystem;

namespace {

// NaN and infinity samples, to check that the reductions pass over or absorb non-finite frames.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Waits until the worker has taken every queued request.
bool waitForQueueEmpty(const WaveformService& service) {
    // The result is waitUntil's answer, so false means the queue still held a request when it gave
    // up.
    return tavorn::test::waitUntil([&] { return service.queuedJobs() == 0; });
}

class WaveformFiles : public tavorn::test::SuiteFolder<WaveformFiles> {
protected:
    // All files are 48 kHz stereo except the compressed tones and the three-hour file. Each
    // callback gets a frame index and a channel and returns that sample.
    static void SetUpTestSuite() {
        dir = std::make_unique<tavorn::test::TempDir>("waveform");
        using tavorn::test::writeWav;
        ASSERT_TRUE(writeWav(*dir / "second.wav", 48000, 2, 48000, [](std::uint64_t, int) { return 0.0; }));
        ASSERT_TRUE(writeWav(*dir / "oneframe.wav", 48000, 2, 1, [](std::uint64_t, int) { return 0.0; }));
        ASSERT_TRUE(writeWav(*dir / "noframes.wav", 48000, 2, 0, [](std::uint64_t, int) { return 0.0; }));
        // Half-periods of 50 frames, so every 4096-frame chunk holds both -1 and 1.
        ASSERT_TRUE(writeWav(*dir / "square.wav", 48000, 2, 48000,
                             [](std::uint64_t f, int) { return (f / 50) % 2 ? 1.0 : -1.0; }));
        // The right channel is the negated left, so the mono mix is zero throughout.
        ASSERT_TRUE(writeWav(*dir / "opposite.wav", 48000, 2, 48000,
                             [](std::uint64_t f, int c) { return ((f / 50) % 2 ? 1.0 : -1.0) * (c ? -1.0 : 1.0); }));
        ASSERT_TRUE(tavorn::test::writeSineMp3(*dir / "tone.mp3", 1.0, 440.0));
        ASSERT_TRUE(tavorn::test::writeSineFlac(*dir / "tone.flac", 1.0, 440.0));
        // Random bytes behind an mp3 name, for the decoder to refuse.
        ASSERT_TRUE(tavorn::test::writeRandomBytes(*dir / "random.mp3", 4096));
        // Three hours at 8 kHz mono: long enough that no job could finish it during a test.
        ASSERT_TRUE(tavorn::test::writeSparseSilentWav(*dir / "three-hours.wav", 8000, 1, 3ULL * 3600 * 8000));
    }
};

} // namespace

TEST(WaveformRules, BucketsAndDuration) {
    // Buckets are held to the range 256 to 16384.
    EXPECT_EQ(clampWaveformBuckets(100), 256u);
    EXPECT_EQ(clampWaveformBuckets(100000), 16384u);
    EXPECT_EQ(clampWaveformBuckets(4096), 4096u);
    // Frames count at 48 kHz and round to whole microseconds: 1 frame is 20.83 µs, so 21, and
    // 8640000 frames are three minutes.
    EXPECT_EQ(waveformDurationUs(48000), 1000000);
    EXPECT_EQ(waveformDurationUs(1), 21);
    EXPECT_EQ(waveformDurationUs(8640000), 180000000);
}

TEST(WaveformRules, ChunkPairsOfTheMonoMix) {
    struct Case {
        const char* name;
        std::vector<float> interleaved;
        WaveformPeak pair;
    };
    // Each pair is the (min, max) of (L + R) / 2. For example, frames (0.5, 0.1) and (-0.2, -0.4)
    // mix to 0.3 and -0.3. Frames with a non-finite sample are passed over. With no finite frame
    // left, the pair keeps its start values of 1 and -1, and values beyond ±1 are clamped.
    const Case cases[] = {
        {"silence", {0, 0, 0, 0}, {0.0f, 0.0f}},
        {"full-scale square on both channels", {1, 1, -1, -1}, {-1.0f, 1.0f}},
        {"opposite channels cancel", {1, -1, -1, 1}, {0.0f, 0.0f}},
        {"mono mix of different channels", {0.5f, 0.1f, -0.2f, -0.4f}, {-0.3f, 0.3f}},
        {"non-finite frames passed over", {kNaNf, 0, kInff, 0, 0.2f, 0.2f}, {0.2f, 0.2f}},
        {"no finite frame", {kNaNf, kNaNf}, {1.0f, -1.0f}},
        {"clamped", {4, 4, -4, -4}, {-1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        // Two interleaved channels, so the frame count is half the sample count.
        const auto pair = reduceWaveformChunk(c.interleaved.data(), c.interleaved.size() / 2);
        EXPECT_FLOAT_EQ(pair.first, c.pair.first) << c.name;
        EXPECT_FLOAT_EQ(pair.second, c.pair.second) << c.name;
    }
}

TEST(WaveformRules, BucketsMergeContiguousChunks) {
    // 3 minutes: 2109 full chunks and one of 1,536 frames give one pair per chunk.
    EXPECT_EQ(mergeWaveformChunks(std::vector<WaveformPeak>(2110, {0.0f, 0.0f}), 4096).size(), 2110u);

    std::vector<WaveformPeak> chunks;
    for (int i = 0; i < 10; ++i)
        chunks.emplace_back(-0.1f * float(i), 0.1f * float(i));
    // Each bucket takes the lowest min and the highest max of its chunks. Chunks 0 to 2 give -0.2
    // and 0.2, the second bucket's highest is chunk 5 at 0.5, and the last bucket reaches chunk 9
    // at -0.9.
    const auto peaks = mergeWaveformChunks(chunks, 3); // chunks [0,3) [3,6) [6,10)
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_FLOAT_EQ(peaks[0].first, -0.2f);
    EXPECT_FLOAT_EQ(peaks[0].second, 0.2f);
    EXPECT_FLOAT_EQ(peaks[1].second, 0.5f);
    EXPECT_FLOAT_EQ(peaks[2].first, -0.9f);
    // No chunks give no buckets, whatever the bucket count.
    EXPECT_TRUE(mergeWaveformChunks({}, 256).empty());
}

TEST(WaveformRules, SummarizeWorksFrameByFrame) {
    AudioBuffer buffer;
    // Twelve samples, so six stereo frames.
    buffer.samples = {1, 1, -1, -1, 0.2f, 0.4f, kNaNf, 0, 0, kInff, 0.5f, 0.5f};
    // More buckets than frames: each frame becomes its own pair, built from its mono mix, so (0.2,
    // 0.4) gives 0.3.
    const auto perFrame = WaveformService::summarize(buffer, 100); // 6 frames: one pair each
    ASSERT_EQ(perFrame.size(), 6u);
    EXPECT_EQ(perFrame[0], WaveformPeak(1.0f, 1.0f));
    EXPECT_EQ(perFrame[1], WaveformPeak(-1.0f, -1.0f));
    EXPECT_FLOAT_EQ(perFrame[2].first, 0.3f);
    EXPECT_EQ(perFrame[3], WaveformPeak(1.0f, -1.0f)); // only NaN: the untouched start values, clamped
    EXPECT_EQ(perFrame[4], WaveformPeak(0.0f, 0.0f)); // infinite
    // Two buckets of three frames each. The first holds frames 0 to 2 and spans -1 to 1.
    const auto halves = WaveformService::summarize(buffer, 2);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0], WaveformPeak(-1.0f, 1.0f));
    EXPECT_EQ(halves[1], WaveformPeak(0.0f, 0.0f)); // the infinite frame spoils its pair
    // Zero buckets or an empty buffer give an empty result.
    EXPECT_TRUE(WaveformService::summarize(buffer, 0).empty());
    EXPECT_TRUE(WaveformService::summarize(AudioBuffer{}, 16).empty());
}

TEST_F(WaveformFiles, ResultsForRealFiles) {
    struct Case {
        const char* name;
        fs::path path;
        std::size_t pairs;
        std::int64_t durationUs;
        float min;
        float max;
    };
    // At 4096 frames a chunk, 48000 frames make 11 full chunks plus one of 2944, so 12 pairs. That
    // is fewer than the 4096 buckets, so one pair per chunk. The FLAC tone at 44.1 kHz also
    // reports 12 pairs and exactly one second.
    const Case cases[] = {
        {"one second of silence", *dir / "second.wav", 12, 1000000, 0.0f, 0.0f},
        {"one frame", *dir / "oneframe.wav", 1, 21, 0.0f, 0.0f},
        {"full-scale square", *dir / "square.wav", 12, 1000000, -1.0f, 1.0f},
        {"opposite channels", *dir / "opposite.wav", 12, 1000000, 0.0f, 0.0f},
        {"FLAC tone at 44.1 kHz", *dir / "tone.flac", 12, 1000000, -0.5f, 0.5f},
    };
    WaveformService service;
    for (const auto& c : cases) {
        // Each result must echo the id and path of its request.
        const auto id = service.request(c.path, 4096);
        WaveformResult result;
        ASSERT_TRUE(waitForResult(service, result)) << c.name;
        EXPECT_EQ(result.requestId, id);
        EXPECT_EQ(result.path, c.path);
        EXPECT_TRUE(result.error.empty()) << c.name << ": " << result.error;
        EXPECT_EQ(result.peaks.size(), c.pairs) << c.name;
        EXPECT_EQ(result.durationUs, c.durationUs) << c.name;
        // Every pair must sit within 2e-3 of the case's min and max.
        for (const auto& [lo, hi] : result.peaks) {
            ASSERT_NEAR(lo, c.min, 2e-3) << c.name;
            ASSERT_NEAR(hi, c.max, 2e-3) << c.name;
        }
    }
    service.request(*dir / "tone.mp3", 4096);
    WaveformResult mp3;
    ASSERT_TRUE(waitForResult(service, mp3));
    EXPECT_TRUE(mp3.error.empty()) << mp3.error;
    // The MP3 duration only has to fall within 0.1 s of one second.
    EXPECT_NEAR(double(mp3.durationUs), 1e6, 0.1e6);
}

// A missing file and undecodable bytes share one message that names the path. A file without
// frames has its own message. Either way the result carries no peaks and a zero duration.
TEST_F(WaveformFiles, ErrorsComeBackAsText) {
    const fs::path missing = *dir / "missing.mp3";
    const struct {
        const char* name;
        fs::path path;
        std::string error;
    } cases[] = {
        {"missing file", missing, "Unable to open audio for waveform: " + missing.string()},
        {"random bytes", *dir / "random.mp3", "Unable to open audio for waveform: " + (*dir / "random.mp3").string()},
        {"no frames", *dir / "noframes.wav", "The audio file contains no waveform data."},
    };
    WaveformService service;
    for (const auto& c : cases) {
        service.request(c.path, 4096);
        WaveformResult result;
        ASSERT_TRUE(waitForResult(service, result)) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_TRUE(result.peaks.empty());
        EXPECT_EQ(result.durationUs, 0);
    }
}

// The three-hour file cannot finish during the test, so the first result to arrive shows that the
// long job gave up when the short request came in.
TEST_F(WaveformFiles, NewerRequestMakesTheRunningJobGiveUp) {
    WaveformService service;
    const auto longJob = service.request(*dir / "three-hours.wav", 4096);
    ASSERT_TRUE(waitForQueueEmpty(service)); // the worker is decoding it now
    const auto shortJob = service.request(*dir / "second.wav", 4096);
    WaveformResult result;
    ASSERT_TRUE(waitForResult(service, result)); // a job that did not give up would answer first
    EXPECT_EQ(result.requestId, shortJob);
    EXPECT_NE(result.requestId, longJob);
    WaveformResult none;
    // The abandoned job never publishes anything later.
    EXPECT_FALSE(service.poll(none));

    // Two requests in a row: the first is replaced in the queue or abandoned, never answered.
    service.request(*dir / "three-hours.wav", 4096);
    // The second request follows the first at once, so the first may still be queued or may
    // already be running.
    const auto last = service.request(*dir / "oneframe.wav", 4096);
    ASSERT_TRUE(waitForResult(service, result)); // a job that did not give up would answer first
    EXPECT_EQ(result.requestId, last);
}

// Five jobs finish one by one. Poll then yields only the four newest, oldest first, so the first
// result was dropped when the fifth arrived.
TEST_F(WaveformFiles, AtMostFourResultsWait) {
    WaveformService service;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(service.request(*dir / "oneframe.wav", 256));
        ASSERT_TRUE(waitForQueueEmpty(service));
        // Let the one-frame job publish before the next request would make it give up.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::uint64_t> waiting;
    WaveformResult result;
    while (service.poll(result))
        waiting.push_back(result.requestId);
    EXPECT_EQ(waiting, std::vector<std::uint64_t>(ids.begin() + 1, ids.end()));
}

TEST_F(WaveformFiles, StopAbandonsTheJobAndRequestRestartsTheWorker) {
    WaveformService service;
    WaveformResult untouched;
    untouched.error = "untouched";
    // A failed poll leaves the caller's result as it was.
    EXPECT_FALSE(service.poll(untouched));
    EXPECT_EQ(untouched.error, "untouched");

    const auto first = service.request(*dir / "three-hours.wav", 4096);
    // Ids start at 1 on a new service.
    EXPECT_EQ(first, 1u);
    ASSERT_TRUE(waitForQueueEmpty(service));
    const auto before = std::chrono::steady_clock::now();
    service.stop();
    // Stop must give up the running three-hour decode within two seconds and publish nothing from
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_FALSE(service.poll(untouched));

    // A request after stop starts a worker again, and ids carry on from the last one issued.
    const auto second = service.request(*dir / "second.wav", 4096);
    EXPECT_EQ(second, 2u);
    WaveformResult result;
    ASSERT_TRUE(waitForResult(service, result));
    EXPECT_EQ(result.requestId, second);
    EXPECT_EQ(result.durationUs, 1000000);
}
