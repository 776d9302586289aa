/*
 * Tests LibraryScanner: scan() walks a root, pairs .mp3 and .cdg files that share a folder and
 * stem regardless of ASCII case, reports progress through a callback taking files checked and
 * pairs found, and returns the songs sorted. The static helpers makeId and inferArtistTitle are
 * tested directly. scanRecording keeps every progress call so tests can check both the call
 * pattern and the final totals. Each test builds its own FolderTree, so tests do not depend on
 * each other's files.
 */
#include "library/LibraryScanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/FolderTree.h"

namespace fs = std::filesystem;
using tavorn::library::LibraryScanner;
using tavorn::library::Song;
using tavorn::test::FolderTree;

namespace {

using ProgressCalls = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The returned songs and every (files, pairs) progress call of one scan, in call order.
struct ScanOutcome {
    std::vector<Song> songs;
    ProgressCalls calls;
};

// The callback appends each report, so calls.back() holds the figures from the last call.
ScanOutcome scanRecording(const fs::path& root) {
    ScanOutcome outcome;
    outcome.songs = LibraryScanner().scan(
        root, [&](std::uint64_t files, std::uint64_t pairs) { outcome.calls.emplace_back(files, pairs); });
    return outcome;
}

// Paths relative to the tree's root, in generic form, for comparing with expectations.
std::string rel(const FolderTree& tree, const fs::path& path) {
    // lexically_relative works on text alone, so the path must begin with tree.root as written;
    // generic_string uses '/' so expectations read the same everywhere.
    return path.lexically_relative(tree.root).generic_string();
}

} // namespace

// filesChecked counts every regular file met, paired or not, and the expected songs are listed in
// the order scan() must return them.
TEST(LibraryScanner, PairsFilesByFolderAndStemIgnoringAsciiCase) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> songs; // mp3, cdg relative to the root
        std::uint64_t filesChecked;
    };
    // ".mp3" and ".cdg" count as names without an extension and do not pair; "x.mp3.bak" ends in
    // ".bak"; "Pop" and "pop" are separate folders yet still pair, so folder names are compared
    // ignoring case too.
    const Case cases[] = {
        {"extension case differs", {"Song.MP3", "song.cdg"}, {{"Song.MP3", "song.cdg"}}, 2},
        {"mp3 without cdg", {"a.mp3", "b.cdg"}, {}, 2},
        {"dotted stem", {"a.b.mp3", "a.b.cdg"}, {{"a.b.mp3", "a.b.cdg"}}, 2},
        {"dot-only names have no extension", {".mp3", ".cdg"}, {}, 2},
        {"backup suffix is no song file", {"x.mp3.bak", "x.cdg"}, {}, 2},
        {"other files are counted", {"x.mp3", "x.cdg", "notes.txt", "cover.jpg"}, {{"x.mp3", "x.cdg"}}, 4},
        {"sibling folders differing in case", {"Pop/x.mp3", "pop/x.cdg"}, {{"Pop/x.mp3", "pop/x.cdg"}}, 2},
        {"nested folders pair separately", {"a/s.mp3", "a/s.cdg", "b/s.mp3", "a/b/s.cdg"}, {{"a/s.mp3", "a/s.cdg"}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderTree tree("pairs");
        for (const std::string& f : c.files)
            tree.file(f);
        const ScanOutcome outcome = scanRecording(tree.root);
        ASSERT_EQ(outcome.songs.size(), c.songs.size());
        for (std::size_t i = 0; i < c.songs.size(); ++i) {
            EXPECT_EQ(rel(tree, outcome.songs[i].mp3Path), c.songs[i].first);
            EXPECT_EQ(rel(tree, outcome.songs[i].cdgPath), c.songs[i].second);
        }
        ASSERT_FALSE(outcome.calls.empty());
        // The last progress call must carry the final totals, so a scan of any non-empty tree
        // reports at least once.
        EXPECT_EQ(outcome.calls.back(), std::make_pair(c.filesChecked, std::uint64_t{c.songs.size()}));
    }
}

TEST(LibraryScanner, SongFieldsComeFromTheWalkedPaths) {
    FolderTree tree("fields");
    tree.file("Queen - Bohemian Rhapsody.mp3");
    tree.file("queen - bohemian rhapsody.CDG");
    const std::vector<Song> songs = LibraryScanner().scan(tree.root, {});
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].artist, "Queen");
    EXPECT_EQ(songs[0].title, "Bohemian Rhapsody");
    EXPECT_EQ(songs[0].mp3Path, tree.root / "Queen - Bohemian Rhapsody.mp3");
    EXPECT_EQ(songs[0].cdgPath, tree.root / "queen - bohemian rhapsody.CDG");
    // The identifier equals makeId of the two walked paths, so scan() adds nothing of its own to
    // it.
    EXPECT_EQ(songs[0].id, LibraryScanner::makeId(songs[0].mp3Path, songs[0].cdgPath));
}

