// Bad input and interrupted writes: the four readers fed random bytes, truncations and mutations of
// valid files for a bounded time, and a save killed in the middle of writing a large playlist.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PersistenceFiles.h"
#include "PlaylistFixtures.h"
#include "persistence/PlaylistPersistence.h"
#include "persistence/SongDefaultsStore.h"
#include "persistence/UserSettingsStore.h"
#include "support/FolderTree.h"

namespace {

using tavorn::persistence::PlaylistPersistence;
using tavorn::persistence::SongDefaultsStore;
using tavorn::persistence::UserSettings;
using tavorn::persistence::UserSettingsStore;
using tavorn::playlist::PerformanceSettings;
using tavorn::playlist::Playlist;
using tavorn::test::FolderTree;
using tavorn::test::readText;
using tavorn::test::writeText;

// Wall-clock time each reader is fuzzed; the number of runs depends on machine speed, and fuzz()
// demands more than 50.
constexpr auto kFuzzTimePerReader = std::chrono::milliseconds(1500);

// Ranges every loaded performance must fall in: fade 250 to 15000 ms, start at least 0, pitch
// within ±12 semitones, tempo 50 to 150 percent, and an end time that is negative or later than
// the start.
bool isNormal(const PerformanceSettings& s) {
    return s.fadeDurationMs >= 250 && s.fadeDurationMs <= 15000 && s.startTimeUs >= 0 && s.pitchSemitones >= -12 &&
        s.pitchSemitones <= 12 && s.tempoPercent >= 50 && s.tempoPercent <= 150 &&
        (s.endTimeUs < 0 || s.endTimeUs > s.startTimeUs);
}

// Random bytes, truncations, byte changes, insertions of structural characters and cut-and-paste of
// ranges, applied to one of the valid seeds.
std::string mutate(const std::vector<std::string>& seeds, std::mt19937& random) {
    // Kind 0 (one draw in ten) gives random bytes, kind 1 a truncation, and kinds 2 to 9 a series
    // of edits to a seed.
    std::uniform_int_distribution<int> pick(0, 9);
    const int kind = pick(random);
    if (kind == 0) {
        // Lengths 0 to 64, so the empty file is among the inputs.
        std::string bytes(std::uniform_int_distribution<std::size_t>(0, 64)(random), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    }
    // seeds must not be empty, since the distribution's upper bound is seeds.size() - 1.
    std::string text = seeds[std::uniform_int_distribution<std::size_t>(0, seeds.size() - 1)(random)];
    const auto at = [&] {
        // Returns an index inside the text, or 0 when it is empty; it is evaluated on each call
        // because edits change the length.
        return std::uniform_int_distribution<std::size_t>(0, text.empty() ? 0 : text.size() - 1)(random);
    };
    if (kind == 1) {
        text.resize(at());
        return text;
    }
    // Structural characters of JSON and XML, characters that begin numbers and literals, and some
    // non-ASCII bytes.
    static const std::string specials = "{}[]<>/\":,&;!?-01e.9tfn \xff\xc3\x80";
    const int edits = std::uniform_int_distribution<int>(1, 8)(random);
    // The loop ends early once erasures have emptied the text.
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t position = at();
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
            text[position] = static_cast<char>(random());
            break;
        case 1:
            text.insert(position, 1, specials[random() % specials.size()]);
            break;
        case 2:
            // erase stops at the end of the string, so near the end fewer bytes are removed.
            text.erase(position, std::uniform_int_distribution<std::size_t>(1, 16)(random));
            break;
        default: {
            const std::size_t from = at();
            // substr also stops at the end, so up to 40 bytes from elsewhere are duplicated at the
            // position, repeating fragments such as keys or tags.
            text.insert(position, text.substr(from, std::uniform_int_distribution<std::size_t>(1, 40)(random)));
        }
        }
    }
    return text;
}

// Each mutated input is written to one path and handed to loadAndCheck, and the folder is emptied
// after every run; the loop stops at the first failure so the trace shows the input that caused
// it.
void fuzz(const char* name, const std::vector<std::string>& seeds,
          const std::function<void(const std::filesystem::path&)>& loadAndCheck) {
    FolderTree tree(std::string("fuzz-") + name);
    const auto path = tree.root / "input";
    // A fixed seed makes the input sequence repeat from run to run; only how far it gets varies
    // with time.
    std::mt19937 random(20261215);
    const auto deadline = std::chrono::steady_clock::now() + kFuzzTimePerReader;
    int runs = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = mutate(seeds, random);
        writeText(path, text);
        // Any failure inside loadAndCheck carries the run number and the first 400 bytes of the
        // input.
        SCOPED_TRACE(::testing::Message() << name << " run " << runs << " input: " << text.substr(0, 400));
        loadAndCheck(path);
        for (const auto& file : std::filesystem::directory_iterator(tree.root)) {
            std::filesystem::remove(file.path()); // the inputs a load kept aside
        }
        ++runs;
        // HasFailure covers every failure in the test so far, so one bad input ends the loop.
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(runs, 50);
}

