// The playlist XML file: exact text written, the text conversions on reading, names of any bytes, refusals
// and safe replacement.
#include <gtest/gtest.h>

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

// Unlike JSON, elements keep a fixed order rather than an alphabetical one. 0.1 is printed with 17
// significant digits, tempo 100 has no decimal point, and &, < and > become entities. An empty
// text is written as an open and a close tag.
const std::string kTwoEntryText = R"(<?xml version="1.0" encoding="UTF-8"?>
<tavornPlaylist format="TAVORN-CDG-PLAYER-PLAYLIST" schemaVersion="2">
  <entry>
    <song>
      <id>0123456789abcdef</id>
      <artist>Artist</artist>
      <title>Song</title>
      <mp3Path>/k/a/Artist - Song.mp3</mp3Path>
      <cdgPath>/k/a/Artist - Song.cdg</cdgPath>
    </song>
    <performance>
      <singer>Ana</singer>
      <pitchSemitones>0.10000000000000001</pitchSemitones>
      <tempoPercent>100</tempoPercent>
      <fadeNextSong>true</fadeNextSong>
      <fadeDurationMs>100</fadeDurationMs>
      <startTimeUs>0</startTimeUs>
      <endTimeUs>-1</endTimeUs>
    </performance>
  </entry>
  <entry>
    <song>
      <id>fedcba9876543210</id>
      <artist></artist>
      <title>A &amp; &lt;B&gt;</title>
      <mp3Path>rel/b.mp3</mp3Path>
      <cdgPath>rel/b.cdg</cdgPath>
    </song>
    <performance>
      <singer></singer>
      <pitchSemitones>-2.5</pitchSemitones>
      <tempoPercent>87.5</tempoPercent>
      <fadeNextSong>false</fadeNextSong>
      <fadeDurationMs>4000</fadeDurationMs>
      <startTimeUs>1000000</startTimeUs>
      <endTimeUs>61000000</endTimeUs>
    </performance>
  </entry>
</tavornPlaylist>
)";

