// The song editor hand-over on the controller's side: queued requests, applied library defaults and
// applied entry performances with the status and playback consequences by the entry's role.
#include "display/PublicDisplay.h"
#include "ui/OperatorUi.h"

#include "support/OperatorUiTestAccess.h"
#include "support/SoundServerUse.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;
using tavorn::playlist::PerformanceSettings;
using tavorn::ui::OperatorUi;
using tavorn::ui::OperatorUiTestAccess;
using tavorn::ui::SongEditor;
using tavorn::ui::SongEditorRequest;

// Builds a library song whose id, title and both file paths carry n, so song(0) and song(1) differ
// in id, the key the defaults store uses; two calls with the same n give equal songs.
tavorn::library::Song song(int n) {
    tavorn::library::Song s;
    s.id = "00000000000000b" + std::to_string(n);
    s.artist = "Artist";
    s.title = "Title " + std::to_string(n);
    s.mp3Path = "/music/song" + std::to_string(n) + ".mp3";
    s.cdgPath = "/music/song" + std::to_string(n) + ".cdg";
    return s;
}

// Three bad requests, then one good one, then two in a row: a take returns false when nothing
// valid is queued, otherwise yields the last queued request, and it consumes what it returns.
TEST(OperatorUiEdits, OnlyTheLastQueuedRequestIsTaken) {
    OperatorUi ui;
    const OperatorUiTestAccess access{ui};
    auto& songs = access.librarySongs();
    songs = {song(0), song(1)};
    // The new-entry singer sits in a character buffer reached through the test access; the call
    // bounds the write to 128 bytes.
    std::snprintf(access.defaultSinger(), 128, "%s", "Table Four");
    PerformanceSettings stored;
    // An empty stored singer, so the test can tell it apart from the "Table Four" fallback that a
    // song without stored defaults gets.
    stored.singer = "";
    stored.pitchSemitones = -2.0;
    // Only songs[1] has stored defaults; songs[0] goes through the fallback path.
    access.songDefaults().set(songs[1].id, stored);

    SongEditorRequest request;
    // Index 2 is one past the two songs and the maximum size_t is far past them; index 0 for the
    // performance editor is out of range because the playlist is still empty.
    ui.queueLibraryEditorRequest(2);
    ui.queueLibraryEditorRequest(std::numeric_limits<std::size_t>::max());
    ui.queuePerformanceEditorRequest(0);
    EXPECT_FALSE(ui.takeSongEditorRequest(request)) << "indices out of range are ignored";

    ui.queueLibraryEditorRequest(0);
    ASSERT_TRUE(ui.takeSongEditorRequest(request));
    EXPECT_EQ(request.target, SongEditor::Target::LibrarySong);
    EXPECT_EQ(request.song.id, songs[0].id);
    EXPECT_TRUE(request.entryId.empty());
    EXPECT_EQ(request.settings.singer, "Table Four") << "a song without defaults takes the new-entry singer";
    // 100 % tempo, a 4000 ms fade and an end of -1 (no end) are what a song without stored
    // defaults starts from.
    EXPECT_DOUBLE_EQ(request.settings.tempoPercent, 100.0);
    EXPECT_EQ(request.settings.fadeDurationMs, 4000);
    EXPECT_EQ(request.settings.endTimeUs, -1);

    ui.queueLibraryEditorRequest(0);
    ui.queueLibraryEditorRequest(1);
    ASSERT_TRUE(ui.takeSongEditorRequest(request));
    EXPECT_EQ(request.song.id, songs[1].id) << "the second request replaced the first";
    EXPECT_EQ(request.settings.singer, "") << "a stored empty singer stays empty";
    EXPECT_DOUBLE_EQ(request.settings.pitchSemitones, -2.0);
    // The previous take consumed the request, so nothing is left to take.
    EXPECT_FALSE(ui.takeSongEditorRequest(request));
    EXPECT_EQ(ui.statusText(), "Ready") << "queueing leaves the status alone";
}

