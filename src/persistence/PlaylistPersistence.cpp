// The playlist JSON and XML files.
#include "persistence/PlaylistPersistence.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "persistence/FileSupport.h"
#include "persistence/SongDefaultsStore.h"

namespace tavorn::persistence {

namespace {

using nlohmann::json;
using playlist::PerformanceSettings;
using playlist::Playlist;

// Both file kinds carry this tag, the JSON document as its "format" member and the XML root as its
// format attribute; a load that finds any other value, or none, answers kNotAPlaylist.
constexpr const char* kFormatTag = "TAVORN-CDG-PLAYER-PLAYLIST";
// Both saves write this version, while reading accepts whatever isSupportedVersion takes.
constexpr int kSchemaVersionWritten = 2;
constexpr const char* kNotAPlaylist = "This is not a TAVORN CDG Player playlist.";

// A playlist is the user's own file in a folder of their choosing: no folder is created and no
// temporary file is left behind after a failure.
constexpr ReplacingWriteOptions kPlaylistWriteOptions{false, true};

// writeFileReplacing picks one of these texts by the step that failed; the replace and save texts
// end in ": " because a system description or an exception message is appended to them.
constexpr ReplacingWriteTexts kJsonWriteTexts{
    "Unable to create playlist JSON file.",
    "Unable to write playlist JSON file.",
    "Unable to replace playlist JSON file: ",
    "Unable to save playlist JSON: ",
};

// The XML counterpart, used by saveXml in the same way.
constexpr ReplacingWriteTexts kXmlWriteTexts{
    "Unable to create playlist XML file.",
    "Unable to create playlist XML file.",
    "Unable to replace playlist XML file: ",
    "Unable to save playlist XML: ",
};

// Versions 1 and 2 are read by the same code in both files; the 0 that loadXml uses for a missing
// attribute fails here.
bool isSupportedVersion(int version) { return version == 1 || version == 2; }

// Elements joined by single "/" characters, bytes taken over unchanged.
std::string pathToUtf8(const std::filesystem::path& path) {
    // generic_string gives "/" as the separator, and the loop then drops each "/" that directly
    // follows another, so "a//b///c" becomes "a/b/c".
    const std::string generic = path.generic_string();
    std::string text;
    text.reserve(generic.size());
    for (const char c : generic) {
        if (c == '/' && !text.empty() && text.back() == '/') {
            continue;
        }
        text.push_back(c);
    }
    return text;
}

// The reading side takes the stored text as the path as it stands, with no check that the file
// exists.
std::filesystem::path pathFromText(const std::string& text) { return std::filesystem::path(text); }

// ---------------------------------------------------------------------------------------------------------
// JSON
// ---------------------------------------------------------------------------------------------------------

json songToJson(const library::Song& song) {
    // Every member goes through writeExactString, so a name or path that is not UTF-8 adds its key
    // + "Bytes" member and the document still passes the strict UTF-8 check of jsonFileText.
    json object = json::object();
    writeExactString(object, "id", song.id);
    writeExactString(object, "artist", song.artist);
    writeExactString(object, "title", song.title);
    writeExactString(object, "mp3Path", pathToUtf8(song.mp3Path));
    writeExactString(object, "cdgPath", pathToUtf8(song.cdgPath));
    return object;
}

} // namespace

bool PlaylistPersistence::saveJson(const Playlist& playlist, const std::filesystem::path& path,
                                   std::string& error) const {
    // Emptied first so that after a success the caller never sees a text left from an earlier
    // call.
    error.clear();
    std::string text;
    try {
        json document;
        document["format"] = kFormatTag;
        document["schemaVersion"] = kSchemaVersionWritten;
        document["entries"] = json::array();
        json& entries = document["entries"];
        // Entries are written in playlist order, each as a song object and a performance object;
        // nothing identifies the entry itself.
        for (const auto& entry : playlist.entries) {
            json object = json::object();
            object["song"] = songToJson(entry.song);
            object["performance"] = settingsToJson(entry.performance);
            entries.push_back(std::move(object));
        }
        // Complete before any file is touched, so a text that cannot be made leaves the old file alone.
        text = jsonFileText(document);
    } catch (const std::exception& exception) {
        // Any exception while building the document or its text, such as a library type error,
        // ends here before any file is opened.
        error = kJsonWriteTexts.save + std::string(exception.what());
        return false;
    }
    // The lambda moves the finished text out, so writeFileReplacing gets the whole text without a
    // copy.
    return writeFileReplacing(
        path, kJsonWriteTexts, kPlaylistWriteOptions, [&text] { return std::move(text); }, error);
}

bool PlaylistPersistence::loadJson(const std::filesystem::path& path, Playlist& playlist, std::string& error) const {
    error.clear();
    // Binary mode hands the bytes to the parser unchanged; parseJsonStream itself accepts a
    // leading byte-order mark.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        error = "Unable to open playlist JSON file.";
        return false;
    }
    try {
        const json document = parseJsonStream(in);
        // readString raises a type error when the document is not an object or format is not a
        // string, and the catch below reports that as a load error rather than kNotAPlaylist.
        if (readString(document, "format", "") != kFormatTag) {
            error = kNotAPlaylist;
            return false;
        }
        // A missing version is refused. A present one goes through readInt32, so 2.7 reads as 2
        // and is accepted, while a string or null raises a type error caught below.
        if (document.find("schemaVersion") == document.end() ||
            !isSupportedVersion(readInt32(document, "schemaVersion", 0))) {
            error = "Unsupported playlist JSON schema version.";
            return false;
        }
        // The playlist is built apart and moved in only at the end, so a throw midway leaves the
        // caller's playlist as it was.
        Playlist loaded;
        const auto entries = document.find("entries");
        // A missing entries member, or one that is not an array, gives an empty playlist and still
        // succeeds.
        if (entries != document.end() && entries->is_array()) {
            for (const json& element : *entries) {
                // Elements that are not objects, or that have no song object, are skipped without
                // an error, so one damaged entry does not lose the rest.
                if (!element.is_object()) {
                    continue;
                }
                const auto songObject = element.find("song");
                if (songObject == element.end() || !songObject->is_object()) {
                    continue;
                }
                library::Song song;
                // A missing song member reads as the empty text; a member of another kind raises a
                // type error and fails the whole load.
                song.id = readExactString(*songObject, "id", "");
                song.artist = readExactString(*songObject, "artist", "");
                song.title = readExactString(*songObject, "title", "");
                song.mp3Path = pathFromText(readExactString(*songObject, "mp3Path", ""));
                song.cdgPath = pathFromText(readExactString(*songObject, "cdgPath", ""));
                const auto performance = element.find("performance");
                PerformanceSettings settings;
                // Without a performance object the entry keeps the default settings; with one,
                // settingsFromJson normalises what it reads.
                if (performance != element.end() && performance->is_object()) {
                    settings = settingsFromJson(*performance);
                }
                loaded.add(std::move(song), std::move(settings));
            }
        }
        playlist = std::move(loaded);
        return true;
    } catch (const std::exception& exception) {
        // Parse errors and type errors from the keyed reads all end here with the library's
        // message.
        error = "Unable to load playlist JSON: " + std::string(exception.what());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// XML
// ---------------------------------------------------------------------------------------------------------

namespace {

// pugixml stores the bytes of the text as they are, which is how texts of any bytes come back from
// the XML file.
void appendText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

// Value selects the pugixml set overload, so the casts in saveXml choose the int and long long
// overloads.
template <typename Value>
void appendValue(pugi::xml_node parent, const char* name, Value value) {
    parent.append_child(name).text().set(value);
}

// A double element's value; a text that reads as not a number or as infinite takes the fallback.
double finiteDouble(pugi::xml_node parent, const char* name, double fallback) {
    // as_double yields the fallback only for a missing element or empty text; std::isfinite then
    // also turns a "nan" or "inf" read from the file into the fallback.
    const double value = parent.child(name).text().as_double(fallback);
    return std::isfinite(value) ? value : fallback;
}

} // namespace

bool PlaylistPersistence::saveXml(const Playlist& playlist, const std::filesystem::path& path,
                                  std::string& error) const {
    error.clear();
    std::string text;
    try {
        pugi::xml_document document;
        // The declaration node is appended by hand so that the saved text opens with version 1.0
        // and UTF-8 encoding.
        pugi::xml_node declaration = document.append_child(pugi::node_declaration);
        declaration.append_attribute("version").set_value("1.0");
        declaration.append_attribute("encoding").set_value("UTF-8");
        pugi::xml_node root = document.append_child("tavornPlaylist");
        root.append_attribute("format").set_value(kFormatTag);
        root.append_attribute("schemaVersion").set_value(kSchemaVersionWritten);
        // Each entry element holds a song element and a performance element with one child per
        // field; loadXml finds them by name, not by position.
        for (const auto& entry : playlist.entries) {
            pugi::xml_node entryNode = root.append_child("entry");
            pugi::xml_node song = entryNode.append_child("song");
            appendText(song, "id", entry.song.id);
            appendText(song, "artist", entry.song.artist);
            appendText(song, "title", entry.song.title);
            appendText(song, "mp3Path", pathToUtf8(entry.song.mp3Path));
            appendText(song, "cdgPath", pathToUtf8(entry.song.cdgPath));
            const PerformanceSettings& settings = entry.performance;
            pugi::xml_node performance = entryNode.append_child("performance");
            appendText(performance, "singer", settings.singer);
            appendValue(performance, "pitchSemitones", settings.pitchSemitones);
            appendValue(performance, "tempoPercent", settings.tempoPercent);
            appendValue(performance, "fadeNextSong", settings.fadeNextSong);
            // The casts pick the int and long long overloads of set; the values are written as
            // they stand and normalised only when read.
            appendValue(performance, "fadeDurationMs", static_cast<int>(settings.fadeDurationMs));
            appendValue(performance, "startTimeUs", static_cast<long long>(settings.startTimeUs));
            appendValue(performance, "endTimeUs", static_cast<long long>(settings.endTimeUs));
        }
        std::ostringstream out;
        // The document is saved to a string first so that, as with JSON, the text is complete
        // before writeFileReplacing touches the file.
        document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
        text = out.str();
    } catch (const std::exception& exception) {
        error = kXmlWriteTexts.save + std::string(exception.what());
        return false;
    }
    return writeFileReplacing(
        path, kXmlWriteTexts, kPlaylistWriteOptions, [&text] { return std::move(text); }, error);
}

bool PlaylistPersistence::loadXml(const std::filesystem::path& path, Playlist& playlist, std::string& error) const {
    error.clear();
    try {
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_file(pathToUtf8(path).c_str(), pugi::parse_default, pugi::encoding_utf8);
        if (!parsed) {
            error = "Unable to load playlist XML: " + std::string(parsed.description());
            return false;
        }
        const pugi::xml_node root = document.child("tavornPlaylist");
        // A missing root, or a missing format attribute (read as the empty text), is refused the
        // same way as a wrong tag.
        if (!root || std::string(root.attribute("format").as_string()) != kFormatTag) {
            error = kNotAPlaylist;
            return false;
        }
        // as_int(0) turns a missing or unreadable attribute into 0, which isSupportedVersion
        // refuses.
        if (!isSupportedVersion(root.attribute("schemaVersion").as_int(0))) {
            error = "Unsupported playlist XML schema version.";
            return false;
        }
        Playlist loaded;
        // Only the entry children of the root are read, in document order, and an entry without a
        // song element is skipped.
        for (const pugi::xml_node entry : root.children("entry")) {
            const pugi::xml_node songNode = entry.child("song");
            if (!songNode) {
                continue;
            }
            library::Song song;
            // A missing child element reads as the empty text.
            song.id = songNode.child("id").text().as_string();
            song.artist = songNode.child("artist").text().as_string();
            song.title = songNode.child("title").text().as_string();
            song.mp3Path = pathFromText(songNode.child("mp3Path").text().as_string());
            song.cdgPath = pathFromText(songNode.child("cdgPath").text().as_string());
            PerformanceSettings settings;
            // Each missing performance child keeps the default already in settings, because the
            // current field is passed as the fallback.
            if (const pugi::xml_node performance = entry.child("performance")) {
                settings.singer = performance.child("singer").text().as_string();
                settings.pitchSemitones = finiteDouble(performance, "pitchSemitones", settings.pitchSemitones);
                settings.tempoPercent = finiteDouble(performance, "tempoPercent", settings.tempoPercent);
                settings.fadeNextSong = performance.child("fadeNextSong").text().as_bool(settings.fadeNextSong);
                settings.fadeDurationMs = performance.child("fadeDurationMs").text().as_int(settings.fadeDurationMs);
                settings.startTimeUs = performance.child("startTimeUs").text().as_llong(settings.startTimeUs);
                settings.endTimeUs = performance.child("endTimeUs").text().as_llong(settings.endTimeUs);
            }
            // As settingsFromJson does for JSON, the values are normalised here: a fadeDurationMs
            // of 20000 becomes 15000 and a startTimeUs of -5 becomes 0.
            loaded.add(std::move(song), SongDefaultsStore::normalized(std::move(settings)));
        }
        playlist = std::move(loaded);
        return true;
    } catch (const std::exception& exception) {
        error = "Unable to load playlist XML: " + std::string(exception.what());
        return false;
    }
}

} // namespace tavorn::persistence
