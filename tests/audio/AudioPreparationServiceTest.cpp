/*
 * Tests for a service that turns a song file plus pitch and tempo into a shared sample buffer.
 * request queues a job and returns an increasing id, worker threads begun by start prepare it, and
 * results come back through poll, which waitForResult waits on. A cache keyed by the normalized
 * path and the settings rounded to thousandths answers repeats inside request itself, evicts the
 * least recently used songs once a byte budget is passed, and does not keep a song larger than the
 * budget. Jobs for the current song run ahead of queued fade preparations, and failures, running
 * out of memory among them, come back as an error text while the worker goes on.
 */
#include "audio/AudioPreparationService.h"

#include "support/ServiceWait.h"
#include "support/SuiteFolder.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <vector>

#include <sys/resource.h>

using namespace tavorn::audio;
namespace fs = std::filesystem;
using Purpose = AudioPreparationPurpose;
using tavorn::test::waitForResult;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Stops at the first wait that fails, so a vector shorter than count means results stopped
// arriving; callers check the size.
std::vector<AudioPreparationResult> collect(AudioPreparationService& service, std::size_t count) {
    std::vector<AudioPreparationResult> out;
    for (std::size_t i = 0; i < count; ++i) {
        AudioPreparationResult result;
        if (!waitForResult(service, result))
            break;
        out.push_back(std::move(result));
    }
    return out;
}

// GCC signals ThreadSanitizer with __SANITIZE_THREAD__ and Clang through __has_feature; where
// neither is present the answer is false.
bool threadSanitized() {
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

// The same test, with AddressSanitizer added.
bool sanitized() {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// Runs in a death-test child: caps the address space, prepares a song larger than the cap, then a small one.
int prepareUnderMemoryCap(const fs::path& big, const fs::path& small) {
    AudioPreparationService service;
    service.start(1);
    long pages = 0;
    // The first field of /proc/self/statm is the process's total size in pages, so the cap is the
    // current size plus 256 MiB. That is enough for the 0.2 s song and far below the 880 MiB the
    // long song needs once decoded.
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 256 * kMiB;
    const rlimit cap{limit, limit};
    // Each exit code names the step that went wrong: 1 the cap, 2 a missing or wrong failure for
    // the big song, 3 the small song after it.
    if (setrlimit(RLIMIT_AS, &cap) != 0)
        return 1;
    service.request(Purpose::Current, "e", big, 0.0, 100.0);
    AudioPreparationResult failed;
    if (!waitForResult(service, failed) || failed.buffer ||
        failed.error != "Not enough memory to prepare the song: " + big.native())
        return 2;
    service.request(Purpose::Current, "e", small, 0.0, 100.0);
    AudioPreparationResult good;
    if (!waitForResult(service, good) || !good.buffer)
        return 3;
    return 0;
}

// The five files are written once per suite into one folder: two 0.5 s stereo sine WAVs, a sine
// MP3, 4096 random bytes under an .mp3 name, and an empty .mp3.
class PreparationFiles : public tavorn::test::SuiteFolder<PreparationFiles> {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<tavorn::test::TempDir>("preparation");
        ASSERT_TRUE(tavorn::test::writeSineWav(*dir / "a.wav", 0.5, 440.0, 48000, 2));
        ASSERT_TRUE(tavorn::test::writeSineWav(*dir / "b.wav", 0.5, 660.0, 48000, 2));
        ASSERT_TRUE(tavorn::test::writeSineMp3(*dir / "c.mp3", 0.5, 330.0));
        ASSERT_TRUE(tavorn::test::writeRandomBytes(*dir / "random.mp3", 4096));
        ASSERT_TRUE(tavorn::test::writeEmptyFile(*dir / "empty.mp3"));
    }
};

} // namespace

