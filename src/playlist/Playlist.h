// Singer playlist: performances of library songs with their own settings and entry identifiers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/LibraryScanner.h"

namespace tavorn::playlist {

// How one performance is played. Nothing here clamps; callers pass normalised values.
struct PerformanceSettings {
    std::string singer;
    double pitchSemitones = 0.0;
    double tempoPercent = 100.0;
    bool fadeNextSong = false;
    std::int32_t fadeDurationMs = 4000;
    std::int64_t startTimeUs = 0;
    std::int64_t endTimeUs = -1; // negative: the song's natural end
};

// One queued performance.
struct PlaylistEntry {
    std::string entryId; // song id, "-", entry number in hex (at least 8 digits); never stored in files
    library::Song song;
    PerformanceSettings performance;
};

// The singer queue. Main thread only. Pointers into entries are valid until the list changes.
class Playlist {
public:
    // Play order; callers may read, edit fields in place and clear it, but add entries only through add.
    std::vector<PlaylistEntry> entries;

    // Appends an entry with a fresh identifier and returns its index. Settings are stored unchanged.
    std::size_t add(library::Song song, PerformanceSettings settings);
    // Erases the entry at index; false when index is out of range.
    bool remove(std::size_t index);
    // Moves the entry at from so that it ends at index to; false when equal or either is out of range.
    bool move(std::size_t from, std::size_t to);
    // The entry at index, or null when out of range.
    PlaylistEntry* at(std::size_t index);
    const PlaylistEntry* at(std::size_t index) const;

    // Song id, "-", and entryNumber in lowercase hex zero-padded to at least 8 digits.
    static std::string makeEntryId(std::uint64_t entryNumber, const library::Song& song);

    // How many entries add has made during the life of this value (kept across clearing entries).
    std::uint64_t entryCounter() const { return entryCounter_; }

private:
    std::uint64_t entryCounter_ = 0;
};

} // namespace tavorn::playlist
