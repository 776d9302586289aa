// Operator interface: saving the playlist to JSON and XML files, replacing it from them, and the
// name-based forms of the four actions.

#include "ui/OperatorUi.h"

#include "ui/PanelRules.h"

#include <algorithm>

namespace tavorn::ui {

namespace {

// Suffix passed with playlistName to playlistPath by the JSON forms below; the XML forms use the
// next one.
constexpr std::string_view kJsonPlaylistExtension = ".tavornplaylist.json";
constexpr std::string_view kXmlPlaylistExtension = ".tavornplaylist.xml";

// Generic form: elements joined by single "/", bytes unchanged.
std::string pathToUtf8(const std::filesystem::path& path) { return path.generic_string(); }

} // namespace

// The outcome goes into status whether or not saveJson succeeds; the playlist in memory is not
// changed either way.
bool OperatorUi::savePlaylistJsonFile(const std::filesystem::path& path) {
    std::string error;
    const bool saved = playlistPersistence.saveJson(playlist, path, error);
    status = saved ? "Playlist saved: " + pathToUtf8(path) : "Playlist save failed: " + error;
    return saved;
}

bool OperatorUi::exportPlaylistXmlFile(const std::filesystem::path& path) {
    std::string error;
    const bool saved = playlistPersistence.saveXml(playlist, path, error);
    status = saved ? "Playlist XML exported: " + pathToUtf8(path) : "Playlist XML export failed: " + error;
    return saved;
}

// Loads into a separate playlist first, so a failed load sets only status and leaves the current
// playlist, player and selection as they were.
bool OperatorUi::loadPlaylistJsonFile(const std::filesystem::path& path) {
    playlist::Playlist loaded;
    std::string error;
    if (!playlistPersistence.loadJson(path, loaded, error)) {
        status = "Playlist load failed: " + error;
        return false;
    }
    replacePlaylist(std::move(loaded));
    status = "Playlist loaded: " + pathToUtf8(path);
    return true;
}

bool OperatorUi::importPlaylistXmlFile(const std::filesystem::path& path) {
    playlist::Playlist loaded;
    std::string error;
    if (!playlistPersistence.loadXml(path, loaded, error)) {
        status = "Playlist XML import failed: " + error;
        return false;
    }
    replacePlaylist(std::move(loaded));
    status = "Playlist XML imported: " + pathToUtf8(path);
    return true;
}

// The name-based forms drop the returned bool; status alone reports the outcome.
void OperatorUi::savePlaylistJson() { savePlaylistJsonFile(playlistPath(playlistName, kJsonPlaylistExtension)); }

void OperatorUi::exportPlaylistXml() { exportPlaylistXmlFile(playlistPath(playlistName, kXmlPlaylistExtension)); }

void OperatorUi::loadPlaylistJson() { loadPlaylistJsonFile(playlistPath(playlistName, kJsonPlaylistExtension)); }

void OperatorUi::importPlaylistXml() { importPlaylistXmlFile(playlistPath(playlistName, kXmlPlaylistExtension)); }

// Playback is reset while the player still holds the old playlist, and only then is the new one
// moved in and handed to the player.
void OperatorUi::replacePlaylist(playlist::Playlist&& loaded) {
    resetPlaybackForPlaylistChange();
    playlist = std::move(loaded);
    player.setPlaylist(&playlist);
    // A non-empty playlist starts with its first entry selected in both player and table; an empty
    // one keeps the index of -1 set by the reset.
    if (!playlist.entries.empty()) {
        player.select(0);
        selectedPlaylistIndex = 0;
        positionSeconds = entryStartSeconds(playlist.entries[0]);
    }
}

void OperatorUi::resetPlaybackForPlaylistChange() {
    // Pending preparations are cleared only when audio is ready.
    if (audioReady) {
        audioPreparation.clearPending(); // the old playlist's queued preparations are dropped
    }
    resetShow(0.0);
    clearShownPicture();
    player.reset();
    selectedPlaylistIndex = -1;
}

} // namespace tavorn::ui
