// A small show of two entries and a show of file names of any bytes, used by the playlist file tests,
// and comparisons of loaded entries.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playlist/Playlist.h"

namespace tavorn::test {

inline library::Song songOf(std::string id, std::string artist, std::string title, std::string mp3, std::string cdg) {
    library::Song song;
    song.id = std::move(id);
    song.artist = std::move(artist);
    song.title = std::move(title);
    song.mp3Path = std::move(mp3);
    song.cdgPath = std::move(cdg);
    return song;
}

// Entry 1 holds values outside the normal form (fade 100 ms) and paths with repeated separators;
// entry 2 texts that XML must escape and an empty artist.
inline playlist::Playlist twoEntryShow() {
    playlist::Playlist show;
    playlist::PerformanceSettings first;
    first.singer = "Ana";
    first.pitchSemitones = 0.1;
    first.fadeNextSong = true;
    first.fadeDurationMs = 100;
    show.add(songOf("0123456789abcdef", "Artist", "Song", "/k//a///Artist - Song.mp3", "/k//a///Artist - Song.cdg"),
             first);
    playlist::PerformanceSettings second;
    second.pitchSemitones = -2.5;
    second.tempoPercent = 87.5;
    second.startTimeUs = 1000000;
    second.endTimeUs = 61000000;
    show.add(songOf("fedcba9876543210", "", "A & <B>", "rel/b.mp3", "rel/b.cdg"), second);
    return show;
}

// File names as a library scan takes them over, byte for byte, and the readable text a JSON string holds
// for each (U+FFFD for every byte outside a well-formed UTF-8 sequence).
struct NameCase {
    const char* name;
    std::string stem; // artist " - " title, as a file name holds it
    std::string readable;
};

inline const std::vector<NameCase>& namesOfAnyBytes() {
    static const std::vector<NameCase> cases = {
        {"Latin-1 bytes", "Caf\xE9 - D\xE9j\xE0 Vu", "Caf\uFFFD - D\uFFFDj\uFFFD Vu"},
        {"a lone continuation byte", "\x80 Lone - Song", "\uFFFD Lone - Song"},
        {"a sequence cut at the end", "Cut - Short \xE2\x82", "Cut - Short \uFFFD\uFFFD"},
        {"a valid emoji", "Mic \xF0\x9F\x8E\xA4 - Drop", "Mic \U0001F3A4 - Drop"},
        {"percent, backslash and quotes", "100% - \\ \"Quoted\"", "100% - \\ \"Quoted\""},
        {"plain ASCII", "Plain - Song", "Plain - Song"},
    };
    return cases;
}

// One entry per name case, in table order: artist and title split from the stem as a scan splits them,
// the paths in a music folder, the stem as the song identifier and as the singer.
inline playlist::Playlist showOfNames() {
    playlist::Playlist show;
    for (const NameCase& c : namesOfAnyBytes()) {
        const std::size_t dash = c.stem.find(" - ");
        playlist::PerformanceSettings settings;
        settings.singer = c.stem;
        show.add(songOf(c.stem, c.stem.substr(0, dash), c.stem.substr(dash + 3), "/music/" + c.stem + ".mp3",
                        "/music/" + c.stem + ".cdg"),
                 settings);
    }
    return show;
}

inline void expectSameEntries(const playlist::Playlist& actual, const playlist::Playlist& expected) {
    ASSERT_EQ(actual.entries.size(), expected.entries.size());
    for (std::size_t i = 0; i < actual.entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const auto& a = actual.entries[i];
        const auto& e = expected.entries[i];
        EXPECT_EQ(a.entryId, e.entryId);
        EXPECT_EQ(a.song.id, e.song.id);
        EXPECT_EQ(a.song.artist, e.song.artist);
        EXPECT_EQ(a.song.title, e.song.title);
        EXPECT_EQ(a.song.mp3Path, e.song.mp3Path);
        EXPECT_EQ(a.song.cdgPath, e.song.cdgPath);
        EXPECT_EQ(a.performance.singer, e.performance.singer);
        EXPECT_EQ(a.performance.pitchSemitones, e.performance.pitchSemitones);
        EXPECT_EQ(a.performance.tempoPercent, e.performance.tempoPercent);
        EXPECT_EQ(a.performance.fadeNextSong, e.performance.fadeNextSong);
        EXPECT_EQ(a.performance.fadeDurationMs, e.performance.fadeDurationMs);
        EXPECT_EQ(a.performance.startTimeUs, e.performance.startTimeUs);
        EXPECT_EQ(a.performance.endTimeUs, e.performance.endTimeUs);
    }
}

// The show as a load gives it back: paths in generic form, settings normalised, numbered 1 to N.
inline playlist::Playlist twoEntryShowAsLoaded() {
    playlist::Playlist show = twoEntryShow();
    playlist::Playlist loaded;
    for (auto& entry : show.entries) {
        entry.song.mp3Path = std::filesystem::path(entry.song.mp3Path).lexically_normal();
        entry.song.cdgPath = std::filesystem::path(entry.song.cdgPath).lexically_normal();
        if (entry.performance.fadeDurationMs < 250)
            entry.performance.fadeDurationMs = 250;
        loaded.add(entry.song, entry.performance);
    }
    return loaded;
}

} // namespace tavorn::test
