// Duration bookkeeping: each entry's playing time and the playlist's running time from known file
// lengths, and the real duration service measuring each file of the playlist once per run.
#include "ui/PlaybackFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using tavorn::playlist::PerformanceSettings;
using tavorn::test::makeSong;
using tavorn::test::pollUntil;
using tavorn::ui::OperatorUi;
using tavorn::ui::OperatorUiTestAccess;

// Builds the per-entry performance settings the tests use; the cases below treat an end of -1 as
// "no end", and the fade fields only matter on an entry that has a following entry.
PerformanceSettings timing(std::int64_t startUs, std::int64_t endUs, double tempo, bool fade = false,
                           int fadeMs = 4000) {
    PerformanceSettings p;
    p.startTimeUs = startUs;
    p.endTimeUs = endUs;
    p.tempoPercent = tempo;
    p.fadeNextSong = fade;
    p.fadeDurationMs = fadeMs;
    return p;
}

class PlaybackDurations : public ::testing::Test {
protected:
    // An entry of a song whose file is already measured at `seconds` (a failure is stored as -1 us).
    void add(const std::string& name, std::optional<double> seconds, PerformanceSettings p) {
        // `makeSong` supplies the path, and the stored length is keyed by its generic string.
        const tavorn::library::Song song = makeSong("/songs", name);
        if (seconds) {
            // Converts seconds to whole microseconds, so -1e-6 becomes -1, the failure marker;
            // std::nullopt leaves the path with no entry at all.
            access.durationUsByPath()[song.mp3Path.generic_string()] = std::llround(*seconds * 1e6);
        }
        access.playlist().add(song, p);
    }

    OperatorUi ui;
    // Declared after `ui` so that `ui` is already constructed when `access` is bound to it.
    OperatorUiTestAccess access{ui};
};

TEST_F(PlaybackDurations, EntryPlayingTimeTakesStartEndAndTempo) {
    struct Case {
        const char* what;
        std::optional<double> fileSeconds;
        PerformanceSettings performance;
        bool known;
        double seconds;
    };
    // Worked numbers: start 30 s of a 200 s file leaves 170 s; at tempo 125 that is 170 / 1.25 =
    // 136; tempo 200 is capped at 150, giving 170 / 1.5 = 113.33; a negative start counts from 0,
    // so 100 s at tempo 50 plays 200 s.
    const Case cases[] = {
        {"start 30 s, no end", 200, timing(30'000'000, -1, 100), true, 170},
        {"tempo 125", 200, timing(30'000'000, -1, 125), true, 136},
        {"tempo 200 counts as 150", 200, timing(30'000'000, -1, 200), true, 113.333333333},
        {"start past the end", 200, timing(250'000'000, -1, 100), true, 0},
        {"end before the start", 200, timing(30'000'000, 20'000'000, 100), true, 0},
        {"end past the file", 200, timing(0, 500'000'000, 100), true, 200},
        {"negative start", 200, timing(-5'000'000, 100'000'000, 50), true, 200},
        {"never measured", std::nullopt, timing(0, -1, 100), false, 0},
        {"failed measurement", -1e-6, timing(0, -1, 100), false, 0},
        {"length 0", 0, timing(0, -1, 100), false, 0},
    };
    // The entries build up across cases in one playlist, so each check reads the entry that was
    // just appended.
    for (const Case& c : cases) {
        add(c.what, c.fileSeconds, c.performance);
        const auto [known, seconds] = access.entrySeconds(access.playlist().entries.back());
        EXPECT_EQ(known, c.known) << c.what;
        EXPECT_NEAR(seconds, c.seconds, 1e-6) << c.what;
    }
}

TEST_F(PlaybackDurations, RunningTimeSubtractsEachFadeOverlap) {
    EXPECT_EQ(access.totalSeconds(), std::make_pair(true, 0.0)) << "an empty playlist";
    // With 180 s and 200 s and a 4 s fade on the first entry, the total is 180 + 200 - 4 = 376.
    add("first", 180, timing(0, -1, 100, true, 4000));
    add("second", 200, timing(0, -1, 100, true, 15000)); // the last entry's fade has no effect
    EXPECT_EQ(access.totalSeconds(), std::make_pair(true, 376.0));

    access.playlist().entries[1].performance.fadeDurationMs = 15000;
    // The 15 s fade now overlaps a 10 s song, so only 10 s are taken off, which keeps the total at
    // 376.
    add("short", 10, timing(0, -1, 100));
    EXPECT_EQ(access.totalSeconds(), std::make_pair(true, 376.0 + 10.0 - 10.0)) << "the overlap is at most 10 s";

    // With no overlap from the first fade, the total is 180 + 200 + 10 - 10 = 380.
    access.playlist().entries[0].performance.fadeDurationMs = -100;
    EXPECT_EQ(access.totalSeconds(), std::make_pair(true, 390.0 - 10.0)) << "a negative fade subtracts nothing";

    add("unmeasured", std::nullopt, timing(0, -1, 100));
    // A single entry without a length makes the whole total unknown and reported as 0.
    EXPECT_EQ(access.totalSeconds(), std::make_pair(false, 0.0));
    access.playlist().entries.pop_back();
    EXPECT_TRUE(access.totalSeconds().first) << "known again once that entry is gone";
}