TEST(AudioPreparationCacheKey, NormalisesThePathAndRoundsToThousandths) {
    struct Case {
        const char* path;
        double pitch;
        double tempo;
        const char* key;
    };
    // Paths are normalized by their text, so .. and . segments and doubled separators vanish.
    // Pitch and tempo are scaled by 1000 and rounded with halves away from zero: 1.0004 gives
    // 1000, 0.0005 gives 1, 99.9995 gives 100000, and -0.0005 gives -1.
    const Case cases[] = {
        {"/songs/x/../a.mp3", -2.0, 95.0, "/songs/a.mp3|-2000|95000"},
        {"a/./b.mp3", 0.0, 100.0, "a/b.mp3|0|100000"},
        {"a//b.mp3", 0.0, 100.0, "a/b.mp3|0|100000"},
        {"a/c/../b.mp3", 0.0, 100.0, "a/b.mp3|0|100000"},
        {"/songs/a/b.mp3", 0.0, 100.0, "/songs/a/b.mp3|0|100000"},
        {"x.mp3", 1.0004, 100.0, "x.mp3|1000|100000"},
        {"x.mp3", 0.0005, 99.9995, "x.mp3|1|100000"}, // halves away from zero
        {"x.mp3", -0.0005, 50.0, "x.mp3|-1|50000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioPreparationService::makeCacheKey(c.path, c.pitch, c.tempo), c.key) << c.path;
}

TEST_F(PreparationFiles, PreparesThenAnswersRepeatsFromTheCacheInsideTheRequest) {
    AudioPreparationService service;
    service.start(0);
    // Pitch 15 is held to 12 semitones and tempo 40 to 50 percent, and the result reports those
    // held values.
    const auto first = service.request(Purpose::Current, "entry-1", *dir / "a.wav", 15.0, 40.0);
    EXPECT_EQ(first, 1u);
    AudioPreparationResult prepared;
    ASSERT_TRUE(waitForResult(service, prepared));
    EXPECT_EQ(prepared.requestId, first);
    EXPECT_EQ(prepared.entryId, "entry-1");
    EXPECT_EQ(prepared.pitchSemitones, 12.0);
    EXPECT_EQ(prepared.tempoPercent, 50.0);
    ASSERT_TRUE(prepared.buffer) << prepared.error;
    EXPECT_TRUE(prepared.error.empty());
    EXPECT_FALSE(prepared.fromCache);
    // Half a second at 48000 Hz stretched to one second is 48000 frames, or 96000 interleaved
    // samples; the cache counts 4 bytes per sample.
    EXPECT_EQ(prepared.buffer->samples.size(), 2u * 48000u); // half a second at half speed
    EXPECT_EQ(service.cacheBytes(), prepared.buffer->samples.size() * 4);

    // Same key through other spellings: answered before request returns, no worker involved.
    const auto second = service.request(Purpose::FadeNext, "entry-2", *dir / "." / "a.wav", 12.0004, 50.0);
    // 12.0004 rounds to 12000 thousandths, the same key as the held pitch above, and the ./
    // segment normalizes away. The hit carries this request's own id, purpose and entry.
    EXPECT_EQ(second, 2u);
    AudioPreparationResult hit;
    ASSERT_TRUE(service.poll(hit));
    EXPECT_EQ(hit.requestId, second);
    EXPECT_EQ(hit.purpose, Purpose::FadeNext);
    EXPECT_EQ(hit.entryId, "entry-2");
    EXPECT_EQ(hit.pitchSemitones, 12.0);
    EXPECT_TRUE(hit.fromCache);
    // The hit shares the cached buffer rather than holding a new one.
    EXPECT_EQ(hit.buffer, prepared.buffer);
    EXPECT_EQ(service.queuedJobs(), 0u);
}

TEST_F(PreparationFiles, NonFiniteSettingsAreNeutral) {
    AudioPreparationService service;
    service.start(1);
    service.request(Purpose::Current, "e", *dir / "a.wav", 0.0, 100.0);
    AudioPreparationResult prepared;
    ASSERT_TRUE(waitForResult(service, prepared));
    ASSERT_TRUE(prepared.buffer);

    // A not-a-number pitch becomes 0 and an infinite tempo becomes 100, the neutral values, so
    // this request hits the entry of the plain request above.
    service.request(Purpose::Current, "e", *dir / "a.wav", std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::infinity());
    AudioPreparationResult hit;
    ASSERT_TRUE(service.poll(hit));
    EXPECT_EQ(hit.pitchSemitones, 0.0);
    EXPECT_EQ(hit.tempoPercent, 100.0);
    EXPECT_TRUE(hit.fromCache);
    EXPECT_EQ(hit.buffer, prepared.buffer);
}

TEST_F(PreparationFiles, CurrentSongOvertakesQueuedFades) {
    AudioPreparationService service;
    const auto fadeA = service.request(Purpose::FadeNext, "a", *dir / "a.wav", 0.0, 100.0);
    const auto fadeB = service.request(Purpose::FadeNext, "b", *dir / "b.wav", 0.0, 100.0);
    const auto current = service.request(Purpose::Current, "c", *dir / "c.mp3", 0.0, 100.0);
    // Before start nothing runs, so all three jobs wait. Once a worker runs, the Current request,
    // sent last, is served first, and the two fades follow in the order they were sent.
    EXPECT_EQ(service.queuedJobs(), 3u); // nothing runs before start
    service.start(1);
    const auto results = collect(service, 3);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].requestId, current);
    EXPECT_EQ(results[1].requestId, fadeA);
    EXPECT_EQ(results[2].requestId, fadeB);
}

