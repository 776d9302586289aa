// Operator interface: saving the playlist to a JSON file and replacing it from one.

#include "ui/OperatorUi.h"

#include <algorithm>

namespace tavorn::ui {

namespace {

// Generic form: elements joined by "/", bytes unchanged.
std::string pathToUtf8(const std::filesystem::path& path)
{
    return path.generic_string();
}

} // namespace

bool OperatorUi::savePlaylistJsonFile(const std::filesystem::path& path)
{
    std::string error;
    const bool saved = playlistPersistence.saveJson(playlist, path, error);
    status = saved ? "Playlist saved: " + pathToUtf8(path) : "Playlist save failed: " + error;
    return saved;
}

bool OperatorUi::loadPlaylistJsonFile(const std::filesystem::path& path)
{
    playlist::Playlist loaded;
    std::string error;
    if (!playlistPersistence.loadJson(path, loaded, error)) {
        status = "Playlist load failed: " + error;
        return false;
    }
    resetPlaybackForPlaylistChange();
    playlist = std::move(loaded);
    player.setPlaylist(&playlist);
    if (!playlist.entries.empty()) {
        player.select(0);
        selectedPlaylistIndex = 0;
        positionSeconds = std::max(0.0, static_cast<double>(playlist.entries[0].performance.startTimeUs) / 1'000'000.0);
    }
    status = "Playlist loaded: " + pathToUtf8(path);
    return true;
}

void OperatorUi::resetPlaybackForPlaylistChange()
{
    playing = false;
    pendingAutoPlay = false;
    if (audioReady) {
        audioEngine.stop();
        audioEngine.clearNext();
        audioPreparation.clearPending();
    }
    invalidatePreparedAudio(false);
    player.reset();
    cdg.clear();
    visualEntryId.clear();
    selectedPlaylistIndex = -1;
    positionSeconds = 0.0;
    durationSeconds = 0.0;
    clockBaseSeconds = 0.0;
}

} // namespace tavorn::ui
