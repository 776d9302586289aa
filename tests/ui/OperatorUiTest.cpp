// The operator interface controller: its sizing helpers, start-up status, the playlist file actions,
// the song editor hand-over and applied edits, driven through the operations the shell calls.
#include "ui/OperatorUi.h"
#include "display/PublicDisplay.h"
#include "persistence/PlaylistPersistence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tavorn::ui::OperatorUi;

// Expected scales: 1920×1080 gives 1.15, 1280×720 gives 0.86 and 1500×900 gives 1.0. Outside touch
// mode the base height comes back as given, even at 1.15. In touch mode a base of 30 at scale 1
// rises to 42, and 50 at 1.15 gives 57.5, that is 50 × 1.15.
TEST(OperatorUiHelpers, ScaleAndTouchHeights) {
    EXPECT_FLOAT_EQ(tavorn::ui::operatorUiScaleFor(1920, 1080), 1.15f);
    EXPECT_FLOAT_EQ(tavorn::ui::operatorUiScaleFor(1280, 720), 0.86f);
    EXPECT_FLOAT_EQ(tavorn::ui::operatorUiScaleFor(1500, 900), 1.0f);
    EXPECT_FLOAT_EQ(tavorn::ui::touchButtonHeightAt(true, 30, 1.0f), 42.0f);
    EXPECT_FLOAT_EQ(tavorn::ui::touchButtonHeightAt(true, 50, 1.15f), 57.5f);
    EXPECT_FLOAT_EQ(tavorn::ui::touchButtonHeightAt(false, 30, 1.15f), 30.0f);
}

TEST(OperatorUiHelpers, FormatHms) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {-5.0, "00:00:00"},   {std::nan(""), "00:00:00"}, {59.5, "00:01:00"},
        {3599.4, "00:59:59"}, {360000.0, "100:00:00"},    {3725.0, "01:02:05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavorn::ui::formatHms(c.seconds), c.text) << c.seconds;
    }
}

// An open drawer takes a share of the width (fixedWidth false, value a fraction); a closed one
// becomes a rail of fixed pixels, 50, or 64 in touch mode. The centre queue takes what the drawers
// leave, from 0.44 with both open to 1.0 with both closed.
TEST(OperatorUiHelpers, CollapsibleColumnsFollowTheDrawers) {
    struct Case {
        bool library, player, touch;
        const char* names[3];
        bool fixed[3];
        float values[3];
    };
    const Case cases[] = {
        {true,
         true,
         false,
         {"LibraryDrawer", "SingerQueueCenter", "PlayerDrawer"},
         {false, false, false},
         {0.28f, 0.44f, 0.28f}},
        {true,
         false,
         false,
         {"LibraryDrawer", "SingerQueueCenter", "PlayerRail"},
         {false, false, true},
         {0.40f, 0.60f, 50}},
        {false,
         true,
         true,
         {"LibraryRail", "SingerQueueCenter", "PlayerDrawer"},
         {true, false, false},
         {64, 0.60f, 0.40f}},
        {false, false, false, {"LibraryRail", "SingerQueueCenter", "PlayerRail"}, {true, false, true}, {50, 1.0f, 50}},
        {false, false, true, {"LibraryRail", "SingerQueueCenter", "PlayerRail"}, {true, false, true}, {64, 1.0f, 64}},
    };
    for (const Case& c : cases) {
        const auto columns = tavorn::ui::collapsibleLayoutColumns(c.library, c.player, c.touch);
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(columns.columns[i].name, c.names[i]);
            EXPECT_EQ(columns.columns[i].fixedWidth, c.fixed[i]) << c.names[i];
            EXPECT_FLOAT_EQ(columns.columns[i].value, c.values[i]) << c.names[i];
        }
    }
}

