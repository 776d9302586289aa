// Playlist edits: append with a fresh identifier, remove and reorder by index.
#include "playlist/Playlist.h"

#include <algorithm>
#include <utility>

namespace tavorn::playlist {

std::size_t Playlist::add(library::Song song, PerformanceSettings settings) {
    // The number is taken before anything can fail, so a failed append never reuses it.
    ++entryCounter_;
    PlaylistEntry entry;
    entry.entryId = makeEntryId(entryCounter_, song);
    entry.song = std::move(song);
    entry.performance = std::move(settings);
    entries.push_back(std::move(entry));
    // The new entry is always last, so its index is the size minus one.
    return entries.size() - 1;
}

bool Playlist::remove(std::size_t index) {
    if (index >= entries.size())
        return false;
    // Later entries shift down by one index.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool Playlist::move(std::size_t from, std::size_t to) {
    if (from == to || std::max(from, to) >= entries.size())
        return false;
    const auto first = entries.begin();
    const auto f = static_cast<std::ptrdiff_t>(from);
    const auto t = static_cast<std::ptrdiff_t>(to);
    // For [A,B,C,D,E], move(1,3) rotates B past C and D, giving [A,C,D,B,E]; move(3,1) rotates D
    // before B and C, giving [A,D,B,C,E].
    if (from < to) {
        std::rotate(first + f, first + f + 1, first + t + 1);
    } else {
        std::rotate(first + t, first + f, first + f + 1);
    }
    return true;
}

PlaylistEntry* Playlist::at(std::size_t index) { return index < entries.size() ? &entries[index] : nullptr; }

const PlaylistEntry* Playlist::at(std::size_t index) const {
    return index < entries.size() ? &entries[index] : nullptr;
}

std::string Playlist::makeEntryId(std::uint64_t entryNumber, const library::Song& song) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string digits;
    // Digits come out lowest first; the do-while yields "0" for number 0 rather than an empty
    // string.
    do {
        digits.push_back(kHexDigits[entryNumber & 0xF]);
        entryNumber >>= 4;
    } while (entryNumber != 0);
    // Padding is appended before the reversal, so it ends up in front: 26 gives "a1", then
    // "a1000000", then "0000001a".
    if (digits.size() < 8)
        digits.append(8 - digits.size(), '0');
    std::reverse(digits.begin(), digits.end());
    // With song id "s", that case gives "s-0000001a".
    return song.id + "-" + digits;
}

} // namespace tavorn::playlist
