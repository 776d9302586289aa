// Normalisation of performance settings and the per-song defaults store with its file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PersistenceFiles.h"
#include "persistence/SongDefaultsStore.h"
#include "support/FolderTree.h"

namespace {

using tavorn::persistence::SongDefaultsStore;
using tavorn::playlist::PerformanceSettings;
using tavorn::test::FolderTree;
using tavorn::test::readText;
using tavorn::test::writeText;

// Builds a record from the five numeric fields only, so the singer and the fade switch keep the
// type's defaults and each case differs only in what it names.
PerformanceSettings settingsOf(double pitch, double tempo, std::int32_t fadeMs, std::int64_t startUs,
                               std::int64_t endUs) {
    PerformanceSettings settings;
    settings.pitchSemitones = pitch;
    settings.tempoPercent = tempo;
    settings.fadeDurationMs = fadeMs;
    settings.startTimeUs = startUs;
    settings.endTimeUs = endUs;
    return settings;
}

// Compares field by field instead of with ==, so a failure points at the field that differs. The
// doubles are compared exactly, which works because every expected value is either an input kept
// as it is or a whole-number bound such as 12 or 150.
void expectSame(const PerformanceSettings& actual, const PerformanceSettings& expected) {
    EXPECT_EQ(actual.singer, expected.singer);
    EXPECT_EQ(actual.pitchSemitones, expected.pitchSemitones);
    EXPECT_EQ(actual.tempoPercent, expected.tempoPercent);
    EXPECT_EQ(actual.fadeNextSong, expected.fadeNextSong);
    EXPECT_EQ(actual.fadeDurationMs, expected.fadeDurationMs);
    EXPECT_EQ(actual.startTimeUs, expected.startTimeUs);
    EXPECT_EQ(actual.endTimeUs, expected.endTimeUs);
}

TEST(SongDefaultsNormalized, ClampsEachFieldAndCorrectsTheEndAgainstTheCorrectedStart) {
    struct Case {
        const char* name;
        PerformanceSettings in;
        PerformanceSettings out;
    };
    const std::vector<Case> cases = {
        {"defaults stay", settingsOf(0, 100, 4000, 0, -1), settingsOf(0, 100, 4000, 0, -1)},
        {"fade 0 to 250", settingsOf(0, 100, 0, 0, -1), settingsOf(0, 100, 250, 0, -1)},
        {"fade 20000 to 15000", settingsOf(0, 100, 20000, 0, -1), settingsOf(0, 100, 15000, 0, -1)},
        {"negative fade", settingsOf(0, 100, -7, 0, -1), settingsOf(0, 100, 250, 0, -1)},
        {"start -5 to 0", settingsOf(0, 100, 4000, -5, -1), settingsOf(0, 100, 4000, 0, -1)},
        {"pitch 13.5", settingsOf(13.5, 100, 4000, 0, -1), settingsOf(12, 100, 4000, 0, -1)},
        {"pitch -20", settingsOf(-20, 100, 4000, 0, -1), settingsOf(-12, 100, 4000, 0, -1)},
        {"tempo 20", settingsOf(0, 20, 4000, 0, -1), settingsOf(0, 50, 4000, 0, -1)},
        {"tempo 400", settingsOf(0, 400, 4000, 0, -1), settingsOf(0, 150, 4000, 0, -1)},
        {"end equal to start", settingsOf(0, 100, 4000, 100, 100), settingsOf(0, 100, 4000, 100, -1)},
        {"end before start", settingsOf(0, 100, 4000, 100, 50), settingsOf(0, 100, 4000, 100, -1)},
        {"end 0 start 0", settingsOf(0, 100, 4000, 0, 0), settingsOf(0, 100, 4000, 0, -1)},
        {"end after start kept", settingsOf(0, 100, 4000, 100, 101), settingsOf(0, 100, 4000, 100, 101)},
        {"end 0 after corrected start", settingsOf(0, 100, 4000, -100, 0), settingsOf(0, 100, 4000, 0, -1)},
        {"negative end stays", settingsOf(0, 100, 4000, 500, -5), settingsOf(0, 100, 4000, 500, -5)},
    };
    // Each case also normalises its own result again and expects no change, so normalized must be
    // idempotent. The "end 0 after corrected start" row shows the end is checked against the start
    // after it was clamped: start -100 becomes 0, and then end 0 is no longer after 0, so it
    // becomes -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PerformanceSettings once = SongDefaultsStore::normalized(c.in);
        expectSame(once, c.out);
        expectSame(SongDefaultsStore::normalized(once), once);
    }
}

