// Play cursor: which entry of a playlist is the current one. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "playlist/Playlist.h"

namespace tavorn::player {

// How the current entry hands over to the next one.
struct Transition {
    bool fade = false;
    std::int32_t durationMs = 0; // 0 without a fade
};

// A position over one bound Playlist, held as an index. The cursor never follows list changes:
// the owner puts it back after removing, moving or clearing entries.
class PlayerEngine {
public:
    // Binds to playlist (null unbinds) and clears the current entry.
    void setPlaylist(playlist::Playlist* playlist);
    // Makes index current; false (cursor unchanged) when unbound or index names no entry.
    bool select(std::size_t index);
    // The current entry, or null when unbound, without a current index, or when it names no entry.
    const playlist::PlaylistEntry* currentEntry() const;
    // The entry after the current one, or null.
    const playlist::PlaylistEntry* nextEntry() const;
    // Fade into the next entry when both exist and the current one asks for it (4000 ms when unset).
    Transition transitionAfterCurrent() const;
    // Moves to the next entry, or to entry 0 without a current one; false (unchanged) at the end.
    bool advance();
    // Clears the current entry; the binding stays.
    void reset();
    std::optional<std::size_t> currentIndex() const { return current; }

private:
    playlist::Playlist* playlist = nullptr;
    std::optional<std::size_t> current;
};

} // namespace tavorn::player