TEST_F(PreparationFiles, SameUncachedKeyTwiceGivesTwoJobs) {
    AudioPreparationService service;
    const auto first = service.request(Purpose::Current, "e", *dir / "b.wav", 1.0, 100.0);
    // The second request comes before any result exists, so it cannot hit the cache and a second
    // job is queued for the same key.
    const auto second = service.request(Purpose::Current, "e", *dir / "b.wav", 1.0, 100.0);
    EXPECT_EQ(service.queuedJobs(), 2u);
    service.start(2);
    const auto results = collect(service, 2);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        EXPECT_FALSE(r.fromCache);
        EXPECT_TRUE(r.buffer);
    }
    EXPECT_NE(results[0].requestId, results[1].requestId);
    // With two workers either job may finish first, so the test only checks the pair of ids.
    EXPECT_TRUE((results[0].requestId == first || results[0].requestId == second));
}

TEST_F(PreparationFiles, FailuresReachTheResultAndTheWorkerGoesOn) {
    const fs::path missing = *dir / "missing.mp3";
    const struct {
        const char* name;
        fs::path path;
        std::string error;
    } cases[] = {
        {"missing file", missing, "Unable to decode MP3: " + missing.native()},
        {"random bytes", *dir / "random.mp3", "Unable to decode MP3: " + (*dir / "random.mp3").native()},
        {"empty file", *dir / "empty.mp3", "Unable to decode MP3: " + (*dir / "empty.mp3").native()},
    };
    // A missing file, random bytes and an empty file each fail with the same decode text naming
    // the path, and none of them leaves anything in the cache.
    AudioPreparationService service;
    service.start(1);
    for (const auto& c : cases) {
        const auto id = service.request(Purpose::Current, "e", c.path, 2.0, 100.0);
        AudioPreparationResult result;
        ASSERT_TRUE(waitForResult(service, result)) << c.name;
        EXPECT_EQ(result.requestId, id);
        EXPECT_EQ(result.buffer, nullptr) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(service.cacheBytes(), 0u) << c.name;
    }
    // After three failures, the same worker still prepares a good song.
    service.request(Purpose::Current, "e", *dir / "a.wav", 0.0, 100.0);
    AudioPreparationResult good;
    ASSERT_TRUE(waitForResult(service, good));
    EXPECT_TRUE(good.buffer) << good.error;
}

TEST_F(PreparationFiles, ClearPendingDropsQueueAndResultsButNotTheCache) {
    AudioPreparationService service;
    service.start(1);
    service.request(Purpose::Current, "e", *dir / "a.wav", 0.0, 100.0);
    AudioPreparationResult prepared;
    ASSERT_TRUE(waitForResult(service, prepared));
    const auto cached = service.cacheBytes();
    ASSERT_GT(cached, 0u);

    service.request(Purpose::Current, "e", *dir / "a.wav", 0.0, 100.0); // a hit waiting in the results
    // clearPending drops both the queue and the results still waiting to be polled, but the cache
    // keeps its bytes.
    service.clearPending();
    AudioPreparationResult none;
    none.entryId = "untouched";
    // An empty poll returns false and leaves the result it was given unchanged.
    EXPECT_FALSE(service.poll(none));
    EXPECT_EQ(none.entryId, "untouched");
    EXPECT_EQ(service.cacheBytes(), cached);
}

TEST_F(PreparationFiles, StopEmptiesEverythingOnlyWhenRunningAndIdentifiersContinue) {
    AudioPreparationService service;
    service.request(Purpose::FadeNext, "e", *dir / "a.wav", 0.0, 100.0);
    service.stop(); // never started: the queue stays
    EXPECT_EQ(service.queuedJobs(), 1u);

    service.start(1);
    AudioPreparationResult prepared;
    ASSERT_TRUE(waitForResult(service, prepared));
    EXPECT_EQ(prepared.requestId, 1u);
    EXPECT_GT(service.cacheBytes(), 0u);
    service.request(Purpose::Current, "e", *dir / "a.wav", 0.0, 100.0); // a cache hit left uncollected

    // Stopping a started service empties the cache, the queue and any uncollected results.
    service.stop();
    EXPECT_EQ(service.cacheBytes(), 0u);
    EXPECT_EQ(service.queuedJobs(), 0u);
    AudioPreparationResult none;
    EXPECT_FALSE(service.poll(none));

    service.start(1);
    // Ids go on from 3, after the 1 and 2 given before the stop, and the emptied cache means a
    // fresh decode.
    EXPECT_EQ(service.request(Purpose::Current, "e", *dir / "a.wav", 0.0, 100.0), 3u);
    AudioPreparationResult again;
    ASSERT_TRUE(waitForResult(service, again));
    EXPECT_FALSE(again.fromCache);
}