// A root spelled with a trailing slash, ".", ".." or a doubled slash keeps that exact spelling in
// each song's path, yet yields the same identifier as the plain root.
TEST(LibraryScanner, RootFormsKeepTheirTextInPathsButNotInIdentifiers) {
    FolderTree tree("forms");
    tree.file("lib/sub/A - B.mp3");
    tree.file("lib/sub/A - B.cdg");
    tree.folder("lib/other");
    const std::string id = LibraryScanner().scan(tree.root / "lib", {}).at(0).id;
    for (const std::string form : {"lib/", "lib/.", "lib/other/..", "lib//"}) {
        const fs::path root = tree.root.string() + "/" + form;
        const std::vector<Song> songs = LibraryScanner().scan(root, {});
        ASSERT_EQ(songs.size(), 1u) << form;
        EXPECT_EQ(songs[0].mp3Path, root / "sub" / "A - B.mp3") << form;
        // Comparing native strings checks the exact characters, which path equality alone might
        // not.
        EXPECT_EQ(songs[0].mp3Path.native(), (root / "sub" / "A - B.mp3").native()) << form;
        EXPECT_EQ(songs[0].id, id) << form;
    }
}

// "a.mp3" and "A.MP3" share one key with "a.cdg": one song is kept and the pair counted once among
// 3 files; which mp3 wins depends on walk order, so either is accepted.
TEST(LibraryScanner, SameKeyTwiceKeepsOneSongAndCountsThePairOnce) {
    FolderTree tree("twice");
    tree.file("a.mp3");
    tree.file("A.MP3");
    tree.file("a.cdg");
    const ScanOutcome outcome = scanRecording(tree.root);
    ASSERT_EQ(outcome.songs.size(), 1u);
    const std::string mp3 = rel(tree, outcome.songs[0].mp3Path);
    EXPECT_TRUE(mp3 == "a.mp3" || mp3 == "A.MP3") << mp3;
    EXPECT_EQ(outcome.calls.back(), std::make_pair(std::uint64_t{3}, std::uint64_t{1}));
}