// Gives each test its own folder for playlist files, emptied before and removed after every test.
class OperatorUiFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test programs that run side by side from sharing files.
        dir = fs::path(TAVORN_TEST_TMP) / ("operator-ui-" + std::to_string(::getpid()));
        // Clears anything a stopped run with the same process id left behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A playlist file of `count` entries, the first starting at 12.5 s.
    fs::path writePlaylist(int count) {
        tavorn::playlist::Playlist list;
        for (int i = 0; i < count; ++i) {
            tavorn::library::Song song;
            // For counts up to 10 the id is 16 characters, ending in the entry's index.
            song.id = "00000000000000a" + std::to_string(i);
            song.artist = "Artist";
            song.title = "Title " + std::to_string(i);
            song.mp3Path = dir / ("song" + std::to_string(i) + ".mp3");
            song.cdgPath = dir / ("song" + std::to_string(i) + ".cdg");
            tavorn::playlist::PerformanceSettings performance;
            performance.singer = "Singer " + std::to_string(i);
            // Only the first entry has a start time, so the edit request checked later can be told
            // to carry that entry's settings.
            performance.startTimeUs = i == 0 ? 12'500'000 : 0;
            list.add(song, performance);
        }
        const fs::path path = dir / ("list" + std::to_string(count) + ".json");
        std::string error;
        // EXPECT rather than ASSERT, since a gtest fatal assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(tavorn::persistence::PlaylistPersistence().saveJson(list, path, error)) << error;
        return path;
    }

    fs::path dir;
};

TEST_F(OperatorUiFiles, LoadSelectsFirstEntryAndEditRequestFollowsIt) {
    OperatorUi ui;
    tavorn::playlist::PlaylistEntry entry;
    // A fresh controller has no selection, and asking to edit with nothing selected queues no
    // request.
    EXPECT_FALSE(ui.selectedPlaylistEntry(entry));
    ui.requestSelectedPlaylistEdit();
    tavorn::ui::SongEditorRequest request;
    EXPECT_FALSE(ui.takeSongEditorRequest(request)) << "no selection, no request";

    const fs::path path = writePlaylist(3);
    // A successful load selects the first entry.
    ASSERT_TRUE(ui.loadPlaylistJsonFile(path));
    EXPECT_EQ(ui.statusText(), "Playlist loaded: " + path.generic_string());
    ASSERT_TRUE(ui.selectedPlaylistEntry(entry));
    EXPECT_EQ(entry.song.title, "Title 0");
    // The entry id is the song id, a dash and an eight-digit sequence number, 00000001 for the
    // first entry loaded here.
    EXPECT_EQ(entry.entryId, "00000000000000a0-00000001");

    ui.requestSelectedPlaylistEdit();
    // The request targets the selected entry's playlist performance and carries its singer and its
    // 12.5 s start.
    ASSERT_TRUE(ui.takeSongEditorRequest(request));
    EXPECT_EQ(request.target, tavorn::ui::SongEditor::Target::PlaylistPerformance);
    EXPECT_EQ(request.entryId, entry.entryId);
    EXPECT_EQ(request.settings.singer, "Singer 0");
    EXPECT_EQ(request.settings.startTimeUs, 12'500'000);
    // Taking a request clears it, so a second take without a new request fails.
    EXPECT_FALSE(ui.takeSongEditorRequest(request)) << "a request is handed over once";

    // A failed load leaves playlist and selection as they were.
    EXPECT_FALSE(ui.loadPlaylistJsonFile(dir / "missing.json"));
    // rfind at position 0 is a starts-with check, since the error text after the prefix varies.
    EXPECT_EQ(ui.statusText().rfind("Playlist load failed: ", 0), 0u) << ui.statusText();
    ASSERT_TRUE(ui.selectedPlaylistEntry(entry));
    EXPECT_EQ(entry.song.title, "Title 0");

    // An empty playlist file leaves nothing selected.
    ASSERT_TRUE(ui.loadPlaylistJsonFile(writePlaylist(0)));
    EXPECT_FALSE(ui.selectedPlaylistEntry(entry));
}

