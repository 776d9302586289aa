// The operator window's panels: the pure panel rules, the folder dialog hand-over, scan collection,
// adding songs, the queue's removal and move rules, the playlist file actions, the mini mixer with the
// engine closed, and whole frames drawn without a window: the queue's columns at every window size, the
// host's column drags kept through resizes and a restart and given back, the selected row's pixels, a
// click anywhere on a queue row, every library and player control within reach at every window size, the
// player panel at the laptop sizes: its controls whole, its transport still while Play's label changes,
// the song table's rows in view after a scan and still while a search is typed, names cut by their cells
// shown whole as tooltips, and names holding "##" or "%" shown whole.
#include "display/PublicDisplay.h"
#include "persistence/PlaylistPersistence.h"
#include "support/FolderTree.h"
#include "support/HeadlessGui.h"
#include "support/OperatorUiTestAccess.h"
#include "ui/OperatorUi.h"
#include "ui/PanelRules.h"
#include "ui/PlayerPanelRules.h"
#include "ui/QueueColumns.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"
#include "ui/text/Theme.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tavorn::library::Song;
using tavorn::test::FolderTree;
using tavorn::ui::OperatorUi;
using tavorn::ui::OperatorUiTestAccess;

Song makeSong(const std::string& id, const std::string& artist, const std::string& title) {
    Song song;
    song.id = id;
    song.artist = artist;
    song.title = title;
    song.mp3Path = "/music/" + title + ".mp3";
    song.cdgPath = "/music/" + title + ".cdg";
    return song;
}