// Seeds are real saver output: an empty playlist and the fixture show plus an entry with non-ASCII
// text, a fade flag and an end time.
std::vector<std::string> playlistSeeds(bool xml) {
    FolderTree tree("fuzz-seeds");
    Playlist show = tavorn::test::twoEntryShow();
    PerformanceSettings odd;
    odd.singer = "Çé";
    odd.fadeNextSong = true;
    odd.endTimeUs = 5;
    show.add(tavorn::test::songOf("x", "Ü", "T", "a.mp3", "a.cdg"), odd);
    std::vector<std::string> seeds;
    std::string error;
    const auto path = tree.root / "seed";
    const PlaylistPersistence persistence;
    for (const Playlist& playlist : {Playlist{}, show}) {
        EXPECT_TRUE(xml ? persistence.saveXml(playlist, path, error) : persistence.saveJson(playlist, path, error));
        // Each seed is read back right after its save, since both saves use the same path.
        seeds.push_back(readText(path));
    }
    return seeds;
}

// A successful load must leave an empty error and in-range settings; a failed one must set an
// error and leave the playlist exactly as it was.
TEST(PersistenceFuzz, PlaylistJsonLoadsNeverCrashAndFailuresLeaveThePlaylistAlone) {
    const PlaylistPersistence persistence;
    fuzz("playlist-json", playlistSeeds(false), [&](const std::filesystem::path& path) {
        Playlist playlist = tavorn::test::twoEntryShow();
        std::string error;
        if (persistence.loadJson(path, playlist, error)) {
            EXPECT_EQ(error, "");
            for (const auto& entry : playlist.entries)
                EXPECT_TRUE(isNormal(entry.performance));
        } else {
            EXPECT_NE(error, "");
            tavorn::test::expectSameEntries(playlist, tavorn::test::twoEntryShow());
        }
    });
}

TEST(PersistenceFuzz, PlaylistXmlLoadsNeverCrashAndFailuresLeaveThePlaylistAlone) {
    const PlaylistPersistence persistence;
    fuzz("playlist-xml", playlistSeeds(true), [&](const std::filesystem::path& path) {
        Playlist playlist = tavorn::test::twoEntryShow();
        std::string error;
        if (persistence.loadXml(path, playlist, error)) {
            EXPECT_EQ(error, "");
            for (const auto& entry : playlist.entries)
                EXPECT_TRUE(isNormal(entry.performance));
        } else {
            EXPECT_NE(error, "");
            tavorn::test::expectSameEntries(playlist, tavorn::test::twoEntryShow());
        }
    });
}

// A failed load must set an error and hold neither seeded id, and in every case the entry set
// before the load is gone, so a load replaces the store's contents rather than merging.
TEST(PersistenceFuzz, SongDefaultsLoadsNeverCrashAndFailuresEmptyTheStore) {
    FolderTree tree("fuzz-seeds");
    SongDefaultsStore seedStore;
    PerformanceSettings settings;
    settings.singer = "Zoë";
    settings.endTimeUs = 900;
    seedStore.set("aaaa", settings);
    seedStore.set("bbbb", PerformanceSettings{});
    std::string error;
    ASSERT_TRUE(seedStore.save(tree.root / "seed", error));
    const std::vector<std::string> seeds = {readText(tree.root / "seed")};
    fuzz("song-defaults", seeds, [&](const std::filesystem::path& path) {
        SongDefaultsStore store;
        store.set("before", PerformanceSettings{});
        std::string loadError;
        if (store.load(path, loadError)) {
            EXPECT_EQ(loadError, "");
            for (const char* id : {"aaaa", "bbbb"})
                EXPECT_TRUE(isNormal(store.get(id, "")));
        } else {
            EXPECT_NE(loadError, "");
            EXPECT_FALSE(store.contains("aaaa") || store.contains("bbbb"));
        }
        EXPECT_FALSE(store.contains("before"));
    });
}

