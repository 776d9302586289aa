// The playlist JSON file: exact text written, what a load accepts and refuses, texts of any bytes, and
// safe replacement.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "PersistenceFiles.h"
#include "PlaylistFixtures.h"
#include "persistence/PlaylistPersistence.h"
#include "support/FolderTree.h"

namespace {

using tavorn::persistence::PlaylistPersistence;
using tavorn::playlist::Playlist;
using tavorn::test::FolderTree;
using tavorn::test::readText;
using tavorn::test::writeText;

const std::string kTwoEntryText = R"({
  "entries": [
    {
      "performance": {
        "endTimeUs": -1,
        "fadeDurationMs": 100,
        "fadeNextSong": true,
        "pitchSemitones": 0.1,
        "singer": "Ana",
        "startTimeUs": 0,
        "tempoPercent": 100.0
      },
      "song": {
        "artist": "Artist",
        "cdgPath": "/k/a/Artist - Song.cdg",
        "id": "0123456789abcdef",
        "mp3Path": "/k/a/Artist - Song.mp3",
        "title": "Song"
      }
    },
    {
      "performance": {
        "endTimeUs": 61000000,
        "fadeDurationMs": 4000,
        "fadeNextSong": false,
        "pitchSemitones": -2.5,
        "singer": "",
        "startTimeUs": 1000000,
        "tempoPercent": 87.5
      },
      "song": {
        "artist": "",
        "cdgPath": "rel/b.cdg",
        "id": "fedcba9876543210",
        "mp3Path": "rel/b.mp3",
        "title": "A & <B>"
      }
    }
  ],
  "format": "TAVORN-CDG-PLAYER-PLAYLIST",
  "schemaVersion": 2
}
)";

