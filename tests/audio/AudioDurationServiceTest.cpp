/*
 * Tests the audio duration service. A free rounding rule turns a frame count and a sample rate
 * into whole microseconds. The service takes file paths through request, which returns an
 * increasing id. It answers them through poll, after start, in the order they were asked. Stop
 * throws away both the waiting requests and any unread results, but the ids keep counting.
 */
#include "audio/AudioDurationService.h"

#include "support/ServiceWait.h"
#include "support/SuiteFolder.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavorn::audio;
using tavorn::test::waitForResult;
namespace fs = std::filesystem;

namespace {

// Writes every fixture file once for the whole suite. The sparse WAVs give long durations without
// writing their silent data.
class DurationFiles : public tavorn::test::SuiteFolder<DurationFiles> {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<tavorn::test::TempDir>("duration");
        using tavorn::test::writeSparseSilentWav;
        // 7938000 frames at 44100 Hz is exactly 180 s.
        ASSERT_TRUE(writeSparseSilentWav(*dir / "three-minutes.wav", 44100, 2, 7938000));
        // 3 × 3600 × 8000 = 86,400,000 frames at 8000 Hz, which is 10800 s.
        ASSERT_TRUE(writeSparseSilentWav(*dir / "three-hours.wav", 8000, 1, 3ULL * 3600 * 8000));
        ASSERT_TRUE(writeSparseSilentWav(*dir / "one-frame-44k.wav", 44100, 1, 1));
        ASSERT_TRUE(writeSparseSilentWav(*dir / "one-frame-48k.wav", 48000, 2, 1));
        ASSERT_TRUE(writeSparseSilentWav(*dir / "noframes.wav", 48000, 2, 0));
        ASSERT_TRUE(tavorn::test::writeSineFlac(*dir / "tone.flac", 1.0, 440.0, 44100));
        ASSERT_TRUE(tavorn::test::writeSineMp3(*dir / "tone.mp3", 1.0, 440.0, 44100));
        ASSERT_TRUE(tavorn::test::writeRandomBytes(*dir / "random.mp3", 4096));
        ASSERT_TRUE(tavorn::test::writeEmptyFile(*dir / "empty.mp3"));
    }
};

} // namespace

TEST(DurationRules, RoundsToTheNearestMicrosecond) {
    EXPECT_EQ(durationUsFromFrames(7938000, 44100), 180000000);
    // One frame is 1/44100 s, about 22.68 µs, which rounds to 23.
    EXPECT_EQ(durationUsFromFrames(1, 44100), 23); // 22.68
    EXPECT_EQ(durationUsFromFrames(1, 48000), 21); // 20.83
    EXPECT_EQ(durationUsFromFrames(0, 48000), 0);
    // 1/2000000 s is exactly 0.5 µs, and the half rounds up to 1.
    EXPECT_EQ(durationUsFromFrames(1, 2000000), 1); // 0.5 rounds up
}

TEST_F(DurationFiles, MeasuresInTheFilesOwnFramesAndRate) {
    const struct {
        const char* name;
        fs::path path;
        std::int64_t durationUs;
        std::string error;
    } cases[] = {
        {"three minutes at 44.1 kHz", *dir / "three-minutes.wav", 180000000, ""},
        {"three hours at 8 kHz", *dir / "three-hours.wav", 10800000000, ""},
        {"one frame at 44.1 kHz", *dir / "one-frame-44k.wav", 23, ""},
        {"one frame at 48 kHz", *dir / "one-frame-48k.wav", 21, ""},
        {"no frames", *dir / "noframes.wav", 0, ""},
        {"FLAC", *dir / "tone.flac", 1000000, ""},
        {"missing file", *dir / "missing.mp3", 0, "Unable to open MP3 for duration analysis."},
        {"random bytes", *dir / "random.mp3", 0, "Unable to open MP3 for duration analysis."},
        {"empty file", *dir / "empty.mp3", 0, "Unable to open MP3 for duration analysis."},
    };
    AudioDurationService service;
    service.start();
    for (const auto& c : cases) {
        const auto id = service.request(c.path);
        AudioDurationResult result;
        // If no result arrives, ASSERT ends the loop, so a lost answer cannot pair later results
        // with the wrong case.
        ASSERT_TRUE(waitForResult(service, result)) << c.name;
        EXPECT_EQ(result.requestId, id);
        EXPECT_EQ(result.path, c.path);
        EXPECT_EQ(result.durationUs, c.durationUs) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
    // The MP3 is checked apart from the table because it is held only to within 0.1 s of one
    // second, not to an exact value.
    service.request(*dir / "tone.mp3");
    AudioDurationResult mp3;
    ASSERT_TRUE(waitForResult(service, mp3));
    EXPECT_TRUE(mp3.error.empty()) << mp3.error;
    EXPECT_NEAR(double(mp3.durationUs), 1e6, 0.1e6);
}

TEST_F(DurationFiles, AnswersFirstInFirstOutIncludingRequestsBeforeStart) {
    AudioDurationService service;
    AudioDurationResult untouched;
    untouched.error = "untouched";
    // Poll with nothing waiting returns false and leaves its out-parameter as it was.
    EXPECT_FALSE(service.poll(untouched));
    EXPECT_EQ(untouched.error, "untouched");

    const fs::path paths[] = {*dir / "tone.flac", *dir / "missing.mp3", *dir / "tone.flac", *dir / "one-frame-48k.wav"};
    std::vector<std::uint64_t> ids;
    for (const auto& p : paths)
        ids.push_back(service.request(p));
    // Ids start at 1 and are handed out before start; those requests are answered once the service
    // runs.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    service.start();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        AudioDurationResult result;
        ASSERT_TRUE(waitForResult(service, result));
        EXPECT_EQ(result.requestId, ids[i]);
        EXPECT_EQ(result.path, paths[i]);
    }
}

TEST_F(DurationFiles, StopDropsQueueAndResultsAndIdentifiersContinue) {
    AudioDurationService service;
    // Stop on a service that never started does nothing, and a second start is allowed.
    service.stop(); // not running: nothing to do
    service.start();
    service.start();
    for (int i = 0; i < 50; ++i)
        service.request(*dir / "tone.mp3");
    service.stop();
    AudioDurationResult result;
    // The 50 requests and any results they had already produced are gone after stop.
    EXPECT_FALSE(service.poll(result));

    service.start();
    // The dropped run used ids 1 to 50, so counting goes on at 51.
    EXPECT_EQ(service.request(*dir / "tone.flac"), 51u);
    ASSERT_TRUE(waitForResult(service, result));
    EXPECT_EQ(result.requestId, 51u); // nothing of the stopped run survives
    EXPECT_FALSE(service.poll(result));
}
