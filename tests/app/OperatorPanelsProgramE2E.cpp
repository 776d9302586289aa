// A show run for real through the operator window's panels under the test display and the PulseAudio
// test server: the music folder typed and scanned, a search, songs double-clicked into the queue, a key
// change and a fade set in the queue, Play, the Audience picture and the sound at the sink's monitor,
// Save, and Load after a restart; the same for a song named in Latin-1 bytes; a music folder that cannot
// be scanned; a click low on a queue row; and a queue column dragged wider at the largest size the
// program opens with, where the queue has no room for it, kept after a restart.
#include "app/OperatorChrome.h"
#include "persistence/PlaylistPersistence.h"
#include "support/CdgWriter.h"
#include "support/ProgramRun.h"
#include "support/SoundMeasures.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include "support/ProgramSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tavorn::test;
using namespace tavorn::test::panels;
using tavorn::testsupport::cutWithinBounds;
using tavorn::testsupport::heldTone;
using tavorn::testsupport::withoutGaps;

namespace fs = std::filesystem;

constexpr const char* kAudienceTitle = "TAVORN CDG Lirovo - Audience";

// The current queue row's colour, and the test songs' pictures.
constexpr Rgb kCurrentRow{10, 59, 108}; // (10, 67, 123, 220) over the panel background
constexpr Rgb kSingerField{9, 22, 37}; // the queue's singer field (9, 20, 34, 245) over the current row
constexpr Rgb kSong1Picture{255, 0, 0};
constexpr Rgb kSong2Picture{0, 255, 0};

constexpr double kSongSeconds = 10.0;
constexpr double kSong1Hz = 440.0;
constexpr double kSong2Hz = 330.0;
constexpr double kSong3Hz = 550.0;

// `parec` recording a PulseAudio source into a raw file of float stereo frames at 48,000 Hz.
class SourceRecording {
public:
    SourceRecording(const std::string& source, const fs::path& file) : path(file) {
        pid = fork();
        if (pid == 0) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            execlp("parec", "parec", "-d", source.c_str(), "--raw", "--format=float32le", "--rate=48000",
                   "--channels=2", "--latency-msec=20", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~SourceRecording() { finish(); }
    double seconds() const {
        std::error_code error;
        const auto bytes = fs::file_size(path, error);
        return error ? 0.0 : static_cast<double>(bytes) / (48000.0 * 8.0);
    }
    std::vector<float> finish() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        std::vector<float> samples;
        std::ifstream in(path, std::ios::binary);
        in.seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
        in.seekg(0);
        samples.resize(size / sizeof(float));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        return samples;
    }

private:
    fs::path path;
    pid_t pid = -1;
};

class PanelsProgramTest : public tavorn::test::ProgramSession {
protected:
    PanelsProgramTest() : ProgramSession("panels", {.soundServer = true}) {}

    void SetUp() override {
        ProgramSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        music = root / "music";
        fs::create_directories(music);
    }

    void writeSong(const std::string& stem, double hz, std::uint16_t rgb444) {
        ASSERT_TRUE(tavorn::test::writeSineMp3(music / (stem + ".mp3"), kSongSeconds, hz));
        tavorn::test::CdgWriter writer;
        writer.colorTable(0, {0x000, rgb444, 0, 0, 0, 0, 0, 0});
        writer.memoryPreset(1);
        writer.borderPreset(1);
        writer.padding(static_cast<std::size_t>(kSongSeconds * 300.0) - writer.packetCount());
        writer.save(music / (stem + ".cdg"));
    }

    // Types the music folder into its field and presses Scan; returns once the list arrived with its first
    // song selected, `library` found again on it.
    void scanMusicFolder(LibraryControls& library) {
        ASSERT_TRUE(hands().typeIntoField(library.folderField, music.string())) << "the music folder typed";
        xdotool(at(library.scanButton.cx(), library.scanButton.cy()) + "click 1");
        parkPointer();
        ASSERT_TRUE(waitFor(
            [&] {
                const Capture shot = capture();
                return findLibraryControls(shot, library) && firstRowSelected(shot, library);
            },
            30s))
            << "the scanned songs did not appear" << keepPicture(capture(), "panels-scanned");
    }

