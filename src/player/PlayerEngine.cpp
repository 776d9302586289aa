// Play cursor moves and reads; every read goes through Playlist::at, so a stale index reads as nothing.
#include "player/PlayerEngine.h"

namespace tavorn::player {

namespace {
// Used when the current entry asks for a fade but gives no positive duration.
constexpr std::int32_t kDefaultFadeMs = 4000;
}

void PlayerEngine::setPlaylist(playlist::Playlist* newPlaylist) {
    playlist = newPlaylist;
    // An index into the old list would name an unrelated entry of the new one, so the cursor is
    // cleared.
    current.reset();
}

bool PlayerEngine::select(std::size_t index) {
    if (playlist == nullptr || playlist->at(index) == nullptr)
        return false;
    current = index;
    return true;
}

const playlist::PlaylistEntry* PlayerEngine::currentEntry() const {
    if (playlist == nullptr || !current)
        return nullptr;
    // The cast picks the read-only overload of at, which yields null for an index past the end.
    return static_cast<const playlist::Playlist*>(playlist)->at(*current);
}

const playlist::PlaylistEntry* PlayerEngine::nextEntry() const {
    if (playlist == nullptr || !current)
        return nullptr;
    return static_cast<const playlist::Playlist*>(playlist)->at(*current + 1);
}

Transition PlayerEngine::transitionAfterCurrent() const {
    const playlist::PlaylistEntry* now = currentEntry();
    if (now == nullptr || nextEntry() == nullptr || !now->performance.fadeNextSong)
        return {};
    // A duration of 0 or below falls back to the default: 0 gives 4000 ms, 2500 gives 2500 ms.
    const std::int32_t ms = now->performance.fadeDurationMs;
    return Transition{true, ms > 0 ? ms : kDefaultFadeMs};
}

bool PlayerEngine::advance() {
    if (playlist == nullptr)
        return false;
    // With entries A and B and no current one, the first call selects 0, the second 1, and the
    // third returns false.
    const std::size_t next = current ? *current + 1 : 0;
    if (playlist->at(next) == nullptr)
        return false;
    current = next;
    return true;
}

void PlayerEngine::reset() { current.reset(); }

} // namespace tavorn::player