// Saving twoEntryShow must produce kTwoEntryText byte for byte. Loading that file back must give
// twoEntryShowAsLoaded: fade raised to 250 and the entries renumbered from 1.
TEST(PlaylistJson, TwoEntriesAreWrittenExactlyAndReadBackNormalisedAndRenumbered) {
    FolderTree tree("playlist-json");
    const auto path = tree.root / "show.tavornplaylist.json";
    const PlaylistPersistence persistence;
    // Starting from "stale" shows that a successful save clears the error text rather than leaving
    // it untouched.
    std::string error = "stale";
    ASSERT_TRUE(persistence.saveJson(tavorn::test::twoEntryShow(), path, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(readText(path), kTwoEntryText);
    // A successful save leaves nothing at the target name plus ".tmp".
    EXPECT_FALSE(std::filesystem::exists(tree.root / "show.tavornplaylist.json.tmp"));

    Playlist loaded;
    // Pre-existing comment: replaced as a whole, running number included.
    loaded.add({}, {}); // replaced as a whole, running number included
    ASSERT_TRUE(persistence.loadJson(path, loaded, error)) << error;
    tavorn::test::expectSameEntries(loaded, tavorn::test::twoEntryShowAsLoaded());
    // An entry identifier is the song id, a dash and the running number padded to eight digits, so
    // the first loaded entry is "…-00000001".
    EXPECT_EQ(loaded.entries[0].entryId, "0123456789abcdef-00000001");
    loaded.add({}, {});
    // The next number after a load is the loaded count plus one. With two loaded entries and an
    // empty song id, that gives "-00000003". The dummy entry added before the load does not count.
    EXPECT_EQ(loaded.entries.back().entryId, "-00000003");
}

TEST(PlaylistJson, EmptyPlaylistRoundTrip) {
    FolderTree tree("playlist-json");
    const auto path = tree.root / "empty.json";
    const PlaylistPersistence persistence;
    std::string error;
    ASSERT_TRUE(persistence.saveJson(Playlist{}, path, error)) << error;
    // An empty playlist is written as "entries": [] with the same sorted keys and a final newline.
    EXPECT_EQ(readText(path),
              "{\n  \"entries\": [],\n  \"format\": \"TAVORN-CDG-PLAYER-PLAYLIST\",\n  \"schemaVersion\": 2\n}\n");
    // Loading the empty file replaces a two-entry show. The following add then starts again at
    // number 1.
    Playlist loaded = tavorn::test::twoEntryShow();
    ASSERT_TRUE(persistence.loadJson(path, loaded, error)) << error;
    EXPECT_TRUE(loaded.entries.empty());
    loaded.add({}, {});
    EXPECT_EQ(loaded.entries.back().entryId, "-00000001");
}

// Every malformed input leaves the caller's playlist exactly as it was.
TEST(PlaylistJson, LoadRefusalsTable) {
    // Refusals that pass on a JSON library exception carry this prefix followed by the exception's
    // own message.
    const std::string prefix = "Unable to load playlist JSON: ";
    // A valid header left open at the start of the entries array, so entry cases only append
    // entries and the closing brackets.
    const std::string entryHead = R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":2,"entries":[)";
    struct Case {
        const char* name;
        std::string text;
        std::string error; // exact, or a prefix when it ends in "..."
    };
    // "schema huge" is 4294967298, which is 2^32 + 2. A read that kept only the low 32 bits would
    // see 2, so its refusal shows no such narrowing. A top-level array or string reaches value()
    // and raises type_error 306 instead of the format message.
    const std::vector<Case> cases = {
        {"format in other case", R"({"format":"tavorn-cdg-player-playlist","schemaVersion":2})",
         "This is not a TAVORN CDG Player playlist."},
        {"format missing", R"({"schemaVersion":2})", "This is not a TAVORN CDG Player playlist."},
        {"top-level array", "[]", prefix + "[json.exception.type_error.306] cannot use value() with array"},
        {"top-level string", "\"x\"", prefix + "[json.exception.type_error.306] cannot use value() with string"},
        {"format a number", R"({"format":1})",
         prefix + "[json.exception.type_error.302] type must be string, but is number"},
        {"schema missing", R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST"})", "Unsupported playlist JSON schema version."},
        {"schema 0", R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":0})",
         "Unsupported playlist JSON schema version."},
        {"schema 3", R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":3})",
         "Unsupported playlist JSON schema version."},
        {"schema huge", R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":4294967298})",
         "Unsupported playlist JSON schema version."},
        {"schema text", R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":"2"})",
         prefix + "[json.exception.type_error.302] type must be number, but is string"},
        {"title a number", entryHead + R"({"song":{"title":5}}]})",
         prefix + "[json.exception.type_error.302] type must be string, but is number"},
        {"fadeNextSong 1", entryHead + R"({"song":{},"performance":{"fadeNextSong":1}}]})",
         prefix + "[json.exception.type_error.302] type must be boolean, but is number"},
        {"pitch as text", entryHead + R"({"song":{},"performance":{"pitchSemitones":"1"}}]})",
         prefix + "[json.exception.type_error.302] type must be number, but is string"},
        {"start true", entryHead + R"({"song":{},"performance":{"startTimeUs":true}}]})",
         prefix + "[json.exception.type_error.302] type must be number, but is boolean"},
        {"type error in the last entry", entryHead + R"({"song":{}},{"song":{"id":null}}]})",
         prefix + "[json.exception.type_error.302] type must be string, but is null"},
        {"comment", "{\"format\":\"TAVORN-CDG-PLAYER-PLAYLIST\",/*x*/\"schemaVersion\":2}",
         prefix + "[json.exception.parse_error.101] parse error at line 1, column 40: ..."},
        {"trailing text", R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":2} x)",
         prefix + "[json.exception.parse_error.101] parse error at line 1, column 59: ..."},
        {"invalid UTF-8", "{\"format\":\"TAVORN-CDG-PLAYER-PLAYLIST\",\"x\":\"\xff\"}",
         prefix + "[json.exception.parse_error.101] ..."},
        {"empty file", "", prefix + "[json.exception.parse_error.101] parse error at line 1, column 1: ..."},
    };
    const PlaylistPersistence persistence;
    FolderTree tree("playlist-json");
    const auto path = tree.root / "bad.json";
    // Every case reuses one file name; writeText overwrites it before each load.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, c.text);
        // Each load starts from a fresh two-entry show. The check at the end of the loop can then
        // prove the refusal left it untouched, even when the failure is in the last entry after
        // earlier ones were read.
        Playlist playlist = tavorn::test::twoEntryShow();
        std::string error;
        EXPECT_FALSE(persistence.loadJson(path, playlist, error));
        // An expected text ending in "..." is compared only up to those dots, because the parser's
        // full message is not pinned. The size check keeps a bare "..." from matching everything.
        if (c.error.size() > 3 && c.error.compare(c.error.size() - 3, 3, "...") == 0) {
            const std::string start = c.error.substr(0, c.error.size() - 3);
            EXPECT_EQ(error.substr(0, start.size()), start) << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
        tavorn::test::expectSameEntries(playlist, tavorn::test::twoEntryShow());
    }
    Playlist playlist = tavorn::test::twoEntryShow();
    std::string error;
    // A file that does not exist fails before parsing. It gives its own message without the
    // exception prefix.
    EXPECT_FALSE(persistence.loadJson(tree.root / "missing.json", playlist, error));
    EXPECT_EQ(error, "Unable to open playlist JSON file.");
    tavorn::test::expectSameEntries(playlist, tavorn::test::twoEntryShow());
}

// Inputs that load: which entries come in, with which settings.
TEST(PlaylistJson, LoadAcceptsTable) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> titles;
    };
    // A valid header left open after schemaVersion, so a case adds its own entries member and the
    // closing brace.
    const std::string v2 = R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":2,)";
    // Schema 1 is read like 2. A fraction such as 2.9 is truncated to 2, and true counts as 1. A
    // missing entries member, or one that is not an array, loads an empty show. Entries that are
    // not objects, or whose song is not an object, are skipped. {"song":{}} is kept with an empty
    // title. Unknown top-level members and a leading byte-order mark are accepted.
    const std::vector<Case> cases = {
        {"schema 1 like 2",
         R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":1,"entries":[{"song":{"title":"a"}}]})",
         {"a"}},
        {"schema 2.9 reads as 2",
         R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":2.9,"entries":[{"song":{"title":"a"}}]})",
         {"a"}},
        {"schema true reads as 1", R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":true})", {}},
        {"entries missing", R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":2})", {}},
        {"entries an object", v2 + R"("entries":{"song":{"title":"a"}}})", {}},
        {"entries a string", v2 + R"("entries":"a"})", {}},
        {"skips non-objects and entries without a song object",
         v2 +
             R"("entries":[5,{"performance":{}},{"song":null},{"song":[]},{"song":{"title":"kept"}},{"song":{}}],"extra":1})",
         {"kept", ""}},
        {"byte-order mark", "\xef\xbb\xbf" + v2 + R"("entries":[{"song":{"title":"bom"}}]})", {"bom"}},
    };
    const PlaylistPersistence persistence;
    FolderTree tree("playlist-json");
    const auto path = tree.root / "ok.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, c.text);
        Playlist playlist = tavorn::test::twoEntryShow();
        // Success must clear the stale error, just as a save does.
        std::string error = "stale";
        ASSERT_TRUE(persistence.loadJson(path, playlist, error)) << error;
        EXPECT_EQ(error, "");
        // The loaded entries replace the fixture's two entries; they are not appended to them.
        ASSERT_EQ(playlist.entries.size(), c.titles.size());
        for (std::size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_EQ(playlist.entries[i].song.title, c.titles[i]);
            // Numbers follow the order of the kept entries only. In the skip case, "kept" gets 1
            // and the empty song gets 2, however many entries were skipped before them.
            EXPECT_EQ(playlist.entries[i].entryId,
                      tavorn::playlist::Playlist::makeEntryId(i + 1, playlist.entries[i].song));
        }
    }
}