    fs::path music;
};

TEST_F(PanelsProgramTest, AShowFromFolderToSavedPlaylistAndBackAfterARestart) {
    const std::string missing = tavorn::test::missingForProgramTest({.nativeDialogs = true});
    if (!missing.empty() || !tavorn::test::toolAvailable("lame")) {
        GTEST_SKIP() << (missing.empty() ? "lame makes the test songs and is not installed" : missing);
    }
    writeSong("Alpha Band - First Light", kSong1Hz, 0xF00);
    writeSong("Beta Band - Second Wind", kSong2Hz, 0x0F0);
    writeSong("Gamma Band - Third Way", kSong3Hz, 0x00F);

    ASSERT_NO_FATAL_FAILURE(start());
    parkPointer();
    LibraryControls library;
    const Capture first = settle();
    ASSERT_TRUE(findLibraryControls(first, library))
        << "the music folder field and its buttons" << keepPicture(first, "panels-start");

    // Type the folder, Scan: the first song is selected once the list arrives.
    ASSERT_NO_FATAL_FAILURE(scanMusicFolder(library));

    // Search for the first song and double-click it; then the second.
    ASSERT_TRUE(hands().typeIntoField(library.searchField, "first li")) << "the search typed";
    ASSERT_TRUE(hands().doubleClickUntilQueued(library.searchField.x0 + 40, library.firstRowY, 1)) << "first entry";
    ASSERT_TRUE(hands().typeIntoField(library.searchField, "SECOND")) << "the search typed";
    parkPointer();
    // The selected first song is now hidden, so no row is highlighted until the second is clicked.
    ASSERT_TRUE(waitFor([&] { return !firstRowSelected(capture(), library); }, 10s));
    ASSERT_TRUE(hands().doubleClickUntilQueued(library.searchField.x0 + 40, library.firstRowY, 2)) << "second entry";

    // Entry 1: key +2 typed into its Pitch field, Fade Next switched on. Left of the delete button the
    // row holds, right to left: Fade ms, the Fade Next box, Tempo, Pitch.
    Capture shot = settle();
    const std::vector<Box> rows = queueRows(shot);
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<Box> cells =
        runsOnRow(shot, kFrameBg, 2, rows[0].y0 + 3, shot.width * 30 / 100, rows[0].x0 - 1, 10);
    ASSERT_GE(cells.size(), 4u) << "the row's fields";
    const Box pitch = cells[cells.size() - 4];
    const Box fadeNext = cells[cells.size() - 2];
    // Each add made the idle player's new entry current: a click on the first row's song label (left of
    // its Pitch field), which belongs to the row's selectable, makes entry 1 current again.
    xdotool(at(pitch.x0 - 20, rows[0].cy()) + "click 1 sleep 0.2");
    ASSERT_TRUE(hands().selectFieldText(pitch, true, rows[0].cy())) << "the field's text could not be selected";
    xdotool("type '2' sleep 0.1 key Return sleep 0.2");
    xdotool(at(fadeNext.cx(), rows[0].cy()) + "click 1 sleep 0.2");
    parkPointer();

    // The Audience window, then Play.
    clickToolbar(tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(run->pid(), kAudienceTitle)) != 0; }, 15s));
    shot = settle();
    const std::vector<Box> primary = playerPrimaryButtons(shot);
    ASSERT_FALSE(primary.empty()) << "the Play button";
    SourceRecording recording("tavorn_test_sink.monitor", root / "monitor.raw");
    ASSERT_TRUE(waitFor([&] { return recording.seconds() > 0.2; }, 10s)) << "the monitor is recorded";
    xdotool(at(primary[0].cx(), primary[0].cy()) + "click 1");
    parkPointer();

    auto share = [](const Capture& picture, Rgb colour) {
        return static_cast<double>(picture.count(colour, 30)) / std::max(1, picture.width * picture.height);
    };
    EXPECT_TRUE(waitFor([&] { return share(x11.capture(audience), kSong1Picture) > 0.3; }, 60s))
        << "the first song's picture on the Audience window" << keepPicture(x11.capture(audience), "panels-audience")
        << keepPicture(capture(), "panels-playing");
    EXPECT_TRUE(waitFor([&] { return share(x11.capture(audience), kSong2Picture) > 0.3; }, 60s))
        << "the second song's picture follows";
    const double followed = recording.seconds();
    // The fade lasts 4 s, so 7 s later the second song plays alone.
    ASSERT_TRUE(waitFor([&] { return recording.seconds() > followed + 7.0; }, 30s));
    // On the music's own time line (the machine's dropouts cut out, no more than a busy machine makes),
    // each tone judged by the median of its short windows: the first song two semitones up and nearer
    // that key than a quarter-tone, then a stretch where both sound, then the second alone.
    const tavorn::testsupport::MusicTimeline music = withoutGaps(recording.finish());
    const ::testing::AssertionResult cut = cutWithinBounds(music);
    std::printf("the machine's gaps: %s\n", cut.message());
    EXPECT_TRUE(cut) << "the music plays without stalling";
    const std::vector<float>& sound = music.stereo;
    const std::size_t frames = sound.size() / 2;
    std::size_t onset = 0;
    while (onset < frames && std::fabs(sound[onset * 2]) < 0.02f) {
        ++onset;
    }
    ASSERT_LT(onset + 48000 * 12, frames) << "sound at the monitor";
    const double raised = kSong1Hz * std::pow(2.0, 2.0 / 12.0);
    const std::size_t window1 = onset + 48000;
    const tavorn::testsupport::HeldTone key = heldTone(sound, window1, 48000, raised);
    EXPECT_GT(key.share, 0.5) << key.account();
    EXPECT_TRUE(key.inKey()) << key.share << " against " << key.quarterToneOffShare << " a quarter-tone off";
    EXPECT_LT(heldTone(sound, window1, 48000, kSong1Hz).share, 0.05) << "the original key is gone";
    bool both = false;
    bool secondAlone = false;
    for (std::size_t at = onset + 48000 * 3; at + 24000 < frames; at += 12000) {
        const double first = heldTone(sound, at, 24000, raised).share;
        const double second = heldTone(sound, at, 24000, kSong2Hz).share;
        both = both || (first > 0.1 && second > 0.1 && !secondAlone);
        secondAlone = secondAlone || (second > 0.5 && first < 0.02);
    }
    EXPECT_TRUE(both) << "the two songs overlap in a crossfade";
    EXPECT_TRUE(secondAlone) << "the second song plays on alone";

    // Save through the toolbar's dialog: both entries, the key change and the fade.
    // The Audience window lies over the operator window's corner; hidden again before the toolbar is used.
    clickToolbar(tavorn::app::ToolbarButton::Audience);
    ASSERT_TRUE(waitFor([&] { return x11.find(run->pid(), kAudienceTitle) == 0; }, 15s));
    // A name without an extension gets ".json" on the way.
    const fs::path saved = work / "friday.json";
    tavorn::playlist::Playlist show;
    ASSERT_NO_FATAL_FAILURE(savePlaylist(work / "friday", show));
    ASSERT_EQ(show.entries.size(), 2u);
    EXPECT_EQ(show.entries[0].song.title, "First Light");
    EXPECT_EQ(show.entries[1].song.title, "Second Wind");
    EXPECT_DOUBLE_EQ(show.entries[0].performance.pitchSemitones, 2.0);
    EXPECT_TRUE(show.entries[0].performance.fadeNextSong);
    EXPECT_DOUBLE_EQ(show.entries[1].performance.pitchSemitones, 0.0);
    confirmExit();

    // After a restart, Load brings the show back with entry 0 current and selected.
    ASSERT_NO_FATAL_FAILURE(start());
    parkPointer();
    settle();
    clickToolbar(tavorn::app::ToolbarButton::Load);
    ASSERT_NO_FATAL_FAILURE(answerFileDialog(saved, "ctrl+l"));
    parkPointer();
    ASSERT_TRUE(waitFor([&] { return queueRows(capture()).size() == 2; }, 15s)) << "two rows loaded";
    shot = settle();
    const std::vector<Box> loaded = queueRows(shot);
    ASSERT_EQ(loaded.size(), 2u);
    const int left = shot.width * 30 / 100;
    EXPECT_GT(shot.count(kCurrentRow, 6, left, loaded[0].y0, loaded[0].x0, loaded[0].y1), 100)
        << "the first row is the current one";
    EXPECT_LT(shot.count(kCurrentRow, 6, left, loaded[1].y0, loaded[1].x0, loaded[1].y1), 20);
    confirmExit();
}

