// Per-song default performance settings with their file "song-defaults.json", and the one
// normalisation rule of performance settings wherever they are stored or accepted.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include "playlist/Playlist.h"

namespace tavorn::persistence {

inline constexpr const char* kSongDefaultsFileName = "song-defaults.json";

// Defaults keyed by song identifier; every stored value is in normal form. Main thread only, no locks.
class SongDefaultsStore {
public:
    // Normal form, in this order: fade length clamped to 250..15000 ms, a negative start made 0, pitch
    // clamped to -12..12, tempo to 50..150, then an end of 0 or more that is not after the start made -1
    // (a negative end stays: the natural end). Singer and fade switch pass unchanged. Never fails.
    static playlist::PerformanceSettings normalized(playlist::PerformanceSettings settings);

    // The song's stored defaults, or the default settings with fallbackSinger as the singer.
    playlist::PerformanceSettings get(const std::string& songId, const std::string& fallbackSinger) const;
    bool contains(const std::string& songId) const;
    // Stores the normal form under songId, replacing what was there; an empty identifier is ignored.
    void set(const std::string& songId, playlist::PerformanceSettings settings);

    // Writes the whole store through a temporary file and a rename; the store is never changed.
    bool save(const std::filesystem::path& path, std::string& error) const;
    // Replaces the whole store by the file's content; empty after any failure. No file is a success.
    // A file that exists but is refused is moved aside (path + ".unreadable") so that the next save
    // cannot destroy it, and the error text says where it went.
    bool load(const std::filesystem::path& path, std::string& error);

private:
    std::unordered_map<std::string, playlist::PerformanceSettings> settingsBySongId;
};

} // namespace tavorn::persistence