TEST(PlaylistJson, PerformanceConversionsAndDefaults) {
    FolderTree tree("playlist-json");
    const auto path = tree.root / "show.json";
    // Entry one feeds a boolean to fadeDurationMs and a fraction to startTimeUs; its tempo is
    // below the minimum. Entry two has a null performance, and entry three has values past both
    // ends of their ranges.
    writeText(path, R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":2,"entries":[
        {"song":{"id":"s"},"performance":{"fadeDurationMs":true,"startTimeUs":1.9,"tempoPercent":10,"endTimeUs":2}},
        {"song":{"id":"t"},"performance":null},
        {"song":{"id":"u"},"performance":{"fadeDurationMs":-1e300,"endTimeUs":18446744073709551615,"singer":"Bo"}}]})");
    Playlist playlist;
    std::string error;
    const PlaylistPersistence persistence;
    ASSERT_TRUE(persistence.loadJson(path, playlist, error)) << error;
    ASSERT_EQ(playlist.entries.size(), 3u);
    const auto& a = playlist.entries[0].performance;
    // true reads as 1 and is raised to the 250 ms minimum. Yet startTimeUs:true is refused in
    // LoadRefusalsTable, so the two fields do not take booleans alike.
    EXPECT_EQ(a.fadeDurationMs, 250);
    // 1.9 is truncated toward zero to 1, and tempo 10 is raised to the minimum of 50.
    EXPECT_EQ(a.startTimeUs, 1);
    EXPECT_EQ(a.tempoPercent, 50.0);
    EXPECT_EQ(a.endTimeUs, 2);
    const auto& b = playlist.entries[1].performance;
    // A null performance object gives all defaults: fade 4000 ms, no end (-1) and tempo 100.
    EXPECT_EQ(b.fadeDurationMs, 4000);
    EXPECT_EQ(b.endTimeUs, -1);
    EXPECT_EQ(b.tempoPercent, 100.0);
    const auto& c = playlist.entries[2].performance;
    // -1e300 is raised to 250. 18446744073709551615 (2^64 − 1) is clamped to INT64_MAX instead of
    // wrapping to a negative number.
    EXPECT_EQ(c.fadeDurationMs, 250);
    EXPECT_EQ(c.endTimeUs, INT64_MAX);
    EXPECT_EQ(c.singer, "Bo");
}