std::vector<Song> threeSongs() {
    return {makeSong("000000000000000a", "ABBA", "Waterloo"), makeSong("000000000000000b", "Queen", "Bohemian"),
            makeSong("000000000000000c", "", "Traditional \xC3\x84pfel")};
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// ---------------------------------------------------------------------------------------------------
// Pure rules
// ---------------------------------------------------------------------------------------------------

TEST(PanelRules, SearchFilter) {
    const std::vector<Song> songs = threeSongs();
    struct Case {
        const char* search;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {"", {0, 1, 2}},       {"ba wat", {0}}, // the end of the artist, the space, the start of the title
        {"QUEEN BOH", {1}}, // ASCII letters of either case match
        {"oo", {0}},           {" trad", {2}}, // an empty artist still leaves its space
        {"\xC3\x84pfel", {2}}, // other bytes match only themselves
        {"\xC3\xA4pfel", {}},  {"waterloo ", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> indices = {99};
        tavorn::ui::buildSongFilter(songs, c.search, indices);
        EXPECT_EQ(indices, c.expected) << '"' << c.search << '"';
    }
}

TEST(PanelRules, StatusLineShowsOnlyProblemWords) {
    struct Case {
        const char* status;
        bool shown;
    };
    const Case cases[] = {
        {"Playlist save failed: Unable to create", true},
        {"Playlist saved: show.json", false},
        {"Live mini mixer updated", false},
        {"Mini mixer update failed: no", true},
        {"Audio output unavailable: none", true},
        {"Audio engine ready; microphone warning: x", true},
        {"Unable to save song defaults", true},
        {"Decoder error", true},
        {"Decoder Error", false},
        {"Ready", false},
        {"Library Scan FAILED", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavorn::ui::statusNeedsAttention(c.status), c.shown) << c.status;
    }
}

TEST(PanelRules, SelectionAfterRemoval) {
    struct Case {
        std::int32_t selected;
        std::size_t removed;
        std::int32_t expected;
    };
    const Case cases[] = {{2, 2, -1}, {3, 1, 2}, {1, 3, 1}, {-1, 0, -1}, {0, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(tavorn::ui::selectionAfterRemoval(c.selected, c.removed), c.expected)
            << c.selected << " after removing " << c.removed;
    }
}

TEST(PanelRules, PlaylistPathExtensionRules) {
    constexpr const char* json = ".tavornplaylist.json";
    constexpr const char* xml = ".tavornplaylist.xml";
    struct Case {
        const char* name;
        const char* extension;
        const char* path;
    };
    const Case cases[] = {
        {"", json, "show.tavornplaylist.json"},
        {"Party.JSON", xml, "Party.tavornplaylist.xml"},
        {"Gala.TavornPlaylist.Json", json, "Gala.tavornplaylist.json"},
        {"Gala.tavornplaylist.xml", json, "Gala.tavornplaylist.json"},
        {"mix.json.xml", json, "mix.json.tavornplaylist.json"},
        {"abc", xml, "abc.tavornplaylist.xml"},
        {".xml", json, ".tavornplaylist.json"},
        {"shows/Friday", json, "shows/Friday.tavornplaylist.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavorn::ui::playlistPath(c.name, c.extension), fs::path(c.path)) << c.name;
    }
    EXPECT_EQ(tavorn::ui::playlistPath(nullptr, xml), fs::path("show.tavornplaylist.xml"));
}

// ---------------------------------------------------------------------------------------------------
// Folder dialog and scans
// ---------------------------------------------------------------------------------------------------

TEST(LibraryFolderDialog, CallbackOutcomesAndTakeOver) {
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    const std::string before = access.libraryPath();

    // Cancel: an empty list stores nothing and says nothing.
    access.dialogOpen() = true;
    const char* const none[] = {nullptr};
    OperatorUi::libraryFolderDialogCallback(access.dialogState(), none, 0);
    EXPECT_FALSE(access.dialogOpen().load());
    access.processDialog();
    EXPECT_EQ(ui.statusText(), "Ready");

    // Failure with and without the window layer's text.
    SDL_SetError("portal gone");
    access.dialogOpen() = true;
    OperatorUi::libraryFolderDialogCallback(access.dialogState(), nullptr, 0);
    EXPECT_FALSE(access.dialogOpen().load());
    access.processDialog();
    EXPECT_EQ(ui.statusText(), "Library browser failed: portal gone");
    SDL_ClearError();
    OperatorUi::libraryFolderDialogCallback(access.dialogState(), nullptr, 0);
    access.processDialog();
    EXPECT_EQ(ui.statusText(), "Library browser failed: Unknown file dialog error");
    EXPECT_EQ(access.libraryPath(), before);

    // A path of 1,024 bytes does not fit the field; 1,023 does.
    const std::string tooLong = "/" + std::string(1023, 'a');
    const char* const longList[] = {tooLong.c_str(), nullptr};
    OperatorUi::libraryFolderDialogCallback(access.dialogState(), longList, 0);
    access.processDialog();
    EXPECT_EQ(ui.statusText(), "Selected library path is too long");
    EXPECT_EQ(access.libraryPath(), before);
    EXPECT_EQ(access.scanRequestId(), 0u);

    // A folder chosen while a scan is awaited fills the field and starts nothing.
    access.scanRequestId() = 77;
    FolderTree tree("panels-folder-dialog");
    std::string below; // folders below the tree's root, so that the whole path is 1,023 bytes
    std::size_t room = 1023 - tree.root.string().size();
    for (; room > 201; room -= 200) {
        below += "/" + std::string(199, 'b');
    }
    below += "/" + std::string(room - 1, 'b');
    const std::string fits = tree.folder(below.substr(1)).string();
    const char* const fitList[] = {fits.c_str(), nullptr};
    OperatorUi::libraryFolderDialogCallback(access.dialogState(), fitList, 0);
    access.processDialog();
    EXPECT_EQ(std::string(access.libraryPath()), fits);
    EXPECT_EQ(ui.statusText(), "Library folder selected: " + fits);
    EXPECT_EQ(access.scanRequestId(), 77u);

    // Without an awaited scan the chosen folder is scanned at once; each outcome is taken over once.
    access.scanRequestId() = 0;
    const std::string musicFolder = tree.folder("music").string();
    const char* const music[] = {musicFolder.c_str(), nullptr};
    OperatorUi::libraryFolderDialogCallback(access.dialogState(), music, 0);
    access.processDialog();
    EXPECT_EQ(std::string(access.libraryPath()), musicFolder);
    EXPECT_EQ(ui.statusText(), "Scanning library in background...");
    EXPECT_NE(access.scanRequestId(), 0u);
    access.status() = "Ready";
    access.processDialog();
    EXPECT_EQ(ui.statusText(), "Ready");
}

// A dialog that cannot show a folder's name (one that is not UTF-8) answers "(null)" in its place. No
// answer that names no folder reaches the field or starts a scan; the status, one the player panel shows,
// says how to go on.
TEST(LibraryFolderDialog, AnAnswerThatNamesNoFolderIsRefused) {
    FolderTree tree("panels-folder-answer");
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    const std::string before = access.libraryPath();
    struct Case {
        const char* name;
        std::string answer;
    };
    const Case cases[] = {
        {"the dialog's stand-in for a name it cannot show", "(null)"},
        {"a relative text", "karaoke/music"},
        {"a folder that is not there", (tree.root / "gone").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        access.status() = "Ready";
        const char* const list[] = {c.answer.c_str(), nullptr};
        OperatorUi::libraryFolderDialogCallback(access.dialogState(), list, 0);
        access.processDialog();
        EXPECT_EQ(std::string(access.libraryPath()), before);
        EXPECT_EQ(ui.statusText(),
                  "Library browser failed: the folder dialog could not give that folder's name; "
                  "type it in the Music folder field, or pick its parent folder.");
        EXPECT_TRUE(tavorn::ui::statusNeedsAttention(ui.statusText()));
        EXPECT_EQ(access.scanRequestId(), 0u);
    }

    // A folder that is there is taken, whatever bytes its name holds (a portal's dialog gives them all).
    const std::string latin1 = tree.folder("Caf\xe9").string();
    const char* const list[] = {latin1.c_str(), nullptr};
    OperatorUi::libraryFolderDialogCallback(access.dialogState(), list, 0);
    access.processDialog();
    EXPECT_EQ(std::string(access.libraryPath()), latin1);
    EXPECT_EQ(ui.statusText(), "Scanning library in background...");
}

TEST(LibraryFolderDialog, CallbackFromAnotherThreadIsSeenComplete) {
    FolderTree tree("panels-folder-thread");
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    for (int round = 0; round < 200; ++round) {
        access.dialogOpen() = true;
        const std::string folder = tree.folder(std::to_string(round)).string();
        std::thread platform([&] {
            const char* const list[] = {folder.c_str(), nullptr};
            OperatorUi::libraryFolderDialogCallback(access.dialogState(), list, 0);
        });
        while (access.dialogOpen().load()) {
            std::this_thread::yield();
        }
        access.scanRequestId() = 1; // keep the scan service out of it
        access.processDialog();
        ASSERT_EQ(std::string(access.libraryPath()), folder);
        platform.join();
    }
}

// The program may end with the folder dialog still open: its completion then arrives on the window layer's
// thread after the controller is gone. It finds its state still allocated, and frees it (an
// AddressSanitizer build reports a use after free or a leak otherwise).
TEST(LibraryFolderDialog, CompletionAfterTheControllerIsGoneFindsItsState) {
    OperatorUiTestAccess::FolderDialogState* state = nullptr;
    {
        OperatorUi ui;
        OperatorUiTestAccess access{ui};
        access.dialogOpen() = true; // as openLibraryBrowser leaves it while the dialog is shown
        state = access.dialogState();
    }
    EXPECT_TRUE(state->busy.load()) << "the state outlives its controller";
    EXPECT_TRUE(state->orphaned);
    const char* const list[] = {"/srv/music", nullptr};
    std::thread platform([state, &list] { OperatorUi::libraryFolderDialogCallback(state, list, 0); });
    platform.join();
}

class LibraryScans : public ::testing::Test {
protected:
    void SetUp() override { access.scanService().start(); }

    void scan(const fs::path& folder) {
        const std::string text = folder.string();
        std::snprintf(access.libraryPath(), 1024, "%s", text.c_str());
        ui.scanLibrary();
        ASSERT_EQ(ui.statusText(), "Scanning library in background...");
        ASSERT_TRUE(access.awaitScan());
    }

    OperatorUi ui;
    OperatorUiTestAccess access{ui};
};

TEST_F(LibraryScans, SuccessErrorEmptyAndStale) {
    FolderTree tree("panels-scan");
    tree.file("A - One.mp3");
    tree.file("A - One.cdg");
    tree.file("B - Two.mp3");
    tree.file("B - Two.cdg");
    tree.file("lonely.mp3");

    scan(tree.root);
    EXPECT_EQ(ui.statusText(), "Library scan complete: 2 song pair(s)");
    ASSERT_EQ(access.librarySongs().size(), 2u);
    EXPECT_EQ(access.selectedSong(), 0);
    access.refreshFilter();
    EXPECT_EQ(access.filtered(), (std::vector<std::size_t>{0, 1}));

    // A failing scan keeps the list, the filter and the selection.
    access.selectedSong() = 1;
    scan(tree.root / "missing");
    EXPECT_EQ(ui.statusText(), "Library scan failed: Library folder does not exist or cannot be accessed.");
    EXPECT_EQ(access.librarySongs().size(), 2u);
    EXPECT_EQ(access.selectedSong(), 1);
    scan("");
    EXPECT_EQ(ui.statusText(), "Library scan failed: Library folder does not exist or cannot be accessed.");
    EXPECT_EQ(access.librarySongs().size(), 2u);

    // A stale scan of the full folder, then the awaited one of an empty folder: whether or not the
    // stale result is delivered, the awaited one decides.
    FolderTree empty("panels-scan-empty");
    access.scanService().request(tree.root);
    const std::string text = empty.root.string();
    std::snprintf(access.libraryPath(), 1024, "%s", text.c_str());
    access.scanRequestId() = access.scanService().request(empty.root);
    ASSERT_TRUE(access.awaitScan());
    EXPECT_EQ(ui.statusText(), "Library scan complete: 0 song pair(s)");
    EXPECT_TRUE(access.librarySongs().empty());
    EXPECT_EQ(access.selectedSong(), -1);
    access.refreshFilter();
    EXPECT_TRUE(access.filtered().empty());
}
TEST_F(LibraryScans, TwentyThousandUnpairedFilesAreCheckedAndNothingIsFound) {
    FolderTree tree("panels-unpaired");
    for (int i = 0; i < 20'000; ++i) {
        std::ofstream(tree.root / ("track" + std::to_string(i) + (i % 2 == 0 ? ".mp3" : ".cdg")));
    }
    std::snprintf(access.libraryPath(), 1024, "%s", tree.root.c_str());
    ui.scanLibrary();
    std::uint64_t progressSeen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access.scanRequestId() != 0 && std::chrono::steady_clock::now() < deadline) {
        progressSeen = std::max(progressSeen, access.scanService().filesChecked());
        access.processScans();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(access.scanRequestId(), 0u) << "the scan finished";
    EXPECT_EQ(std::max(progressSeen, access.scanService().filesChecked()), 20'000u);
    EXPECT_EQ(access.scanService().pairsFound(), 0u);
    EXPECT_EQ(ui.statusText(), "Library scan complete: 0 song pair(s)");
    EXPECT_EQ(access.selectedSong(), -1);
}

// ---------------------------------------------------------------------------------------------------
// Adding songs, removal, moves and Clear
// ---------------------------------------------------------------------------------------------------

TEST(LibraryAdd, IdleMakesTheEntryCurrentActiveOnlySelects) {
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    access.librarySongs() = threeSongs();
    tavorn::playlist::PerformanceSettings stored;
    stored.singer = "";
    stored.startTimeUs = 7'250'000;
    stored.pitchSemitones = 3.0;
    access.songDefaults().set("000000000000000b", stored);

    // Hidden by the search, still selected: it is the one added.
    std::snprintf(access.searchText(), 256, "%s", "abba");
    access.refreshFilter();
    EXPECT_EQ(access.filtered(), (std::vector<std::size_t>{0}));
    access.selectedSong() = 1;
    ui.addSelectedSong();
    ASSERT_EQ(access.playlist().entries.size(), 1u);
    const auto& first = access.playlist().entries[0];
    EXPECT_EQ(first.song.title, "Bohemian");
    EXPECT_EQ(first.performance.singer, "Guest") << "an empty stored singer takes the field's";
    EXPECT_DOUBLE_EQ(first.performance.pitchSemitones, 3.0);
    EXPECT_EQ(access.selectedPlaylistIndex(), 0);
    ASSERT_TRUE(access.player().currentIndex().has_value());
    EXPECT_EQ(*access.player().currentIndex(), 0u);
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 7.25);
    EXPECT_EQ(ui.statusText(), "Added to playlist: Queen - Bohemian");

    // While the transport runs, only the selection moves to the new row.
    access.playing() = true;
    access.selectedSong() = 2;
    ui.addSelectedSong();
    ASSERT_EQ(access.playlist().entries.size(), 2u);
    EXPECT_EQ(access.playlist().entries[1].performance.singer, "Guest");
    EXPECT_EQ(access.selectedPlaylistIndex(), 1);
    EXPECT_EQ(*access.player().currentIndex(), 0u);
    EXPECT_DOUBLE_EQ(access.positionSeconds(), 7.25);
    EXPECT_EQ(ui.statusText(), "Added to playlist: Traditional \xC3\x84pfel");

    // An invalid selection adds nothing.
    for (const std::int32_t bad : {-1, 3, 1000}) {
        access.selectedSong() = bad;
        ui.addSelectedSong();
    }
    EXPECT_EQ(access.playlist().entries.size(), 2u);
}

// A queue of five entries, the idle cursor on `current`, `selected` selected.
void fillQueue(OperatorUiTestAccess& access, std::size_t current, std::int32_t selected) {
    const std::vector<Song> songs = threeSongs();
    for (int i = 0; i < 5; ++i) {
        tavorn::playlist::PerformanceSettings settings;
        settings.singer = std::string{'S', static_cast<char>('0' + i)};
        access.playlist().add(songs[static_cast<std::size_t>(i) % songs.size()], settings);
    }
    access.player().select(current);
    access.selectedPlaylistIndex() = selected;
}

std::string currentSinger(OperatorUiTestAccess& access) {
    const auto* entry = access.player().currentEntry();
    return entry != nullptr ? entry->performance.singer : "";
}

TEST(PlaylistQueue, RemovalKeepsTheSelectedEntryAndMovesAnIdleCursor) {
    struct Case {
        const char* name;
        std::int32_t selected;
        std::size_t removed;
        std::int32_t selectionAfter;
        const char* currentAfter;
    };
    const Case cases[] = {
        {"removing the selected row clears the selection", 2, 2, -1, "S1"},
        {"removing above the selection keeps its entry", 3, 1, 2, "S3"},
        {"removing below the selection", 1, 4, 1, "S1"},
    };
    for (const Case& c : cases) {
        OperatorUi ui;
        OperatorUiTestAccess access{ui};
        fillQueue(access, 1, c.selected);
        access.remove(c.removed);
        EXPECT_EQ(access.playlist().entries.size(), 4u) << c.name;
        EXPECT_EQ(access.selectedPlaylistIndex(), c.selectionAfter) << c.name;
        EXPECT_EQ(currentSinger(access), c.currentAfter) << c.name;
    }
}

TEST(PlaylistQueue, MovesFollowTheSelectionAndStopAtTheEnds) {
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    fillQueue(access, 0, 0);
    access.move(-1);
    EXPECT_EQ(access.selectedPlaylistIndex(), 0) << "Move Up on the first row does nothing";
    access.move(1);
    EXPECT_EQ(access.selectedPlaylistIndex(), 1);
    EXPECT_EQ(access.playlist().entries[1].performance.singer, "S0");
    EXPECT_EQ(currentSinger(access), "S0") << "an idle cursor follows the moved entry";
    access.selectedPlaylistIndex() = 4;
    access.move(1);
    EXPECT_EQ(access.selectedPlaylistIndex(), 4) << "Move Down on the last row does nothing";
    access.selectedPlaylistIndex() = -1;
    access.move(1);
    access.move(-1);
    EXPECT_EQ(access.playlist().entries[0].performance.singer, "S1");
}

TEST(PlaylistQueue, WhilePlayingTheCursorStaysOnThePlayingEntry) {
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    fillQueue(access, 2, 3);
    access.playing() = true;
    access.loadedAudioEntryId() = access.playlist().entries[2].entryId;
    access.remove(0);
    EXPECT_EQ(currentSinger(access), "S2");
    EXPECT_EQ(access.selectedPlaylistIndex(), 2);
    access.move(-1); // the selected S3 passes the playing S2
    EXPECT_EQ(access.selectedPlaylistIndex(), 1);
    EXPECT_EQ(currentSinger(access), "S2");
    EXPECT_EQ(*access.player().currentIndex(), 2u);
}

TEST(PlaylistQueue, ClearKeepsTheRunningEntryNumber) {
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    fillQueue(access, 2, 2);
    access.clear();
    EXPECT_TRUE(access.playlist().entries.empty());
    EXPECT_FALSE(access.player().currentIndex().has_value());
    EXPECT_EQ(access.selectedPlaylistIndex(), -1);
    EXPECT_EQ(ui.statusText(), "Playlist cleared");
    access.librarySongs() = threeSongs();
    access.selectedSong() = 0;
    ui.addSelectedSong();
    EXPECT_EQ(access.playlist().entries.at(0).entryId, "000000000000000a-00000006");
}

// ---------------------------------------------------------------------------------------------------
// Playlist files
// ---------------------------------------------------------------------------------------------------

class PlaylistFiles : public ::testing::Test {
protected:
    // A show of three entries, the first starting at 12.5 s, written as JSON and XML.
    void SetUp() override {
        tavorn::playlist::Playlist show;
        const std::vector<Song> songs = threeSongs();
        for (std::size_t i = 0; i < songs.size(); ++i) {
            tavorn::playlist::PerformanceSettings settings;
            settings.singer = "Singer " + std::to_string(i);
            settings.startTimeUs = i == 0 ? 12'500'000 : 0;
            settings.pitchSemitones = i == 0 ? 2.0 : 0.0;
            show.add(songs[i], settings);
        }
        std::string error;
        ASSERT_TRUE(persistence.saveJson(show, json(), error)) << error;
        ASSERT_TRUE(persistence.saveXml(show, xml(), error)) << error;
    }
    fs::path json() const { return tree.root / "show.tavornplaylist.json"; }
    fs::path xml() const { return tree.root / "show.tavornplaylist.xml"; }
    void write(const fs::path& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }

    FolderTree tree{"panels-files"};
    tavorn::persistence::PlaylistPersistence persistence;
};

TEST_F(PlaylistFiles, LoadAndImportResetTheShowOntoEntryZero) {
    using Load = bool (OperatorUi::*)(const fs::path&);
    struct Case {
        const char* name;
        Load load;
        fs::path path;
        std::string success;
    };
    const Case cases[] = {
        {"JSON", &OperatorUi::loadPlaylistJsonFile, json(), "Playlist loaded: "},
        {"XML", &OperatorUi::importPlaylistXmlFile, xml(), "Playlist XML imported: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorUi ui;
        OperatorUiTestAccess access{ui};
        fillQueue(access, 4, 4);
        access.playing() = true;
        access.positionSeconds() = 99.0;
        ASSERT_TRUE((ui.*c.load)(c.path));
        EXPECT_EQ(ui.statusText(), c.success + c.path.generic_string());
        EXPECT_FALSE(access.playing());
        ASSERT_EQ(access.playlist().entries.size(), 3u);
        EXPECT_EQ(access.selectedPlaylistIndex(), 0);
        EXPECT_EQ(*access.player().currentIndex(), 0u);
        EXPECT_DOUBLE_EQ(access.positionSeconds(), 12.5);
        EXPECT_DOUBLE_EQ(access.playlist().entries[0].performance.pitchSemitones, 2.0);
        // Numbering continues after the loaded entries.
        access.librarySongs() = threeSongs();
        access.selectedSong() = 1;
        ui.addSelectedSong();
        EXPECT_EQ(access.playlist().entries.back().entryId, "000000000000000b-00000004");
    }
}

TEST_F(PlaylistFiles, BadFilesChangeOnlyTheStatus) {
    write(tree.root / "truncated.json", R"({"format": "TAVORN-CDG-PLAYER-PLAYLIST", "schemaVersion": 2, "entries": [)");
    write(tree.root / "wrong.json", "<tavornPlaylist/>");
    write(tree.root / "wrong.xml", "{\"entries\": []}");
    write(tree.root / "huge.xml",
          "<tavornPlaylist format=\"TAVORN-CDG-PLAYER-PLAYLIST\" schemaVersion=\"" + std::string(4 << 20, '9') +
              "\"/>");
    using Load = bool (OperatorUi::*)(const fs::path&);
    struct Case {
        const char* file;
        Load load;
        const char* prefix;
    };
    const Case cases[] = {
        {"truncated.json", &OperatorUi::loadPlaylistJsonFile, "Playlist load failed: "},
        {"wrong.json", &OperatorUi::loadPlaylistJsonFile, "Playlist load failed: "},
        {"missing.json", &OperatorUi::loadPlaylistJsonFile, "Playlist load failed: "},
        {"wrong.xml", &OperatorUi::importPlaylistXmlFile, "Playlist XML import failed: "},
        {"huge.xml", &OperatorUi::importPlaylistXmlFile, "Playlist XML import failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OperatorUi ui;
        OperatorUiTestAccess access{ui};
        fillQueue(access, 3, 2);
        access.playing() = true;
        access.positionSeconds() = 42.0;
        EXPECT_FALSE((ui.*c.load)(tree.root / c.file));
        EXPECT_TRUE(startsWith(ui.statusText(), c.prefix)) << ui.statusText();
        EXPECT_GT(ui.statusText().size(), std::string(c.prefix).size()) << "the reason is given";
        EXPECT_TRUE(tavorn::ui::statusNeedsAttention(ui.statusText()));
        EXPECT_TRUE(access.playing());
        EXPECT_EQ(access.playlist().entries.size(), 5u);
        EXPECT_EQ(access.selectedPlaylistIndex(), 2);
        EXPECT_EQ(*access.player().currentIndex(), 3u);
        EXPECT_DOUBLE_EQ(access.positionSeconds(), 42.0);
    }
}

TEST_F(PlaylistFiles, ExportAndNameBasedActionsUseTheWorkingFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(tree.root);
    {
        OperatorUi ui;
        OperatorUiTestAccess access{ui};
        fillQueue(access, 0, 1);
        ui.exportPlaylistXml();
        EXPECT_EQ(ui.statusText(), "Playlist XML exported: show.tavornplaylist.xml");
        std::snprintf(access.playlistName(), 512, "%s", "Friday.JSON");
        ui.savePlaylistJson();
        EXPECT_EQ(ui.statusText(), "Playlist saved: Friday.tavornplaylist.json");
        EXPECT_EQ(access.selectedPlaylistIndex(), 1) << "saving keeps the selection";

        OperatorUi other;
        OperatorUiTestAccess otherAccess{other};
        other.importPlaylistXml();
        EXPECT_EQ(otherAccess.playlist().entries.size(), 5u);
        std::snprintf(otherAccess.playlistName(), 512, "%s", "Friday");
        other.loadPlaylistJson();
        EXPECT_EQ(other.statusText(), "Playlist loaded: Friday.tavornplaylist.json");
        std::snprintf(otherAccess.playlistName(), 512, "%s", "Nothing");
        other.loadPlaylistJson();
        EXPECT_TRUE(startsWith(other.statusText(), "Playlist load failed: ")) << other.statusText();

        EXPECT_FALSE(ui.exportPlaylistXmlFile(tree.root / "no-such-folder" / "x.xml"));
        EXPECT_TRUE(startsWith(ui.statusText(), "Playlist XML export failed: ")) << ui.statusText();
    }
    fs::current_path(previous);
}

TEST_F(PlaylistFiles, SongsWhoseFilesAreGoneLoadAndSayWhyWhenPlayed) {
    // The show's songs name files under /music, which does not exist here.
    tavorn::display::PublicDisplay display;
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    ASSERT_TRUE(ui.loadPlaylistJsonFile(json()));
    ASSERT_EQ(access.playlist().entries.size(), 3u);
    ui.play(nullptr, display);
    EXPECT_TRUE(tavorn::ui::statusNeedsAttention(ui.statusText())) << ui.statusText();
    EXPECT_EQ(access.playlist().entries.size(), 3u) << "the show goes on";
    ui.next(nullptr, display);
    EXPECT_EQ(*access.player().currentIndex(), 1u);
    EXPECT_TRUE(tavorn::ui::statusNeedsAttention(ui.statusText())) << ui.statusText();
}

TEST_F(PlaylistFiles, EntityDeclarationsAreNotExpanded) {
    std::string entities = "<!ENTITY a0 \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i) {
        const std::string ref = "&a" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k) {
            body += ref;
        }
        entities += "<!ENTITY a" + std::to_string(i) + " \"" + body + "\">";
    }
    write(tree.root / "bomb.xml",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE tavornPlaylist [" + entities +
              "]>\n"
              "<tavornPlaylist format=\"TAVORN-CDG-PLAYER-PLAYLIST\" "
              "schemaVersion=\"2\"><entry><song><id>0123456789abcdef</id>"
              "<title>&a9;</title><mp3Path>/gone/a.mp3</mp3Path><cdgPath>/gone/a.cdg</cdgPath></song>"
              "<performance><singer>&a9;</singer></performance></entry></tavornPlaylist>");
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    const bool imported = ui.importPlaylistXmlFile(tree.root / "bomb.xml");
    if (imported) {
        // Only the five predefined entities exist: a declared one stays as it was written.
        ASSERT_EQ(access.playlist().entries.size(), 1u);
        EXPECT_LT(access.playlist().entries[0].performance.singer.size(), 64u);
        EXPECT_LT(access.playlist().entries[0].song.title.size(), 64u);
    } else {
        EXPECT_TRUE(startsWith(ui.statusText(), "Playlist XML import failed: ")) << ui.statusText();
        EXPECT_TRUE(access.playlist().entries.empty());
    }
}

// ---------------------------------------------------------------------------------------------------
// Mini mixer and whole frames
// ---------------------------------------------------------------------------------------------------

TEST(MiniMixer, EngineClosedWritesOnlyTheWorkingCopysVocalPart) {
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    ASSERT_FALSE(ui.audioIsReady());
    tavorn::audio::AudioSetupSettings mixer = access.audioSetup();
    mixer.vocal.trackLevelDb = -9.5f;
    mixer.vocal.masterMute = true;
    mixer.deviceName = "elsewhere";
    mixer.bufferFrames = 512;
    access.applyMixer(mixer);
    EXPECT_EQ(access.audioSetup().vocal, mixer.vocal);
    EXPECT_EQ(access.audioSetup().deviceName, "");
    EXPECT_EQ(access.audioSetup().bufferFrames, 0);
    EXPECT_EQ(ui.statusText(), "Ready");
    EXPECT_EQ(ui.audioSetupSettings().vocal.trackLevelDb, -9.5f);
}

// A GUI context that renders the operator window without a window.
class HeadlessFrames : public ::testing::Test {
protected:
    void frame() {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ui.render(nullptr, display);
        ImGui::Render();
    }

    tavorn::test::HeadlessGuiContext gui;
    tavorn::display::PublicDisplay display;
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
};

TEST_F(HeadlessFrames, EveryLayoutDrawsAFullShowWithBalancedState) {
    access.librarySongs() = threeSongs();
    fillQueue(access, 1, 3);
    access.status() = "Playlist load failed: test";
    for (const bool collapsible : {false, true}) {
        for (const bool touch : {false, true}) {
            ui.touchMode = touch;
            access.collapsible() = collapsible;
            for (int i = 0; i < 3; ++i) {
                frame();
            }
        }
    }
    // The filter follows the search field on the next frame.
    std::snprintf(access.searchText(), 256, "%s", "queen");
    frame();
    EXPECT_EQ(access.filtered(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(access.playlist().entries.size(), 5u);
}

// ---------------------------------------------------------------------------------------------------
// The queue table as drawn, in the program's font
// ---------------------------------------------------------------------------------------------------

// The whole operator window drawn in the program's font and theme, with three songs in the library and
// a queue of five whose second entry is current.
class OperatorWindowFrames : public ::testing::Test {
protected:
    void SetUp() override {
        access.librarySongs() = threeSongs();
        fillQueue(access, 1, 3);
        frames(1500, 900, 1);
        ASSERT_EQ(ImGui::GetFontSize(), tavorn::ui::kInterfaceFontSizePixels) << "the interface font is installed";
    }
    void TearDown() override { tavorn::ui::activeLanguage = 0; }

    void frames(float width, float height, int count = 3) { drawFrames(ui, width, height, count); }
    // `check` once in each interaction style (normal or touch, the fixed or the collapsible layout,
    // English or French), the style set before it runs and named in the trace of its failures.
    template <typename Check>
    void inEachStyle(Check check) {
        for (const bool touch : {false, true}) {
            for (const bool collapsible : {false, true}) {
                for (const int language : {0, 1}) {
                    SCOPED_TRACE(std::string(touch ? "touch" : "normal") + (collapsible ? " collapsible" : " fixed") +
                                 (language == 1 ? " fr" : " en"));
                    tavorn::ui::activeLanguage = language;
                    ui.touchMode = touch;
                    access.collapsible() = collapsible;
                    check();
                }
            }
        }
    }
    void drawFrames(OperatorUi& target, float width, float height, int count) {
        ImGui::GetIO().DisplaySize = ImVec2(width, height);
        for (int i = 0; i < count; ++i) {
            ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            target.render(nullptr, display);
            ImGui::Render();
        }
    }

    // The program's look, with pixels up to the largest window size drawn.
    tavorn::test::HeadlessGuiContext gui{true, 2400, 1200};
    tavorn::display::PublicDisplay display;
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
};

class QueueLayout : public OperatorWindowFrames {
protected:
    static constexpr int kColumns = 8;
    static constexpr int kFixedColumns[] = {0, 3, 4, 5, 6, 7};
    static constexpr float kPartWidths[kColumns] = {34, 0, 0, 82, 88, 92, 88, 38};

    // What a restart shows: `check` runs on a new operator window with the fixture's library and queue,
    // started from the layout file `layout` and drawn at `width` x `height`.
    template <typename Check>
    void afterARestart(const std::string& layout, float width, float height, Check check) {
        tavorn::test::HeadlessGuiContext fresh(true);
        OperatorUi other;
        OperatorUiTestAccess otherAccess{other};
        otherAccess.librarySongs() = threeSongs();
        fillQueue(otherAccess, 1, 3);
        ImGui::LoadIniSettingsFromMemory(layout.c_str(), layout.size());
        drawFrames(other, width, height, 3);
        check(other);
    }

    // The host's mouse on the queue at the window size of the last frames: each step one frame.
    void mouseAt(ImVec2 at) {
        ImGui::GetIO().AddMousePosEvent(at.x, at.y);
        frames(ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y, 1);
    }
    void button(int which, bool down) {
        ImGui::GetIO().AddMouseButtonEvent(which, down);
        frames(ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y, 1);
    }
    void mouseAway() { mouseAt(ImVec2(-FLT_MAX, -FLT_MAX)); }
    // Where the border on the right of `column` meets the header row.
    ImVec2 border(int column) {
        ImGuiTable* table = queueTable();
        return ImVec2(table->Columns[column].MaxX, table->OuterRect.Min.y + 8.0f);
    }
    // Drags that border `dx` pixels sideways, in ten steps.
    void dragBorder(int column, float dx) {
        const ImVec2 from = border(column);
        mouseAt(from);
        button(ImGuiMouseButton_Left, true);
        for (int step = 1; step <= 10; ++step) {
            mouseAt(ImVec2(from.x + dx * static_cast<float>(step) / 10.0f, from.y));
        }
        button(ImGuiMouseButton_Left, false);
        mouseAway();
    }
    void doubleClickBorder(int column) {
        mouseAt(border(column));
        for (int click = 0; click < 2; ++click) {
            button(ImGuiMouseButton_Left, true);
            button(ImGuiMouseButton_Left, false);
        }
        mouseAway();
    }

    std::vector<float> allWidths() {
        std::vector<float> out;
        for (int column = 0; column < kColumns; ++column) {
            out.push_back(width(queueTable(), column));
        }
        return out;
    }

    // The queue's table: the one of eight columns.
    static ImGuiTable* queueTable() {
        ImGuiContext& g = *GImGui;
        for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
            ImGuiTable* table = g.Tables.TryGetMapData(i);
            if (table != nullptr && table->ColumnsCount == kColumns && table->LastFrameActive == g.FrameCount) {
                return table;
            }
        }
        return nullptr;
    }

    static float width(const ImGuiTable* table, int column) { return table->Columns[column].WidthGiven; }

    static ImGuiWindow* panel(const char* id) {
        return tavorn::test::childWindow(ImGui::FindWindowByName("TAVORN CDG Lirovo##Main"), id);
    }

    // Every fixed column shows its whole header (broken into lines at its spaces where need be), or one
    // shortened with an ellipsis whose tooltip shows it whole, and is wide enough for what its rows show;
    // Singer shows a name and Song a run of a title's words whole; the columns lie inside the table, or
    // the table shows a horizontal scroll bar, exactly when they are wider than it.
    void expectColumnsFit(const std::string& what) {
        SCOPED_TRACE(what);
        ImGuiTable* table = queueTable();
        ASSERT_NE(table, nullptr);
        const float padding = 2.0f * 8.0f; // the queue's field frame padding
        auto text = [](const char* t) { return ImGui::CalcTextSize(t).x; };
        const char* headers[kColumns] = {"#", "", "", "Pitch", "Tempo", "Fade Next", "Fade ms", ""};
        std::vector<int> shortened;
        for (const int column : kFixedColumns) {
            std::string shown = ImGui::TableGetColumnName(table, column);
            std::size_t lineStart = 0;
            for (std::size_t i = 0; i <= shown.size(); ++i) {
                if (i == shown.size() || shown[i] == '\n') {
                    const float line = ImGui::CalcTextSize(shown.c_str() + lineStart, shown.c_str() + i, true).x;
                    EXPECT_LE(line, width(table, column)) << "header line of column " << column << ": " << shown;
                    lineStart = i + 1;
                }
            }
            std::replace(shown.begin(), shown.end(), '\n', ' ');
            const std::string whole = headers[column][0] != '\0' ? tavorn::ui::tr(headers[column]) : "";
            if (!whole.empty() && shown != whole) {
                const std::string ellipsis = "\xE2\x80\xA6";
                ASSERT_GT(shown.size(), ellipsis.size()) << "column " << column << ": " << shown;
                EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << "column " << column;
                EXPECT_TRUE(startsWith(whole, shown.substr(0, shown.size() - ellipsis.size()))) << shown;
                shortened.push_back(column);
            }
        }
        const float frame = ImGui::GetFontSize() + 2.0f * 6.0f;
        EXPECT_GE(width(table, 0), text("5")) << "row number";
        EXPECT_GE(width(table, 3), std::max(text("+12.0"), text("-12.0")) + padding) << "pitch field";
        EXPECT_GE(width(table, 4), text("150%") + padding) << "tempo field";
        EXPECT_GE(width(table, 5), frame) << "fade switch";
        EXPECT_GE(width(table, 6), text("15000") + padding) << "fade length field";
        EXPECT_GE(width(table, 7), ui.touchMode ? 36.0f : 28.0f) << "delete button";
        EXPECT_GE(width(table, 1), text("Marie-Eve 10") + padding) << "a singer's name in its field";
        EXPECT_GE(width(table, 2), text("A Song Whose Title")) << "a run of a title's words on one line";
        EXPECT_GE(width(table, 1), text(tavorn::ui::tr("Singer"))) << "singer header";
        EXPECT_GE(width(table, 2), text(tavorn::ui::tr("Song"))) << "song header";
        const float columnsWidth = table->Columns[kColumns - 1].MaxX - table->Columns[0].MinX;
        const bool wider = columnsWidth > table->InnerWindow->InnerRect.GetWidth() + 0.5f;
        EXPECT_EQ(table->InnerWindow->ScrollbarX, wider)
            << "a horizontal scroll bar exactly when the columns (" << columnsWidth << ") are wider than the table ("
            << table->InnerWindow->InnerRect.GetWidth() << ")";
        EXPECT_TRUE(panel("PlaylistPanel")->InnerClipRect.Contains(table->OuterRect))
            << "the table, its scroll bars with it";

        // A shortened header's tooltip holds it whole: the tooltip is as wide as the whole header.
        for (const int column : shortened) {
            const float x = (table->Columns[column].MinX + table->Columns[column].MaxX) / 2.0f;
            if (x > table->InnerClipRect.Max.x) {
                continue; // scrolled out of sight
            }
            mouseAt(ImVec2(x, table->OuterRect.Min.y + 8.0f));
            ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
            ASSERT_TRUE(tooltip != nullptr && tooltip->Active) << "column " << column << " shows a tooltip";
            EXPECT_GE(tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x,
                      text(tavorn::ui::tr(headers[column])) - 0.5f)
                << "column " << column;
            mouseAway();
        }
    }

    // Where the glyphs of the text drawn in `colour` lie in a window (the box of their vertices): every
    // glyph of a text is drawn, however far it lies outside the window's clip rectangle.
    static ImRect textBox(ImGuiWindow* window, ImVec4 colour) {
        const ImU32 wanted = ImGui::ColorConvertFloat4ToU32(colour);
        ImRect box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            if (v.col == wanted) {
                box.Add(v.pos);
            }
        }
        return box;
    }

    // The running time whole on a line inside the queue panel, and the buttons below the table whole,
    // inside the panel and in sight.
    void expectHeadingAndButtonsWhole(const std::string& what) {
        SCOPED_TRACE(what);
        ImGuiWindow* queue = panel("PlaylistPanel");
        ASSERT_NE(queue, nullptr);
        const ImRect total = textBox(queue, ImVec4(0.6f, 0.86f, 1.0f, 1.0f));
        // The glyphs' boxes run from the first glyph's left side to the last one's right side.
        EXPECT_NEAR(total.GetWidth(), ImGui::CalcTextSize("TOTAL  --:--:--").x, 4.0f) << "the running time is whole";
        EXPECT_TRUE(queue->InnerClipRect.Contains(total)) << "the running time lies inside the queue panel";
        EXPECT_LE(queue->DC.CursorMaxPos.x, queue->WorkRect.Max.x + 0.5f)
            << "the panel's content runs past its right edge, which shows no scroll bar";
        for (const char* label : {"Move Up", "Move Down", "Clear"}) {
            const char* shown = tavorn::ui::tr(label);
            const ImRect rect =
                tavorn::test::locateItem(queue, ImGui::GetIDWithSeed(shown, nullptr, queue->ID), [this] {
                    frames(ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y, 1);
                });
            ASSERT_GT(rect.GetWidth(), 0.0f) << label << " is drawn";
            EXPECT_GE(rect.GetWidth(), ImGui::CalcTextSize(shown).x + 8.0f) << label << " holds its label";
            EXPECT_TRUE(tavorn::test::visibleIn(queue, rect)) << label << " lies in sight inside the panel";
        }
    }

    // The top of each row drawn in the last frame, in the table's content (from its delete button, the one
    // control of each row in its own colour), top to bottom.
    std::vector<float> rowTops() {
        ImGuiWindow* inner = queueTable()->InnerWindow;
        const ImU32 deleteButton = IM_COL32(75, 20, 28, 230);
        std::vector<float> ys;
        for (const ImDrawVert& v : inner->DrawList->VtxBuffer) {
            if (v.col == deleteButton) {
                ys.push_back(v.pos.y - inner->Pos.y + inner->Scroll.y);
            }
        }
        std::sort(ys.begin(), ys.end());
        // A button is at most 34 pixels tall, a row at least 42.
        std::vector<float> tops;
        for (const float y : ys) {
            if (tops.empty() || y - tops.back() > 38.0f) {
                tops.push_back(y);
            }
        }
        return tops;
    }

    void expectPartWidths(const std::string& what) {
        SCOPED_TRACE(what);
        ImGuiTable* table = queueTable();
        ASSERT_NE(table, nullptr);
        for (const int column : kFixedColumns) {
            EXPECT_FLOAT_EQ(width(table, column), kPartWidths[column]) << "column " << column;
        }
    }

    std::vector<float> fixedWidths() {
        std::vector<float> out;
        for (const int column : kFixedColumns) {
            out.push_back(width(queueTable(), column));
        }
        return out;
    }
};

// At every window size the program opens with, and one larger, in both languages, layouts and modes:
// the queue readable, its headers and controls whole (or the table scrolling sideways with a scroll
// bar), its running time and buttons whole; with room, the default widths and weights.
TEST_F(QueueLayout, ReadableAndWholeAtEveryWindowSize) {
    struct Size {
        float width, height;
    };
    const Size sizes[] = {{2400, 1200}, {1500, 900}, {1334, 720}, {1248, 752},
                          {1248, 672},  {1100, 700}, {992, 720},  {800, 600}};
    for (Song& song : access.librarySongs()) {
        song.title = "A Song Whose Title Is Long";
    }
    for (tavorn::playlist::PlaylistEntry& entry : access.playlist().entries) {
        entry.performance.singer = "Marie-Eve 10";
    }
    // As the columns start, and after the host dragged Singer wider until Song was down to its minimum.
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "Singer dragged wider" : "as started");
        if (dragged) {
            frames(2400, 1200);
            const float song = width(queueTable(), 2);
            dragBorder(1, 600.0f);
            ASSERT_LT(width(queueTable(), 2), song - 40.0f) << "the drag narrowed Song";
        }
        for (const int language : {0, 1}) {
            tavorn::ui::activeLanguage = language;
            for (const bool collapsible : {false, true}) {
                for (const bool touch : {false, true}) {
                    access.collapsible() = collapsible;
                    ui.touchMode = touch;
                    for (const Size& size : sizes) {
                        frames(size.width, size.height);
                        const std::string what = (language == 1 ? "fr " : "en ") + std::to_string(int(size.width)) +
                            " x " + std::to_string(int(size.height)) + (collapsible ? " collapsible" : " fixed") +
                            (touch ? " touch" : "");
                        expectColumnsFit(what);
                        expectHeadingAndButtonsWhole(what);
                        if (size.width == 2400 && !dragged) {
                            expectPartWidths(what);
                            EXPECT_NEAR(width(queueTable(), 1) / width(queueTable(), 2), 0.19f / 0.33f, 0.01f) << what;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(QueueLayout, ColumnsFollowTheWindowAndNoSavedLayoutFreezesThem) {
    frames(1500, 900);
    expectColumnsFit("1500 x 900");
    const std::vector<float> narrow = fixedWidths();
    EXPECT_LT(narrow[1], 82.0f) << "the narrow rule applies at 1500 pixels";

    frames(2400, 1200);
    expectPartWidths("enlarged to 2400 x 1200");
    frames(1500, 900);
    EXPECT_EQ(fixedWidths(), narrow) << "back at 1500 x 900";

    // A layout saved at 1500 pixels, loaded by a run that starts at 2400; the same with the queue's widths
    // at 1500 pixels as an earlier build saved them in the table's own record.
    const std::string saved = ImGui::SaveIniSettingsToMemory();
    char tableRecord[320];
    std::snprintf(tableRecord, sizeof tableRecord,
                  "[Table][0x%08X,8]\nColumn 0  Width=19\nColumn 1  Weight=0.1900\nColumn 2  Weight=0.3300\n"
                  "Column 3  Width=47\nColumn 4  Width=50\nColumn 5  Width=53\nColumn 6  Width=50\n"
                  "Column 7  Width=21\n\n",
                  queueTable()->ID);
    for (const std::string& layout : {saved, saved + tableRecord}) {
        afterARestart(layout, 2400, 1200, [&](OperatorUi&) {
            expectPartWidths(layout == saved ? "2400 x 1200 from a layout saved at 1500 x 900"
                                             : "2400 x 1200 from an earlier build's table widths");
        });
    }
}

// A drag of a column border sizes the column on its left and no other for good: the column beyond the
// border gives way only while the drag is held, and never below its header's word and its field. The
// host's widths stay through window resizes and a restart, while every column the host left alone
// follows the window.
TEST_F(QueueLayout, ADraggedColumnKeepsItsWidthAndTheOthersFollowTheWindow) {
    frames(1500, 900);
    const std::vector<float> narrow = allWidths();
    frames(2400, 1200);
    const std::vector<float> wide = allWidths();

    // Singer's border to the right: Singer widens by the drag, Song gives it up.
    dragBorder(1, 40.0f);
    std::vector<float> expected = wide;
    expected[1] += 40.0f;
    expected[2] -= 40.0f;
    for (int column = 0; column < kColumns; ++column) {
        EXPECT_NEAR(width(queueTable(), column), expected[column], 1.0f) << "Singer dragged, column " << column;
    }
    // Pitch's border far to the right, held: Tempo gives way down to its minimum and no further, Pitch
    // takes the whole drag and the table scrolls sideways; Song keeps its width.
    const float tempoMinimum =
        std::max(ImGui::CalcTextSize(tavorn::ui::tr("Tempo")).x, ImGui::CalcTextSize("150%").x + 16.0f);
    const ImVec2 from = border(3);
    mouseAt(from);
    button(ImGuiMouseButton_Left, true);
    for (int step = 1; step <= 10; ++step) {
        mouseAt(ImVec2(from.x + 30.0f * static_cast<float>(step), from.y));
    }
    frames(2400, 1200, 1); // the width follows the pointer a frame later
    EXPECT_NEAR(width(queueTable(), 4), tempoMinimum, 1.0f) << "held far right, Tempo keeps its minimum";
    EXPECT_NEAR(width(queueTable(), 3), wide[3] + 300.0f, 1.0f) << "Pitch takes the whole drag";
    EXPECT_NEAR(width(queueTable(), 2), expected[2], 1.0f) << "Song keeps its width while held";
    EXPECT_TRUE(queueTable()->InnerWindow->ScrollbarX) << "the table scrolls sideways";
    const float pitch = width(queueTable(), 3);
    button(ImGuiMouseButton_Left, false);
    mouseAway();
    // Released: Tempo, which the host did not drag, takes its own width again; Pitch keeps the host's.
    const std::vector<float> dragged = allWidths();
    EXPECT_EQ(dragged[4], wide[4]) << "Tempo follows the window";
    EXPECT_NEAR(dragged[3], pitch, 0.5f);
    const std::string layout = ImGui::SaveIniSettingsToMemory();
    EXPECT_NE(layout.find("Column 3 Width="), std::string::npos) << layout;
    EXPECT_EQ(layout.find("Column 4 Width="), std::string::npos) << "Tempo is not recorded: " << layout;
    const float singerShare = dragged[1] / (dragged[1] + dragged[2]);
    EXPECT_GT(singerShare, wide[1] / (wide[1] + wide[2]) + 0.05f) << "Singer keeps its larger share";

    // A narrower window: Pitch keeps the host's width, the columns the host left alone take their widths
    // at that size, and Singer and Song still show what they need.
    frames(1500, 900);
    const std::vector<float> shrunk = allWidths();
    for (const int column : {0, 4, 5, 6, 7}) {
        EXPECT_EQ(shrunk[column], narrow[column]) << "column " << column << " follows the window";
    }
    EXPECT_EQ(shrunk[3], dragged[3]);
    expectColumnsFit("1500 x 900 after the drags");
    frames(2400, 1200);
    EXPECT_EQ(allWidths(), dragged) << "back at 2400 x 1200";

    // A restart reads the host's widths back from the layout file.
    afterARestart(ImGui::SaveIniSettingsToMemory(), 2400, 1200, [&](OperatorUi& other) {
        EXPECT_EQ(allWidths(), dragged) << "after a restart";
        drawFrames(other, 1500, 900, 3);
        EXPECT_EQ(allWidths(), shrunk) << "after a restart, at 1500 x 900";
    });
}

// Every border dragged far to either side, held and released, at a roomy and a tight window size: no
// column ever gets less than its header's longest word and its control (Singer and Song what they need
// to be read), and the layout file records the dragged column alone; a double-click gives it back.
TEST_F(QueueLayout, NoDragCrushesAColumnAndOnlyTheDraggedOneIsRecorded) {
    auto text = [](const char* t) { return ImGui::CalcTextSize(t).x; };
    auto widestWord = [&](const std::string& header) {
        float widest = 0.0f;
        for (std::size_t start = 0; start <= header.size();) {
            const std::size_t end = std::min(header.find(' ', start), header.size());
            widest = std::max(widest, ImGui::CalcTextSize(header.c_str() + start, header.c_str() + end).x);
            start = end + 1;
        }
        return widest;
    };
    const float field = 16.0f;
    const float least[kColumns] = {text("5"),
                                   text("Marie-Eve 10") + field,
                                   text("A Song Whose Title"),
                                   std::max(widestWord(tavorn::ui::tr("Pitch")), text("+12.0") + field),
                                   std::max(widestWord(tavorn::ui::tr("Tempo")), text("150%") + field),
                                   std::max(widestWord(tavorn::ui::tr("Fade Next")), ImGui::GetFontSize() + 12.0f),
                                   std::max(widestWord(tavorn::ui::tr("Fade ms")), text("15000") + field),
                                   28.0f};
    // What the layout file records. At 1500 x 900 the columns have little or nothing above what they
    // need, so that a drag may change nothing and record nothing.
    struct Case {
        int border;
        float dx;
        const char* recorded;
    };
    const Case cases[] = {{0, 600, "Column 0 Width="},  {1, -600, "SingerShare="},   {1, 600, "SingerShare="},
                          {2, -600, "Column 3 Width="}, {2, 600, "Column 3 Width="}, {3, 600, "Column 3 Width="},
                          {3, -600, "Column 3 Width="}, {6, 600, "Column 6 Width="}};
    for (const bool tight : {false, true}) {
        const ImVec2 size = tight ? ImVec2(1500, 900) : ImVec2(2400, 1200);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(int(size.x)) + ": border " + std::to_string(c.border) + " by " +
                         std::to_string(int(c.dx)));
            frames(size.x, size.y, 30); // each press well after the one before, so that none is a double-click
            const std::vector<float> before = allWidths();
            const ImVec2 from = border(c.border);
            mouseAt(from);
            button(ImGuiMouseButton_Left, true);
            for (int step = 1; step <= 10; ++step) {
                mouseAt(ImVec2(from.x + c.dx * static_cast<float>(step) / 10.0f, from.y));
                for (int column = 0; column < kColumns; ++column) {
                    // A column the window left narrower (its header shortened) is taken no narrower.
                    EXPECT_GE(width(queueTable(), column), std::min(least[column], before[column]) - 0.5f)
                        << "column " << column << " while held, step " << step;
                }
            }
            button(ImGuiMouseButton_Left, false);
            mouseAway();
            expectColumnsFit("released");
            const std::string layout = ImGui::SaveIniSettingsToMemory();
            const std::size_t record = layout.find("[QueueColumns][PlaylistTable]\n");
            if (record == std::string::npos) {
                EXPECT_TRUE(tight) << "a drag with room records its column";
            } else {
                const std::string lines = layout.substr(record + 30, layout.find("\n\n", record) - record - 30);
                EXPECT_TRUE(startsWith(lines, c.recorded) && lines.find('\n') == std::string::npos)
                    << "only the dragged column recorded: " << lines;
            }
            frames(size.x, size.y, 30);
            doubleClickBorder(c.border);
            EXPECT_EQ(std::string(ImGui::SaveIniSettingsToMemory()).find("[QueueColumns]"), std::string::npos)
                << "given back";
        }
    }
}

// A drag widens the column left of the border by the whole drag even where the queue has no room for it
// (at the largest size the program opens with, and the smallest): the table then scrolls sideways, its
// scroll bar shown, and the columns before the border stay where they were. A restart brings the width
// back.
TEST_F(QueueLayout, ADragWidensItsColumnWhereTheQueueHasNoRoom) {
    for (const ImVec2 size : {ImVec2(1500, 900), ImVec2(800, 600)}) {
        for (const int border : {0, 1, 3, 6}) {
            SCOPED_TRACE(std::to_string(int(size.x)) + ": border " + std::to_string(border));
            frames(size.x, size.y, 30);
            // The table scrolled sideways so that the border is in sight, as the host would.
            ImGuiWindow* inner = queueTable()->InnerWindow;
            const float borderX = queueTable()->Columns[border].MaxX - inner->Pos.x + inner->Scroll.x;
            ImGui::SetScrollX(inner, std::max(0.0f, borderX - inner->InnerRect.GetWidth() / 3.0f));
            frames(size.x, size.y, 2);
            const std::vector<float> before = allWidths();
            dragBorder(border, 80.0f);
            const std::vector<float> after = allWidths();
            EXPECT_NEAR(after[border], before[border] + 80.0f, 1.0f) << "the column takes the whole drag";
            for (int column = 0; column < border; ++column) {
                EXPECT_NEAR(after[column], before[column], 1.0f) << "column " << column << " stays";
            }
            EXPECT_TRUE(queueTable()->InnerWindow->ScrollbarX) << "the table scrolls sideways";
            expectColumnsFit("dragged");

            afterARestart(ImGui::SaveIniSettingsToMemory(), size.x, size.y, [&](OperatorUi&) {
                EXPECT_NEAR(width(queueTable(), border), after[border], 0.5f) << "after a restart";
            });
            access.queueColumnSizing().reset();
        }
    }
}

// The ways back to the automatic widths: a double-click on a border for the columns it moves, the
// header's menu for all of them.
TEST_F(QueueLayout, ADoubleClickOrTheHeaderMenuGivesTheAutomaticWidthsBack) {
    frames(2400, 1200);
    const std::vector<float> automatic = allWidths();
    dragBorder(1, 40.0f);
    dragBorder(5, 30.0f);
    const std::vector<float> dragged = allWidths();
    ASSERT_GT(dragged[1] / (dragged[1] + dragged[2]), automatic[1] / (automatic[1] + automatic[2]) + 0.05f);
    ASSERT_GT(dragged[5], automatic[5] + 20.0f);

    doubleClickBorder(5);
    const std::vector<float> back = allWidths();
    for (const int column : kFixedColumns) {
        EXPECT_EQ(back[column], automatic[column]) << "column " << column << " back";
    }
    EXPECT_NEAR(back[1] / (back[1] + back[2]), dragged[1] / (dragged[1] + dragged[2]), 0.01f) << "Singer's share kept";

    // The header's context menu, in the interface's language.
    tavorn::ui::activeLanguage = 1;
    frames(2400, 1200);
    mouseAt(ImVec2(border(3).x + 10.0f, border(3).y));
    button(ImGuiMouseButton_Right, true);
    button(ImGuiMouseButton_Right, false);
    frames(2400, 1200, 2); // the menu takes its size
    ImGuiContext& g = *GImGui;
    ASSERT_EQ(g.OpenPopupStack.Size, 1) << "the header's menu opened";
    ImGuiWindow* menu = g.OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    const ImVec2 item(menu->DC.CursorStartPos.x + 20.0f, menu->DC.CursorStartPos.y + ImGui::GetFontSize() / 2.0f);
    EXPECT_TRUE(menu->Rect().Contains(item));
    EXPECT_GT(menu->Size.x, ImGui::CalcTextSize("Réinitialiser la largeur des colonnes").x) << "its French item";
    mouseAt(item);
    button(ImGuiMouseButton_Left, true);
    button(ImGuiMouseButton_Left, false);
    mouseAway();
    tavorn::ui::activeLanguage = 0;
    frames(2400, 1200);
    EXPECT_EQ(allWidths(), automatic) << "every column back";
    EXPECT_EQ(g.OpenPopupStack.Size, 0) << "the menu closed";
    EXPECT_EQ(std::string(ImGui::SaveIniSettingsToMemory()).find("[QueueColumns]"), std::string::npos)
        << "the layout file keeps no record";
}

// The running time shows what is known once nothing is being measured, marked "at least" while a song's
// length is unknown, its tooltip counting the songs without a length; "calculating" only while a
// measurement is to come; the whole time, unmarked, once every length is known. In both languages.
TEST_F(QueueLayout, TheTotalShowsTheKnownTimeOnceNothingIsMeasured) {
    ASSERT_TRUE(ImGui::GetFont()->IsGlyphInFont(0x2265)) << "the interface font draws the mark";
    // The fixture's queue: Waterloo, Bohemian, Äpfel, Waterloo, Bohemian.
    access.durationUsByPath()["/music/Waterloo.mp3"] = 180'000'000;
    access.durationUsByPath()["/music/Bohemian.mp3"] = 200'000'000;
    const std::string apfel = "/music/Traditional \xC3\x84pfel.mp3";
    struct Case {
        const char* what;
        std::int64_t apfelUs; // Äpfel's length: -1 measured and failed, 0 still to come
        const char* total;
        const char* tooltip; // none when null
    };
    const Case cases[] = {
        {"measured, one failed", -1, "TOTAL \xE2\x89\xA5 00:12:40", "1 song has no known length."},
        {"one still measured", 0, "TOTAL  --:--:--", "TAVORN is calculating MP3 durations in the background."},
        {"every length known", 100'000'000, "TOTAL  00:14:20", nullptr},
    };
    for (const int language : {0, 1}) {
        tavorn::ui::activeLanguage = language;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? " fr" : " en"));
            if (c.apfelUs != 0) {
                access.storeLength(apfel, c.apfelUs);
            } else {
                access.forgetLength(apfel);
            }
            frames(1500, 900);
            ImGuiWindow* queue = panel("PlaylistPanel");
            const ImRect total = textBox(queue, ImVec4(0.6f, 0.86f, 1.0f, 1.0f));
            EXPECT_NEAR(total.GetWidth(), ImGui::CalcTextSize(c.total).x, 4.0f) << c.total;
            mouseAt(total.GetCenter());
            ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
            if (c.tooltip == nullptr) {
                EXPECT_FALSE(tooltip != nullptr && tooltip->Active) << "no tooltip";
            } else {
                ASSERT_TRUE(tooltip != nullptr && tooltip->Active) << "a tooltip";
                EXPECT_NEAR(tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x, ImGui::CalcTextSize(c.tooltip).x,
                            1.0f)
                    << c.tooltip;
            }
            mouseAway();
        }
    }
}

// A selected row shows it whatever its role: an accent frame that no unselected row shows, over the
// role's own background, where the same row unselected shows none.
TEST_F(QueueLayout, TheSelectedRowShowsSelectedWhateverItsRole) {
    ASSERT_TRUE(gui.drawsPixels());
    using tavorn::test::Capture;
    using tavorn::test::kAccent;
    auto shot = [&](std::int32_t selected) {
        access.selectedPlaylistIndex() = selected;
        frames(1500, 900, 2);
        return gui.drawFrame();
    };
    const Capture unselected = shot(-1);
    const ImGuiTable* table = queueTable();
    const int left = static_cast<int>(table->OuterRect.Min.x), right = static_cast<int>(table->OuterRect.Max.x);
    const int top = static_cast<int>(table->OuterRect.Min.y), bottom = static_cast<int>(table->OuterRect.Max.y);
    ASSERT_EQ(unselected.width, 1500);
    EXPECT_EQ(unselected.count(kAccent, 3, left, top, right, bottom), 0) << "no unselected row shows the mark";

    struct Case {
        const char* role;
        std::int32_t row;
    };
    // The player's current entry is row 1 (the fixture's queue), so row 2 is the next one.
    const Case cases[] = {{"plain", 0}, {"current", 1}, {"next", 2}, {"plain, last", 4}};
    int previousBandBottom = top;
    std::optional<tavorn::test::Rgb> selectedBackground, currentBackground;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const Capture selected = shot(c.row);
        int x0 = right, y0 = bottom, x1 = -1, y1 = -1;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (selected.count(kAccent, 3, x, y, x + 1, y + 1) == 1) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
            }
        }
        ASSERT_GE(x1, 0) << "the selected row shows the mark";
        EXPECT_GE(x1 - x0, right - left - 6) << "across the whole row";
        EXPECT_GE(y1 - y0 + 1, 41) << "as tall as the row";
        EXPECT_LE(y1 - y0 + 1, 60) << "one row";
        EXPECT_GT(y0, previousBandBottom) << "below the rows before it";
        previousBandBottom = y1;
        EXPECT_GT(selected.differences(unselected, left, y0, right, y1 + 1), 2 * (right - left))
            << "the row's pixels differ from the row unselected";
        // Inside the mark the row shows its background by role: the current row its own, any other row
        // the selected row's.
        const tavorn::test::Rgb inside = selected.at(x0 + 9, y1 - 4), before = unselected.at(x0 + 9, y1 - 4);
        const tavorn::test::Rgb expected = c.row == 1 ? before : selectedBackground.value_or(inside);
        EXPECT_LE(std::abs(inside.r - expected.r) + std::abs(inside.g - expected.g) + std::abs(inside.b - expected.b),
                  3);
        if (c.row != 1) {
            selectedBackground = inside;
        } else {
            currentBackground = inside;
        }
    }
    ASSERT_TRUE(selectedBackground && currentBackground);
    EXPECT_GT(std::abs(selectedBackground->b - currentBackground->b), 10) << "a current row and a selected row differ";
}

// Clicks down the queue's "#" and Song columns, one pixel apart: every pixel of every row selects that
// row, the second line of a wrapped title included, and the rows' click bands meet.
TEST_F(QueueLayout, AClickAnywhereOnARowSelectsIt) {
    access.playlist().entries[2].song.title = "A Title Long Enough To Wrap Onto A Second Line In The Song Column";
    frames(1500, 900);
    ImGuiTable* table = queueTable();
    ASSERT_NE(table, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    for (const int column : {0, 2}) {
        SCOPED_TRACE(column == 0 ? "# column" : "Song column");
        const float x = (table->Columns[column].MinX + table->Columns[column].MaxX) / 2.0f;
        std::vector<std::pair<float, float>> bands(5, {1e9f, -1e9f});
        for (float y = table->OuterRect.Min.y; y < table->OuterRect.Max.y; y += 1.0f) {
            access.selectedPlaylistIndex() = -1;
            io.AddMousePosEvent(x, y);
            frames(1500, 900, 1);
            io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
            frames(1500, 900, 1);
            io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
            frames(1500, 900, 1);
            const std::int32_t row = access.selectedPlaylistIndex();
            if (row >= 0) {
                auto& band = bands[static_cast<std::size_t>(row)];
                band = {std::min(band.first, y), std::max(band.second, y)};
            }
        }
        io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
        for (std::size_t row = 0; row < bands.size(); ++row) {
            EXPECT_GE(bands[row].second - bands[row].first + 1.0f, row == 2 ? 50.0f : 41.0f) << "row " << row;
            if (row > 0) {
                EXPECT_LE(bands[row].first - bands[row - 1].second, 2.0f) << "rows " << row - 1 << " and " << row;
            }
        }
    }
}

// A press in the frame in which the pointer arrives (a quick click on a slow frame), released in the
// next one, reaches what lies under the pointer, come from outside the queue or from another row. Off the
// row's controls the left button selects the row and puts the idle player on it; on a control it does
// what the control does and leaves the row unselected. The right button anywhere on the row opens the
// row's menu, which selects the row and leaves the idle player where it is.
TEST_F(QueueLayout, APressInTheFrameThePointerArrivesReachesWhatIsUnderIt) {
    constexpr int kRow = 3;
    enum class Target { Row, Delete, Singer };
    enum class Spot { Middle, Bottom };
    struct Case {
        const char* what;
        Target target;
        int column; // for the row: the column clicked in
        Spot spot;
        bool fromAnotherRow;
    };
    const Case cases[] = {
        {"the row's number", Target::Row, 0, Spot::Middle, false},
        {"the song's title", Target::Row, 2, Spot::Middle, true},
        {"the cell padding under the singer field", Target::Row, 1, Spot::Bottom, true},
        {"the delete button", Target::Delete, 7, Spot::Middle, false},
        {"the singer field", Target::Singer, 1, Spot::Middle, true},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const ImGuiMouseButton pressed : {ImGuiMouseButton_Left, ImGuiMouseButton_Right}) {
        for (const Case& c : cases) {
            const bool left = pressed == ImGuiMouseButton_Left;
            SCOPED_TRACE(std::string(left ? "left button on " : "right button on ") + c.what);
            access.playlist().entries.clear();
            fillQueue(access, 1, -1);
            ImGui::ClearActiveID();
            mouseAway();
            ImGuiTable* table = queueTable();
            ASSERT_NE(table, nullptr);
            auto idIn = [&](int row, const char* name) {
                return ImGui::GetIDWithSeed(name, nullptr, ImGui::GetIDWithSeed(row, table->ID));
            };
            auto rectOf = [&](ImGuiID id) {
                const ImRect rect = tavorn::test::locateItem(table->InnerWindow, id, [this] { frames(1500, 900, 1); });
                ImGui::SetFocusID(0, table->InnerWindow);
                return rect;
            };
            const ImGuiID singer = idIn(kRow, "##Singer");
            const ImRect row = rectOf(idIn(kRow, std::to_string(kRow + 1).c_str()));
            ImRect target = row;
            if (c.target == Target::Delete) {
                target = rectOf(idIn(kRow, "X##Delete"));
            } else if (c.target == Target::Singer) {
                target = rectOf(singer);
            }
            ASSERT_GT(target.GetWidth(), 0.0f) << "drawn";
            const float x = c.target == Target::Row
                ? (table->Columns[c.column].MinX + table->Columns[c.column].MaxX) / 2.0f
                : target.GetCenter().x;
            const float y = c.spot == Spot::Bottom ? target.Max.y - 2.0f : target.GetCenter().y;
            if (c.fromAnotherRow) {
                mouseAt(ImVec2((table->Columns[0].MinX + table->Columns[0].MaxX) / 2.0f,
                               row.Min.y - 3.0f * row.GetHeight()));
                ASSERT_EQ(access.selectedPlaylistIndex(), -1);
            } else {
                mouseAway();
            }
            io.AddMousePosEvent(x, y);
            button(pressed, true);
            button(pressed, false);

            const bool onRow = c.target == Target::Row;
            const bool menuOpen = ImGui::IsPopupOpen(idIn(kRow, "QueueSongContext"), ImGuiPopupFlags_None);
            EXPECT_EQ(menuOpen, !left) << "the row's menu";
            EXPECT_EQ(access.selectedPlaylistIndex(), onRow || !left ? kRow : -1) << "the row selected";
            EXPECT_EQ(currentSinger(access), onRow && left ? "S3" : "S1") << "the idle player on the row clicked";
            const bool deleted = left && c.target == Target::Delete;
            ASSERT_EQ(access.playlist().entries.size(), deleted ? 4u : 5u) << "the delete button removes its row";
            EXPECT_EQ(access.playlist().entries[kRow].performance.singer, deleted ? "S4" : "S3");
            EXPECT_EQ(ImGui::GetActiveID() == singer, left && c.target == Target::Singer)
                << "the singer field takes the keyboard";
            ImGui::ClosePopupsExceptModals();
        }
    }
    ImGui::ClearActiveID();
    mouseAway();
}

// A singer's name or a title that its cell cuts (a name wider than its field, a word wider than the Song
// column) shows whole as its tooltip, bytes that are not UTF-8 as U+FFFD; one shown whole has none. Where
// Song has room to spare, Singer takes it for the queue's longest name.
TEST_F(QueueLayout, ACutNameOrTitleShowsWholeAsItsTooltip) {
    const std::string longName = "Jean-Baptiste-Alexandre 7 Caf\xE9";
    const std::vector<Song> songs = {makeSong("000000000000000a", "", "Supercalifragilisticexpialidocious Nights"),
                                     makeSong("000000000000000b", "ABBA", "A Title That Wraps Word By Word"),
                                     makeSong("000000000000000c", "Queen", "Bohemian")};
    access.playlist().entries.clear();
    for (const char* singer : {"S0", longName.c_str(), "S2"}) {
        tavorn::playlist::PerformanceSettings settings;
        settings.singer = singer;
        access.playlist().add(songs[access.playlist().entries.size()], settings);
    }
    frames(1500, 900);
    const ImGuiTable* table = queueTable();
    ASSERT_NE(table, nullptr);
    const std::vector<float> tops = rowTops();
    ASSERT_EQ(tops.size(), 3u);
    auto at = [&](int column, std::size_t row) {
        return ImVec2(table->Columns[column].MinX + 12.0f,
                      tops[row] - table->InnerWindow->Scroll.y + table->InnerWindow->Pos.y + 12.0f);
    };
    struct Case {
        const char* what;
        int column;
        std::size_t row;
        std::string tooltip; // empty: none
    };
    const Case cases[] = {
        {"a name its field cuts", 1, 1, tavorn::ui::shownText(longName)},
        {"a name shown whole", 1, 0, ""},
        {"a title with a word wider than its column", 2, 0, "Supercalifragilisticexpialidocious Nights"},
        {"a title that wraps word by word", 2, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mouseAt(at(c.column, c.row));
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        const bool shown = tooltip != nullptr && tooltip->Active;
        if (c.tooltip.empty()) {
            EXPECT_FALSE(shown) << "no tooltip";
        } else {
            ASSERT_TRUE(shown) << "a tooltip";
            EXPECT_NEAR(tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x,
                        ImGui::CalcTextSize(c.tooltip.c_str()).x, 1.0f);
        }
        mouseAway();
    }

    // Sizes where Song has more or less room beyond its need: Singer holds the longest name where the two
    // columns' room allows.
    const float nameField = ImGui::CalcTextSize(tavorn::ui::shownText(longName).c_str()).x + 16.0f;
    const float songNeed = ImGui::CalcTextSize("A Song Whose Title").x;
    for (const ImVec2 size : {ImVec2(1500, 900), ImVec2(1920, 1080), ImVec2(2400, 1200)}) {
        frames(size.x, size.y);
        const float singer = width(queueTable(), 1);
        const float song = width(queueTable(), 2);
        // (The table gives its stretched columns whole pixels.)
        EXPECT_GE(singer + 1.5f, std::min(nameField, singer + song - songNeed)) << size.x << " x " << size.y;
    }
}

// A singer's name longer than the one every size keeps readable: at the program's largest opening size
// the fixed columns give Singer what they have above their headers and the cell padding narrows, so that
// the name shows whole wherever that is enough (in French touch mode it is not: the padding is then at
// its narrowest), with no header shortened and no sideways scroll.
TEST_F(QueueLayout, ALongerSingerNameShowsWholeAtTheLargestOpeningSize) {
    const std::vector<tavorn::playlist::PlaylistEntry> queued = access.playlist().entries;
    access.playlist().entries.clear();
    for (const tavorn::playlist::PlaylistEntry& entry : queued) {
        tavorn::playlist::PerformanceSettings settings = entry.performance;
        settings.singer = "Jean-Baptiste 7";
        access.playlist().add(entry.song, settings);
    }
    const float nameField = ImGui::CalcTextSize("Jean-Baptiste 7").x + 2.0f * 8.0f;
    inEachStyle([&] {
        frames(1500, 900);
        // (The table gives its stretched columns whole pixels.)
        const bool whole = width(queueTable(), 1) + 1.5f >= nameField;
        EXPECT_TRUE(whole || queueTable()->CellPaddingX <= 3.01f)
            << "Singer " << width(queueTable(), 1) << " for " << nameField << " at a cell padding of "
            << queueTable()->CellPaddingX;
        EXPECT_TRUE(whole || (tavorn::ui::activeLanguage == 1 && ui.touchMode));
        EXPECT_FALSE(queueTable()->InnerWindow->ScrollbarX);
        for (const int column : kFixedColumns) {
            EXPECT_EQ(std::string(ImGui::TableGetColumnName(queueTable(), column)).find("\xE2\x80\xA6"),
                      std::string::npos)
                << "column " << column << " shortened";
        }
        expectColumnsFit("1500 x 900");
    });
}

// At the program's largest opening size, a queue of twelve entries (two-digit row numbers) whose titles
// need a vertical scroll bar: every fixed header shows whole, on two lines where need be ("Fade Next"),
// in both layouts and modes.
TEST_F(QueueLayout, HeadersWrapWholeWithTwoDigitRowsAndAScrollBarAtTheLargestOpeningSize) {
    access.playlist().entries.clear();
    const Song wrapped = makeSong("000000000000000d", "The Long Artist Name Band",
                                  "A Very Long Title That Goes On And On Past The Edge Until It Takes Line After Line");
    for (int i = 0; i < 12; ++i) {
        access.playlist().add(i % 2 == 0 ? wrapped : threeSongs()[1], {});
    }
    for (const bool collapsible : {false, true}) {
        for (const bool touch : {false, true}) {
            access.collapsible() = collapsible;
            ui.touchMode = touch;
            frames(1500, 900, 4);
            const std::string what = std::string(collapsible ? "collapsible" : "fixed") + (touch ? " touch" : "");
            ASSERT_TRUE(queueTable()->InnerWindow->ScrollbarY) << what << ": the case needs a vertical scroll bar";
            for (const int column : kFixedColumns) {
                EXPECT_EQ(std::string(ImGui::TableGetColumnName(queueTable(), column)).find("\xE2\x80\xA6"),
                          std::string::npos)
                    << what << ": column " << column << " shortened";
            }
            expectColumnsFit(what);
        }
    }
}

// A queue of 300 entries, every fifth of whose titles wraps onto more lines, the idle cursor on the
// second.
class LongQueue : public QueueLayout {
protected:
    void SetUp() override {
        QueueLayout::SetUp();
        access.playlist().entries.clear();
        for (int i = 0; i < 300; ++i) {
            const std::string title = i % 5 == 0 ? "A Title Long Enough To Wrap Onto More Lines " + std::to_string(i)
                                                 : "Title " + std::to_string(i);
            access.playlist().add(makeSong("1000000000000" + std::to_string(100 + i), "Artist", title), {});
        }
        access.player().select(1);
        access.selectedPlaylistIndex() = -1;
        frames(1500, 900);
    }

    void scrollTo(float y) {
        ImGui::SetScrollY(queueTable()->InnerWindow, y);
        frames(1500, 900, 2);
    }

    // Whether row `row` was laid out: the GUI records where its singer field lies as soon as the field is
    // laid out, in sight or not (and a field with the keyboard keeps its row laid out).
    bool laidOut(int row) {
        const ImGuiTable* table = queueTable();
        const ImGuiID id = ImGui::GetIDWithSeed("##Singer", nullptr, ImGui::GetIDWithSeed(row, table->ID));
        const bool found =
            tavorn::test::locateItem(table->InnerWindow, id, [this] { frames(1500, 900, 1); }).GetWidth() > 0.0f;
        ImGui::ClearActiveID();
        ImGui::SetFocusID(0, queueTable()->InnerWindow);
        frames(1500, 900, 1);
        return found;
    }
};

// Each frame lays out only the rows in sight, one more on either side; the rows it steps over take the
// room they take when laid out, so that a row first seen at the end of the queue stands where it stands
// once every row before it was laid out, and the rows' alternating backgrounds keep their order.
TEST_F(LongQueue, OnlyTheRowsInSightAreLaidOutEachWhereTheWholeQueuePutsIt) {
    ASSERT_TRUE(gui.drawsPixels());
    ImGuiWindow* inner = queueTable()->InnerWindow;
    EXPECT_TRUE(laidOut(0)) << "the first row, in sight";
    EXPECT_FALSE(laidOut(150)) << "a row far out of sight";
    scrollTo(1e6f);
    const std::vector<float> endFirstSeen = rowTops();
    const float scrollMaxFirstSeen = inner->ScrollMax.y;
    ASSERT_GT(scrollMaxFirstSeen, 300 * 42.0f - inner->InnerRect.GetHeight());
    EXPECT_TRUE(laidOut(299)) << "the last row, in sight";
    EXPECT_FALSE(laidOut(0)) << "the first row, out of sight";

    // Down the whole queue, half a view at a time: every row's top, and the background of each plain row
    // (neither current nor next) at its place.
    std::vector<float> tops;
    std::vector<std::pair<float, tavorn::test::Rgb>> backgrounds;
    for (float y = 0.0f;; y = std::min(y + inner->InnerRect.GetHeight() / 2.0f, inner->ScrollMax.y)) {
        scrollTo(y);
        const std::vector<float> seen = rowTops();
        const tavorn::test::Capture shot = gui.drawFrame();
        const float x = queueTable()->Columns[0].MaxX - 3.0f;
        for (const float top : seen) {
            const bool known =
                std::any_of(tops.begin(), tops.end(), [&](float t) { return std::fabs(t - top) < 0.5f; });
            if (!known) {
                tops.push_back(top);
            }
            const float screenY = top - inner->Scroll.y + inner->Pos.y + 4.0f;
            if (screenY > queueTable()->BgClipRect.Min.y + 2.0f && screenY < queueTable()->BgClipRect.Max.y - 8.0f) {
                backgrounds.emplace_back(top, shot.at(static_cast<int>(x), static_cast<int>(screenY)));
            }
        }
        if (y >= inner->ScrollMax.y) {
            break;
        }
    }
    std::sort(tops.begin(), tops.end());
    ASSERT_EQ(tops.size(), 300u) << "every row laid out once, each at one place";
    for (std::size_t row = 1; row < tops.size(); ++row) {
        EXPECT_GE(tops[row] - tops[row - 1], 42.0f - 0.5f) << "row " << row;
        EXPECT_EQ(tops[row] - tops[row - 1] > 43.0f, (row - 1) % 5 == 0) << "row " << row - 1 << " wraps or not";
    }
    ASSERT_LE(endFirstSeen.size(), tops.size());
    for (std::size_t i = 0; i < endFirstSeen.size(); ++i) {
        EXPECT_NEAR(endFirstSeen[i], tops[tops.size() - endFirstSeen.size() + i], 0.5f)
            << "a row first seen at the end stands where the rows before it put it";
    }
    EXPECT_NEAR(inner->ScrollMax.y, scrollMaxFirstSeen, 0.5f) << "the queue as tall as first seen";

    // Row 0 shows the even background, row 3 the odd one (rows 1 and 2 are the current and the next).
    auto rowAt = [&](float top) {
        return static_cast<std::size_t>(std::lower_bound(tops.begin(), tops.end(), top - 0.5f) - tops.begin());
    };
    std::optional<tavorn::test::Rgb> even, odd;
    for (const auto& [top, colour] : backgrounds) {
        if (rowAt(top) == 0) {
            even = colour;
        } else if (rowAt(top) == 3) {
            odd = colour;
        }
    }
    ASSERT_TRUE(even && odd);
    ASSERT_NE(even->b, odd->b) << "the backgrounds alternate";
    for (const auto& [top, colour] : backgrounds) {
        const std::size_t row = rowAt(top);
        if (row == 1 || row == 2) {
            continue;
        }
        const tavorn::test::Rgb& expected = row % 2 == 0 ? *even : *odd;
        EXPECT_TRUE(colour.r == expected.r && colour.g == expected.g && colour.b == expected.b)
            << "row " << row << " shows the " << (row % 2 == 0 ? "even" : "odd") << " background " << colour.r << ","
            << colour.g << "," << colour.b << " vs " << expected.r << "," << expected.g << "," << expected.b << " at "
            << top;
    }
}

// A singer's name being typed keeps the keyboard while its row is scrolled out of sight and back: what
// is typed meanwhile, any text a keyboard gives, goes into that name.
TEST_F(LongQueue, ASingerFieldKeepsTheKeyboardWhileItsRowIsOutOfSight) {
    ImGuiIO& io = ImGui::GetIO();
    ImGuiWindow* inner = queueTable()->InnerWindow;
    const std::vector<float> tops = rowTops();
    ASSERT_FALSE(tops.empty());
    const ImVec2 field(queueTable()->Columns[1].MinX + 20.0f, tops[0] - inner->Scroll.y + inner->Pos.y + 14.0f);
    mouseAt(field);
    button(ImGuiMouseButton_Left, true);
    button(ImGuiMouseButton_Left, false);
    mouseAway();
    io.AddInputCharactersUTF8("Jean-Baptiste 7");
    frames(1500, 900, 1);
    const ImGuiID editing = ImGui::GetActiveID();
    ASSERT_NE(editing, 0u) << "the singer field has the keyboard";
    scrollTo(inner->InnerRect.GetHeight() * 3.0f);
    ASSERT_GT(rowTops().front(), 400.0f) << "the first rows are out of sight";
    EXPECT_EQ(ImGui::GetActiveID(), editing) << "the field keeps the keyboard out of sight";
    io.AddInputCharactersUTF8(" %s%n ##");
    frames(1500, 900, 1);
    scrollTo(0.0f);
    io.AddKeyEvent(ImGuiKey_Enter, true);
    frames(1500, 900, 1);
    io.AddKeyEvent(ImGuiKey_Enter, false);
    frames(1500, 900, 1);
    EXPECT_EQ(access.playlist().entries[0].performance.singer, "Jean-Baptiste 7 %s%n ##");
    EXPECT_EQ(access.playlist().entries[1].performance.singer, "") << "no other row took the keys";
}

// ---------------------------------------------------------------------------------------------------
// Every control of the library and player panels within reach
// ---------------------------------------------------------------------------------------------------

class PanelReach : public OperatorWindowFrames {
protected:
    struct Control {
        std::string what;
        ImGuiID id;
        // A check box in a table cell: its table, column and label, which the column must not cut.
        ImGuiID table = 0;
        int column = -1;
        const char* label = nullptr;
    };

    void SetUp() override {
        OperatorWindowFrames::SetUp();
        access.selectedSong() = 0;
        // Every mixer strip, and a problem on the status line that wraps onto a second line.
        access.audioSetup().vocal.microphones[0].enabled = true;
        access.audioSetup().vocal.microphones[1].enabled = true;
        access.status() = "Playlist load failed: the file show.tavornplaylist.json could not be opened for reading";
    }

    void frame() { frames(size.x, size.y, 1); }

    static ImGuiID idIn(ImGuiID seed, const char* label) { return ImGui::GetIDWithSeed(label, nullptr, seed); }

    static std::vector<Control> libraryControls(ImGuiWindow* panel) {
        using tavorn::ui::tr;
        const ImGuiID actions = idIn(panel->ID, "LibraryTouchActions");
        return {{"music folder", idIn(panel->ID, "##LibraryPath")},
                {"Browse", idIn(panel->ID, "###Browse")},
                {"Scan", idIn(panel->ID, "###Scan")},
                {"search", idIn(panel->ID, "##Search")},
                {"singer field", idIn(panel->ID, "##DefaultSinger")},
                {"Add to Playlist", idIn(actions, "###AddToPlaylist")},
                {"Edit Song...", idIn(actions, "###EditSong")}};
    }

    static std::vector<Control> playerControls(ImGuiWindow* panel) {
        using tavorn::ui::tr;
        const ImGuiID options = idIn(panel->ID, "AudienceOptions");
        std::vector<Control> controls = {{"Play", idIn(panel->ID, "###Play")},
                                         {"Pause", idIn(panel->ID, "Pause")},
                                         {"Stop", idIn(panel->ID, tr("Stop"))},
                                         {"Next", idIn(panel->ID, tr("Next"))},
                                         {"position", idIn(panel->ID, "##Position")},
                                         {"monitor", idIn(panel->ID, "##AudienceMonitor")},
                                         {"Audience", idIn(options, tr("Audience")), options, 0, tr("Audience")},
                                         {"Fullscreen", idIn(options, tr("Fullscreen")), options, 1, tr("Fullscreen")},
                                         {"Stretch", idIn(options, tr("Stretch")), options, 2, tr("Stretch")},
                                         {"Stereo", idIn(panel->ID, tr("Stereo"))},
                                         {"Mono", idIn(panel->ID, "Mono")}};
        const ImGuiID mixer = idIn(panel->ID, "MiniMixerTable");
        for (const char* strip :
             {"MiniMixerMic1", "MiniMixerMic2", "MiniMixerReverb", "MiniMixerTrack", "MiniMixerMaster"}) {
            controls.push_back({std::string(strip) + " level", idIn(idIn(mixer, strip), "##Level")});
            controls.push_back({std::string(strip) + " mute", idIn(idIn(mixer, strip), "M##Off")});
        }
        return controls;
    }

    // Every control lies within the panel's content width, uncut by its table column, and inside the
    // panel's visible content, or the panel shows a scroll bar and the wheel over it, turned to the end,
    // brings the control there.
    void expectWithinReach(const char* panelId, std::vector<Control> (*controlsOf)(ImGuiWindow*), bool mayScroll) {
        ImGuiWindow* main = ImGui::FindWindowByName("TAVORN CDG Lirovo##Main");
        ASSERT_NE(main, nullptr);
        ImGuiWindow* panel = tavorn::test::childWindow(main, panelId);
        ASSERT_NE(panel, nullptr) << panelId;
        EXPECT_TRUE(main->InnerClipRect.Contains(panel->Rect())) << panelId << " lies inside the window";
        std::vector<Control> outside;
        for (const Control& control : controlsOf(panel)) {
            const ImRect rect = tavorn::test::locateItem(panel, control.id, [this] { frame(); });
            ASSERT_GT(rect.GetWidth(), 0.0f) << control.what << " is drawn";
            if (control.table != 0) {
                // The rectangle found is clipped to the column; the check box itself needs its box and label.
                const ImGuiTable* table = ImGui::TableFindByID(control.table);
                ASSERT_NE(table, nullptr) << control.what;
                const float right = rect.Min.x + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                    ImGui::CalcTextSize(control.label).x;
                EXPECT_LE(right, table->Columns[control.column].ClipRect.Max.x + 0.5f)
                    << control.what << " is cut by its column";
            }
            EXPECT_TRUE(rect.Min.x >= panel->WorkRect.Min.x - 0.5f && rect.Max.x <= panel->WorkRect.Max.x + 0.5f)
                << control.what << " lies within the panel's content width: " << rect.Min.x << ".." << rect.Max.x
                << " in " << panel->WorkRect.Min.x << ".." << panel->WorkRect.Max.x;
            if (!tavorn::test::visibleIn(panel, rect)) {
                outside.push_back(control);
            }
        }
        if (!mayScroll) {
            EXPECT_FALSE(panel->ScrollbarY) << panelId << " shows a scroll bar";
        }
        if (outside.empty()) {
            return;
        }
        EXPECT_TRUE(mayScroll) << panelId << " needs scrolling to show " << outside.front().what;
        ASSERT_TRUE(panel->ScrollbarY) << outside.front().what << " lies outside " << panelId
                                       << ", which shows no scroll bar";
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(panel->InnerRect.Min.x + 12.0f, panel->InnerRect.Min.y + 6.0f);
        frame();
        for (int notch = 0; notch < 30; ++notch) {
            io.AddMouseWheelEvent(0.0f, -1.0f);
            frame();
        }
        io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
        frame();
        EXPECT_GT(panel->Scroll.y, 0.0f) << panelId << " takes the wheel";
        for (const Control& control : outside) {
            const ImRect rect = tavorn::test::locateItem(panel, control.id, [this] { frame(); });
            EXPECT_TRUE(tavorn::test::visibleIn(panel, rect)) << control.what << " scrolled into view";
        }
    }

    // The library panel's buttons, each showing its whole label, the folder field and the buttons apart,
    // and the song table at least three rows tall below its header.
    void expectLibraryWhole() {
        using tavorn::ui::tr;
        ImGuiWindow* panel =
            tavorn::test::childWindow(ImGui::FindWindowByName("TAVORN CDG Lirovo##Main"), "LibraryPanel");
        ASSERT_NE(panel, nullptr);
        const bool busy = access.scanRequestId() != 0;
        const bool dialogOpen = access.dialogOpen().load();
        const ImGuiID actions = idIn(panel->ID, "LibraryTouchActions");
        struct Labelled {
            const char* what;
            ImGuiID id;
            const char* label;
        };
        const Labelled buttons[] = {
            {"music folder", idIn(panel->ID, "##LibraryPath"), nullptr},
            {"Browse", idIn(panel->ID, "###Browse"), dialogOpen ? tr("Opening...") : tr("Browse...")},
            {"Scan", idIn(panel->ID, "###Scan"), busy ? tr("Scanning") : tr("Scan")},
            {"Add to Playlist", idIn(actions, "###AddToPlaylist"), tr("Add to Playlist")},
            {"Edit Song...", idIn(actions, "###EditSong"), tr("Edit Song...")}};
        std::vector<ImRect> rects;
        for (const Labelled& button : buttons) {
            const ImRect rect = tavorn::test::locateItem(panel, button.id, [this] { frame(); });
            rects.push_back(rect);
            if (button.label != nullptr) {
                // On one line, or where the button is narrower than that, broken at its spaces onto lines
                // that the button holds: as tall as two lines at least, and as wide as its longest word.
                const ImVec2 padding = ImGui::GetStyle().FramePadding;
                const std::string label = button.label;
                float longestWord = 0.0f;
                for (std::size_t start = 0; start <= label.size();) {
                    const std::size_t end = std::min(label.find(' ', start), label.size());
                    longestWord =
                        std::max(longestWord, ImGui::CalcTextSize(label.c_str() + start, label.c_str() + end).x);
                    start = end + 1;
                }
                if (rect.GetWidth() + 0.5f < ImGui::CalcTextSize(button.label).x + 2.0f * padding.x) {
                    EXPECT_GE(rect.GetWidth() + 0.5f, longestWord + 2.0f * padding.x)
                        << button.what << " holds each word of \"" << label << "\"";
                    EXPECT_GE(rect.GetHeight() + 0.5f, 2.0f * ImGui::GetTextLineHeight() + 2.0f * padding.y)
                        << button.what << " is cut: \"" << label << "\" does not fit its width on one line";
                }
            }
        }
        EXPECT_GE(rects[0].GetWidth(), 120.0f) << "the music folder field";
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = i + 1; j < 3; ++j) {
                EXPECT_FALSE(rects[i].Overlaps(rects[j]))
                    << buttons[i].what << " and " << buttons[j].what << " overlap";
            }
        }
        const ImGuiTable* table = ImGui::TableFindByID(idIn(panel->ID, "LibraryTable"));
        ASSERT_NE(table, nullptr);
        // A row: a line of text and the table's cell padding above and below.
        const float rowHeight = ImGui::GetTextLineHeight() + 2.0f * table->RowCellPaddingY;
        const float header = ImGui::TableGetInstanceData(const_cast<ImGuiTable*>(table), 0)->LastTopHeadersRowHeight;
        const float body = table->InnerRect.GetHeight() - header;
        EXPECT_GE(body + 0.5f, 3.0f * rowHeight)
            << "the song table shows three rows: " << body << " px for rows of " << rowHeight;
    }

    ImVec2 size{1500.0f, 900.0f};
};

TEST_F(PanelReach, EveryLibraryAndPlayerControlIsOnScreenOrBehindAScrollBar) {
    struct Size {
        float width, height;
        bool roomy; // the player panel needs no scrolling either
    };
    const Size sizes[] = {{1500, 900, false}, {1920, 1080, false}, {2400, 1200, true}};
    for (const Size& window : sizes) {
        SCOPED_TRACE(std::to_string(int(window.width)) + " x " + std::to_string(int(window.height)));
        inEachStyle([&] {
            size = ImVec2(window.width, window.height);
            for (ImGuiWindow* w : GImGui->Windows) {
                ImGui::SetScrollY(w, 0.0f);
            }
            frames(size.x, size.y, 4);
            expectWithinReach("PlayerPanel", &PanelReach::playerControls, !window.roomy);
        });
    }
}

// The player panel at the window sizes the program opens with on a laptop's screen and on large ones:
// every control whole and within reach, the Audience check boxes beside their whole labels and apart,
// the mixer strips whole and level, the transport in one place whatever Play and the now-playing card
// show, the card holding its lines, and the card's title clear of the playing time.
class PlayerPanelSizes : public PanelReach {
protected:
    enum class Transport { Idle, Loading, Playing };

    void SetUp() override {
        PanelReach::SetUp();
        // Every song's length is known (the card shows it), and the preview clock stands still.
        for (const Song& song : threeSongs()) {
            access.durationUsByPath()[song.mp3Path.generic_string()] = 225'000'000;
        }
        access.setTickSource([] { return std::uint64_t{1000}; });
    }

    void setTransport(Transport state) {
        access.playing() = state == Transport::Playing;
        access.pendingAutoPlay() = state == Transport::Loading;
        access.clockBaseSeconds() = 10.0;
        access.clockTicks() = 1000;
    }

    ImGuiWindow* playerPanel() {
        ImGuiWindow* main = ImGui::FindWindowByName("TAVORN CDG Lirovo##Main");
        return main != nullptr ? tavorn::test::childWindow(main, "PlayerPanel") : nullptr;
    }

    // Every player control lies within the panel's content width and is visible, or the panel shows a
    // scroll bar and the wheel, turned notch by notch, brings each control below into view in turn. (The
    // check boxes are measured beside their neighbours below, whatever their table's shape.)
    void expectReachable(ImGuiWindow* panel) {
        std::vector<std::pair<float, Control>> outside; // by their place from the top
        for (const Control& control : playerControls(panel)) {
            const ImRect rect = locate(panel, control.id);
            ASSERT_GT(rect.GetWidth(), 0.0f) << control.what << " is drawn";
            EXPECT_TRUE(rect.Min.x >= panel->WorkRect.Min.x - 0.5f && rect.Max.x <= panel->WorkRect.Max.x + 0.5f)
                << control.what << " lies within the panel's content width: " << rect.Min.x << ".." << rect.Max.x
                << " in " << panel->WorkRect.Min.x << ".." << panel->WorkRect.Max.x;
            if (!tavorn::test::visibleIn(panel, rect)) {
                outside.emplace_back(rect.Min.y, control);
            }
        }
        if (outside.empty()) {
            return;
        }
        std::stable_sort(outside.begin(), outside.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ASSERT_TRUE(panel->ScrollbarY) << outside.front().second.what
                                       << " lies outside the panel, which shows no scroll bar";
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(panel->InnerRect.Min.x + 12.0f, panel->InnerRect.Min.y + 6.0f);
        frame();
        for (const auto& [top, control] : outside) {
            bool seen = false;
            for (int notch = 0; notch < 40 && !seen; ++notch) {
                const ImRect rect = locate(panel, control.id);
                seen = tavorn::test::visibleIn(panel, rect);
                if (!seen) {
                    io.AddMouseWheelEvent(0.0f, -1.0f);
                    frame();
                }
            }
            EXPECT_TRUE(seen) << control.what << " scrolled into view";
        }
        io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
        frame();
    }

    ImRect locate(ImGuiWindow* panel, ImGuiID id) {
        return tavorn::test::locateItem(panel, id, [this] { frame(); });
    }

    // The four transport buttons, each wide enough for its label and a margin (Play for the widest of its
    // three), inside the panel and apart from each other.
    std::vector<ImRect> expectTransportWhole(ImGuiWindow* panel) {
        using tavorn::ui::tr;
        const float padding = 2.0f * 4.0f;
        auto text = [](const char* t) { return ImGui::CalcTextSize(t).x; };
        const float needs[4] = {std::max({text(tr("Play")), text(tr("Loading")), text(tr("Playing"))}) + padding,
                                text("Pause") + padding, text(tr("Stop")) + padding, text(tr("Next")) + padding};
        const char* names[4] = {"Play", "Pause", "Stop", "Next"};
        const ImGuiID ids[4] = {idIn(panel->ID, "###Play"), idIn(panel->ID, "Pause"), idIn(panel->ID, tr("Stop")),
                                idIn(panel->ID, tr("Next"))};
        std::vector<ImRect> rects;
        for (int i = 0; i < 4; ++i) {
            const ImRect rect = locate(panel, ids[i]);
            EXPECT_GE(rect.GetWidth(), needs[i] - 0.5f) << names[i] << " holds its label";
            EXPECT_TRUE(rect.Min.x >= panel->WorkRect.Min.x - 0.5f && rect.Max.x <= panel->WorkRect.Max.x + 0.5f)
                << names[i] << " lies within the panel: " << rect.Min.x << ".." << rect.Max.x << " in "
                << panel->WorkRect.Min.x << ".." << panel->WorkRect.Max.x;
            for (std::size_t j = 0; j < rects.size(); ++j) {
                ImRect overlap = rect;
                overlap.ClipWithFull(rects[j]);
                EXPECT_TRUE(overlap.GetWidth() <= 0.0f || overlap.GetHeight() <= 0.0f)
                    << names[i] << " overlaps " << names[j];
            }
            rects.push_back(rect);
        }
        return rects;
    }

    // Each Audience check box with its whole label inside the panel and its column, clear of the next
    // one on its row.
    void expectOptionsWhole(ImGuiWindow* panel) {
        using tavorn::ui::tr;
        const ImGuiID options = idIn(panel->ID, "AudienceOptions");
        const ImGuiTable* table = ImGui::TableFindByID(options);
        ASSERT_NE(table, nullptr);
        const char* labels[3] = {tr("Audience"), tr("Fullscreen"), tr("Stretch")};
        ImRect previous;
        for (const char* label : labels) {
            const ImRect rect = locate(panel, idIn(options, label));
            ASSERT_GT(rect.GetWidth(), 0.0f) << label << " is drawn";
            const float right = rect.Min.x + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                ImGui::CalcTextSize(label).x;
            EXPECT_LE(right, panel->WorkRect.Max.x + 0.5f) << label << " runs past the panel";
            for (int column = 0; column < table->ColumnsCount; ++column) {
                const ImGuiTableColumn& c = table->Columns[column];
                if (rect.Min.x >= c.MinX && rect.Min.x < c.MaxX) {
                    EXPECT_LE(right, c.ClipRect.Max.x + 0.5f) << label << " is cut by its column";
                }
            }
            if (previous.GetWidth() > 0.0f) {
                const bool sameRow = std::abs(previous.Min.y - rect.Min.y) < 1.0f;
                EXPECT_TRUE(sameRow || rect.Min.y >= previous.Max.y - 0.5f) << label << " overlaps the box above";
            }
            previous = ImRect(rect.Min, ImVec2(right, rect.Max.y));
        }
        // Each label ends clear of the next box on its row, by the panel's item spacing at least.
        ImRect boxes[3];
        for (int i = 0; i < 3; ++i) {
            const ImRect rect = locate(panel, idIn(options, labels[i]));
            boxes[i] = ImRect(rect.Min,
                              ImVec2(rect.Min.x + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                                         ImGui::CalcTextSize(labels[i]).x,
                                     rect.Max.y));
        }
        const float gap = tavorn::ui::playerPanelLayout(ui.touchMode, access.collapsible(), 1.0f).itemSpacingX;
        for (int i = 0; i < 2; ++i) {
            if (std::abs(boxes[i].Min.y - boxes[i + 1].Min.y) < 1.0f) {
                EXPECT_GE(boxes[i + 1].Min.x - boxes[i].Max.x, gap - 0.5f)
                    << labels[i] << " ends " << boxes[i + 1].Min.x - boxes[i].Max.x << " px before " << labels[i + 1];
            }
        }
    }

    // Every strip inside its cell, as wide as its label and its value, its label whole in the cell, and
    // level with the strips of its row.
    void expectMixerWhole(ImGuiWindow* panel) {
        const ImGuiID mixer = idIn(panel->ID, "MiniMixerTable");
        const ImGuiTable* table = ImGui::TableFindByID(mixer);
        ASSERT_NE(table, nullptr);
        struct Strip {
            const char* id;
            const char* label;
        };
        const Strip strips[] = {{"MiniMixerMic1", "MIC 1"},
                                {"MiniMixerMic2", "MIC 2"},
                                {"MiniMixerReverb", "REV"},
                                {"MiniMixerTrack", "TRAME"},
                                {"MiniMixerMaster", "MASTER"}};
        ASSERT_GT(table->ColumnsCount, 0);
        EXPECT_LE(table->Columns[table->ColumnsCount - 1].WorkMaxX, panel->WorkRect.Max.x + 0.5f)
            << "the mixer lies within the panel";
        const float value = std::max(ImGui::CalcTextSize("-60.0").x, ImGui::CalcTextSize("+12.0").x);
        std::optional<float> rowTop;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(strips[i].label);
            const int column = i % table->ColumnsCount;
            if (column == 0) {
                rowTop.reset();
            }
            const ImGuiTableColumn& cell = table->Columns[column];
            const float label = ImGui::CalcTextSize(strips[i].label).x;
            EXPECT_LE(label, cell.WorkMaxX - cell.WorkMinX + 0.5f) << "the label fits its cell";
            const ImGuiID scope = idIn(mixer, strips[i].id);
            const ImRect level = locate(panel, idIn(scope, "##Level"));
            const ImRect mute = locate(panel, idIn(scope, "M##Off"));
            ASSERT_GT(level.GetWidth(), 0.0f);
            ASSERT_GT(mute.GetWidth(), 0.0f);
            EXPECT_GE(mute.GetWidth(), std::max(label, value) - 0.5f) << "the strip holds its label and value";
            for (const ImRect& part : {level, mute}) {
                EXPECT_TRUE(part.Min.x >= cell.WorkMinX - 0.5f && part.Max.x <= cell.WorkMaxX + 0.5f)
                    << "inside its cell: " << part.Min.x << ".." << part.Max.x << " in " << cell.WorkMinX << ".."
                    << cell.WorkMaxX;
            }
            if (rowTop) {
                EXPECT_NEAR(level.Min.y, *rowTop, 0.5f) << "level with the strips beside it";
            } else {
                rowTop = level.Min.y;
            }
        }
    }

    // Nothing the window lays out runs past the right edge of its content, and no glyph of its own texts
    // lies there: no control or text is cut sideways.
    void expectNoTextCut(const ImGuiWindow* window, const char* what) {
        EXPECT_LE(window->DC.CursorMaxPos.x, window->WorkRect.Max.x + 0.5f)
            << "the content of " << what << " runs " << window->DC.CursorMaxPos.x - window->WorkRect.Max.x
            << " px past its right edge";
        const ImVec2 white = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
        const ImU32 texts[] = {ImGui::GetColorU32(ImGuiCol_Text), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                               ImGui::ColorConvertFloat4ToU32(tavorn::ui::kAccent)};
        float right = -FLT_MAX;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            if ((v.uv.x != white.x || v.uv.y != white.y) &&
                std::find(std::begin(texts), std::end(texts), v.col) != std::end(texts)) {
                right = std::max(right, v.pos.x);
            }
        }
        EXPECT_LE(right, window->WorkRect.Max.x + 1.0f) << "a text of " << what << " is cut at its right edge";
    }

    // What the now-playing card shows: the current entry's title and singer, or no entry.
    struct Card {
        const char* what;
        const char* title;
        const char* singer;
        bool entry;
    };
    // A long title would take two to four lines of the card at most sizes, and more at the narrowest.
    static constexpr Card kCards[] = {
        {"a short title", "Bohemian", "S1", true},
        {"a long title",
         "D\xC3\xA9j\xC3\xA0 Vu \xC3\x89ternel, or a Song Whose Title Runs On Past the Edge of the "
         "Card Until It Would Take Line After Line \xE9t\xE9 2024",
         "S1", true},
        {"a long singer", "Bohemian",
         "Marie-\xC3\x88ve Tremblay-Laflamme and the Friday Night Choir of Saint-J\xE9r\xF4me", true},
        {"no entry", "", "", false},
    };

    // Shows `card` in the now-playing card: the queue's current entry (the second) with its title and
    // singer, or no entry.
    void showInCard(const Card& card) {
        tavorn::playlist::PlaylistEntry& current = access.playlist().entries[1];
        current.song.title = card.title;
        current.performance.singer = card.singer;
        if (card.entry) {
            access.player().select(1);
        } else {
            access.player().reset();
        }
    }

    static void expectSamePlaces(const std::vector<ImRect>& transport, const std::vector<ImRect>& before) {
        ASSERT_EQ(transport.size(), before.size());
        for (std::size_t i = 0; i < transport.size(); ++i) {
            EXPECT_TRUE(transport[i].Min.x == before[i].Min.x && transport[i].Min.y == before[i].Min.y &&
                        transport[i].Max.x == before[i].Max.x && transport[i].Max.y == before[i].Max.y)
                << "button " << i << " moved: " << transport[i].Min.x << ".." << transport[i].Max.x << ", "
                << transport[i].Min.y << ".." << transport[i].Max.y << " was " << before[i].Min.x << ".."
                << before[i].Max.x << ", " << before[i].Min.y << ".." << before[i].Max.y;
        }
    }

    // The card holds every line it shows, none cut at its edge; a title or singer too long for its line
    // shows itself whole as the line's tooltip, wrapped as tooltips are.
    void expectCardHoldsItsLines(const Card& shown) {
        ImGuiWindow* card = tavorn::test::childWindow(playerPanel(), "NowPlayingCard");
        ASSERT_NE(card, nullptr);
        expectNoTextCut(card, "the card");
        EXPECT_LE(card->ContentSize.y + 2.0f * card->WindowPadding.y, card->Size.y + 0.5f)
            << "the card holds " << card->ContentSize.y << " px of lines in a height of " << card->Size.y;
        if (!shown.entry) {
            return;
        }
        char singerLine[512];
        std::snprintf(singerLine, sizeof singerLine, tavorn::ui::tr("Singer: %s"), shown.singer);
        for (const std::string& whole :
             {tavorn::ui::shownText(std::string("Queen - ") + shown.title), tavorn::ui::shownText(singerLine)}) {
            if (ImGui::CalcTextSize(whole.c_str()).x > card->WorkRect.GetWidth()) {
                expectALineShowsWhole(card, whole);
            }
        }
    }

    // One of the card's lines, under the pointer, shows `whole` as its tooltip.
    void expectALineShowsWhole(ImGuiWindow* card, const std::string& whole) {
        const ImVec2 expected = ImGui::CalcTextSize(whole.c_str(), nullptr, false, ImGui::GetFontSize() * 35.0f);
        bool found = false;
        const float step = (ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y) / 2.0f;
        for (float y = card->DC.CursorStartPos.y + step; y < card->InnerRect.Max.y && !found; y += step) {
            ImGui::GetIO().AddMousePosEvent(card->DC.CursorStartPos.x + 4.0f, y);
            frame();
            const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
            found = tooltip != nullptr && tooltip->Active &&
                std::abs(tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x - expected.x) < 1.0f &&
                std::abs(tooltip->DC.CursorMaxPos.y - tooltip->DC.CursorStartPos.y - expected.y) < 1.0f;
        }
        ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
        frame();
        EXPECT_TRUE(found) << "no line's tooltip shows \"" << whole << "\" whole";
    }

    // The card's title line: the playing time's glyphs start right of the title's.
    void expectCardTitleClear(ImGuiWindow* panel) {
        ImGuiWindow* card = tavorn::test::childWindow(panel, "NowPlayingCard");
        ASSERT_NE(card, nullptr);
        const ImU32 title = ImGui::ColorConvertFloat4ToU32(tavorn::ui::kAccent);
        const ImU32 dimmed = ImGui::GetColorU32(ImGuiCol_TextDisabled);
        const float top = card->DC.CursorStartPos.y;
        const float bottom = top + ImGui::GetFontSize();
        float titleRight = -FLT_MAX;
        float timeLeft = FLT_MAX;
        for (const ImDrawVert& v : card->DrawList->VtxBuffer) {
            if (v.pos.y < top - 1.0f || v.pos.y > bottom + 1.0f) {
                continue;
            }
            if (v.col == title) {
                titleRight = std::max(titleRight, v.pos.x);
            } else if (v.col == dimmed) {
                timeLeft = std::min(timeLeft, v.pos.x);
            }
        }
        ASSERT_GT(titleRight, -FLT_MAX) << "the title is drawn";
        EXPECT_LE(titleRight, timeLeft) << "the playing time runs over the title";
        expectNoTextCut(card, "the card");
    }
};

TEST_F(PlayerPanelSizes, EveryControlWholeAndTheTransportStillAtEverySize) {
    const ImVec2 sizes[] = {{1500, 900}, {1334, 720}, {1248, 752}, {1248, 672},
                            {1100, 700}, {992, 720},  {800, 600},  {2400, 1200}};
    for (const ImVec2& window : sizes) {
        SCOPED_TRACE(std::to_string(int(window.x)) + " x " + std::to_string(int(window.y)));
        inEachStyle([&] {
            size = window;
            std::vector<ImRect> idleTransport;
            for (const Transport state : {Transport::Idle, Transport::Loading, Transport::Playing}) {
                SCOPED_TRACE(state == Transport::Idle ? "idle" : state == Transport::Loading ? "loading" : "playing");
                setTransport(state);
                for (ImGuiWindow* w : GImGui->Windows) {
                    ImGui::SetScrollY(w, 0.0f);
                }
                frames(size.x, size.y, 4);
                ImGuiWindow* panel = playerPanel();
                ASSERT_NE(panel, nullptr);
                const std::vector<ImRect> transport = expectTransportWhole(panel);
                expectNoTextCut(panel, "the panel");
                if (state == Transport::Idle) {
                    idleTransport = transport;
                    expectCardTitleClear(panel);
                } else {
                    expectSamePlaces(transport, idleTransport);
                }
                expectOptionsWhole(panel);
                expectMixerWhole(panel);
                expectReachable(panel);
                EXPECT_EQ(access.playing(), state == Transport::Playing) << "the state held";
                EXPECT_EQ(access.pendingAutoPlay(), state == Transport::Loading) << "the state held";
            }
            setTransport(Transport::Idle);
            for (const Card& card : kCards) {
                SCOPED_TRACE(card.what);
                showInCard(card);
                ImGui::SetScrollY(playerPanel(), 0.0f);
                frames(size.x, size.y, 4);
                expectSamePlaces(expectTransportWhole(playerPanel()), idleTransport);
                expectCardHoldsItsLines(card);
            }
            showInCard(kCards[0]);
        });
    }
}

// The library panel at every window size the program opens with, idle, scanning and with the folder
// dialog open: every control whole and inside the panel, and room for three songs.
TEST_F(PanelReach, EveryLibraryControlIsWholeAtEverySize) {
    for (int i = 0; i < 9; ++i) {
        access.librarySongs().push_back(
            makeSong("10000000000000" + std::to_string(10 + i), "Artist " + std::to_string(i), "Title"));
    }
    // Where the panel cannot hold its controls and three rows, it scrolls, with a scroll bar. Below a
    // width of 1320 the header band holds the toolbar on a row of its own, so the panels are shorter.
    enum class Scroll { never, whileScanning, may };
    struct Size {
        float width, height;
        Scroll normal, touch;
    };
    const Size sizes[] = {{1500, 900, Scroll::never, Scroll::never}, {1334, 720, Scroll::never, Scroll::may},
                          {1248, 752, Scroll::never, Scroll::may},   {1248, 672, Scroll::may, Scroll::may},
                          {1100, 700, Scroll::may, Scroll::may},     {992, 720, Scroll::whileScanning, Scroll::may},
                          {800, 600, Scroll::may, Scroll::may},      {2400, 1200, Scroll::never, Scroll::never}};
    enum class State { idle, scanning, dialogOpen };
    for (const Size& window : sizes) {
        SCOPED_TRACE(std::to_string(int(window.width)) + " x " + std::to_string(int(window.height)));
        inEachStyle([&] {
            for (const State state : {State::idle, State::scanning, State::dialogOpen}) {
                SCOPED_TRACE(state == State::scanning ? "scanning" : state == State::dialogOpen ? "dialog" : "idle");
                // A request that no result answers keeps the panel busy.
                access.scanRequestId() = state == State::scanning ? 999 : 0;
                access.dialogOpen() = state == State::dialogOpen;
                size = ImVec2(window.width, window.height);
                for (ImGuiWindow* w : GImGui->Windows) {
                    ImGui::SetScrollY(w, 0.0f);
                }
                frames(size.x, size.y, 4);
                const Scroll scroll = ui.touchMode ? window.touch : window.normal;
                expectLibraryWhole();
                expectWithinReach("LibraryPanel", &PanelReach::libraryControls,
                                  scroll == Scroll::may ||
                                      (scroll == Scroll::whileScanning && state == State::scanning));
            }
        });
    }
    access.scanRequestId() = 0;
    access.dialogOpen() = false;
}

// The library after a scan of a folder of songs whose names do not fit narrow columns, in sorted order.
class LibraryAfterScan : public PanelReach {
protected:
    void SetUp() override {
        PanelReach::SetUp();
        access.scanService().start();
        for (const char* name :
             {"100% Hit - Summer Anthem 100%mania Megamix", "ABBA - Dancing Queen", "AC##DC - Highway To Hell",
              "Caf\xe9 Society Orchestra of Lyon - D\xe9j\xe0 Vu", "Dancing Queens - Waterloo",
              "Queen - Bohemian Rhapsody", "The Long Artist Name Band - A Very Long Title That Goes On And On",
              "Toto - Africa"}) {
            tree.file(std::string(name) + ".mp3");
            tree.file(std::string(name) + ".cdg");
        }
        std::snprintf(access.libraryPath(), 1024, "%s", tree.root.c_str());
    }

    // Scans the folder while the window is drawn at `size` with every panel scrolled to its top.
    void scanFromTheTop() {
        for (ImGuiWindow* w : GImGui->Windows) {
            ImGui::SetScrollY(w, 0.0f);
        }
        frames(size.x, size.y, 2);
        ui.scanLibrary();
        ASSERT_TRUE(access.awaitScan());
        ASSERT_EQ(access.librarySongs().size(), 8u);
        frames(size.x, size.y, 3);
    }

    ImGuiWindow* panel() {
        return tavorn::test::childWindow(ImGui::FindWindowByName("TAVORN CDG Lirovo##Main"), "LibraryPanel");
    }
    ImGuiTable* songTable() { return ImGui::TableFindByID(idIn(panel()->ID, "LibraryTable")); }
    float rowHeight() { return ImGui::GetTextLineHeight() + 2.0f * songTable()->RowCellPaddingY; }
    float firstRowTop() {
        ImGuiTable* table = songTable();
        return table->InnerRect.Min.y + ImGui::TableGetInstanceData(table, 0)->LastTopHeadersRowHeight;
    }

    tavorn::test::FolderTree tree{"panels-library-after-scan"};
};

// Where the panel cannot hold its controls and the song table at once, a scan leaves the table's
// header and first three rows in view with Search above them, and typing a search moves neither the
// panel nor the table.
TEST_F(LibraryAfterScan, TheSongRowsAreInViewAndStayStillWhileASearchIsTyped) {
    const ImVec2 sizes[] = {{800, 600}, {992, 720}, {1248, 672}};
    for (const ImVec2 window : sizes) {
        SCOPED_TRACE(std::to_string(int(window.x)) + " x " + std::to_string(int(window.y)));
        inEachStyle([&] {
            size = window;
            scanFromTheTop();
            ImGuiWindow* library = panel();
            const ImRect rows(songTable()->OuterRect.Min.x, songTable()->OuterRect.Min.y, songTable()->OuterRect.Max.x,
                              firstRowTop() + 3.0f * rowHeight());
            EXPECT_TRUE(tavorn::test::visibleIn(library, rows))
                << "the header and three rows at " << rows.Min.y << ".." << rows.Max.y << " in "
                << library->InnerClipRect.Min.y << ".." << library->InnerClipRect.Max.y;
            // Where the scan scrolled the panel, the host first turns the wheel a notch back up: a
            // panel that scrolls again as the search changes then moves.
            ImGuiIO& io = ImGui::GetIO();
            if (library->Scroll.y > 0.0f) {
                io.AddMousePosEvent(library->InnerRect.Min.x + 12.0f, library->InnerRect.Min.y + 6.0f);
                frame();
                io.AddMouseWheelEvent(0.0f, 1.0f);
                frame();
                io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
                frame();
            }
            const ImRect search = tavorn::test::locateItem(library, idIn(library->ID, "##Search"), [this] { frame(); });
            ASSERT_TRUE(tavorn::test::visibleIn(library, search)) << "Search in view";

            // The host taps Search and types a song's name letter by letter.
            const float scroll = library->Scroll.y;
            const float tableTop = songTable()->OuterRect.Min.y;
            io.AddMousePosEvent(search.GetCenter().x, search.GetCenter().y);
            frame();
            io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
            frame();
            io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
            frame();
            for (const char letter : std::string("queen")) {
                io.AddInputCharacter(letter);
                frame();
                EXPECT_EQ(library->Scroll.y, scroll) << "after '" << letter << "'";
                EXPECT_EQ(songTable()->OuterRect.Min.y, tableTop) << "after '" << letter << "'";
            }
            EXPECT_STREQ(access.searchText(), "queen");
            EXPECT_EQ(access.filtered(), (std::vector<std::size_t>{1, 4, 5}));
            // Escape gives the field its text from before the typing back.
            io.AddKeyEvent(ImGuiKey_Escape, true);
            frame();
            io.AddKeyEvent(ImGuiKey_Escape, false);
            io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
            frame();
            ASSERT_STREQ(access.searchText(), "");
        });
    }
}

// A name cut by its cell shows whole as the tooltip of the cell, as shown in the table (its bytes that
// are not UTF-8 as U+FFFD, "##" and "%" as they are); a name that fits its cell has no tooltip.
TEST_F(LibraryAfterScan, ACellThatCutsItsNameShowsItWholeAsItsTooltip) {
    struct Case {
        float width, height;
        bool touch;
        int row, column;
        const char* text;
        bool cut;
    };
    const Case cases[] = {
        {800, 600, true, 0, 0, "100% Hit", true},
        {800, 600, true, 0, 1, "Summer Anthem 100%mania Megamix", true},
        {800, 600, true, 2, 0, "AC##DC", true},
        {1500, 900, false, 1, 0, "ABBA", false},
        {1500, 900, false, 2, 1, "Highway To Hell", false},
        {1500, 900, false, 3, 0, "Caf\xe9 Society Orchestra of Lyon", true},
        {1500, 900, false, 6, 1, "A Very Long Title That Goes On And On", true},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(int(c.width)) + (c.touch ? " touch" : ""));
        ui.touchMode = c.touch;
        size = ImVec2(c.width, c.height);
        scanFromTheTop();
        ImGuiTable* table = songTable();
        const ImGuiTableColumn& column = table->Columns[c.column];
        const std::string shown = tavorn::ui::shownText(c.text);
        const float textWidth = ImGui::CalcTextSize(shown.c_str(), shown.c_str() + shown.size()).x;
        ASSERT_EQ(textWidth > column.WorkMaxX - column.WorkMinX, c.cut) << "the case's cell cuts its name";
        const float y = firstRowTop() + (static_cast<float>(c.row) + 0.5f) * rowHeight();
        ASSERT_LT(y, table->InnerClipRect.Max.y) << "the row is in view";
        io.AddMousePosEvent(column.WorkMinX + 4.0f, y);
        ImGuiWindow* tooltip = nullptr;
        for (int frame = 0; frame < 40; ++frame) {
            frames(size.x, size.y, 1);
            tooltip = ImGui::FindWindowByName("##Tooltip_00");
            // A tooltip knows its content's size from its second frame on.
            if (tooltip != nullptr && tooltip->Active && tooltip->ContentSize.x > 0.0f) {
                break;
            }
        }
        const bool shows = tooltip != nullptr && tooltip->Active;
        EXPECT_EQ(shows, c.cut) << "a tooltip shows";
        if (shows && c.cut) {
            EXPECT_NEAR(tooltip->ContentSize.x, textWidth, 1.0f) << "the tooltip shows the whole name";
        }
        io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
        frames(size.x, size.y, 2);
    }
}

// ---------------------------------------------------------------------------------------------------
// Names from outside shown whole
// ---------------------------------------------------------------------------------------------------

// The vertices of every window of the last frame: each glyph drawn is four.
int verticesDrawn() {
    const ImDrawData* data = ImGui::GetDrawData();
    int count = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        count += data->CmdLists[i]->VtxBuffer.Size;
    }
    return count;
}