// Every numeric field here is out of range only to make the pass do real work. The check is that
// the singer text keeps its spaces and is not trimmed, and that the fade switch is not touched.
TEST(SongDefaultsNormalized, LeavesSingerAndFadeSwitchAlone) {
    PerformanceSettings settings = settingsOf(40, 10, 1, -1, 0);
    settings.singer = "  Ana & Bo ";
    settings.fadeNextSong = true;
    const PerformanceSettings result = SongDefaultsStore::normalized(settings);
    EXPECT_EQ(result.singer, "  Ana & Bo ");
    EXPECT_TRUE(result.fadeNextSong);
}

TEST(SongDefaultsStore, GetSetAndContains) {
    SongDefaultsStore store;
    // An unknown id gives a default record whose singer is the fallback name passed to get.
    // Nothing is stored for it.
    expectSame(store.get("unknown", "Guest"), [] {
        PerformanceSettings guest;
        guest.singer = "Guest";
        return guest;
    }());
    EXPECT_FALSE(store.contains("a"));

    // A record set under an empty id is not stored, so contains("") stays false.
    store.set("", settingsOf(1, 100, 4000, 0, -1));
    EXPECT_FALSE(store.contains(""));

    // A second set for the same id replaces the first. The record is also normalised on the way
    // in: fade 100 is read back as 250.
    store.set("a", settingsOf(1, 100, 100, 0, -1));
    store.set("a", settingsOf(2, 90, 100, 0, -1));
    EXPECT_TRUE(store.contains("a"));
    const PerformanceSettings stored = store.get("a", "Guest");
    EXPECT_EQ(stored.singer, "") << "a stored empty singer is not replaced by the fallback";
    EXPECT_EQ(stored.pitchSemitones, 2.0);
    EXPECT_EQ(stored.tempoPercent, 90.0);
    EXPECT_EQ(stored.fadeDurationMs, 250);
}

