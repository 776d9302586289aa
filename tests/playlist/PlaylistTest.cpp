/*
 * Tests Playlist: add appends an entry, returns its index and builds an entryId from the song id
 * and a running counter. remove, move and at check indices against the current size. The counter
 * belongs to the list rather than its entries, so it keeps counting after the entries are cleared
 * and travels with the list on move assignment. Reordering never renumbers an entry.
 */
#include "playlist/Playlist.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using tavorn::library::Song;
using tavorn::playlist::PerformanceSettings;
using tavorn::playlist::Playlist;

namespace {

// A song whose title comes from its id, so two songs with one id also share a title.
Song song(const std::string& id) {
    Song s;
    s.id = id;
    s.title = "Title " + id;
    return s;
}

// Titles of the entries in order, to compare with the expected order.
std::vector<std::string> ids(const Playlist& playlist) {
    std::vector<std::string> out;
    for (const auto& e : playlist.entries)
        out.push_back(e.song.id);
    return out;
}

Playlist abc() {
    Playlist p;
    for (const char* id : {"A", "B", "C"})
        p.add(song(id), {});
    return p;
}

} // namespace

TEST(Playlist, AddNumbersEntriesAndStoresSettingsUnchanged) {
    Playlist p;
    // Adding the same song twice gives two distinct entry ids, because the counter makes each one
    // unique.
    EXPECT_EQ(p.add(song("0dd8820f4154dc27"), {}), 0u);
    EXPECT_EQ(p.add(song("0dd8820f4154dc27"), {}), 1u);
    EXPECT_EQ(p.entries[0].entryId, "0dd8820f4154dc27-00000001");
    EXPECT_EQ(p.entries[1].entryId, "0dd8820f4154dc27-00000002");
    EXPECT_EQ(p.entries[0].song.title, p.entries[1].song.title);

    // Out-of-range settings are stored as given, with no clamping.
    PerformanceSettings odd;
    odd.pitchSemitones = 30;
    odd.fadeDurationMs = 0;
    odd.endTimeUs = -7;
    p.add(song(""), odd);
    // An empty song id still gets the dash and counter value 3.
    EXPECT_EQ(p.entries[2].entryId, "-00000003");
    EXPECT_EQ(p.entries[2].performance.pitchSemitones, 30);
    EXPECT_EQ(p.entries[2].performance.fadeDurationMs, 0);
    EXPECT_EQ(p.entries[2].performance.endTimeUs, -7);
}

TEST(Playlist, MakeEntryIdPadsToAtLeastEightLowercaseDigits) {
    // The number is written in lowercase hex, padded to eight digits; larger values grow past
    // eight, so 0x100000000 gives nine.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1, "s-00000001"},
        {10, "s-0000000a"},
        {0xffffffffULL, "s-ffffffff"},
        {0x100000000ULL, "s-100000000"},
        {0xffffffffffffffffULL, "s-ffffffffffffffff"},
    };
    for (const auto& [number, expected] : cases)
        EXPECT_EQ(Playlist::makeEntryId(number, song("s")), expected);
}

TEST(Playlist, EntryNumberSurvivesClearAndTravelsWithMoves) {
    Playlist p = abc();
    // Clearing the entries directly leaves the counter at 3, so the next add is numbered 4 but
    // sits at index 0.
    p.entries.clear();
    EXPECT_EQ(p.add(song("D"), {}), 0u);
    EXPECT_EQ(p.entries[0].entryId, "D-00000004");

    Playlist loaded;
    loaded.add(song("X"), {});
    // Move assignment takes the loaded list's counter of 1, so the next add is numbered 2, not 5.
    p = std::move(loaded);
    p.add(song("Y"), {});
    EXPECT_EQ(p.entries.back().entryId, "Y-00000002");
    EXPECT_EQ(p.entryCounter(), 2u);
}

TEST(Playlist, RemoveAndAtRejectIndicesPastTheEnd) {
    Playlist empty;
    EXPECT_FALSE(empty.remove(0));
    EXPECT_EQ(empty.at(0), nullptr);

    Playlist p = abc();
    EXPECT_FALSE(p.remove(3));
    EXPECT_EQ(p.at(3), nullptr);
    ASSERT_NE(p.at(2), nullptr);
    EXPECT_EQ(p.at(2)->song.id, "C");
    EXPECT_TRUE(p.remove(0));
    EXPECT_EQ(ids(p), (std::vector<std::string>{"B", "C"}));
    // B keeps the number 2 it was given on add, even after A is removed ahead of it.
    EXPECT_EQ(p.entries[0].entryId, "B-00000002");
}

TEST(Playlist, MoveReordersAndKeepsIdentifiers) {
    struct Case {
        std::size_t from, to;
        bool moved;
        std::vector<std::string> order;
    };
    // A move to the same index, or with either index past the end, returns false and leaves the
    // order as it was. A valid move lifts the entry out and puts it in at the target, so 0 to 2
    // puts A last.
    const Case cases[] = {
        {0, 2, true, {"B", "C", "A"}},  {2, 0, true, {"C", "A", "B"}},  {1, 2, true, {"A", "C", "B"}},
        {2, 1, true, {"A", "C", "B"}},  {1, 1, false, {"A", "B", "C"}}, {0, 3, false, {"A", "B", "C"}},
        {3, 0, false, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        Playlist p = abc();
        EXPECT_EQ(p.move(c.from, c.to), c.moved) << c.from << "->" << c.to;
        EXPECT_EQ(ids(p), c.order) << c.from << "->" << c.to;
        for (const auto& e : p.entries) {
            // abc adds A, B and C first, second and third, so each keeps number 1, 2 or 3 whatever
            // the order.
            const std::string number = e.song.id == "A" ? "1" : e.song.id == "B" ? "2" : "3";
            EXPECT_EQ(e.entryId, e.song.id + "-0000000" + number);
        }
    }
}