// Texts that are UTF-8 are written as they always were, escapes and all, with nothing beside them.
TEST(PlaylistJson, Utf8TextsAreWrittenAsBefore) {
    Playlist show;
    tavorn::playlist::PerformanceSettings settings;
    settings.singer = "Zo\xC3\xAB \xF0\x9F\x8E\xA4";
    show.add(tavorn::test::songOf("0123456789abcdef", "100%", "\\ \"Quoted\"", "/music/100% - \\ \"Quoted\".mp3",
                                  "/music/100% - \\ \"Quoted\".cdg"),
             settings);
    FolderTree tree("playlist-json");
    const auto path = tree.root / "show.json";
    std::string error;
    ASSERT_TRUE(PlaylistPersistence().saveJson(show, path, error)) << error;
    // Only the backslash and quotes are escaped. No "…Bytes" member appears, because every text
    // here is well-formed UTF-8.
    EXPECT_EQ(readText(path), R"({
  "entries": [
    {
      "performance": {
        "endTimeUs": -1,
        "fadeDurationMs": 4000,
        "fadeNextSong": false,
        "pitchSemitones": 0.0,
        "singer": "Zoë 🎤",
        "startTimeUs": 0,
        "tempoPercent": 100.0
      },
      "song": {
        "artist": "100%",
        "cdgPath": "/music/100% - \\ \"Quoted\".cdg",
        "id": "0123456789abcdef",
        "mp3Path": "/music/100% - \\ \"Quoted\".mp3",
        "title": "\\ \"Quoted\""
      }
    }
  ],
  "format": "TAVORN-CDG-PLAYER-PLAYLIST",
  "schemaVersion": 2
}
)");
}

// A text that is not UTF-8 is written readable, and its bytes beside it as hexadecimal digits.
TEST(PlaylistJson, TextsThatAreNotUtf8KeepTheirBytesBesideThem) {
    Playlist show;
    tavorn::playlist::PerformanceSettings settings;
    // The literal is split because a C++ hex escape takes every following hex digit; "\xE9e" would
    // otherwise be one escape, not 0xE9 followed by 'e'.
    settings.singer = "Ren\xE9"
                      "e";
    show.add(tavorn::test::songOf("0123456789abcdef", "Caf\xE9", "D\xE9j\xE0 Vu", "/music/Caf\xE9 - D\xE9j\xE0 Vu.mp3",
                                  "/music/Caf\xE9 - D\xE9j\xE0 Vu.cdg"),
             settings);
    FolderTree tree("playlist-json");
    const auto path = tree.root / "show.json";
    std::string error;
    ASSERT_TRUE(PlaylistPersistence().saveJson(show, path, error)) << error;
    // Each text that is not UTF-8 is written with U+FFFD for every bad byte. Beside it, under the
    // key plus "Bytes", its raw bytes appear as lowercase hex; for example "Caf\xE9" becomes
    // "436166e9". Key sorting puts that member right after its text. The id is ASCII, so it gets
    // none.
    EXPECT_EQ(readText(path), R"({
  "entries": [
    {
      "performance": {
        "endTimeUs": -1,
        "fadeDurationMs": 4000,
        "fadeNextSong": false,
        "pitchSemitones": 0.0,
        "singer": "Ren�e",
        "singerBytes": "52656ee965",
        "startTimeUs": 0,
        "tempoPercent": 100.0
      },
      "song": {
        "artist": "Caf�",
        "artistBytes": "436166e9",
        "cdgPath": "/music/Caf� - D�j� Vu.cdg",
        "cdgPathBytes": "2f6d757369632f436166e9202d2044e96ae02056752e636467",
        "id": "0123456789abcdef",
        "mp3Path": "/music/Caf� - D�j� Vu.mp3",
        "mp3PathBytes": "2f6d757369632f436166e9202d2044e96ae02056752e6d7033",
        "title": "D�j� Vu",
        "titleBytes": "44e96ae0205675"
      }
    }
  ],
  "format": "TAVORN-CDG-PLAYER-PLAYLIST",
  "schemaVersion": 2
}
)");
}

