// Playback through the controller's own operations: the time lines, Play's row choice, the pictures-only
// clock under a tick source of the test's own, a pictures-only show to its end (and Play after it), rows
// removed or moved under it, a CD+G shorter than its measured song, a CD+G that cannot be loaded, song
// files that are not regular files, and, on a null sink of the test's own, the times the engine
// receives, the fade length, the identity rule for results, Next after Pause, the release of a song the
// engine let go of, Play after the last song ended (also within a crossfade), and a CD+G shorter than its
// song.
#include "ui/PlaybackFixtures.h"

#include "support/SoundServerUse.h"

#include "audio/WaveformService.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using tavorn::display::PublicDisplay;
using tavorn::playlist::PerformanceSettings;
using tavorn::test::makeSong;
using tavorn::test::pollUntil;
using tavorn::test::TempDir;
using tavorn::test::writeColourCdg;
using tavorn::ui::OperatorUi;
using tavorn::ui::OperatorUiTestAccess;

// Frames are 300 pixels wide and 216 rows high (see the size checks), so index 108 × 300 + 150 =
// 32550 is the middle pixel, row 108, column 150.
constexpr std::size_t kCentre = 108 * 300 + 150;

// A singer plus the three time-line values; endUs of -1 means no end is set, and the defaults give
// 100 % tempo from the song's start.
PerformanceSettings performance(double tempoPercent = 100.0, std::int64_t startUs = 0, std::int64_t endUs = -1) {
    PerformanceSettings p;
    p.singer = "Singer";
    p.tempoPercent = tempoPercent;
    p.startTimeUs = startUs;
    p.endTimeUs = endUs;
    return p;
}

// ---------------------------------------------------------------------------------------------------
// Time lines and Play's row

TEST(PlaybackTimeLines, EntryEndAndTheCurrentHelpers) {
    // entryEndSeconds takes the stored end when it lies after the start, clipped to the given
    // duration, and otherwise the duration; a duration of 0 counts as unknown and clips nothing.
    // When the result is not after the start either, it gives the start plus 1 ms: start 30 s, no
    // end, 25 s duration gives 30.001. An end 0.4 ms after the start is kept as is.
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    struct Case {
        const char* what;
        std::int64_t startUs, endUs;
        double duration, end;
    };
    const Case cases[] = {
        {"end before start on a 200 s file: the duration", 30'000'000, 20'000'000, 200.0, 200.0},
        {"no end, picture shorter than the start", 30'000'000, -1, 25.0, 30.001},
        {"end past the picture: the picture's end", 0, 500'000'000, 200.0, 200.0},
        {"end past an unknown picture: as stored", 0, 500'000'000, 0.0, 500.0},
        {"end 0.4 ms after the start stays", 30'000'000, 30'000'400, 200.0, 30.0004},
        {"no end, no picture", 0, -1, 0.0, 0.001},
    };
    for (const Case& c : cases) {
        tavorn::playlist::PlaylistEntry entry;
        entry.performance = performance(100.0, c.startUs, c.endUs);
        EXPECT_NEAR(access.entryEndSeconds(entry, c.duration), c.end, 1e-9) << c.what;
    }
    tavorn::playlist::PlaylistEntry early;
    // A negative start is read as 0 s.
    early.performance.startTimeUs = -5'000'000;
    EXPECT_EQ(access.entryStartSeconds(early), 0.0);

    // With no current entry the helpers report an end of 0.01 s and a tempo scale of 1.
    EXPECT_DOUBLE_EQ(access.currentEndSeconds(), 0.01) << "no current entry, no picture";
    EXPECT_DOUBLE_EQ(access.currentTempoScale(), 1.0);
    access.playlist().add(makeSong("/none", "a"), performance(120.0));
    access.player().select(0);
    // 120 % tempo reads as a scale of 1.2.
    EXPECT_DOUBLE_EQ(access.currentTempoScale(), 1.2) << "without loaded audio the entry's tempo";

    tavorn::library::Song song;
    song.title = "Title";
    EXPECT_EQ(tavorn::library::songLabel(song), "Title");
    song.artist = "Artist";
    EXPECT_EQ(tavorn::library::songLabel(song), "Artist - Title");
}

// An empty playlist only sets a status. Otherwise a selection past the last row (7 of 3) plays the
// last row, -1 plays row 0, and an in-range row plays itself; the selection then follows the row
// played.
TEST(PlaybackTransport, PlayTakesTheSelectedRowWithinThePlaylist) {
    TempDir dir("play-row");
    PublicDisplay display;
    {
        OperatorUi ui;
        ui.play(nullptr, display);
        EXPECT_EQ(ui.statusText(), "Playlist is empty");
    }
    struct Case {
        std::int32_t selected;
        std::int32_t played;
    };
    for (const Case c : {Case{7, 2}, Case{-1, 0}, Case{1, 1}}) {
        OperatorUi ui;
        OperatorUiTestAccess access{ui};
        for (const char* name : {"r0", "r1", "r2"}) {
            access.playlist().add(makeSong(dir.path(), name), performance());
            // Each row gets a 2 s one-colour picture; no audio is opened, so Play runs on the
            // picture alone, as the status shows.
            writeColourCdg(dir / (std::string(name) + ".cdg"), 2.0, 0xF00);
        }
        access.selectedPlaylistIndex() = c.selected;
        ui.play(nullptr, display);
        ASSERT_TRUE(access.player().currentIndex().has_value()) << c.selected;
        EXPECT_EQ(*access.player().currentIndex(), static_cast<std::size_t>(c.played)) << c.selected;
        EXPECT_EQ(access.selectedPlaylistIndex(), c.played);
        EXPECT_TRUE(access.playing());
        EXPECT_EQ(ui.statusText(), "CDG preview playing");
    }
}