TEST_F(OperatorUiFiles, SaveReportsPathOrError) {
    OperatorUi ui;
    ASSERT_TRUE(ui.loadPlaylistJsonFile(writePlaylist(2)));
    const fs::path target = dir / "saved.json";
    // The status quotes the path in its forward-slash form, and the saved file reads back with
    // both entries.
    ASSERT_TRUE(ui.savePlaylistJsonFile(target));
    EXPECT_EQ(ui.statusText(), "Playlist saved: " + target.generic_string());
    tavorn::playlist::Playlist back;
    std::string error;
    ASSERT_TRUE(tavorn::persistence::PlaylistPersistence().loadJson(target, back, error)) << error;
    EXPECT_EQ(back.entries.size(), 2u);

    // Saving into a folder that does not exist fails without creating it and without touching the
    // selection.
    EXPECT_FALSE(ui.savePlaylistJsonFile(dir / "no-such-folder" / "saved.json"));
    EXPECT_EQ(ui.statusText().rfind("Playlist save failed: ", 0), 0u) << ui.statusText();
    EXPECT_FALSE(fs::exists(dir / "no-such-folder")) << "no folder is created";
    tavorn::playlist::PlaylistEntry entry;
    EXPECT_TRUE(ui.selectedPlaylistEntry(entry)) << "saving keeps the selection";
}

TEST_F(OperatorUiFiles, AppliedPerformanceIsNormalisedAndFoundById) {
    OperatorUi ui;
    ASSERT_TRUE(ui.loadPlaylistJsonFile(writePlaylist(2)));
    tavorn::playlist::PlaylistEntry entry;
    ASSERT_TRUE(ui.selectedPlaylistEntry(entry));

    tavorn::playlist::PerformanceSettings edited = entry.performance;
    edited.singer = "Duet";
    edited.tempoPercent = 200.0;
    edited.fadeDurationMs = 100;
    edited.startTimeUs = 5'000'000;
    edited.endTimeUs = 5'000'000;
    // Out-of-range values are brought into range: tempo 200 % comes back as 150 %, a 100 ms fade
    // as 250 ms, and an end time equal to the start time as -1; the singer is kept.
    ASSERT_TRUE(ui.applyPerformanceSettings(entry.entryId, edited));
    EXPECT_EQ(ui.statusText(), "Performance settings saved");
    ASSERT_TRUE(ui.selectedPlaylistEntry(entry));
    EXPECT_EQ(entry.performance.singer, "Duet");
    EXPECT_DOUBLE_EQ(entry.performance.tempoPercent, 150.0);
    EXPECT_EQ(entry.performance.fadeDurationMs, 250);
    EXPECT_EQ(entry.performance.endTimeUs, -1);

    // An entry id not in the playlist fails with its own status, as do library defaults for a song
    // with an empty id.
    EXPECT_FALSE(ui.applyPerformanceSettings("gone-00000009", edited));
    EXPECT_EQ(ui.statusText(), "Unable to save performance: playlist entry no longer exists");
    EXPECT_FALSE(ui.applyLibraryDefaults("", edited));
    EXPECT_EQ(ui.statusText(), "Unable to save song defaults: song has no TAVORN id");
}