// Every name comes back byte for byte, and a reader that knows only the usual members (as this
// program's readers did before the bytes were kept) still loads the file and gets the readable texts.
TEST(PlaylistJson, NamesOfAnyBytesComeBackExactly) {
    FolderTree tree("playlist-json");
    // The playlist file's own name holds a non-UTF-8 byte, so opening and replacing it must pass
    // the name through byte for byte.
    const auto path = tree.root / "Caf\xE9 show.json";
    const PlaylistPersistence persistence;
    std::string error;
    ASSERT_TRUE(persistence.saveJson(tavorn::test::showOfNames(), path, error)) << error;
    Playlist loaded;
    ASSERT_TRUE(persistence.loadJson(path, loaded, error)) << error;
    tavorn::test::expectSameEntries(loaded, tavorn::test::showOfNames());

    std::ifstream in(path, std::ios::binary);
    // A plain parse with the JSON library plays the reader that knows only the usual members. It
    // also proves the file is valid UTF-8 JSON despite the raw names.
    const nlohmann::json document = nlohmann::json::parse(in);
    ASSERT_EQ(document.value("schemaVersion", 0), 2);
    const auto& cases = tavorn::test::namesOfAnyBytes();
    ASSERT_EQ(document["entries"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string& stem = cases[i].stem;
        const std::string& readable = cases[i].readable;
        const nlohmann::json& song = document["entries"][i]["song"];
        const nlohmann::json& performance = document["entries"][i]["performance"];
        struct Member {
            const nlohmann::json& object;
            const char* key;
            std::string exact;
            std::string readable;
        };
        // For each member, the expected value is the text split and built the same way showOfNames
        // builds it from the stem. exact is built from the raw stem and readable from the readable
        // column, side by side.
        const Member members[] = {
            {song, "id", stem, readable},
            {song, "artist", stem.substr(0, stem.find(" - ")), readable.substr(0, readable.find(" - "))},
            {song, "title", stem.substr(stem.find(" - ") + 3), readable.substr(readable.find(" - ") + 3)},
            {song, "mp3Path", "/music/" + stem + ".mp3", "/music/" + readable + ".mp3"},
            {song, "cdgPath", "/music/" + stem + ".cdg", "/music/" + readable + ".cdg"},
            {performance, "singer", stem, readable},
        };
        std::size_t added = 0;
        for (const Member& member : members) {
            EXPECT_EQ(member.object.value(member.key, ""), member.readable) << member.key;
            // Beside each text that is not UTF-8, and only there.
            const bool exact = member.exact == member.readable;
            EXPECT_EQ(member.object.contains(std::string(member.key) + "Bytes"), !exact) << member.key;
            added += exact ? 0 : 1;
        }
        // An entry has five song members and seven performance members, plus one for each "…Bytes"
        // member. For the Latin-1 case, all six texts are invalid, so the total is 12 + 6 = 18.
        EXPECT_EQ(song.size() + performance.size(), 5 + 7 + added) << "nothing else is added";
    }
}

// The added member is taken only when it fits the text beside it; otherwise the text is, and the load
// goes on. The text itself keeps its type rule.
TEST(PlaylistJson, AddedBytesThatDoNotFitTheTextAreIgnored) {
    struct Case {
        const char* name;
        std::string members; // of the song object
        std::string mp3Path; // as loaded
    };
    // An mp3Path of "a" followed by the UTF-8 form of U+FFFD, which is what a save writes for the
    // bytes 'a', 0xE9.
    const std::string readable = "\"mp3Path\":\"a\xEF\xBF\xBD\"";
    // The bytes are taken only when they are a string of an even number of hex digits, in either
    // case, and their readable form equals the text beside them. Otherwise the text itself becomes
    // the path, and a lone "…Bytes" member gives an empty path.
    const std::vector<Case> cases = {
        {"lowercase digits", readable + R"(,"mp3PathBytes":"61e9")", "a\xE9"},
        {"uppercase digits", readable + R"(,"mp3PathBytes":"61E9")", "a\xE9"},
        {"a number", readable + R"(,"mp3PathBytes":61)", "a\xEF\xBF\xBD"},
        {"null", readable + R"(,"mp3PathBytes":null)", "a\xEF\xBF\xBD"},
        {"an odd number of digits", readable + R"(,"mp3PathBytes":"61e")", "a\xEF\xBF\xBD"},
        {"not digits", readable + R"(,"mp3PathBytes":"61zz")", "a\xEF\xBF\xBD"},
        {"stale after the text was edited by hand", R"("mp3Path":"b.mp3","mp3PathBytes":"61e9")", "b.mp3"},
        {"bytes that are UTF-8 of another text", R"("mp3Path":"b.mp3","mp3PathBytes":"612e6d7033")", "b.mp3"},
        {"without its text", R"("mp3PathBytes":"61e9")", ""},
    };
    const std::string head = R"({"format":"TAVORN-CDG-PLAYER-PLAYLIST","schemaVersion":2,"entries":[{"song":{)";
    const PlaylistPersistence persistence;
    FolderTree tree("playlist-json");
    const auto path = tree.root / "added.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, head + c.members + "}}]}");
        Playlist playlist;
        std::string error;
        ASSERT_TRUE(persistence.loadJson(path, playlist, error)) << error;
        ASSERT_EQ(playlist.entries.size(), 1u);
        // native() compares the stored bytes of the path, so a raw 0xE9 and its U+FFFD form are
        // told apart.
        EXPECT_EQ(playlist.entries[0].song.mp3Path.native(), c.mp3Path);
    }

    // Valid bytes beside a text of the wrong type do not rescue it. The type error still refuses
    // the whole load and leaves the show as it was.
    writeText(path, head + R"("mp3Path":5,"mp3PathBytes":"61e9"}}]})");
    Playlist playlist = tavorn::test::twoEntryShow();
    std::string error;
    EXPECT_FALSE(persistence.loadJson(path, playlist, error));
    EXPECT_EQ(error,
              "Unable to load playlist JSON: [json.exception.type_error.302] type must be string, but is number");
    tavorn::test::expectSameEntries(playlist, tavorn::test::twoEntryShow());
}