// ---------------------------------------------------------------------------------------------------
// Pictures only: the millisecond clock

class PlaybackPicturesOnly : public ::testing::Test {
protected:
    void SetUp() override {
        // The controller's clock reads this counter, so time moves only when the test adds to
        // ticks.
        access.setTickSource([this] { return ticks; });
    }
    void add(const std::string& name, double cdgSeconds, std::uint16_t colour, PerformanceSettings p = performance()) {
        access.playlist().add(makeSong(dir.path(), name), p);
        writeColourCdg(dir / (name + ".cdg"), cdgSeconds, colour);
    }
    // Adds ms to the counter and renders one frame; in these tests the frame is where the position
    // moves and where an entry's end is noticed.
    void advance(std::uint64_t ms) {
        ticks += ms;
        access.frame(display);
    }

    TempDir dir{"pictures-only"};
    PublicDisplay display;
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    std::uint64_t ticks = 5000;
};

// Worked numbers: a start of 2 s at 150 %, so 10 s of ticks give 2 + 10 × 1.5 = 17 s.
TEST_F(PlaybackPicturesOnly, TempoScalesTheWallClockAndPauseHoldsThePosition) {
    add("fast", 60.0, 0xF00, performance(150.0, 2'000'000));
    ui.play(nullptr, display);
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 2.0) << "starts at the entry's start";
    advance(10'000);
    EXPECT_NEAR(access.positionSeconds(), 17.0, 1e-9) << "10 wall seconds at 150 % are 15 song seconds";

    // No frame here: Pause reads the tick source itself, 17 + 2 × 1.5 = 20 s.
    ticks += 2'000;
    ui.pause();
    EXPECT_EQ(ui.statusText(), "Paused");
    EXPECT_NEAR(access.positionSeconds(), 20.0, 1e-9);
    advance(5'000);
    EXPECT_NEAR(access.positionSeconds(), 20.0, 1e-9) << "a paused clock holds";

    ui.play(nullptr, display);
    advance(1'000);
    EXPECT_NEAR(access.positionSeconds(), 21.5, 1e-9) << "Play resumes where Pause left";
    access.seekPlayback(40.0, display);
    advance(1'000);
    EXPECT_NEAR(access.positionSeconds(), 41.5, 1e-9) << "a seek while playing restarts the clock there";

    ui.stop(nullptr, display);
    EXPECT_EQ(ui.statusText(), "Stopped");
    // Stop puts the position back at the entry's start, 2 s.
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 2.0);
    EXPECT_FALSE(access.playing());
    access.seekPlayback(30.0, display);
    advance(1'000);
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 30.0) << "a seek while stopped only moves the position";
}

// Pictures of 2 s, of 3 s played from 1 s, and of 1.5 s give 2 + 2 + 1.5 = 5.5 s of show.
TEST_F(PlaybackPicturesOnly, ShowAdvancesThroughEveryEntryToEndOfPlaylist) {
    const std::uint16_t colours[] = {0xF00, 0x0F0, 0x00F};
    add("one", 2.0, colours[0]);
    add("two", 3.0, colours[1], performance(100.0, 1'000'000));
    add("three", 1.5, colours[2]);
    ui.play(nullptr, display);
    std::size_t lastRow = 0;
    int shown[3] = {0, 0, 0};
    // 200 frames of 50 ms are 10 s of ticks, enough for the 5.5 s show; the loop leaves as soon as
    // the show stops.
    for (int frame = 0; frame < 200 && access.playing(); ++frame) {
        advance(50);
        const std::size_t row = *access.player().currentIndex();
        // The row only moves forward, and the selection follows it on every frame.
        ASSERT_GE(row, lastRow);
        lastRow = row;
        EXPECT_EQ(access.selectedPlaylistIndex(), static_cast<std::int32_t>(row));
        ASSERT_EQ(access.framePixels().size(), 300u * 216u);
        // A song's first frame, at 0 s, is still black: no packet is applied yet.
        const std::uint32_t centre = access.framePixels()[kCentre];
        if (centre != 0) {
            EXPECT_EQ(centre, tavorn::test::CdgWriter::expand(colours[row])) << "frame " << frame;
            ++shown[row];
        }
    }
    EXPECT_TRUE(shown[0] > 0 && shown[1] > 0 && shown[2] > 0);
    EXPECT_FALSE(access.playing());
    EXPECT_EQ(ui.statusText(), "End of playlist");
    EXPECT_EQ(lastRow, 2u);
    // The last row starts at 0 and its 1.5 s picture has no set end, so the show stops on 1.5 s.
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 1.5) << "the last entry's end";

    ui.next(nullptr, display);
    EXPECT_EQ(ui.statusText(), "Already at end of playlist");
    EXPECT_EQ(*access.player().currentIndex(), 2u) << "the cursor stays";
    EXPECT_FALSE(access.playing());
}

// Next while playing starts the next entry at its start, 3 s, and keeps going; Next after Pause
// moves the cursor but leaves the clock at that entry's start until Play.
TEST_F(PlaybackPicturesOnly, NextWhilePlayingGoesOnAndNextAfterPauseWaits) {
    add("one", 20.0, 0xF00);
    add("two", 20.0, 0x0F0, performance(100.0, 3'000'000));
    add("three", 20.0, 0x00F);
    ui.play(nullptr, display);
    advance(1'000);
    ui.next(nullptr, display);
    EXPECT_TRUE(access.playing()) << "a running show goes on with the next entry";
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 3.0);
    advance(1'000);
    EXPECT_NEAR(access.positionSeconds(), 4.0, 1e-9);

    ui.pause();
    ui.next(nullptr, display);
    EXPECT_EQ(*access.player().currentIndex(), 2u);
    EXPECT_FALSE(access.playing()) << "after Pause, Next waits for Play";
    advance(2'000);
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 0.0);
    ui.play(nullptr, display);
    advance(500);
    EXPECT_NEAR(access.positionSeconds(), 0.5, 1e-9);
    // After Play the centre shows the third entry's picture.
    EXPECT_EQ(access.framePixels()[kCentre], tavorn::test::CdgWriter::expand(0x00F));
}

// The tempo of the playing entry changes under the clock, in the queue's field and by the song
// editor's Save: the picture goes on from where it was, at the new speed.
TEST_F(PlaybackPicturesOnly, TempoChangeOfThePlayingEntryGoesOnFromWhereItWas) {
    // The first frame after a change still runs at the rate in force before it: 60 s plus 20 ms at
    // 100 % is 60.02 s, not 60 × 1.5 = 90 s; the following 10 s at 150 % add 15, giving 75.02 s.
    add("song", 200.0, 0xF00);
    ui.play(nullptr, display);
    advance(60'000);
    ASSERT_NEAR(access.positionSeconds(), 60.0, 1e-9);
    access.playlist().entries[0].performance.tempoPercent = 150.0;
    advance(20);
    EXPECT_NEAR(access.positionSeconds(), 60.02, 1e-9) << "no jump to 90 s";
    advance(10'000);
    EXPECT_NEAR(access.positionSeconds(), 75.02, 1e-9) << "10 s at 150 %";

    PerformanceSettings slower = access.playlist().entries[0].performance;
    slower.tempoPercent = 50.0;
    ASSERT_TRUE(ui.applyPerformanceSettings(access.playlist().entries[0].entryId, slower));
    advance(20);
    advance(10'000);
    // 75.02 + 0.02 × 1.5 = 75.05, then 10 × 0.5 = 5 more, 80.05 s.
    EXPECT_NEAR(access.positionSeconds(), 80.05, 1e-9) << "20 ms more at 150 %, then 10 s at 50 %";
}

// Rows removed or moved around the playing entry: it stays current, and when it ends the show goes on
// with the entry after it in the new order.
TEST_F(PlaybackPicturesOnly, PlayingEntryStaysCurrentWhenRowsAreRemovedOrMoved) {
    // Each case changes the order 0.5 s into b, row 1 of a, b, c, d, and names the entry expected
    // after b. Moving row 2 up, for example, gives a, c, b, d, so d follows b.
    struct Case {
        const char* what;
        std::function<void(OperatorUiTestAccess&)> change;
        const char* followedBy;
    };
    // Selects the row, then moves it by step; the result is the change as a callable for the
    // table.
    auto move = [](std::int32_t row, int step) {
        return [row, step](OperatorUiTestAccess& a) {
            a.selectedPlaylistIndex() = row;
            a.move(step);
        };
    };
    const Case cases[] = {
        {"a row above removed", [](OperatorUiTestAccess& a) { a.remove(0); }, "c"},
        {"a row below removed", [](OperatorUiTestAccess& a) { a.remove(3); }, "c"},
        {"the row above moved below it", move(0, 1), "a"},
        {"the row below moved above it", move(2, -1), "d"},
        {"the playing row moved up", move(1, -1), "a"},
    };
    const std::uint16_t colours[] = {0xF00, 0x0F0, 0x00F, 0xFF0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh controller per case, on the fixture's tick counter and folder; the fixture's own
        // ui is not used here.
        OperatorUi show;
        OperatorUiTestAccess a{show};
        a.setTickSource([this] { return ticks; });
        int k = 0;
        for (const char* name : {"a", "b", "c", "d"}) {
            a.playlist().add(makeSong(dir.path(), name), performance());
            writeColourCdg(dir / (std::string(name) + ".cdg"), 2.0, colours[k++]);
        }
        a.selectedPlaylistIndex() = 1;
        show.play(nullptr, display);
        ticks += 500;
        a.frame(display);
        c.change(a);
        ASSERT_NE(a.player().currentEntry(), nullptr);
        EXPECT_EQ(a.player().currentEntry()->song.title, "b");
        // 0.5 s plus 2 s is past b's 2 s picture, so b has ended and the entry after it has
        // started.
        ticks += 2'000;
        a.frame(display);
        EXPECT_TRUE(a.playing());
        ASSERT_NE(a.player().currentEntry(), nullptr);
        EXPECT_EQ(a.player().currentEntry()->song.title, c.followedBy);
    }
}

TEST_F(PlaybackPicturesOnly, PlayAfterEndOfPlaylistStartsTheEntryAgain) {
    // A 2 s picture started at 0.5 s ends after 1.5 s of ticks, so 2 s of ticks reach the end of
    // the playlist.
    add("only", 2.0, 0xF00, performance(100.0, 500'000));
    ui.play(nullptr, display);
    advance(2'000);
    ASSERT_EQ(ui.statusText(), "End of playlist");
    ui.play(nullptr, display);
    EXPECT_EQ(ui.statusText(), "CDG preview playing");
    // Play after the end starts the only entry again at its own start, 0.5 s, not at 0.
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 0.5) << "from its start";
    advance(1'000);
    EXPECT_TRUE(access.playing());
    EXPECT_NEAR(access.positionSeconds(), 1.5, 1e-9);
}

// A CD+G of 10 s with its song: once the song's MP3 is measured longer, the song's time line covers it
// and the picture holds its last frame until the song's end; unmeasured, the song ends with its picture.
// A measurement that arrives while the song plays moves the end out.
TEST_F(PlaybackPicturesOnly, ShortPictureHoldsItsLastFrameUntilTheMeasuredSongEnds) {
    // The end is the longer of the 10 s picture and the measured song, once a measurement is
    // known; a measurement of 8 s leaves 10 s.
    struct Case {
        const char* what;
        std::int64_t measuredUs; // 0: never measured
        std::uint64_t measuredAtMs; // wall time after Play at which the measurement arrives
        double endSeconds;
    };
    const Case cases[] = {
        {"measured at 30 s before Play", 30'000'000, 0, 30.0},
        {"never measured", 0, 0, 10.0},
        {"measured at 30 s while it plays", 30'000'000, 5'000, 30.0},
        {"measured shorter than the picture", 8'000'000, 0, 10.0},
    };
    writeColourCdg(dir / "short.cdg", 10.0, 0x00F);
    const std::uint32_t blue = tavorn::test::CdgWriter::expand(0x00F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OperatorUi show;
        OperatorUiTestAccess a{show};
        a.setTickSource([this] { return ticks; });
        a.playlist().add(makeSong(dir.path(), "short"), performance());
        const std::string key = a.playlist().entries[0].song.mp3Path.string();
        // Measurements are keyed by the MP3 path string; a value stored here counts as the song's
        // measured length.
        auto measure = [&] { a.durationUsByPath()[key] = c.measuredUs; };
        if (c.measuredUs != 0 && c.measuredAtMs == 0) {
            measure();
        }
        show.play(nullptr, display);
        double lastPlayed = 0.0;
        // 100 ms steps up to 40 s of ticks cover the longest end, 30 s; the loop leaves when the
        // show stops.
        for (std::uint64_t elapsed = 100; elapsed <= 40'000 && a.playing(); elapsed += 100) {
            ticks += 100;
            if (c.measuredUs != 0 && elapsed == c.measuredAtMs) {
                measure();
            }
            a.frameWithoutDurations(display); // the measurement is the test's own
            if (a.playing()) {
                lastPlayed = a.positionSeconds();
                ASSERT_EQ(a.framePixels()[kCentre], blue) << "at " << lastPlayed << " s";
                // Before a late measurement arrives the end is still the picture's, so the range
                // is only checked after it.
                if (elapsed > c.measuredAtMs) {
                    ASSERT_NEAR(a.currentEndSeconds(), c.endSeconds, 1e-9) << "the slider's range";
                }
            }
        }
        EXPECT_EQ(show.statusText(), "End of playlist");
        // The step that reaches the end stops the show, so the last position seen while playing is
        // one 100 ms step short; the position is then set to the end itself.
        EXPECT_NEAR(lastPlayed, c.endSeconds - 0.1, 1e-9) << "played to the end";
        EXPECT_DOUBLE_EQ(a.positionSeconds(), c.endSeconds);
        EXPECT_EQ(a.framePixels()[kCentre], blue) << "the picture's last frame stays";
    }
}

// A CD+G that cannot be loaded leaves no picture of the previous song and keeps its error as the status.
TEST_F(PlaybackPicturesOnly, BrokenPictureClearsThePreviousOneAndKeepsItsError) {
    // Each case plays a good 5 s picture, then Next moves to a broken one: nothing of the good
    // picture may remain and the load error becomes the status.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* error;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, "Unable to open CDG file."},
        {"empty", [](const fs::path& p) { tavorn::test::writeEmptyFile(p); }, "The CDG file is empty or too small."},
        {"shorter than a packet", [](const fs::path& p) { tavorn::test::writeRandomBytes(p, 23); },
         "The CDG file is empty or too small."},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Unable to open CDG file."},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "Unable to open CDG file."},
        {"a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "Unable to open CDG file."},
    };
    // Names carry a serial because the folder is shared, so no case meets a file, folder or pipe
    // an earlier case left under the same name.
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OperatorUi show;
        OperatorUiTestAccess a{show};
        a.setTickSource([this] { return ticks; });
        const std::string good = "good" + std::to_string(serial);
        const std::string bad = "bad" + std::to_string(serial++);
        a.playlist().add(makeSong(dir.path(), good), performance());
        a.playlist().add(makeSong(dir.path(), bad), performance());
        writeColourCdg(dir / (good + ".cdg"), 5.0, 0xF00);
        c.make(dir / (bad + ".cdg"));

        show.play(nullptr, display);
        ticks += 100;
        a.frame(display);
        // The good picture is on screen before Next.
        ASSERT_EQ(a.framePixels()[kCentre], tavorn::test::CdgWriter::expand(0xF00));
        show.next(nullptr, display);
        EXPECT_EQ(show.statusText(), c.error);
        EXPECT_EQ(a.cdg().packetCount(), 0u) << "the decoder holds nothing of the previous song";
        EXPECT_EQ(a.durationSeconds(), 0.0);
        EXPECT_TRUE(a.visualEntryId().empty());
        ASSERT_EQ(a.framePixels().size(), 300u * 216u);
        // Every one of the 300 × 216 pixels is 0.
        EXPECT_EQ(std::count(a.framePixels().begin(), a.framePixels().end(), 0u), 300 * 216) << "a black frame";
        show.play(nullptr, display);
        EXPECT_EQ(show.statusText(), c.error) << "the error stays while the entry plays";
    }
}

// ---------------------------------------------------------------------------------------------------
// Song files that are not regular files fail at once in every decoding service.

TEST(PlaybackSpecialFiles, EveryServiceFailsAtOnceWithItsOwnText) {
    // A named pipe, a folder and a device, each given to the preparation, duration and waveform
    // services; each service must answer with its own error text.
    TempDir dir("special-files");
    const fs::path pipe = dir / "pipe.mp3";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path folder = dir / "folder.mp3";
    fs::create_directory(folder);
    for (const fs::path& path : {pipe, folder, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        tavorn::audio::AudioPreparationService preparation;
        preparation.start(1);
        preparation.request(tavorn::audio::AudioPreparationPurpose::Current, "e", path, 0.0, 100.0);
        tavorn::audio::AudioPreparationResult prepared;
        // pollUntil returns true once poll delivers a result, with nothing to do between polls.
        ASSERT_TRUE(pollUntil([&] { return preparation.poll(prepared); }, [] {}));
        EXPECT_EQ(prepared.error, "Unable to decode MP3: " + path.string());

        tavorn::audio::AudioDurationService durations;
        durations.start();
        durations.request(path);
        tavorn::audio::AudioDurationResult measured;
        ASSERT_TRUE(pollUntil([&] { return durations.poll(measured); }, [] {}));
        EXPECT_EQ(measured.error, "Unable to open MP3 for duration analysis.");

        tavorn::audio::WaveformService waveforms;
        waveforms.start();
        waveforms.request(path, 512);
        tavorn::audio::WaveformResult wave;
        ASSERT_TRUE(pollUntil([&] { return waveforms.poll(wave); }, [] {}));
        EXPECT_EQ(wave.error, "Unable to open audio for waveform: " + path.string());
    }
}

// ---------------------------------------------------------------------------------------------------
// With an audio device: a null sink of the test's own

class PlaybackWithAudio : public ::testing::Test {
protected:
    // The sink name carries the process id, so separate test processes each get their own sink; it
    // runs at 48 kHz like the WAVs written below.
    void SetUp() override {
        TAVORN_REQUIRE_SOUND_SERVER();
        sink =
            std::make_unique<tavorn::testsupport::NullSink>("tavorn_ui_playback_" + std::to_string(::getpid()), 48000);
        ASSERT_TRUE(sink->ok());
        std::string error;
        ASSERT_TRUE(access.openAudio(sink->name, error)) << error;
    }
    // A song of a sine tone (WAV, which the decoder reads like an MP3) and a one-colour picture.
    void add(const std::string& name, double seconds, PerformanceSettings p, double hz = 440.0) {
        // Files are written only when absent, so adding a name again reuses its WAV and picture at
        // the first length.
        tavorn::library::Song song = makeSong(dir.path(), name);
        song.mp3Path = dir / (name + ".wav");
        if (!fs::exists(song.mp3Path)) {
            ASSERT_TRUE(tavorn::test::writeSineWav(song.mp3Path, seconds, hz, 48000, 2, 0.3));
            writeColourCdg(song.cdgPath, seconds, 0x0F0);
        }
        access.playlist().add(song, p);
    }
    bool frameUntil(const std::function<bool()>& condition) {
        // Renders a frame between polls, since results are taken during frames.
        return pollUntil(condition, [this] { access.frame(display); });
    }
    // The engine's play range of its current or next song, read under its lock.
    struct Range {
        std::uint64_t start, frame, end;
    };
    Range current() {
        std::lock_guard<std::mutex> lock(access.engine().mutex);
        return {access.engine().currentStartFrame, access.engine().currentFrame, access.engine().currentEndFrame};
    }

    TempDir dir{"with-audio"};
    std::unique_ptr<tavorn::testsupport::NullSink> sink;
    PublicDisplay display;
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
};

// At 80 % tempo the song's times stretch by 1 / 0.8: a start of 10 s lands at 12.5 s and an end of
// 130 s at 162.5 s, counted here in 48 kHz frames. Pause before the audio arrives cancels
// auto-play, so the audio is set but not played. The second entry repeats the file and tempo
// without an end, so it comes from the cache and runs to the buffer's end.
TEST_F(PlaybackWithAudio, EngineGetsTheEntryTimesOnTheStretchedTimeLine) {
    // Start 10 s and end 130 s at 80 % on 131 s of silence, made without writing it all out. Under
    // ThreadSanitizer the stretch of a whole song takes minutes: there every time is a tenth.
#if defined(__SANITIZE_THREAD__)
    constexpr double kScale = 0.1;
#else
    constexpr double kScale = 1.0;
#endif
    // Convert song seconds, scaled by kScale, to microseconds and to frames at 48 kHz.
    auto us = [&](double seconds) { return static_cast<std::int64_t>(std::llround(seconds * kScale * 1e6)); };
    auto frames = [&](double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * kScale * 48000)); };
    tavorn::library::Song song = makeSong(dir.path(), "long");
    song.mp3Path = dir / "long.wav";
    ASSERT_TRUE(tavorn::test::writeSparseSilentWav(song.mp3Path, 48000, 2, frames(131.0)));
    writeColourCdg(song.cdgPath, 131.0 * kScale, 0xF00);
    access.playlist().add(song, performance(80.0, us(10.0), us(130.0)));
    access.playlist().add(song, performance(80.0, us(10.0), -1));

    ui.play(nullptr, display);
    EXPECT_EQ(ui.statusText(), "Preparing MP3 / pitch / tempo in background... playback will start automatically");
    ui.pause();
    EXPECT_EQ(ui.statusText(), "Playback request cancelled; audio may remain cached");
    ASSERT_TRUE(frameUntil([&] { return access.currentAudioLoaded(); }));
    EXPECT_EQ(ui.statusText(), "Audio ready") << "the arriving audio is set in the engine and does not play";
    EXPECT_FALSE(access.engine().playing.load());
    // The controller's position stays in song time, 10 s; the engine's frames are on the stretched
    // line.
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 10.0 * kScale);
    Range range = current();
    EXPECT_EQ(range.frame, frames(12.5)) << "play position 12.5 s";
    EXPECT_EQ(range.start, frames(12.5)) << "start 12.5 s";
    EXPECT_EQ(range.end, frames(162.5)) << "end 162.5 s";

    access.playlist().entries[0].performance.tempoPercent = 120.0;
    EXPECT_DOUBLE_EQ(access.currentTempoScale(), 0.8) << "the loaded audio's tempo holds until it is prepared again";

    ui.next(nullptr, display);
    EXPECT_EQ(ui.statusText(), "Preparing MP3 / pitch / tempo in background...");
    ASSERT_TRUE(frameUntil([&] { return access.currentAudioLoaded(); }));
    EXPECT_EQ(ui.statusText(), "Audio ready (cache)");
    range = current();
    // The WAV has two interleaved channels, so the sample count over 2 is the frame count.
    EXPECT_EQ(range.end, access.currentAudio()->samples.size() / 2) << "no end: the buffer's end";
    EXPECT_FALSE(access.engine().playing.load());
}

// a fades into b: the fade length is a's 2500 ms, not b's 8000 ms, and b's start of 0.5 s at 100 %
// is 24000 frames. A fade result taken after the operator turned the fade off is dropped.
TEST_F(PlaybackWithAudio, FadeLengthIsTheOutgoingEntrysAndLateFadeResultsAreDropped) {
    PerformanceSettings fading = performance();
    fading.fadeNextSong = true;
    fading.fadeDurationMs = 2500;
    PerformanceSettings next = performance(100.0, 500'000);
    next.fadeNextSong = true;
    next.fadeDurationMs = 8000;
    add("a", 4.0, fading);
    add("b", 4.0, next, 660.0);

    ui.play(nullptr, display);
    ui.pause();
    ASSERT_TRUE(frameUntil([&] { return !access.nextAudioEntryId().empty(); }));
    EXPECT_EQ(ui.statusText(), "Fade Next Song ready");
    EXPECT_EQ(access.nextAudioEntryId(), access.playlist().entries[1].entryId);
    {
        std::lock_guard<std::mutex> lock(access.engine().mutex);
        // 2500 ms at 48 frames per millisecond is 120000 frames.
        EXPECT_EQ(access.engine().fadeFrames, 2500u * 48u) << "the crossfade lasts 2,500 ms";
        EXPECT_EQ(access.engine().nextStartFrame, 24'000u);
    }

    // The fade target is asked for again (from the cache, answered at once); the operator switches the
    // fade off before the result is taken.
    access.requestNextFadeAudio();
    EXPECT_NE(access.nextAudioRequestId(), 0u);
    // Turned off after the request and before the frame that would take its result.
    access.playlist().entries[0].performance.fadeNextSong = false;
    const std::string before = ui.statusText();
    access.frame(display);
    EXPECT_FALSE(access.nextAudio()) << "the late fade result is dropped";
    EXPECT_EQ(ui.statusText(), before);
    std::lock_guard<std::mutex> lock(access.engine().mutex);
    EXPECT_FALSE(access.engine().nextTrack);
}

// The fade target's MP3 is missing: the error is prefixed for the fade and the current song plays
// on; once that entry becomes current, the plain error becomes the status and auto-play is
// cancelled.
TEST_F(PlaybackWithAudio, PreparationErrorsBecomeTheStatus) {
    PerformanceSettings fading = performance();
    fading.fadeNextSong = true;
    add("a", 2.0, fading);
    access.playlist().add(makeSong(dir.path(), "gone"), performance()); // its MP3 does not exist
    const std::string decodeError = "Unable to decode MP3: " + (dir / "gone.mp3").string();

    ui.play(nullptr, display);
    // A next request id of 0 means the fade request has been settled, here by its error.
    ASSERT_TRUE(frameUntil([&] { return access.currentAudioLoaded() && access.nextAudioRequestId() == 0; }));
    EXPECT_EQ(ui.statusText(), "Fade Next Song unavailable: " + decodeError);
    EXPECT_TRUE(access.playing()) << "the current song plays on without a fade";
    {
        std::lock_guard<std::mutex> lock(access.engine().mutex);
        EXPECT_FALSE(access.engine().nextTrack);
    }

    ui.next(nullptr, display);
    ASSERT_TRUE(frameUntil([&] { return access.currentAudioRequestId() == 0; }));
    EXPECT_EQ(ui.statusText(), decodeError);
    EXPECT_FALSE(access.pendingAutoPlay()) << "auto-play is cancelled";
    EXPECT_FALSE(access.playing());
}

// Two kinds of result must be dropped: one for a request a later request replaced, and one for an
// entry the cursor has left.
TEST_F(PlaybackWithAudio, ResultsForAnotherRequestOrEntryAreDropped) {
    add("a", 2.0, performance(90.0));
    add("b", 30.0, performance(90.0));

    // A result of an older request: Next asks for b while a is still being prepared.
    ui.play(nullptr, display);
    ui.next(nullptr, display);
    const std::string waiting = "Preparing MP3 / pitch / tempo in background... playback will start automatically";
    EXPECT_EQ(ui.statusText(), waiting);
    ASSERT_TRUE(frameUntil([&] {
        // Checked on each frame: a's audio is never taken, and until b's arrives the status keeps
        // waiting.
        EXPECT_NE(access.loadedAudioEntryId(), access.playlist().entries[0].entryId);
        EXPECT_TRUE(access.currentAudioLoaded() || ui.statusText() == waiting) << ui.statusText();
        return access.currentAudioLoaded();
    }));
    EXPECT_EQ(access.loadedAudioEntryId(), access.playlist().entries[1].entryId);
    EXPECT_EQ(ui.statusText(), "Playing MP3 + CDG");
    ui.stop(nullptr, display);

    // A result for an entry that is no longer the current one (the playlist changed under it): a is in
    // the cache, so its result waits at once; the cursor moves before it is taken.
    access.player().select(0);
    // a is cached from the first half, so its result is ready at once; the cursor moves to row 1
    // before the frame that would take it.
    ui.play(nullptr, display);
    const std::uint64_t awaited = access.currentAudioRequestId();
    access.player().select(1);
    access.frame(display);
    EXPECT_FALSE(access.currentAudioLoaded());
    EXPECT_EQ(access.currentAudioRequestId(), awaited) << "still waiting";
    EXPECT_EQ(ui.statusText(), waiting);
}

TEST_F(PlaybackWithAudio, NextAfterPausePreparesTheNextEntryAndWaitsForPlay) {
    add("a", 6.0, performance());
    add("b", 6.0, performance());
    ui.play(nullptr, display);
    // Waits for more than 0.2 s of output, so the engine is really playing before Pause.
    ASSERT_TRUE(frameUntil([&] { return access.engine().outputPositionSeconds() > 0.2; }));
    EXPECT_EQ(ui.statusText(), "Playing MP3 + CDG");
    ui.pause();
    EXPECT_TRUE(access.transportActive()) << "a paused engine still counts as active elsewhere";
    ui.next(nullptr, display);
    EXPECT_EQ(*access.player().currentIndex(), 1u);
    EXPECT_EQ(ui.statusText(), "Preparing MP3 / pitch / tempo in background...");
    // Next after Pause prepares the entry but does not queue auto-play.
    EXPECT_FALSE(access.pendingAutoPlay());
    ASSERT_TRUE(frameUntil([&] { return access.currentAudioLoaded(); }));
    EXPECT_EQ(ui.statusText(), "Audio ready");
    EXPECT_FALSE(access.playing());
    EXPECT_FALSE(access.engine().playing.load());

    ui.play(nullptr, display);
    EXPECT_TRUE(access.playing());
    EXPECT_TRUE(access.engine().playing.load());
}

// The outgoing song of a crossfade is released on the main thread, never by the audio thread.
TEST_F(PlaybackWithAudio, SongLeftByTheEngineIsReleasedOnTheMainThread) {
    PerformanceSettings fading = performance();
    fading.fadeNextSong = true;
    fading.fadeDurationMs = 400;
    add("a", 1.5, fading);
    add("b", 1.5, performance(), 660.0);
    ui.play(nullptr, display);
    ASSERT_TRUE(frameUntil([&] { return access.crossfadeRunning(); }));
    EXPECT_EQ(ui.statusText(), "Fade to next song");
    EXPECT_EQ(*access.player().currentIndex(), 1u) << "the cursor moves when the crossfade starts";
    // Drops the preparation cache's hold on the buffers, so only the engine and the controller
    // keep the outgoing song alive and its expiry can be watched.
    access.preparation().clearCache();
    std::weak_ptr<const tavorn::audio::AudioBuffer> outgoing;
    {
        std::lock_guard<std::mutex> lock(access.engine().mutex);
        outgoing = access.engine().currentTrack;
    }
    ASSERT_FALSE(outgoing.expired());
    // The engine reports the finished crossfade; the controller has not run a frame since.
    ASSERT_TRUE(pollUntil([&] { return access.engine().consumeTransitionCompleted(); }, [] {}));
    {
        std::lock_guard<std::mutex> lock(access.engine().mutex);
        EXPECT_NE(access.engine().currentTrack, outgoing.lock()) << "the engine let go of it";
    }
    EXPECT_FALSE(outgoing.expired()) << "the controller still holds it";
    access.frame(display);
    EXPECT_TRUE(outgoing.expired()) << "released on the main thread";
}

// The show's last song ended, by itself or as a crossfade whose incoming range (shorter than the fade)
// ran out first: Play starts the last entry again from its start, with its own audio.
TEST_F(PlaybackWithAudio, PlayAfterEndOfPlaylistStartsTheLastEntryAgain) {
    PerformanceSettings fading = performance();
    fading.fadeNextSong = true;
    fading.fadeDurationMs = 1000;
    for (const bool crossfade : {false, true}) {
        SCOPED_TRACE(crossfade ? "a crossfade ends as a track end" : "the last song ends");
        // Stop and clear reset the fixture's controller between passes.
        ui.stop(nullptr, display);
        access.clear();
        if (crossfade) {
            add("fading", 1.5, fading);
            add("short", 2.0, performance(100.0, 0, 400'000), 660.0);
        } else {
            add("alone", 1.0, performance());
        }
        ui.play(nullptr, display);
        bool sawCrossfade = false;
        ASSERT_TRUE(frameUntil([&] {
            sawCrossfade |= access.crossfadeRunning();
            return ui.statusText() == "End of playlist";
        }));
        EXPECT_EQ(sawCrossfade, crossfade);
        EXPECT_FALSE(access.crossfadeRunning());

        ui.play(nullptr, display);
        ASSERT_TRUE(frameUntil([&] {
            // Ending again stops the wait early, so the expectations below report it rather than a
            // timeout.
            return ui.statusText() == "End of playlist" ||
                (access.playing() && access.engine().outputPositionSeconds() > 0.1);
        }));
        EXPECT_TRUE(access.playing()) << ui.statusText();
        EXPECT_LT(access.positionSeconds(), 0.4) << "from its start";
        EXPECT_EQ(access.loadedAudioEntryId(), access.playlist().entries.back().entryId);
        std::lock_guard<std::mutex> lock(access.engine().mutex);
        EXPECT_EQ(access.engine().currentTrack, access.currentAudio()) << "the last entry's own audio";
    }
}

// A CD+G of 1 s with a song of 3 s: the time line covers the song and the picture holds its last frame.
TEST_F(PlaybackWithAudio, ShortPictureHoldsItsLastFrameWhileTheSongPlaysOn) {
    add("long", 3.0, performance());
    // Replaces the 3 s picture written by add with a 1 s one of another colour; the WAV stays 3 s.
    writeColourCdg(access.playlist().entries[0].song.cdgPath, 1.0, 0x00F);
    ui.play(nullptr, display);
    ASSERT_TRUE(frameUntil([&] { return access.positionSeconds() > 1.5 || ui.statusText() == "End of playlist"; }));
    EXPECT_GT(access.positionSeconds(), 1.5) << "the clock goes past the picture's end";
    EXPECT_NEAR(access.currentEndSeconds(), 3.0, 0.01) << "the slider's range";
    EXPECT_EQ(access.framePixels()[kCentre], tavorn::test::CdgWriter::expand(0x00F)) << "the picture's last frame";

    access.seekPlayback(2.5, display);
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 2.5);
    // 2.5 s at 48 kHz is 120000 frames.
    EXPECT_GE(current().frame, 120'000u) << "the engine seeks past the picture's end";
    ASSERT_TRUE(frameUntil([&] { return ui.statusText() == "End of playlist"; }));
    EXPECT_NEAR(access.positionSeconds(), 3.0, 0.01);
}

// A stop or a seek during a crossfade would leave the engine on the outgoing song: the cursor's entry
// is set in the engine again.
TEST_F(PlaybackWithAudio, StopOrSeekDuringCrossfadeKeepsTheCursorsEntry) {
    PerformanceSettings fading = performance();
    fading.fadeNextSong = true;
    fading.fadeDurationMs = 1000;
    add("a", 2.0, fading);
    add("b", 3.0, performance(), 660.0);
    for (const bool seek : {false, true}) {
        SCOPED_TRACE(seek ? "seek" : "stop");
        // Back to row 0, since the previous pass ended on b.
        access.player().select(0);
        ui.play(nullptr, display);
        ASSERT_TRUE(frameUntil([&] { return access.crossfadeRunning(); }));
        if (seek) {
            access.seekPlayback(1.5, display);
        } else {
            ui.stop(nullptr, display);
            ui.play(nullptr, display);
        }
        EXPECT_FALSE(access.crossfadeRunning());
        ASSERT_TRUE(frameUntil([&] { return access.playing(); }));
        EXPECT_EQ(*access.player().currentIndex(), 1u);
        EXPECT_EQ(access.loadedAudioEntryId(), access.playlist().entries[1].entryId);
        {
            std::lock_guard<std::mutex> lock(access.engine().mutex);
            EXPECT_EQ(access.engine().currentTrack, access.currentAudio());
        }
        access.frame(display);
        // The bounds leave under a second of playback between the restart and this frame.
        EXPECT_GE(access.positionSeconds(), seek ? 1.5 : 0.0);
        EXPECT_LT(access.positionSeconds(), seek ? 2.5 : 1.0);
        ui.stop(nullptr, display);
    }
}

} // namespace