// ASCII case, "." segments, "x/.." and doubled slashes are removed before hashing, so all these
// forms give the same fixed value.
TEST(LibraryScanner, MakeIdHashesFoldedLexicallyNormalPaths) {
    EXPECT_EQ(LibraryScanner::makeId("/songs/Artist - Title.mp3", "/songs/Artist - Title.cdg"), "0dd8820f4154dc27");
    const std::pair<const char*, const char*> sameId[] = {
        {"/SONGS/artist - title.MP3", "/songs/ARTIST - TITLE.cdg"},
        {"/songs/./Artist - Title.mp3", "/songs/./Artist - Title.cdg"},
        {"/songs/x/../Artist - Title.mp3", "/songs//Artist - Title.cdg"},
    };
    for (const auto& [mp3, cdg] : sameId)
        EXPECT_EQ(LibraryScanner::makeId(mp3, cdg), "0dd8820f4154dc27") << mp3;
    // Dropping the leading slash changes the identifier, so relative paths are not made absolute.
    EXPECT_NE(LibraryScanner::makeId("songs/Artist - Title.mp3", "songs/Artist - Title.cdg"), "0dd8820f4154dc27");
    // Non-ASCII letters keep their case.
    EXPECT_NE(LibraryScanner::makeId("/s/\xC3\x89t\xC3\xA9.mp3", "/s/\xC3\x89t\xC3\xA9.cdg"),
              LibraryScanner::makeId("/s/\xC3\xA9t\xC3\xA9.mp3", "/s/\xC3\xA9t\xC3\xA9.cdg"));
    // Even empty paths give 16 lowercase hexadecimal digits.
    const std::string empty = LibraryScanner::makeId("", "");
    EXPECT_EQ(empty.size(), 16u);
    EXPECT_EQ(empty.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The stem, without its extension, is split at the first " - ": the text before it is the artist
// and the text after it the title; with no separator the artist is empty and the whole stem is the
// title.
TEST(LibraryScanner, InferArtistTitleSplitsAtFirstSeparator) {
    struct Case {
        const char* file;
        const char* artist;
        const char* title;
    };
    // In "Artist  -  Title" the first " - " starts at the second space, so the artist keeps one
    // trailing space and the title one leading space.
    const Case cases[] = {
        {"/k/Artist - Title.mp3", "Artist", "Title"},
        {"/k/A - B - C.mp3", "A", "B - C"},
        {"/k/Just A Title.mp3", "", "Just A Title"},
        {"/k/ - Rest.mp3", "", "Rest"},
        {"/k/Artist -Title.mp3", "", "Artist -Title"},
        {"/k/Artist  -  Title.mp3", "Artist ", " Title"},
        {"/k/Artist - .mp3", "Artist", ""},
        {"/k/a.b.mp3", "", "a.b"},
        {"/k/NoExtension", "", "NoExtension"},
    };
    for (const Case& c : cases) {
        // Both outputs start as "stale", showing that every case overwrites both, even with an
        // empty value.
        std::string artist = "stale", title = "stale";
        LibraryScanner::inferArtistTitle(c.file, artist, title);
        EXPECT_EQ(artist, c.artist) << c.file;
        EXPECT_EQ(title, c.title) << c.file;
    }
    Song endsWithSeparator;
    LibraryScanner::inferArtistTitle("/k/Artist - .mp3", endsWithSeparator.artist, endsWithSeparator.title);
    // songLabel writes the separator whenever there is an artist, even with an empty title, and
    // shows a song with only the title "Solo" as just "Solo".
    EXPECT_EQ(tavorn::library::songLabel(endsWithSeparator), "Artist - ");
    EXPECT_EQ(tavorn::library::songLabel(Song{"", "", "Solo", {}, {}}), "Solo");
}

// Order is by artist, then title, then path, comparing bytes: the empty artist of "Untitled" comes
// first and uppercase sorts before lowercase, so "Zed" precedes "abba"; the two "Abba - Song"
// entries tie and fall back to their paths, where 'A' (0x41) precedes 'b'.
TEST(LibraryScanner, SortsByteWiseByArtistTitleThenPath) {
    FolderTree tree("sort");
    for (const char* stem :
         {"c/abba - Song", "Zed - Song", "Untitled", "Abba - Song", "b/Abba - Song", "Abba - Alpha"}) {
        tree.file(std::string(stem) + ".mp3");
        tree.file(std::string(stem) + ".cdg");
    }
    const std::vector<Song> songs = LibraryScanner().scan(tree.root, {});
    std::vector<std::string> order;
    for (const Song& s : songs)
        order.push_back(rel(tree, s.mp3Path));
    const std::vector<std::string> expected = {"Untitled.mp3",      "Abba - Alpha.mp3", "Abba - Song.mp3",
                                               "b/Abba - Song.mp3", "Zed - Song.mp3",   "c/abba - Song.mp3"};
    EXPECT_EQ(order, expected);
}

TEST(LibraryScanner, ProgressEvery128FilesAndAtTheEnd) {
    // 64 pairs: whichever file the walk meets last completes a pair, so the periodic call leaves it out.
    FolderTree tree("progress");
    for (int i = 0; i < 64; ++i) {
        tree.file('s' + std::to_string(i) + ".mp3");
        tree.file('s' + std::to_string(i) + ".cdg");
    }
    // Exactly one periodic call at file 128 and one final call.
    EXPECT_EQ(scanRecording(tree.root).calls, (ProgressCalls{{128, 63}, {128, 64}}));

    tree.file("extra.txt");
    // With 129 files there is still one periodic call at 128, and the final call reports (129,
    // 64).
    EXPECT_EQ(scanRecording(tree.root).calls.size(), 2u);
    EXPECT_EQ(scanRecording(tree.root).calls.back(), std::make_pair(std::uint64_t{129}, std::uint64_t{64}));
}

TEST(LibraryScanner, RootsThatHoldNothing) {
    FolderTree tree("roots");
    const fs::path plainFile = tree.file("plain.mp3");
    const fs::path emptyFolder = tree.folder("empty");
    struct Case {
        const char* name;
        fs::path root;
        ProgressCalls calls;
    };
    // Empty, missing or unreachable roots give no progress call at all; a plain file or an empty
    // folder gives a single final (0, 0) call, so a file given as root is not itself counted.
    const Case cases[] = {
        {"empty path", fs::path(), {}},
        {"missing folder", tree.root / "missing", {}},
        {"below a plain file", plainFile / "sub", {}},
        {"plain file", plainFile, {{0, 0}}},
        {"empty folder", emptyFolder, {{0, 0}}},
    };
    for (const Case& c : cases) {
        const ScanOutcome outcome = scanRecording(c.root);
        EXPECT_TRUE(outcome.songs.empty()) << c.name;
        EXPECT_EQ(outcome.calls, c.calls) << c.name;
    }
}

TEST(LibraryScanner, LinksToFilesCountLinksToFoldersAreNotEntered) {
    FolderTree tree("links");
    const fs::path target = tree.file("store/real.mp3");
    tree.file("lib/real.cdg");
    tree.link("lib/real.mp3", target); // pairs, keeps the link's path
    tree.file("store/other.mp3");
    tree.file("store/other.cdg");
    tree.link("lib/store", tree.root / "store"); // not entered
    tree.link("lib/loop", "../lib"); // folder loop, not entered
    // A dangling link is not counted, which leaves dangling.cdg counted but unpaired.
    tree.link("lib/dangling.mp3", tree.root / "nowhere.mp3");
    tree.file("lib/dangling.cdg");
    tree.link("lib/self.mp3", "self.mp3"); // link loop: status fails, skipped
    tree.link("lib/ping.cdg", "pong.cdg");
    tree.link("lib/pong.cdg", "ping.cdg");

    const ScanOutcome outcome = scanRecording(tree.root / "lib");
    ASSERT_EQ(outcome.songs.size(), 1u);
    EXPECT_EQ(outcome.songs[0].mp3Path, tree.root / "lib" / "real.mp3");
    // real.mp3 (link), real.cdg and dangling.cdg only.
    EXPECT_EQ(outcome.calls.back(), std::make_pair(std::uint64_t{3}, std::uint64_t{1}));

    // A root that is itself a link to a folder is walked like that folder.
    const fs::path rootLink = tree.link("rootlink", tree.root / "store");
    const std::vector<Song> viaLink = LibraryScanner().scan(rootLink, {});
    ASSERT_EQ(viaLink.size(), 1u);
    // Paths are built under the link's name, not the folder it points to.
    EXPECT_EQ(viaLink[0].mp3Path, rootLink / "other.mp3");
}

// Runs as an unprivileged user: "closed" has no permissions, and "fence" can be listed but not
// searched, so the status of anything inside it cannot be read.
TEST(LibraryScanner, FoldersWithoutPermissionAreSkippedOrReported) {
    FolderTree tree("perms", FolderTree::Reach::Everyone);
    if (!tavorn::test::reachableByEveryone(tree.root))
        GTEST_SKIP() << "no unprivileged user can reach " << tree.root;
    tree.file("open/a.mp3");
    tree.file("open/a.cdg");
    tree.file("closed/b.mp3");
    tree.file("closed/b.cdg");
    tree.file("fence/inner/c.mp3");
    fs::permissions(tree.root / "closed", fs::perms::none);
    fs::permissions(tree.root / "fence", fs::perms::owner_read | fs::perms::others_read); // listable, not searchable

    const std::optional<std::string> report = tavorn::test::runUnprivileged([&]() -> std::string {
        std::string out;
        // An unreadable subfolder is skipped with its contents.
        for (const Song& s : LibraryScanner().scan(tree.root, {}))
            out += rel(tree, s.mp3Path) + ";";
        out += "|";
        // An unreadable root gives an empty walk.
        out += std::to_string(scanRecording(tree.root / "closed").calls.size()) + "|";
        // A root whose status cannot be read raises the file-system error.
        try {
            LibraryScanner().scan(tree.root / "fence" / "inner", {});
            out += "no error";
        } catch (const fs::filesystem_error&) {
            out += "filesystem_error";
        }
        return out;
    });
    if (!report)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    // The string reads: only the open pair is found; an unreadable root still makes the one final
    // progress call; a root inside "fence" throws.
    EXPECT_EQ(*report, "open/a.mp3;|1|filesystem_error");
}