// Saving goes through a temporary file: whatever fails, the previous show stays whole.
TEST(PlaylistJson, FailedSavesKeepThePreviousShow) {
    FolderTree tree("playlist-json");
    const auto path = tree.root / "show.json";
    const PlaylistPersistence persistence;
    std::string error;
    ASSERT_TRUE(persistence.saveJson(tavorn::test::twoEntryShow(), path, error));
    const std::string previous = readText(path);

    Playlist bigger = tavorn::test::twoEntryShow();
    bigger.add(tavorn::test::songOf("x", "X", "Y", "x.mp3", "x.cdg"), {});
    // The helper prepares the temporary-file location for this target. The save of a bigger show
    // must then fail while writing and keep the previous text whole.
    const auto temp = tavorn::test::makeTempFileFull(path);
    EXPECT_FALSE(persistence.saveJson(bigger, path, error));
    EXPECT_EQ(error, "Unable to write playlist JSON file.");
    EXPECT_EQ(readText(path), previous);
    // symlink_status does not follow links, so even a dangling link at the temporary path would
    // count as left behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp))) << "no temporary file left behind";

    // A save never creates a missing parent folder; it fails at creating the temporary file
    // instead.
    EXPECT_FALSE(persistence.saveJson(bigger, tree.root / "no-such-folder" / "show.json", error));
    EXPECT_EQ(error, "Unable to create playlist JSON file.");
    EXPECT_FALSE(std::filesystem::exists(tree.root / "no-such-folder"));

    // The target name is a non-empty folder, so only the final replace step fails. rfind(…, 0) ==
    // 0 checks that the error starts with the prefix, and a system message follows it.
    const auto folderTarget = tree.folder("taken.json");
    tree.file("taken.json/inside");
    EXPECT_FALSE(persistence.saveJson(bigger, folderTarget, error));
    EXPECT_EQ(error.rfind("Unable to replace playlist JSON file: ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(tree.root / "taken.json.tmp"));
}

} // namespace