// A song whose file names hold Latin-1 bytes is scanned, queued and saved from the toolbar; after a
// restart the saved file loads from the toolbar and the song is found and plays again.
TEST_F(PanelsProgramTest, ASongNamedInLatin1IsSavedAndPlaysAgainAfterARestart) {
    const std::string missing = tavorn::test::missingForProgramTest({.nativeDialogs = true});
    if (!missing.empty() || !tavorn::test::toolAvailable("lame")) {
        GTEST_SKIP() << (missing.empty() ? "lame makes the test songs and is not installed" : missing);
    }
    const std::string stem = "Caf\xE9 - D\xE9j\xE0 Vu";
    writeSong(stem, kSong1Hz, 0xF00);

    ASSERT_NO_FATAL_FAILURE(start());
    parkPointer();
    LibraryControls library;
    ASSERT_TRUE(findLibraryControls(settle(), library));
    ASSERT_NO_FATAL_FAILURE(scanMusicFolder(library));
    ASSERT_TRUE(hands().doubleClickUntilQueued(library.searchField.x0 + 40, library.firstRowY, 1)) << "the entry";
    tavorn::playlist::Playlist show;
    ASSERT_NO_FATAL_FAILURE(savePlaylist(work / "latin", show));
    ASSERT_EQ(show.entries.size(), 1u);
    EXPECT_EQ(show.entries[0].song.mp3Path.native(), (music / (stem + ".mp3")).generic_string());
    EXPECT_EQ(show.entries[0].song.cdgPath.native(), (music / (stem + ".cdg")).generic_string());
    EXPECT_EQ(show.entries[0].song.artist, "Caf\xE9");
    EXPECT_EQ(show.entries[0].song.title, "D\xE9j\xE0 Vu");
    // The file itself is UTF-8: the readable path, and its bytes beside it.
    std::ifstream in(work / "latin.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"mp3Path\": \"" + music.generic_string() +
                        "/Caf\xEF\xBF\xBD - D\xEF\xBF\xBDj\xEF\xBF\xBD Vu.mp3\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"mp3PathBytes\": \""), std::string::npos) << text;
    confirmExit();

    ASSERT_NO_FATAL_FAILURE(start());
    parkPointer();
    settle();
    clickToolbar(tavorn::app::ToolbarButton::Load);
    ASSERT_NO_FATAL_FAILURE(answerFileDialog(work / "latin.json", "ctrl+l"));
    parkPointer();
    ASSERT_TRUE(waitFor([&] { return queueRows(capture()).size() == 1; }, 15s)) << "the entry loaded";

    clickToolbar(tavorn::app::ToolbarButton::Audience);
    Window audience = 0;
    ASSERT_TRUE(waitFor([&] { return (audience = x11.find(run->pid(), kAudienceTitle)) != 0; }, 15s));
    const std::vector<Box> primary = playerPrimaryButtons(settle());
    ASSERT_FALSE(primary.empty()) << "the Play button";
    SourceRecording recording("tavorn_test_sink.monitor", root / "monitor.raw");
    ASSERT_TRUE(waitFor([&] { return recording.seconds() > 0.2; }, 10s)) << "the monitor is recorded";
    xdotool(at(primary[0].cx(), primary[0].cy()) + "click 1");
    parkPointer();
    EXPECT_TRUE(waitFor(
        [&] {
            const Capture picture = x11.capture(audience);
            return picture.count(kSong1Picture, 30) > picture.width * picture.height * 3 / 10;
        },
        60s))
        << "the song's picture on the Audience window" << keepPicture(x11.capture(audience), "panels-latin1")
        << keepPicture(capture(), "panels-latin1-operator");
    const double pictured = recording.seconds();
    ASSERT_TRUE(waitFor([&] { return recording.seconds() > pictured + 3.0; }, 30s));
    const tavorn::testsupport::MusicTimeline music = withoutGaps(recording.finish());
    const ::testing::AssertionResult cut = cutWithinBounds(music);
    std::printf("the machine's gaps: %s\n", cut.message());
    EXPECT_TRUE(cut) << "the music plays without stalling";
    const std::vector<float>& sound = music.stereo;
    const std::size_t frames = sound.size() / 2;
    std::size_t onset = 0;
    while (onset < frames && std::fabs(sound[onset * 2]) < 0.02f) {
        ++onset;
    }
    ASSERT_LT(onset + 48000 * 2, frames) << "sound at the monitor";
    const tavorn::testsupport::HeldTone tone = heldTone(sound, onset + 24000, 48000, kSong1Hz);
    EXPECT_GT(tone.share, 0.5) << "the song's own tone: " << tone.account();
    EXPECT_TRUE(tone.inKey()) << tone.share << " against " << tone.quarterToneOffShare << " a quarter-tone off";
    clickToolbar(tavorn::app::ToolbarButton::Audience);
    ASSERT_TRUE(waitFor([&] { return x11.find(run->pid(), kAudienceTitle) == 0; }, 15s));
    confirmExit();
}