// A name holding "##" or "%" becomes no item identity and no format: the frame draws as many glyphs as
// with the same name written with "x" in their place, and more than with the name ended where "##"
// starts, which shows the name is drawn at all.
TEST_F(OperatorWindowFrames, NamesHoldingHashesOrPercentSignsShowWhole) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> name;
        const char* text;
    };
    const Case cases[] = {
        {"library artist", [this](const std::string& n) { access.librarySongs()[0].artist = n; }, "AC##DC"},
        {"library title", [this](const std::string& n) { access.librarySongs()[0].title = n; }, "100% ##Hits"},
        {"output device", [this](const std::string& n) { access.audioSetup().deviceName = n; }, "USB ##2 100%"},
        {"reverb preset", [this](const std::string& n) { access.audioSetup().vocal.reverbPresets[0].name = n; },
         "Hall ##1 %s"},
    };
    access.windowOpen() = true;
    access.selectedPreset() = 0;
    frames(1500, 900);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto drawnWith = [&](std::string name) {
            c.name(name);
            frames(1500, 900);
            return verticesDrawn();
        };
        std::string same = c.text;
        std::replace(same.begin(), same.end(), '#', 'x');
        std::replace(same.begin(), same.end(), '%', 'x');
        const std::string text = c.text;
        // The audio set-up window scrolled, where need be, until the name is on screen.
        ImGuiWindow* setup = ImGui::FindWindowByName(tavorn::ui::tr("Audio Setup##TAVORNAudioSetup"));
        ASSERT_NE(setup, nullptr);
        int cut = 0;
        int plain = 0;
        for (float scroll = 0.0f; scroll <= setup->ScrollMax.y + 150.0f && plain <= cut; scroll += 150.0f) {
            ImGui::SetScrollY(setup, std::min(scroll, setup->ScrollMax.y));
            cut = drawnWith(text.substr(0, text.find("##")));
            plain = drawnWith(same);
        }
        EXPECT_GT(plain, cut) << "the name shows";
        EXPECT_EQ(drawnWith(text), plain) << "\"" << text << "\" shows whole";
    }
}