// The stored defaults come back normalised: a 100 ms fade is raised to 250 ms, 200 % tempo is
// lowered to 150 %, and an end equal to the start becomes -1. A failed save still keeps the values
// in memory, and an empty song id is refused with its own status.
TEST(OperatorUiEdits, LibraryDefaultsAreNormalisedAndKeptWhenTheSaveFails) {
    tavorn::test::TempDir dir("editor-defaults");
    OperatorUi ui;
    const OperatorUiTestAccess access{ui};
    access.librarySongs() = {song(0)};
    const std::string id = song(0).id;
    // Points the save at the temporary folder, so the test writes nowhere else.
    access.songDefaultsPath() = dir / "song-defaults.json";

    PerformanceSettings edited;
    edited.singer = "Duet";
    edited.fadeDurationMs = 100;
    edited.tempoPercent = 200.0;
    edited.startTimeUs = 5'000'000;
    edited.endTimeUs = 5'000'000;
    ASSERT_TRUE(ui.applyLibraryDefaults(id, edited));
    EXPECT_EQ(ui.statusText(), "Song defaults saved");
    const PerformanceSettings stored = access.songDefaults().get(id, "Guest");
    EXPECT_EQ(stored.fadeDurationMs, 250);
    EXPECT_DOUBLE_EQ(stored.tempoPercent, 150.0);
    EXPECT_EQ(stored.endTimeUs, -1) << "an end equal to the start becomes the natural end";
    EXPECT_EQ(stored.singer, "Duet");
    // A fresh store read from the file shows the normalised fade reached the disk, not only the
    // in-memory store.
    tavorn::persistence::SongDefaultsStore reread;
    std::string error;
    ASSERT_TRUE(reread.load(dir / "song-defaults.json", error)) << error;
    EXPECT_EQ(reread.get(id, "").fadeDurationMs, 250);

    // A file where the folder should be makes the save fail; the new values still count in this run.
    std::ofstream(dir / "blocker") << "x";
    // The folder part of this path is a regular file, so the write cannot succeed.
    access.songDefaultsPath() = dir / "blocker" / "song-defaults.json";
    edited.startTimeUs = 12'000'000;
    edited.endTimeUs = -1;
    EXPECT_FALSE(ui.applyLibraryDefaults(id, edited));
    // rfind with position 0 only matches at the start, so this checks the status begins with the
    // prefix; the next line checks that some reason follows it.
    EXPECT_EQ(ui.statusText().rfind("Unable to save song defaults: ", 0), 0u) << ui.statusText();
    EXPECT_GT(ui.statusText().size(), std::string("Unable to save song defaults: ").size());
    ui.queueLibraryEditorRequest(0);
    SongEditorRequest request;
    ASSERT_TRUE(ui.takeSongEditorRequest(request));
    EXPECT_EQ(request.settings.startTimeUs, 12'000'000) << "later requests start from the unsaved defaults";

    EXPECT_FALSE(ui.applyLibraryDefaults("", edited));
    EXPECT_EQ(ui.statusText(), "Unable to save song defaults: song has no TAVORN id");
}

// The cursor stays on row 1 at position 42 s while each case edits one row, playing or not. Only
// an edit of the current entry while stopped moves the position to the new start; an edit of row
// 2, the next entry, while playing has its own status; every other case only saves.
TEST(OperatorUiEdits, AppliedPerformanceStatusFollowsTheRoleAndTheTransport) {
    struct Case {
        const char* name;
        std::size_t row; // the cursor stands on row 1
        bool playing;
        const char* status;
        bool positionReset;
    };
    const Case cases[] = {
        {"idle current entry", 1, false, "Performance settings saved", true},
        {"playing current entry", 1, true, "Performance saved; restart current song to apply timing/pitch/tempo",
         false},
        {"next entry while playing", 2, true, "Next performance settings saved and re-prepared", false},
        {"next entry while stopped", 2, false, "Performance settings saved", false},
        {"entry before the current one", 0, true, "Performance settings saved", false},
        {"entry after the next one", 3, true, "Performance settings saved", false},
    };
    for (const Case& c : cases) {
        OperatorUi ui;
        const OperatorUiTestAccess access{ui};
        auto& list = access.playlist();
        for (int i = 0; i < 4; ++i) {
            // song(i % 2) puts the same song on rows 0 and 2 and on rows 1 and 3, so the check on
            // the other rows shows that edits follow the entry, not the song.
            list.add(song(i % 2), PerformanceSettings());
        }
        ASSERT_TRUE(access.player().select(1));
        // The show state is seeded with values other than a reset's, so both a reset and its
        // absence can be seen.
        access.playing() = c.playing;
        access.positionSeconds() = 42.0;
        access.clockBaseSeconds() = 42.0;
        access.durationSeconds() = 200.0;
        access.visualEntryId() = list.entries[1].entryId;

        PerformanceSettings edited;
        edited.singer = "Edited";
        edited.startTimeUs = 7'500'000;
        // Out of range on purpose: 30 semitones comes back as 12.
        edited.pitchSemitones = 30.0;
        const std::string entryId = list.entries[c.row].entryId;
        ASSERT_TRUE(ui.applyPerformanceSettings(entryId, edited)) << c.name;
        EXPECT_EQ(ui.statusText(), c.status) << c.name;
        EXPECT_EQ(list.entries[c.row].performance.singer, "Edited") << c.name;
        EXPECT_DOUBLE_EQ(list.entries[c.row].performance.pitchSemitones, 12.0) << c.name << ": normalised";
        for (std::size_t other = 0; other < list.entries.size(); ++other) {
            if (other != c.row) {
                EXPECT_EQ(list.entries[other].performance.singer, "") << c.name << ": row " << other << " is untouched";
            }
        }
        if (c.positionReset) {
            // The edited start of 7'500'000 µs is 7.5 s; position and clock base both move there.
            EXPECT_DOUBLE_EQ(access.positionSeconds(), 7.5) << c.name;
            EXPECT_DOUBLE_EQ(access.clockBaseSeconds(), 7.5) << c.name;
            EXPECT_DOUBLE_EQ(access.durationSeconds(), 0.0) << c.name;
            EXPECT_TRUE(access.visualEntryId().empty()) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(access.positionSeconds(), 42.0) << c.name << ": the show is not touched";
            EXPECT_EQ(access.visualEntryId(), list.entries[1].entryId) << c.name;
        }
    }
}