TEST(PlaylistXml, TwoEntriesAreWrittenExactlyAndReadBackNormalisedAndRenumbered) {
    FolderTree tree("playlist-xml");
    const auto path = tree.root / "show.xml";
    const PlaylistPersistence persistence;
    // A successful save must clear the stale error text.
    std::string error = "stale";
    ASSERT_TRUE(persistence.saveXml(tavorn::test::twoEntryShow(), path, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(readText(path), kTwoEntryText);
    EXPECT_FALSE(std::filesystem::exists(tree.root / "show.xml.tmp"));

    Playlist loaded;
    loaded.add({}, {});
    ASSERT_TRUE(persistence.loadXml(path, loaded, error)) << error;
    tavorn::test::expectSameEntries(loaded, tavorn::test::twoEntryShowAsLoaded());
    // The 17-digit text reads back as exactly the same double as 0.1.
    EXPECT_EQ(loaded.entries[0].performance.pitchSemitones, 0.1);
    loaded.add({}, {});
    // As with JSON, the running number continues from the loaded count, so the next empty-id entry
    // is "-00000003".
    EXPECT_EQ(loaded.entries.back().entryId, "-00000003");
}

TEST(PlaylistXml, EmptyPlaylistRoundTrip) {
    FolderTree tree("playlist-xml");
    const auto path = tree.root / "empty.xml";
    const PlaylistPersistence persistence;
    std::string error;
    ASSERT_TRUE(persistence.saveXml(Playlist{}, path, error)) << error;
    EXPECT_EQ(readText(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<tavornPlaylist format=\"TAVORN-CDG-PLAYER-PLAYLIST\" schemaVersion=\"2\" />\n");
    Playlist loaded = tavorn::test::twoEntryShow();
    ASSERT_TRUE(persistence.loadXml(path, loaded, error)) << error;
    EXPECT_TRUE(loaded.entries.empty());
}

TEST(PlaylistXml, LoadRefusalsTable) {
    struct Case {
        const char* name;
        std::string text; // empty: no file at all
        std::string error;
    };
    // Unlike JSON, a missing file goes through the same load message as a parse failure. The root
    // must be named tavornPlaylist, and the format comparison is case sensitive.
    const std::vector<Case> cases = {
        {"missing file", "", "Unable to load playlist XML: File was not found"},
        {"empty file", "\n", "Unable to load playlist XML: No document element found"},
        {"mismatched tags", "<tavornPlaylist><entry></song></tavornPlaylist>",
         "Unable to load playlist XML: Start-end tags mismatch"},
        {"other root", R"(<playlist format="TAVORN-CDG-PLAYER-PLAYLIST" schemaVersion="2"/>)",
         "This is not a TAVORN CDG Player playlist."},
        {"format other case", R"(<tavornPlaylist format="tavorn-cdg-player-playlist" schemaVersion="2"/>)",
         "This is not a TAVORN CDG Player playlist."},
        {"format missing", R"(<tavornPlaylist schemaVersion="2"/>)", "This is not a TAVORN CDG Player playlist."},
        {"schema 3", R"(<tavornPlaylist format="TAVORN-CDG-PLAYER-PLAYLIST" schemaVersion="3"/>)",
         "Unsupported playlist XML schema version."},
        {"schema 0", R"(<tavornPlaylist format="TAVORN-CDG-PLAYER-PLAYLIST" schemaVersion="0"/>)",
         "Unsupported playlist XML schema version."},
        {"schema missing", R"(<tavornPlaylist format="TAVORN-CDG-PLAYER-PLAYLIST"/>)",
         "Unsupported playlist XML schema version."},
    };
    const PlaylistPersistence persistence;
    FolderTree tree("playlist-xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file named after the case, so the "missing file" case finds
        // nothing left by another case.
        const auto path = tree.root / (std::string(c.name) + ".xml");
        if (!c.text.empty()) {
            writeText(path, c.text);
        }
        Playlist playlist = tavorn::test::twoEntryShow();
        std::string error;
        EXPECT_FALSE(persistence.loadXml(path, playlist, error));
        EXPECT_EQ(error, c.error);
        tavorn::test::expectSameEntries(playlist, tavorn::test::twoEntryShow());
    }
}

TEST(PlaylistXml, TextConversionsOnReading) {
    struct Case {
        const char* name;
        std::string performance; // the inside of <performance>
        tavorn::playlist::PerformanceSettings expected;
    };
    // Builds settings from the defaults and applies one change, so each case states only what
    // differs from PerformanceSettings{}.
    const auto with = [](auto change) {
        tavorn::playlist::PerformanceSettings settings;
        change(settings);
        return settings;
    };
    using S = tavorn::playlist::PerformanceSettings;
    // "yes" and "1" read as true. Unreadable fade or tempo text reads as 0 and is raised to 250 or
    // 50, while an empty fade keeps 4000. 0x1f4 is read as hex (500), and 99999999999 is lowered
    // to 15000. A negative start reads as 0. NaN, infinity and overflow take the default instead
    // of being clamped. A singer of only spaces reads empty, but leading and trailing spaces
    // around other text are kept.
    const std::vector<Case> cases = {
        {"fade yes", "<fadeNextSong>yes</fadeNextSong>", with([](S& s) { s.fadeNextSong = true; })},
        {"fade 1", "<fadeNextSong>1</fadeNextSong>", with([](S& s) { s.fadeNextSong = true; })},
        {"fade no", "<fadeNextSong>no</fadeNextSong>", S{}},
        {"fade length abc reads 0", "<fadeDurationMs>abc</fadeDurationMs>", with([](S& s) { s.fadeDurationMs = 250; })},
        {"fade length empty", "<fadeDurationMs></fadeDurationMs>", S{}},
        {"fade length hex", "<fadeDurationMs>0x1f4</fadeDurationMs>", with([](S& s) { s.fadeDurationMs = 500; })},
        {"fade length beyond 32 bits", "<fadeDurationMs>99999999999</fadeDurationMs>",
         with([](S& s) { s.fadeDurationMs = 15000; })},
        {"start -300", "<startTimeUs>-300</startTimeUs>", S{}},
        {"end missing", "<startTimeUs>5</startTimeUs>", with([](S& s) { s.startTimeUs = 5; })},
        {"pitch text", "<pitchSemitones>up</pitchSemitones>", S{}},
        {"pitch nan takes the default", "<pitchSemitones>nan</pitchSemitones>", S{}},
        {"tempo inf takes the default", "<tempoPercent>inf</tempoPercent>", S{}},
        {"tempo -infinity takes the default", "<tempoPercent>-infinity</tempoPercent>", S{}},
        {"tempo overflow takes the default", "<tempoPercent>1e999</tempoPercent>", S{}},
        {"tempo text reads 0", "<tempoPercent>fast</tempoPercent>", with([](S& s) { s.tempoPercent = 50; })},
        {"singer of spaces reads empty", "<singer>   </singer>", S{}},
        {"singer keeps inner spaces", "<singer> A &amp; B </singer>", with([](S& s) { s.singer = " A & B "; })},
        {"unknown elements ignored", "<x>1</x><singer>C</singer>", with([](S& s) { s.singer = "C"; })},
    };
    const PlaylistPersistence persistence;
    FolderTree tree("playlist-xml");
    const auto path = tree.root / "show.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(
            path,
            R"(<tavornPlaylist format="TAVORN-CDG-PLAYER-PLAYLIST" schemaVersion="1"><entry><song/><performance>)" +
                c.performance + "</performance></entry></tavornPlaylist>");
        Playlist playlist;
        std::string error;
        ASSERT_TRUE(persistence.loadXml(path, playlist, error)) << error;
        ASSERT_EQ(playlist.entries.size(), 1u);
        // The expected entry is made through add, so its identifier is "-00000001", the same as
        // the single loaded entry's.
        Playlist expected;
        expected.add({}, c.expected);
        tavorn::test::expectSameEntries(playlist, expected);
    }
}

TEST(PlaylistXml, EntriesWithoutSongAreSkipped) {
    FolderTree tree("playlist-xml");
    const auto path = tree.root / "show.xml";
    writeText(path,
              R"(<?xml version="1.0"?><tavornPlaylist format="TAVORN-CDG-PLAYER-PLAYLIST" schemaVersion="2" extra="1">
        <entry><performance><singer>lost</singer></performance></entry>
        <other><song><title>not an entry</title></song></other>
        <entry><song><title>kept</title><mp3Path>a//b.mp3</mp3Path></song></entry></tavornPlaylist>)");
    Playlist playlist;
    std::string error;
    const PlaylistPersistence persistence;
    ASSERT_TRUE(persistence.loadXml(path, playlist, error)) << error;
    ASSERT_EQ(playlist.entries.size(), 1u);
    EXPECT_EQ(playlist.entries[0].song.title, "kept");
    // A load keeps a path as written. The collapsed separators in kTwoEntryText therefore come
    // from the save, not the load.
    EXPECT_EQ(playlist.entries[0].song.mp3Path, std::filesystem::path("a//b.mp3")) << "path text taken unchanged";
    EXPECT_EQ(playlist.entries[0].performance.fadeDurationMs, 4000);
    // The skipped entry uses no number, so the kept one is numbered 1.
    EXPECT_EQ(playlist.entries[0].entryId, "-00000001");
}

// Every name comes back byte for byte; the file holds each text's bytes as they are, and its own name
// may hold any bytes too.
TEST(PlaylistXml, NamesOfAnyBytesComeBackExactly) {
    FolderTree tree("playlist-xml");
    const auto path = tree.root / "Caf\xE9 show.xml";
    const PlaylistPersistence persistence;
    std::string error;
    ASSERT_TRUE(persistence.saveXml(tavorn::test::showOfNames(), path, error)) << error;
    Playlist loaded;
    ASSERT_TRUE(persistence.loadXml(path, loaded, error)) << error;
    tavorn::test::expectSameEntries(loaded, tavorn::test::showOfNames());
    const std::string text = readText(path);
    // Unlike JSON, the XML text holds raw 0xE9 bytes as they are. No U+FFFD replacement and no
    // second member stands beside them.
    EXPECT_NE(text.find("<mp3Path>/music/Caf\xE9 - D\xE9j\xE0 Vu.mp3</mp3Path>"), std::string::npos) << text;
    // A sequence cut short at the end of the title is kept as its two raw bytes.
    EXPECT_NE(text.find("<title>Short \xE2\x82</title>"), std::string::npos) << text;
}

TEST(PlaylistXml, FailedSavesKeepThePreviousShow) {
    FolderTree tree("playlist-xml");
    const auto path = tree.root / "show.xml";
    const PlaylistPersistence persistence;
    std::string error;
    ASSERT_TRUE(persistence.saveXml(tavorn::test::twoEntryShow(), path, error));
    const std::string previous = readText(path);

    const auto temp = tavorn::test::makeTempFileFull(path);
    // Here the XML save fails at creating the temporary file, whereas JSON fails at writing it. It
    // fails even with an empty playlist, and the previous file stays as it was.
    EXPECT_FALSE(persistence.saveXml(Playlist{}, path, error));
    EXPECT_EQ(error, "Unable to create playlist XML file.");
    EXPECT_EQ(readText(path), previous);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));

    // A missing parent folder is not created.
    EXPECT_FALSE(persistence.saveXml(Playlist{}, tree.root / "no-such-folder" / "show.xml", error));
    EXPECT_EQ(error, "Unable to create playlist XML file.");
    EXPECT_FALSE(std::filesystem::exists(tree.root / "no-such-folder"));
}

} // namespace