// Two songs by the same artist, whose name holds "##": a click on each row selects that song.
TEST_F(OperatorWindowFrames, ARowWhoseArtistHoldsHashesSelectsItsOwnSong) {
    access.librarySongs() = {makeSong("000000000000000a", "AC##DC", "Back"),
                             makeSong("000000000000000b", "AC##DC", "Thunder"),
                             makeSong("000000000000000c", "ABBA", "SOS")};
    frames(1500, 900);
    const ImGuiTable* table = ImGui::TableFindByID(ImGui::GetIDWithSeed(
        "LibraryTable", nullptr,
        tavorn::test::childWindow(ImGui::FindWindowByName("TAVORN CDG Lirovo##Main"), "LibraryPanel")->ID));
    ASSERT_NE(table, nullptr);
    const float rowHeight = ImGui::GetTextLineHeight() + 2.0f * table->RowCellPaddingY;
    const float firstRow = table->InnerRect.Min.y +
        ImGui::TableGetInstanceData(const_cast<ImGuiTable*>(table), 0)->LastTopHeadersRowHeight;
    ImGuiIO& io = ImGui::GetIO();
    for (const int row : {1, 0, 2}) {
        io.AddMousePosEvent(table->Columns[1].MinX + 20.0f, firstRow + (static_cast<float>(row) + 0.5f) * rowHeight);
        frames(1500, 900, 1);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frames(1500, 900, 1);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frames(1500, 900, 1);
        EXPECT_EQ(access.selectedSong(), row);
    }
    io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
}

} // namespace