// An entry id that no longer names a row is refused with a status, and a new row holding the same
// song is not edited in its place.
TEST(OperatorUiEdits, VanishedEntryChangesNothing) {
    OperatorUi ui;
    const OperatorUiTestAccess access{ui};
    auto& list = access.playlist();
    list.add(song(0), PerformanceSettings());
    const std::string gone = list.entries[0].entryId;
    // Clearing and adding again gives a new entry id even though the song is the same.
    list.entries.clear();
    list.add(song(0), PerformanceSettings());
    PerformanceSettings edited;
    edited.singer = "Edited";
    EXPECT_FALSE(ui.applyPerformanceSettings(gone, edited));
    EXPECT_EQ(ui.statusText(), "Unable to save performance: playlist entry no longer exists");
    EXPECT_EQ(list.entries[0].performance.singer, "") << "the same song in a new entry is another entry";
}

// Entry 0 is marked as playing with its audio loaded, and every entry fades into the next. A
// nonzero nextAudioRequestId means a preparation of the next entry was asked for; 0 means none is
// armed.
TEST(OperatorUiEdits, AnEditThatChangesWhatFadesInPreparesTheNextEntryAgain) {
    tavorn::display::PublicDisplay display;
    OperatorUi ui;
    const OperatorUiTestAccess access{ui};
    tavorn::test::usesSoundServer(); // the engine opens the default device, the test sink
    ui.initialize(nullptr, display, tavorn::audio::AudioSetupSettings(), false, false, true, true);
    // The rest relies on the engine being open; the status carries the reason when it is not.
    ASSERT_TRUE(ui.audioIsReady()) << ui.statusText();
    auto& list = access.playlist();
    PerformanceSettings fading;
    fading.fadeNextSong = true;
    for (int i = 0; i < 3; ++i) {
        list.add(song(i), fading);
    }
    ASSERT_TRUE(access.player().select(0));
    // The current entry's audio is in the engine and the show plays.
    access.currentAudioLoaded() = true;
    access.playing() = true;

    PerformanceSettings next = fading;
    next.pitchSemitones = 3.0;
    ASSERT_TRUE(ui.applyPerformanceSettings(list.entries[1].entryId, next));
    EXPECT_EQ(ui.statusText(), "Next performance settings saved and re-prepared");
    // Kept to show that the next edit issues a new request instead of reusing this one.
    const std::uint64_t first = access.nextAudioRequestId();
    EXPECT_NE(first, 0u) << "the next entry is asked for at its new pitch";
    next.tempoPercent = 90.0;
    ASSERT_TRUE(ui.applyPerformanceSettings(list.entries[1].entryId, next));
    EXPECT_NE(access.nextAudioRequestId(), 0u);
    EXPECT_NE(access.nextAudioRequestId(), first) << "asked for again, not the old preparation";

    // The playing entry's fade switch decides whether anything fades in at all.
    PerformanceSettings current = fading;
    current.fadeNextSong = false;
    // The fade switch belongs to the playing entry, row 0, even though the armed preparation is
    // for row 1.
    ASSERT_TRUE(ui.applyPerformanceSettings(list.entries[0].entryId, current));
    EXPECT_EQ(ui.statusText(), "Performance saved; restart current song to apply timing/pitch/tempo");
    EXPECT_EQ(access.nextAudioRequestId(), 0u) << "no fade, no next song armed";
    current.fadeNextSong = true;
    ASSERT_TRUE(ui.applyPerformanceSettings(list.entries[0].entryId, current));
    EXPECT_NE(access.nextAudioRequestId(), 0u) << "fading again arms the next entry";

    // A stopped show keeps its loaded audio, so the next entry is prepared again there too.
    access.playing() = false;
    // Taken while a preparation is armed, so the next edit must replace it with a new id.
    const std::uint64_t armed = access.nextAudioRequestId();
    next.pitchSemitones = -1.0;
    ASSERT_TRUE(ui.applyPerformanceSettings(list.entries[1].entryId, next));
    EXPECT_EQ(ui.statusText(), "Performance settings saved");
    EXPECT_NE(access.nextAudioRequestId(), armed);
    EXPECT_NE(access.nextAudioRequestId(), 0u);

    // The entry after the next one changes nothing that fades in.
    const std::uint64_t unchanged = access.nextAudioRequestId();
    // Row 2 is two rows past the cursor on row 0, so the armed request id stays.
    ASSERT_TRUE(ui.applyPerformanceSettings(list.entries[2].entryId, next));
    EXPECT_EQ(access.nextAudioRequestId(), unchanged);
    // Pairs with initialize at the start of the test.
    ui.shutdown();
}

} // namespace
