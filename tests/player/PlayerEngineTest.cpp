/*
 * Tests PlayerEngine as a cursor over a Playlist bound with setPlaylist. The cursor holds only an
 * optional index: advance, select and reset move it, and currentEntry, nextEntry and
 * transitionAfterCurrent read the bound list each time they are called. The cases cover an unbound
 * cursor, an empty list, walking to the end, rebinding, a list edited under the cursor, and how
 * the fade is chosen.
 */
#include "player/PlayerEngine.h"

#include <gtest/gtest.h>

#include <string>

using tavorn::library::Song;
using tavorn::player::PlayerEngine;
using tavorn::player::Transition;
using tavorn::playlist::PerformanceSettings;
using tavorn::playlist::Playlist;

namespace {

// Song ids A, B and C with default settings, so each entry's index and id match one to one.
Playlist abc() {
    Playlist p;
    for (const char* id : {"A", "B", "C"}) {
        Song s;
        s.id = id;
        p.add(s, {});
    }
    return p;
}

// Turns a possibly null entry into a string, so a failing check prints an id; "none" means no
// entry.
std::string currentId(const PlayerEngine& cursor) {
    return cursor.currentEntry() ? cursor.currentEntry()->song.id : "none";
}
std::string nextId(const PlayerEngine& cursor) { return cursor.nextEntry() ? cursor.nextEntry()->song.id : "none"; }

} // namespace

TEST(PlayerEngine, UnboundAndEmptyCursorsRefuseEverything) {
    PlayerEngine cursor;
    EXPECT_FALSE(cursor.select(0));
    EXPECT_FALSE(cursor.advance());
    EXPECT_EQ(cursor.currentEntry(), nullptr);
    EXPECT_EQ(cursor.nextEntry(), nullptr);
    const Transition t = cursor.transitionAfterCurrent();
    EXPECT_FALSE(t.fade);
    EXPECT_EQ(t.durationMs, 0);

    // A bound but empty list refuses the same calls as no list, and the index stays unset.
    Playlist empty;
    cursor.setPlaylist(&empty);
    EXPECT_FALSE(cursor.advance());
    EXPECT_FALSE(cursor.select(0));
    EXPECT_FALSE(cursor.currentIndex().has_value());
}

TEST(PlayerEngine, AdvanceWalksToTheLastEntryAndStops) {
    Playlist p = abc();
    PlayerEngine cursor;
    cursor.setPlaylist(&p);
    for (const char* expected : {"A", "B", "C"}) {
        EXPECT_TRUE(cursor.advance());
        EXPECT_EQ(currentId(cursor), expected);
    }
    // Advancing past C fails without moving: the index stays at 2 and there is no next entry.
    EXPECT_FALSE(cursor.advance());
    EXPECT_EQ(currentId(cursor), "C");
    EXPECT_EQ(cursor.currentIndex(), 2u);
    EXPECT_EQ(cursor.nextEntry(), nullptr);

    // After reset, the next advance starts again at index 0.
    cursor.reset();
    EXPECT_FALSE(cursor.currentIndex().has_value());
    EXPECT_TRUE(cursor.advance());
    EXPECT_EQ(currentId(cursor), "A");
}

TEST(PlayerEngine, SelectAndRebinding) {
    Playlist p = abc();
    PlayerEngine cursor;
    cursor.setPlaylist(&p);
    EXPECT_TRUE(cursor.select(1));
    EXPECT_FALSE(cursor.select(3));
    EXPECT_EQ(currentId(cursor), "B");
    EXPECT_EQ(nextId(cursor), "C");
    // Binding again, even to the same list, drops the selection.
    cursor.setPlaylist(&p);
    EXPECT_FALSE(cursor.currentIndex().has_value());
}

TEST(PlayerEngine, IndexIsKeptWhenTheListChanges) {
    Playlist p = abc();
    PlayerEngine cursor;
    cursor.setPlaylist(&p);
    cursor.select(1);
    // The cursor keeps an index, not an entry: once A is removed, index 1 is C.
    p.remove(0);
    EXPECT_EQ(currentId(cursor), "C"); // same index, next entry

    cursor.select(1);
    // Only C is left, at index 0, so index 1 names nothing, yet advance neither clamps it nor
    // clears it.
    p.remove(0); // index 1 now names nothing
    EXPECT_EQ(cursor.currentEntry(), nullptr);
    EXPECT_EQ(cursor.nextEntry(), nullptr);
    EXPECT_FALSE(cursor.advance());
    EXPECT_EQ(cursor.currentIndex(), 1u);
}

TEST(PlayerEngine, TransitionFadesOnlyIntoAnExistingNextEntry) {
    struct Case {
        const char* name;
        bool fade;
        int fadeMs;
        std::size_t current;
        Transition expected;
    };
    // A fade length of zero or below falls back to 4000 ms, and the last entry (index 2) never
    // fades, because nothing follows it.
    const Case cases[] = {
        {"fade set", true, 3000, 0, {true, 3000}},      {"zero length", true, 0, 0, {true, 4000}},
        {"negative length", true, -5, 1, {true, 4000}}, {"last entry", true, 3000, 2, {false, 0}},
        {"fade off", false, 3000, 0, {false, 0}},
    };
    for (const Case& c : cases) {
        Playlist p = abc();
        p.entries[c.current].performance.fadeNextSong = c.fade;
        p.entries[c.current].performance.fadeDurationMs = c.fadeMs;
        PlayerEngine cursor;
        cursor.setPlaylist(&p);
        cursor.select(c.current);
        const Transition t = cursor.transitionAfterCurrent();
        EXPECT_EQ(t.fade, c.expected.fade) << c.name;
        EXPECT_EQ(t.durationMs, c.expected.durationMs) << c.name;
    }
}