// Long silent songs (sparse WAVs at 48 kHz stereo, so the decoded size is exact) against the 384 MiB budget:
// three songs of 129 MiB do not fit, two do.
TEST(AudioPreparationCache, EvictsTheLeastRecentlyUsedAndSkipsOversizedSongs) {
    if (threadSanitized())
        GTEST_SKIP() << "decodes 900 MiB of samples: minutes under ThreadSanitizer, and single-threaded bookkeeping";
    tavorn::test::TempDir dir("preparation-cache");
    // Each song decodes to exactly 129 MiB: songBytes / 8 frames of two 4-byte samples. Two songs
    // make 258 MiB and fit the 384 MiB budget; three make 387 MiB and do not.
    const std::uint64_t songBytes = 129 * kMiB;
    const fs::path song = dir / "129mib.wav";
    ASSERT_TRUE(tavorn::test::writeSparseSilentWav(song, 48000, 2, songBytes / 8));
    const fs::path songA = dir / "a.wav", songB = dir / "b.wav", songC = dir / "c.wav";
    // Keys come from the link's own path, so the single file counts as three songs.
    for (const auto& link : {songA, songB, songC})
        fs::create_symlink(song, link); // one file, three cache keys
    const fs::path huge = dir / "385mib.wav";
    // This song alone exceeds the 384 MiB budget.
    ASSERT_TRUE(tavorn::test::writeSparseSilentWav(huge, 48000, 2, 385 * kMiB / 8));

    AudioPreparationService service;
    service.start(1);
    auto prepare = [&](const fs::path& path) {
        service.request(Purpose::Current, "e", path, 0.0, 100.0);
        AudioPreparationResult result;
        EXPECT_TRUE(waitForResult(service, result)) << path;
        EXPECT_TRUE(result.buffer) << result.error;
        return result.fromCache;
    };
    EXPECT_FALSE(prepare(songA));
    EXPECT_FALSE(prepare(songB));
    EXPECT_EQ(service.cacheBytes(), 2 * songBytes);
    EXPECT_TRUE(prepare(songA)); // A is now newer than B
    EXPECT_FALSE(prepare(songC)); // over budget: B goes
    EXPECT_EQ(service.cacheBytes(), 2 * songBytes);
    EXPECT_TRUE(prepare(songA));
    EXPECT_TRUE(prepare(songC));
    EXPECT_FALSE(prepare(huge)); // delivered, never cached
    // The oversized song evicted nothing, so both cached songs are still counted.
    EXPECT_EQ(service.cacheBytes(), 2 * songBytes);
    EXPECT_TRUE(prepare(songC));
    EXPECT_FALSE(prepare(songB)); // B was the one evicted; now it pushes A out
    EXPECT_EQ(service.cacheBytes(), 2 * songBytes);
    EXPECT_TRUE(prepare(songC));
    EXPECT_TRUE(prepare(songB));
}

// A song that does not fit in memory must not end the process: the worker reports it and serves on.
TEST(AudioPreparationMemory, SongTooLargeForMemoryIsReportedAndTheWorkerServesOn) {
    if (sanitized())
        GTEST_SKIP() << "address-space limits do not mix with sanitizer shadow memory";
    tavorn::test::TempDir dir("preparation-memory");
    const fs::path big = dir / "big.wav";
    // 40 minutes is 115200000 frames; at 8 bytes per stereo frame that is 921600000 bytes, about
    // 880 MiB.
    ASSERT_TRUE(tavorn::test::writeSparseSilentWav(big, 48000, 2, 40 * 48000 * 60)); // 40 min: 880 MiB decoded
    const fs::path small = dir / "small.wav";
    ASSERT_TRUE(tavorn::test::writeSineWav(small, 0.2, 440.0, 48000, 2));

    // The threadsafe style runs the child by starting the test binary afresh, so the child does
    // not inherit this process's running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The cap is set only in the child, so this process keeps no limit; _Exit hands back the
    // function's code without running destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(prepareUnderMemoryCap(big, small)), ::testing::ExitedWithCode(0), "");
}