TEST_F(PanelsProgramTest, AFolderThatCannotBeScannedKeepsTheProgramRunningAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(start());
    parkPointer();
    LibraryControls library;
    ASSERT_TRUE(findLibraryControls(settle(), library));
    // The status line sits in the player column; it is drawn only for a problem.
    const Capture before = settle();
    const int playerLeft = before.width * 72 / 100;

    // A missing folder and an empty field each fail with a shown status; a scan that succeeds in
    // between (an empty folder) takes the status line away again.
    fs::create_directories(root / "empty");
    struct Step {
        std::string folder;
        bool shown;
    };
    const Step steps[] = {{(root / "does-not-exist").string(), true}, {(root / "empty").string(), false}, {"", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.folder);
        ASSERT_TRUE(hands().typeIntoField(library.folderField, step.folder)) << "the music folder typed";
        xdotool(at(library.scanButton.cx(), library.scanButton.cy()) + "click 1");
        parkPointer();
        EXPECT_TRUE(waitFor(
            [&] {
                const Capture now = capture();
                const int changed = now.differences(before, playerLeft, 0, now.width, now.height);
                return step.shown ? changed > 300 : changed < 50;
            },
            15s))
            << (step.shown ? "the failure shows in the player panel" : "the status line is gone");
        EXPECT_TRUE(run->running());
    }
    confirmExit();
}

