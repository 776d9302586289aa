// Operator interface: song editor requests, applied edits, and the toolbar's view of the selected row.

#include "ui/OperatorUi.h"

#include <algorithm>
#include <optional>

namespace tavorn::ui {

namespace {

bool validIndex(std::int32_t index, std::size_t size) {
    return index >= 0 && static_cast<std::int64_t>(index) < static_cast<std::int64_t>(size);
}

} // namespace

void OperatorUi::queueLibraryEditorRequest(std::size_t index) {
    if (index >= librarySongs.size()) {
        return;
    }
    SongEditorRequest request;
    request.target = SongEditor::Target::LibrarySong;
    request.song = librarySongs[index];
    request.settings = songDefaults.get(request.song.id, defaultSinger);
    pendingEditorRequest = std::move(request);
}

void OperatorUi::queuePerformanceEditorRequest(std::size_t index) {
    if (index >= playlist.entries.size()) {
        return;
    }
    const playlist::PlaylistEntry& entry = playlist.entries[index];
    SongEditorRequest request;
    request.target = SongEditor::Target::PlaylistPerformance;
    request.song = entry.song;
    request.entryId = entry.entryId;
    request.settings = entry.performance;
    pendingEditorRequest = std::move(request);
}

bool OperatorUi::takeSongEditorRequest(SongEditorRequest& request) {
    if (!pendingEditorRequest) {
        return false;
    }
    request = std::move(*pendingEditorRequest);
    pendingEditorRequest.reset();
    return true;
}

bool OperatorUi::applyLibraryDefaults(const std::string& songId, playlist::PerformanceSettings settings) {
    if (songId.empty()) {
        status = "Unable to save song defaults: song has no TAVORN id";
        return false;
    }
    songDefaults.set(songId, persistence::SongDefaultsStore::normalized(std::move(settings)));
    std::string error;
    if (!songDefaults.save(songDefaultsPath, error)) {
        status = "Unable to save song defaults: " + error;
        return false;
    }
    status = "Song defaults saved";
    return true;
}

bool OperatorUi::applyPerformanceSettings(const std::string& entryId, playlist::PerformanceSettings settings) {
    auto found = std::find_if(playlist.entries.begin(), playlist.entries.end(),
                              [&](const playlist::PlaylistEntry& entry) { return entry.entryId == entryId; });
    if (found == playlist.entries.end()) {
        status = "Unable to save performance: playlist entry no longer exists";
        return false;
    }
    const auto row = static_cast<std::size_t>(found - playlist.entries.begin());
    const std::optional<std::size_t> current = player.currentIndex();
    const bool isCurrent = current && *current == row;
    const bool isNext = current && *current + 1 == row;
    found->performance = persistence::SongDefaultsStore::normalized(std::move(settings));
    ++queueTimeEdits;
    ++queueSingerEdits;
    if (isCurrent && !transportActive()) {
        // The idle current entry is loaded afresh by the next Play, from its new start point, pitch and tempo.
        resetShow(entryStartSeconds(*found));
        status = "Performance settings saved";
    } else if (isCurrent) {
        // The playing audio stays as prepared; only the fade into the next entry follows the new values.
        requestNextFadeAudio();
        status = "Performance saved; restart current song to apply timing/pitch/tempo";
    } else if (isNext) {
        // What fades in changed: the next entry is prepared again at its new pitch, tempo and start. A
        // stopped show keeps its loaded audio and armed next song too, so it is re-armed as well.
        requestNextFadeAudio();
        status = transportActive() ? "Next performance settings saved and re-prepared" : "Performance settings saved";
    } else {
        status = "Performance settings saved";
    }
    return true;
}

bool OperatorUi::selectedPlaylistEntry(playlist::PlaylistEntry& entry) const {
    if (!validIndex(selectedPlaylistIndex, playlist.entries.size())) {
        return false;
    }
    entry = playlist.entries[static_cast<std::size_t>(selectedPlaylistIndex)];
    return true;
}

void OperatorUi::requestSelectedPlaylistEdit() {
    if (selectedPlaylistIndex >= 0) {
        queuePerformanceEditorRequest(static_cast<std::size_t>(selectedPlaylistIndex));
    }
}

} // namespace tavorn::ui