// The real service: every file of the playlist is measured once, a failure stays unknown and is never
// asked for again, and the lengths outlive the playlist.
TEST(PlaybackDurationService, EachFileIsMeasuredOnceAndFailuresStayUnknown) {
    tavorn::test::TempDir dir("durations");
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    // Starts the background duration service so that the requests below can be answered within
    // this test.
    access.durations().start();
    tavorn::library::Song tone = makeSong(dir.path(), "tone");
    // Replaces the default path with a real 2.5 s stereo WAV at 44.1 kHz, which is expected to
    // measure exactly 2'500'000 us.
    tone.mp3Path = dir / "tone.wav";
    ASSERT_TRUE(tavorn::test::writeSineWav(tone.mp3Path, 2.5, 440.0, 44100, 2));
    tavorn::library::Song missing = makeSong(dir.path(), "missing");
    tavorn::library::Song noFile = makeSong(dir.path(), "nofile");
    // An entry with an empty path must not produce a request.
    noFile.mp3Path.clear();
    access.playlist().add(tone, {});
    access.playlist().add(tone, {});
    access.playlist().add(missing, {});
    access.playlist().add(noFile, {});

    // Four entries give two requests, one for the shared tone file and one for the missing file.
    access.requestPlaylistDurations();
    EXPECT_EQ(access.pendingDurationPaths().size(), 2u) << "one request per distinct file, none for an empty path";
    access.requestPlaylistDurations();
    EXPECT_EQ(access.pendingDurationPaths().size(), 2u) << "a pending file is not asked for again";
    ASSERT_TRUE(
        pollUntil([&] { return access.pendingDurationPaths().empty(); }, [&] { access.processDurationResults(); }));
    EXPECT_EQ(access.durationUsByPath().at(tone.mp3Path.generic_string()), 2'500'000);
    // The file that does not exist is recorded as -1, so it counts as measured while still being
    // unknown.
    EXPECT_EQ(access.durationUsByPath().at(missing.mp3Path.generic_string()), -1);
    EXPECT_TRUE(access.entrySeconds(access.playlist().entries[0]).first);
    EXPECT_TRUE(access.entrySeconds(access.playlist().entries[1]).first) << "both entries of one song";
    EXPECT_FALSE(access.entrySeconds(access.playlist().entries[2]).first);

    access.requestPlaylistDurations();
    EXPECT_TRUE(access.pendingDurationPaths().empty()) << "measured files, failed ones included, are not asked again";

    // Clearing the playlist leaves the path map untouched, so a re-added tone entry is known at
    // once.
    access.playlist().entries.clear();
    access.playlist().add(tone, {});
    EXPECT_EQ(access.totalSeconds(), std::make_pair(true, 2.5)) << "lengths outlive the playlist";
}

// A file that cannot be measured (an empty MP3) among measured ones: while the service works the total
// is being calculated; once every answer is in, the total is the known songs' time and counts the
// entries of that file as songs without a length, for good.
TEST(PlaybackDurationService, AnUnmeasurableFileLeavesTheKnownTimeAndItsCount) {
    tavorn::test::TempDir dir("unmeasurable");
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    access.durations().start();
    tavorn::library::Song first = makeSong(dir.path(), "first");
    first.mp3Path = dir / "first.wav";
    ASSERT_TRUE(tavorn::test::writeSineWav(first.mp3Path, 2.5, 440.0, 44100, 2));
    tavorn::library::Song second = makeSong(dir.path(), "second");
    second.mp3Path = dir / "second.wav";
    ASSERT_TRUE(tavorn::test::writeSineWav(second.mp3Path, 1.5, 440.0, 44100, 2));
    tavorn::library::Song empty = makeSong(dir.path(), "empty");
    // Creates a zero-byte file at the song's default path, which gives the service a file that
    // exists but cannot be measured.
    std::ofstream(empty.mp3Path).close();
    ASSERT_EQ(fs::file_size(empty.mp3Path), 0u);
    access.playlist().add(first, {});
    access.playlist().add(empty, {});
    access.playlist().add(second, {});
    access.playlist().add(empty, {});

    access.requestPlaylistDurations();
    // Right after the request, answers are still outstanding, so the total reports that it is
    // being measured.
    EXPECT_TRUE(access.playlistTotal().measuring);
    ASSERT_TRUE(
        pollUntil([&] { return access.pendingDurationPaths().empty(); }, [&] { access.processDurationResults(); }));
    // The repeat request finds every file already answered, so nothing is pending and measuring
    // can end.
    access.requestPlaylistDurations();
    const auto total = access.playlistTotal();
    EXPECT_FALSE(total.measuring) << "every measurement has ended";
    // 2.5 s + 1.5 s from the two WAV files; the empty file adds nothing.
    EXPECT_NEAR(total.seconds, 4.0, 1e-6) << "the two measured songs";
    EXPECT_EQ(total.songsWithoutLength, 2u) << "both entries of the empty file";
    EXPECT_FALSE(access.totalSeconds().first) << "the whole running time is not known";
}

// Paths name the same file as text whatever separators they repeat.
TEST_F(PlaybackDurations, KeysFollowThePathAsTextRule) {
    tavorn::library::Song song = makeSong("/songs", "x");
    // The repeated separators must resolve to the same key as the single-separator form stored
    // below, so the entry reads 100 s.
    song.mp3Path = "/songs//deep///x.mp3";
    access.durationUsByPath()["/songs/deep/x.mp3"] = 100'000'000;
    access.playlist().add(song, {});
    EXPECT_EQ(access.entrySeconds(access.playlist().entries[0]), std::make_pair(true, 100.0));
}

} // namespace