// A click on a queue row's lower edge, below its fields and buttons, selects that row: the idle player
// makes it the current one.
TEST_F(PanelsProgramTest, AClickLowOnAQueueRowSelectsIt) {
    for (const char* stem : {"Alpha Band - First Light", "Beta Band - Second Wind"}) {
        std::ofstream(music / (std::string(stem) + ".mp3"));
        std::ofstream(music / (std::string(stem) + ".cdg"));
    }
    ASSERT_NO_FATAL_FAILURE(start());
    parkPointer();
    LibraryControls library;
    ASSERT_TRUE(findLibraryControls(settle(), library));
    ASSERT_NO_FATAL_FAILURE(scanMusicFolder(library));
    ASSERT_TRUE(hands().doubleClickUntilQueued(library.searchField.x0 + 40, library.firstRowY, 1)) << "first entry";
    ASSERT_TRUE(hands().typeIntoField(library.searchField, "SECOND")) << "the search typed";
    parkPointer();
    ASSERT_TRUE(waitFor([&] { return !firstRowSelected(capture(), library); }, 10s));
    ASSERT_TRUE(hands().doubleClickUntilQueued(library.searchField.x0 + 40, library.firstRowY, 2)) << "second entry";

    // The second entry, added last, is the current one; the click goes 4 pixels below the first row's
    // delete button, into the row's cell padding, left of its Pitch field.
    const Capture shot = settle();
    const std::vector<Box> rows = queueRows(shot);
    ASSERT_EQ(rows.size(), 2u);
    const int left = shot.width * 30 / 100;
    auto currentIn = [&](const Capture& capture, const Box& row) {
        return capture.count(kCurrentRow, 6, left, row.y0, row.x0, row.y1);
    };
    ASSERT_GT(currentIn(shot, rows[1]), 100) << "the second row is the current one";
    const std::vector<Box> cells = runsOnRow(shot, kFrameBg, 2, rows[0].y0 + 3, left, rows[0].x0 - 1, 10);
    ASSERT_GE(cells.size(), 4u) << "the row's fields";
    xdotool(at(cells[cells.size() - 4].x0 - 20, rows[0].y1 + 4) + "click 1 sleep 0.2");
    parkPointer();
    EXPECT_TRUE(waitFor(
        [&] {
            const Capture now = capture();
            return currentIn(now, rows[0]) > 100 && currentIn(now, rows[1]) < 20;
        },
        10s))
        << "the first row became the current one";
    confirmExit();
}