// Start-up with the per-song defaults file under a private data folder.
class OperatorUiStartup : public OperatorUiFiles {
protected:
    // Points XDG_DATA_HOME into the test folder so the defaults file is written there. The earlier
    // value, or its absence, is kept so TearDown can restore it before the folder is removed.
    void SetUp() override {
        OperatorUiFiles::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        hadDataHome = old != nullptr;
        if (hadDataHome) {
            oldDataHome = old;
        }
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override {
        if (hadDataHome) {
            setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        OperatorUiFiles::TearDown();
    }
    // Where the defaults file is expected under the redirected data folder.
    fs::path defaultsFile() const { return dir / "data" / "TAVORN" / "CDGLirovo" / "song-defaults.json"; }

    bool hadDataHome = false;
    std::string oldDataHome;
};

TEST_F(OperatorUiStartup, StatusNamesTheAudioOutcomeAndDefaultsAreSaved) {
    tavorn::display::PublicDisplay display;
    OperatorUi ui;
    // With these flags the controller starts in touch mode with collapsible panels, the library
    // drawer closed, the player drawer open and the public display hidden.
    ui.initialize(nullptr, display, tavorn::audio::AudioSetupSettings(), true, true, false, true);
    EXPECT_TRUE(ui.touchMode);
    EXPECT_TRUE(ui.collapsiblePanels);
    EXPECT_FALSE(ui.libraryDrawerOpen);
    EXPECT_TRUE(ui.playerDrawerOpen);
    EXPECT_FALSE(display.visible());
    const std::string& status = ui.statusText();
    // Whether an audio device opens depends on the machine, so either status prefix is accepted.
    if (ui.audioIsReady()) {
        EXPECT_EQ(status.rfind("Audio engine ready", 0), 0u) << status;
    } else {
        EXPECT_EQ(status.rfind("Audio output unavailable: ", 0), 0u) << status;
    }

    tavorn::playlist::PerformanceSettings defaults;
    defaults.fadeDurationMs = 100;
    // Saving defaults for a 16-character song id creates the defaults file under the redirected
    // folder.
    ASSERT_TRUE(ui.applyLibraryDefaults("0123456789abcdef", defaults));
    EXPECT_EQ(ui.statusText(), "Song defaults saved");
    EXPECT_TRUE(fs::exists(defaultsFile()));
    // A second shutdown must be harmless.
    ui.shutdown();
    ui.shutdown();
}

TEST_F(OperatorUiStartup, BrokenDefaultsFileWinsTheStatus) {
    fs::create_directories(defaultsFile().parent_path());
    // An unterminated JSON array, so the defaults file fails to parse; its warning then stands as
    // the start-up status in place of the audio one.
    std::ofstream(defaultsFile()) << "[1, 2";
    tavorn::display::PublicDisplay display;
    OperatorUi ui;
    ui.initialize(nullptr, display, tavorn::audio::AudioSetupSettings(), false, false, true, true);
    EXPECT_EQ(ui.statusText().rfind("Song defaults warning: ", 0), 0u) << ui.statusText();
}

// A settings file's huge numbers become infinities in single precision; with no engine open the working
// copy is what gets saved, so it must come back clamped, never as a value the file cannot hold.
TEST_F(OperatorUiStartup, OutOfRangeAudioSettingsAreClampedWithoutAnEngine) {
    tavorn::audio::AudioSetupSettings settings;
    settings.backend = tavorn::audio::AudioBackend::Wasapi; // never opens on this system
    settings.dsp.targetRmsDb = std::numeric_limits<float>::infinity();
    settings.dsp.eqGainDb[3] = -std::numeric_limits<float>::infinity();
    settings.vocal.microphones[0].gainDb = std::numeric_limits<float>::quiet_NaN();
    settings.vocal.reverb.decaySeconds = 3.4e38f;
    tavorn::display::PublicDisplay display;
    OperatorUi ui;
    ui.initialize(nullptr, display, settings, false, false, true, true);
    // Makes sure no engine opened, the case in which the working copy is what gets saved.
    ASSERT_FALSE(ui.audioIsReady());
    const tavorn::audio::AudioSetupSettings saved = ui.audioSetupSettings();
    // A +∞ target level is held at -8 dB and a −∞ EQ gain at -12 dB; a NaN microphone gain becomes
    // 0 and a 3.4e38 s reverb decay becomes 10 s.
    EXPECT_EQ(saved.dsp.targetRmsDb, -8.0f);
    EXPECT_EQ(saved.dsp.eqGainDb[3], -12.0f);
    EXPECT_EQ(saved.vocal.microphones[0].gainDb, 0.0f);
    EXPECT_EQ(saved.vocal.reverb.decaySeconds, 10.0f);
    ui.shutdown();
}

} // namespace