TEST(SongDefaultsStoreFile, EmptyStoreIsWrittenExactly) {
    FolderTree tree("song-defaults");
    const auto path = tree.root / "song-defaults.json";
    SongDefaultsStore store;
    // The error string starts with a value so the test can see that a successful save clears it.
    std::string error = "stale";
    ASSERT_TRUE(store.save(path, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(readText(path),
              "{\n"
              "  \"format\": \"TAVORN-CDG-PLAYER-SONG-DEFAULTS\",\n"
              "  \"schemaVersion\": 1,\n"
              "  \"songs\": {}\n"
              "}\n");
    // The save writes through a ".tmp" file next to the target, and no trace of that file may
    // remain after a successful save.
    EXPECT_FALSE(std::filesystem::exists(tree.root / "song-defaults.json.tmp"));
    // A load replaces the whole store. The id set after the save is gone because the file holds no
    // songs.
    store.set("x", settingsOf(0, 100, 4000, 0, -1));
    ASSERT_TRUE(store.load(path, error)) << error;
    EXPECT_FALSE(store.contains("x"));
}

TEST(SongDefaultsStoreFile, SongsAreWrittenSortedWithTheirKeysSortedAndReadBack) {
    FolderTree tree("song-defaults");
    // Ids are set in the order b then a. The file still lists songs sorted by id, orders each
    // song's keys alphabetically and prints doubles with a decimal point (0.0, 100.0).
    const auto path = tree.root / "deep" / "er" / "song-defaults.json"; // folders made on save
    SongDefaultsStore store;
    PerformanceSettings b = settingsOf(-2.5, 87.5, 3000, 1000000, 61000000);
    b.singer = "Zoë";
    b.fadeNextSong = true;
    store.set("b0000000000000002", b);
    store.set("a0000000000000001", settingsOf(0, 100, 4000, 0, -1));
    std::string error;
    ASSERT_TRUE(store.save(path, error)) << error;
    EXPECT_EQ(readText(path),
              "{\n"
              "  \"format\": \"TAVORN-CDG-PLAYER-SONG-DEFAULTS\",\n"
              "  \"schemaVersion\": 1,\n"
              "  \"songs\": {\n"
              "    \"a0000000000000001\": {\n"
              "      \"endTimeUs\": -1,\n"
              "      \"fadeDurationMs\": 4000,\n"
              "      \"fadeNextSong\": false,\n"
              "      \"pitchSemitones\": 0.0,\n"
              "      \"singer\": \"\",\n"
              "      \"startTimeUs\": 0,\n"
              "      \"tempoPercent\": 100.0\n"
              "    },\n"
              "    \"b0000000000000002\": {\n"
              "      \"endTimeUs\": 61000000,\n"
              "      \"fadeDurationMs\": 3000,\n"
              "      \"fadeNextSong\": true,\n"
              "      \"pitchSemitones\": -2.5,\n"
              "      \"singer\": \"Zoë\",\n"
              "      \"startTimeUs\": 1000000,\n"
              "      \"tempoPercent\": 87.5\n"
              "    }\n"
              "  }\n"
              "}\n");
    SongDefaultsStore loaded;
    ASSERT_TRUE(loaded.load(path, error)) << error;
    // The loaded record must equal the saved one in every field, including the non-ASCII singer,
    // the fade switch and the exact times.
    expectSame(loaded.get("b0000000000000002", ""), b);
    EXPECT_TRUE(loaded.contains("a0000000000000001"));
}

// A singer name that is not UTF-8 (a playlist entry's, taken over from a file name) saves and comes back
// byte for byte.
TEST(SongDefaultsStoreFile, SingersOfAnyBytesComeBackExactly) {
    // Both singers are byte strings that are not valid UTF-8. Each is stored under its own id so
    // the two can be checked separately after the load.
    FolderTree tree("song-defaults");
    const auto path = tree.root / "song-defaults.json";
    SongDefaultsStore store;
    PerformanceSettings latin1;
    latin1.singer = "Ren\xE9"
                    "e";
    PerformanceSettings cut;
    cut.singer = "Cut \xE2\x82";
    store.set("a0000000000000001", latin1);
    store.set("b0000000000000002", cut);
    std::string error;
    ASSERT_TRUE(store.save(path, error)) << error;
    const std::string text = readText(path);
    // The singer is saved twice: a readable "singer" text, and a "singerBytes" key right after it.
    // The load must take the original bytes from the second key, so comparing the readable text
    // alone would not prove the round trip.
    EXPECT_NE(text.find("\"singer\": \"Ren\xEF\xBF\xBD"
                        "e\",\n      \"singerBytes\": \"52656ee965\",\n"),
              std::string::npos)
        << text;
    SongDefaultsStore loaded;
    ASSERT_TRUE(loaded.load(path, error)) << error;
    EXPECT_EQ(loaded.get("a0000000000000001", "").singer, latin1.singer);
    EXPECT_EQ(loaded.get("b0000000000000002", "").singer, cut.singer);
}

// What a load makes of a file: exact error texts, and what the store holds afterwards.
TEST(SongDefaultsStoreFile, LoadTable) {
    const std::string loadPrefix = "Unable to load TAVORN song defaults: ";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::string error; // exact, before the note on the kept file
        std::vector<std::string> ids;
    };
    // The valid opening shared by the cases that differ only in "songs". It ends in a comma so
    // each case appends the rest of the object.
    const std::string head = R"({"format":"TAVORN-CDG-PLAYER-SONG-DEFAULTS","schemaVersion":1,)";
    // The format string is compared case-sensitively, and a missing format fails the same way. A
    // field of the wrong JSON type is reported with the JSON library's own text after the prefix.
    // schemaVersion 1.7 is taken as 1. A "songs" value that is not an object is ignored, and any
    // song that is not an object is skipped. One wrongly typed field in any song fails the whole
    // load, even after a valid song was read.
    const std::vector<Case> cases = {
        {"format in other case",
         R"({"format":"tavorn-cdg-player-song-defaults","schemaVersion":1})",
         false,
         "Invalid TAVORN song defaults format.",
         {}},
        {"format missing", R"({"schemaVersion":1})", false, "Invalid TAVORN song defaults format.", {}},
        {"format not a string",
         R"({"format":5})",
         false,
         loadPrefix + "[json.exception.type_error.302] type must be string, but is number",
         {}},
        {"top-level array",
         "[1,2]",
         false,
         loadPrefix + "[json.exception.type_error.306] cannot use value() with array",
         {}},
        {"schema 2",
         R"({"format":"TAVORN-CDG-PLAYER-SONG-DEFAULTS","schemaVersion":2})",
         false,
         "Unsupported TAVORN song defaults schema version.",
         {}},
        {"schema missing",
         R"({"format":"TAVORN-CDG-PLAYER-SONG-DEFAULTS"})",
         false,
         "Unsupported TAVORN song defaults schema version.",
         {}},
        {"schema as text",
         R"({"format":"TAVORN-CDG-PLAYER-SONG-DEFAULTS","schemaVersion":"1"})",
         false,
         loadPrefix + "[json.exception.type_error.302] type must be number, but is string",
         {}},
        {"schema 1.7 reads as 1",
         R"({"format":"TAVORN-CDG-PLAYER-SONG-DEFAULTS","schemaVersion":1.7,"songs":{"s":{}}})",
         true,
         "",
         {"s"}},
        {"songs missing", R"({"format":"TAVORN-CDG-PLAYER-SONG-DEFAULTS","schemaVersion":1})", true, "", {}},
        {"songs an array", head + R"("songs":[{"a":1}]})", true, "", {}},
        {"songs a string", head + R"("songs":"x"})", true, "", {}},
        {"song not an object skipped", head + R"("songs":{"a":5,"b":{}}})", true, "", {"b"}},
        {"empty key loads", head + R"("songs":{"":{}}})", true, "", {""}},
        {"fadeNextSong 1 fails all",
         head + R"("songs":{"a":{},"b":{"fadeNextSong":1}}})",
         false,
         loadPrefix + "[json.exception.type_error.302] type must be boolean, but is number",
         {}},
        {"singer a number",
         head + R"("songs":{"a":{"singer":3}}})",
         false,
         loadPrefix + "[json.exception.type_error.302] type must be string, but is number",
         {}},
        {"null is a wrong kind",
         head + R"("songs":{"a":{"pitchSemitones":null}}})",
         false,
         loadPrefix + "[json.exception.type_error.302] type must be number, but is null",
         {}},
        {"empty file",
         "",
         false,
         loadPrefix +
             "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing "
             "value - unexpected end of input; expected '[', '{', or a literal",
         {}},
        {"invalid UTF-8", head + "\"songs\":{\"\xff\":{}}}", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderTree tree("song-defaults-load");
        const auto path = tree.root / "song-defaults.json";
        writeText(path, c.text);
        SongDefaultsStore store;
        // Every file is loaded into a store that already holds "old". No case may keep it, so a
        // load empties the store whether it succeeds or fails.
        store.set("old", PerformanceSettings{});
        std::string error;
        EXPECT_EQ(store.load(path, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(error, "");
        } else if (!c.error.empty()) {
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        } else {
            // A case with no expected text only checks the parse-error prefix; the rest of that
            // message carries the library's own position and byte details.
            EXPECT_EQ(error.rfind(loadPrefix + "[json.exception.parse_error.101]", 0), 0u) << error;
        }
        EXPECT_FALSE(store.contains("old"));
        for (const auto& id : c.ids) {
            EXPECT_TRUE(store.contains(id)) << id;
        }
        // For a successful case with no ids, "a" is probed to confirm that a "songs" array or
        // string produced no entries.
        if (c.ids.empty() && c.ok) {
            EXPECT_FALSE(store.contains("a"));
        }
    }
}

// Song "a": true as the fade reads as 1 and rises to 250, start 1.9 is cut to 1, end 1e30
// saturates to INT64_MAX, pitch 99 falls to 12, and the unknown key is ignored. Song "b": fade
// 1e12 falls to 15000, start -1e30 rises to 0, and end 0 is then not after the start, so it
// becomes -1.
TEST(SongDefaultsStoreFile, ReadsConversionsAndNormalises) {
    FolderTree tree("song-defaults");
    const auto path = tree.root / "song-defaults.json";
    writeText(path, R"({"format":"TAVORN-CDG-PLAYER-SONG-DEFAULTS","schemaVersion":1,"songs":{
        "a":{"fadeDurationMs":true,"startTimeUs":1.9,"endTimeUs":1e30,"pitchSemitones":99,"unknown":[1]},
        "b":{"fadeDurationMs":1e12,"startTimeUs":-1e30,"endTimeUs":0},
        "c":{}}})");
    SongDefaultsStore store;
    std::string error;
    ASSERT_TRUE(store.load(path, error)) << error;
    expectSame(store.get("a", "x"), settingsOf(12, 100, 250, 1, INT64_MAX));
    expectSame(store.get("b", "x"), settingsOf(0, 100, 15000, 0, -1));
    // Song "c" is an empty object. It still counts as stored, so its singer is the type's default
    // rather than the fallback "x".
    expectSame(store.get("c", "x"), PerformanceSettings{});
}

TEST(SongDefaultsStoreFile, MissingFileIsAnEmptySuccess) {
    FolderTree tree("song-defaults");
    SongDefaultsStore store;
    store.set("a", PerformanceSettings{});
    std::string error = "stale";
    // A missing file is not an error. The load returns true, clears the stale text and still
    // empties the store.
    EXPECT_TRUE(store.load(tree.root / "nothing.json", error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(store.contains("a"));
}

// A refused file is moved aside by the load, so that the next save cannot destroy the defaults it holds.
TEST(SongDefaultsStoreFile, RefusedFileIsKeptAsideAndNeverOverwritten) {
    FolderTree tree("song-defaults");
    const auto path = tree.root / "song-defaults.json";
    const std::string broken =
        R"({"format":"TAVORN-CDG-PLAYER-SONG-DEFAULTS","schemaVersion":1,"songs":{"a":{"singer":1}}})";
    writeText(path, broken);
    writeText(tree.root / "song-defaults.json.unreadable", "older");

    SongDefaultsStore store;
    std::string error;
    ASSERT_FALSE(store.load(path, error));
    // The usual name ".unreadable" is already taken by an older file, so the load picks
    // ".unreadable.2" and leaves the older file's text as it was.
    const auto kept = tree.root / "song-defaults.json.unreadable.2";
    EXPECT_EQ(error,
              "Unable to load TAVORN song defaults: [json.exception.type_error.302] type must be string, but is number"
              " The file was kept as " +
                  kept.string() + ".");
    EXPECT_EQ(readText(kept), broken);
    EXPECT_EQ(readText(tree.root / "song-defaults.json.unreadable"), "older");

    // After the refusal, a save writes a new file at the original path. The kept copy must be
    // unchanged, and the new file must load.
    store.set("b", PerformanceSettings{});
    ASSERT_TRUE(store.save(path, error)) << error;
    EXPECT_EQ(readText(kept), broken);
    ASSERT_TRUE(store.load(path, error)) << error;
    EXPECT_TRUE(store.contains("b"));
}

// Save failures: the exact text, the store unchanged, and the previous file whole.
TEST(SongDefaultsStoreFile, SaveFailuresKeepThePreviousFile) {
    FolderTree tree("song-defaults");
    const auto path = tree.root / "song-defaults.json";
    SongDefaultsStore store;
    store.set("a", PerformanceSettings{});
    std::string error;
    // A first good save gives a previous file, which every failure below must leave whole. "b" is
    // added so a save that did go through would change the text.
    ASSERT_TRUE(store.save(path, error));
    const std::string previous = readText(path);
    store.set("b", PerformanceSettings{});

    // With the ".tmp" path prepared by makeTempFileFull, the save reports a write failure and the
    // target keeps its previous text. The leftover ".tmp" file is removed so later steps start
    // from a clean folder.
    tavorn::test::makeTempFileFull(path);
    EXPECT_FALSE(store.save(path, error));
    EXPECT_EQ(error, "Unable to write TAVORN song defaults file.");
    EXPECT_EQ(readText(path), previous);
    std::filesystem::remove(tree.root / "song-defaults.json.tmp");

    // Identifiers are the scan's hexadecimal digits; one that is not UTF-8 has no readable stand-in, since
    // two such keys could become the same text.
    store.set("c\xff", PerformanceSettings{});
    // The JSON library refuses to dump a key that is not UTF-8. The save reports the library's
    // text, the file on disk is untouched, and the key stays in the store. The store is then reset
    // so later steps fail only for their own reason.
    EXPECT_FALSE(store.save(path, error));
    EXPECT_EQ(
        error.rfind("Unable to save TAVORN song defaults: [json.exception.type_error.316] invalid UTF-8 byte at index ",
                    0),
        0u)
        << error;
    EXPECT_EQ(readText(path), previous);
    EXPECT_TRUE(store.contains("c\xff"));
    store = SongDefaultsStore{};
    store.set("b", PerformanceSettings{});

    // The parent of this target is a regular file, so no folders can be made under it and the save
    // fails with the general save text.
    const auto underFile = tree.file("plain") / "song-defaults.json";
    EXPECT_FALSE(store.save(underFile, error));
    EXPECT_EQ(error.rfind("Unable to save TAVORN song defaults: ", 0), 0u) << error;

    // A non-empty folder sits at the target path, so the final replace step fails. The message
    // must carry a reason after its prefix, and the ".tmp" file must not be left behind.
    const auto folderTarget = tree.folder("target/song-defaults.json");
    tree.file("target/song-defaults.json/inside");
    EXPECT_FALSE(store.save(folderTarget, error));
    EXPECT_EQ(error.rfind("Unable to replace TAVORN song defaults file: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("Unable to replace TAVORN song defaults file: ").size());
    EXPECT_FALSE(std::filesystem::exists(tree.root / "target/song-defaults.json.tmp"));
}

// A file this user may not read: the open text, and the file stays where it is when this user may not
// move it either.
TEST(SongDefaultsStoreFile, UnreadableFileGivesTheOpenText) {
    // Needs a folder that an unprivileged user can reach, and a way to run code as that user. If
    // either is missing, the test skips instead of failing.
    FolderTree tree("song-defaults", FolderTree::Reach::Everyone);
    if (!tavorn::test::reachableByEveryone(tree.root)) {
        GTEST_SKIP() << "no unprivileged user can reach " << tree.root;
    }
    const auto path = tree.root / "song-defaults.json";
    writeText(path, "{}");
    // With every permission bit removed, the unprivileged user can neither open the file nor move
    // it aside. The result string is "0 " followed by the error text, and the file must stay at
    // its path.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const auto result = tavorn::test::runUnprivileged([&] {
        SongDefaultsStore store;
        std::string error;
        return std::to_string(store.load(path, error)) + " " + error;
    });
    if (!result) {
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    }
    EXPECT_EQ(*result,
              "0 Unable to open TAVORN song defaults file. The file could not be kept aside and the next "
              "save replaces it: Permission denied.");
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