// The singer field of the queue's one row (the current one), by its colour in the queue's column (close
// to the table header's and to a field over another row: one step of tolerance): found also where the
// table scrolls sideways and the row's delete button lies out of sight.
bool findSingerField(const Capture& shot, Box& field) {
    const std::vector<Box> blobs =
        stackedBlobs(shot, kSingerField, 1, shot.width * 30 / 100, shot.width * 72 / 100, 20);
    if (blobs.size() != 1) {
        return false;
    }
    field = blobs.front();
    return field.x1 - field.x0 >= 20;
}

// The host drags the border between the queue's Singer and Song columns 60 pixels to the right. At the
// program's largest window Singer and Song are down to what they need (Song to a run of a title's words),
// so Singer takes the drag with the table scrolling sideways, Song keeping its width; a restart shows
// Singer as wide again.
TEST_F(PanelsProgramTest, ADraggedQueueColumnIsKeptAfterARestart) {
    for (const char* stem : {"Alpha Band - First Light", "Beta Band - Second Wind"}) {
        std::ofstream(music / (std::string(stem) + ".mp3"));
        std::ofstream(music / (std::string(stem) + ".cdg"));
    }
    // The singer field of the queue's first row (the current one), and the height of its table header.
    struct Queue {
        Box singerField;
        int headerY = 0;
    };
    auto queueOnFirstRow = [&](Queue& queue) {
        parkPointer();
        LibraryControls library;
        ASSERT_TRUE(findLibraryControls(settle(), library));
        ASSERT_NO_FATAL_FAILURE(scanMusicFolder(library));
        // A double-click on the first song queues it; on a loaded machine the two clicks may reach the
        // program too far apart to count as one, and only then is it repeated.
        bool queued = false;
        for (int attempt = 0; attempt < 3 && !queued; ++attempt) {
            xdotool(at(library.searchField.x0 + 40, library.firstRowY) + "click --repeat 2 --delay 60 1");
            parkPointer();
            queued = waitFor([&] { return findSingerField(capture(), queue.singerField); }, 10s);
        }
        ASSERT_TRUE(queued) << "the song queued" << keepPicture(capture(), "panels-singer");
        const Capture shot = settle();
        ASSERT_TRUE(findSingerField(shot, queue.singerField))
            << "the singer field" << keepPicture(shot, "panels-singer");
        const int left = shot.width * 30 / 100;
        int y = queue.singerField.y0;
        while (y > 0 && runsOnRow(shot, kTableHeader, 2, y, left, shot.width * 72 / 100, 40).empty()) {
            --y;
        }
        ASSERT_GT(y, 0) << "the queue's header";
        queue.headerY = y - 6;
    };

    ASSERT_NO_FATAL_FAILURE(start());
    {
        const Capture shown = capture();
        ASSERT_TRUE(shown.width == 1500 && shown.height == 900)
            << "the largest size the program opens with, where Singer and Song have no room to give: " << shown.width
            << " x " << shown.height;
    }
    Queue before;
    ASSERT_NO_FATAL_FAILURE(queueOnFirstRow(before));
    const int width = before.singerField.x1 - before.singerField.x0 + 1;
    // The border lies in the cell padding right of the field (4 to 8 pixels, narrower where the queue
    // is); the pointer grabs it there in the header and drags it 60 pixels to the right.
    constexpr int kDrag = 60;
    const int borderX = before.singerField.x1 + 6;
    std::string drag = at(borderX, before.headerY) + "mousedown 1 sleep 0.2 ";
    for (int step = 1; step <= 10; ++step) {
        drag += at(borderX + kDrag * step / 10, before.headerY);
    }
    xdotool(drag + "sleep 0.2 mouseup 1 sleep 0.2");
    parkPointer();
    const Capture dragged = settle();
    Box field;
    ASSERT_TRUE(findSingerField(dragged, field)) << keepPicture(dragged, "panels-drag");
    const int draggedWidth = field.x1 - field.x0 + 1;
    EXPECT_GE(draggedWidth, width + kDrag * 4 / 5) << "Singer takes most of the drag: " << width << " then "
                                                   << draggedWidth << keepPicture(dragged, "panels-drag");
    EXPECT_LE(draggedWidth, width + kDrag + 2) << "no more than the drag";
    confirmExit();

    ASSERT_NO_FATAL_FAILURE(start());
    Queue after;
    ASSERT_NO_FATAL_FAILURE(queueOnFirstRow(after));
    EXPECT_NEAR(after.singerField.x1 - after.singerField.x0 + 1, draggedWidth, 1) << "after the restart";
    confirmExit();
}

} // namespace
