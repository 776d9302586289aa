// The saved show: a playlist as a JSON file and as an XML file.
#pragma once

#include <filesystem>
#include <string>

#include "playlist/Playlist.h"

namespace tavorn::persistence {

// Stateless reader and writer of the two playlist files. Entry identifiers are never stored: a loaded
// playlist numbers its entries 1 to N. Values are written as they stand and normalised when read.
// Both files are written through a temporary file (path + ".tmp") and a rename, so a failed save keeps
// the previous file whole. Texts and paths of any bytes come back exactly: the XML file holds them as
// they are, the JSON file by writeExactString (persistence/FileSupport.h). All operations run on the
// caller's thread and take no locks.
class PlaylistPersistence {
public:
    // JSON file, format tag "TAVORN-CDG-PLAYER-PLAYLIST", schema 2 written, 1 and 2 read.
    bool saveJson(const playlist::Playlist& playlist, const std::filesystem::path& path, std::string& error) const;
    // Replaces playlist as a whole on success; leaves it untouched on failure.
    bool loadJson(const std::filesystem::path& path, playlist::Playlist& playlist, std::string& error) const;

    // XML file with root element tavornPlaylist, the same tag and schema versions.
    bool saveXml(const playlist::Playlist& playlist, const std::filesystem::path& path, std::string& error) const;
    // Replaces playlist as a whole on success; leaves it untouched on failure.
    bool loadXml(const std::filesystem::path& path, playlist::Playlist& playlist, std::string& error) const;
};

} // namespace tavorn::persistence