// No outcome is required of the load; whatever the input, the settings must end within range: one
// of the two seeded languages, a display index of at least 0, 0 to 4096 buffer frames, at most 64
// reverb presets and equalizer gains within ±12 dB.
TEST(PersistenceFuzz, UserSettingsLoadsNeverCrash) {
    FolderTree tree("fuzz-seeds");
    UserSettings changed;
    changed.language = "fr";
    changed.audio.vocal.reverbPresets.resize(1);
    std::string error;
    const UserSettingsStore store;
    ASSERT_TRUE(store.save(tree.root / "a", UserSettings{}, error));
    ASSERT_TRUE(store.save(tree.root / "b", changed, error));
    fuzz("user-settings", {readText(tree.root / "a"), readText(tree.root / "b")},
         [&](const std::filesystem::path& path) {
             UserSettings settings;
             std::string loadError;
             if (store.load(path, settings, loadError)) {
                 EXPECT_EQ(loadError, "");
             } else {
                 EXPECT_NE(loadError, "");
             }
             EXPECT_TRUE(settings.language == "en" || settings.language == "fr");
             EXPECT_GE(settings.audienceDisplayIndex, 0);
             EXPECT_TRUE(settings.audio.bufferFrames >= 0 && settings.audio.bufferFrames <= 4096);
             EXPECT_LE(settings.audio.vocal.reverbPresets.size(), 64u);
             for (const float gain : settings.audio.dsp.eqGainDb)
                 EXPECT_TRUE(gain >= -12.0f && gain <= 12.0f);
         });
}

// Every entry's singer is the given marker, so the last entry of a loaded file tells which show it
// came from; the long texts make the file big enough that a save can be caught mid-write.
Playlist largeShow(std::size_t entries, const std::string& singer) {
    Playlist show;
    for (std::size_t i = 0; i < entries; ++i) {
        PerformanceSettings settings;
        settings.singer = singer;
        show.add(tavorn::test::songOf(std::to_string(i), "Some Artist Name", "A Title Long Enough To Fill",
                                      "/karaoke/Some Artist Name/A Title Long Enough To Fill.mp3",
                                      "/karaoke/Some Artist Name/A Title Long Enough To Fill.cdg"),
                 settings);
    }
    return show;
}

// A child saves two large shows in turn, forever; it is killed while a temporary file is being
// written. The file at the path must then load whole as one of the two shows.
void killedSaveLeavesOldOrNew(bool xml) {
    FolderTree tree(xml ? "killed-save-xml" : "killed-save-json");
    const auto path = tree.root / "show";
    auto temp = path;
    temp += ".tmp";
    const PlaylistPersistence persistence;
    const auto save = [&](const Playlist& show, std::string& error) {
        return xml ? persistence.saveXml(show, path, error) : persistence.saveJson(show, path, error);
    };
    // Different sizes, 3000 and 4500 entries, let the entry count tell the two shows apart.
    const Playlist first = largeShow(3000, "first");
    const Playlist second = largeShow(4500, "second");
    std::string error;
    ASSERT_TRUE(save(first, error)) << error;

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Removes any temporary file left by the previous round's killed child, so the wait below
        // only sees one made by the new child.
        std::filesystem::remove(temp);
        // Flushing stdio before fork keeps buffered output from being written twice, once by each
        // process.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop and ends only by SIGKILL, so it never returns into the
        // test.
        if (child == 0) {
            std::string childError;
            for (;;) {
                save(second, childError);
                save(first, childError);
            }
        }
        // Kill while the child holds a temporary file open: after it was created, before its rename.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool writing = false;
        // Busy-polls for the temporary file and gives up after 20 seconds, which the check after
        // waitpid reports.
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            writing = std::filesystem::exists(temp, ec);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(writing) << "the child never wrote a temporary file";

        Playlist loaded;
        const bool ok = xml ? persistence.loadXml(path, loaded, error) : persistence.loadJson(path, loaded, error);
        // The load must succeed, so no partial write may ever reach the real path, and the count
        // and last singer must both belong to the same show.
        ASSERT_TRUE(ok) << error;
        const std::size_t count = loaded.entries.size();
        ASSERT_TRUE(count == first.entries.size() || count == second.entries.size()) << count;
        EXPECT_EQ(loaded.entries.back().performance.singer, count == first.entries.size() ? "first" : "second");
    }
}

// The same interrupted-save check runs once for each format.
TEST(PersistenceInterruptedSave, KilledJsonSaveLeavesOldOrNewFile) { killedSaveLeavesOldOrNew(false); }

TEST(PersistenceInterruptedSave, KilledXmlSaveLeavesOldOrNewFile) { killedSaveLeavesOldOrNew(true); }

} // namespace
