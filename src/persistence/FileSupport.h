// What the files of the persistence subsystem share: strict JSON parsing, keyed reads with the JSON
// library's conversions (made saturating where a number does not fit its field), the JSON writing style,
// texts of any bytes in JSON strings, the replacing write through a temporary file, and keeping a refused
// file aside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>

#include <nlohmann/json.hpp>

#include "playlist/Playlist.h"

namespace tavorn::persistence {

// ---------------------------------------------------------------------------------------------------------
// Texts of any bytes
// ---------------------------------------------------------------------------------------------------------

// A file name, and every text taken from one, holds whatever bytes the file system holds. A JSON string
// must be UTF-8, so a text that is not is written readable, with U+FFFD in place of each byte outside a
// well-formed sequence, and its exact bytes go beside it in a member named key + "Bytes" as lowercase
// hexadecimal digits, two per byte, which readers that do not know the member ignore. A UTF-8 text is
// written as it is, alone. The functions below keep no state; any thread.

// Sets object[key] to text by the rule above.
void writeExactString(nlohmann::json& object, const char* key, const std::string& text);
// readString(object, key, fallback), or the exact bytes of the member key + "Bytes" when that is a string
// of hexadecimal digits whose bytes, made readable, are the text read; any other such member (of another
// kind, malformed, or left stale by a hand edit of the text) is ignored.
std::string readExactString(const nlohmann::json& object, const char* key, const std::string& fallback);

// ---------------------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------------------

// Parses the whole stream as exactly one JSON value; a leading UTF-8 byte-order mark is accepted.
// Throws the library's parse error on anything else.
nlohmann::json parseJsonStream(std::istream& in);

// Keyed reads with a fallback for a missing key. Like the library's value(key, default): a non-object
// raises type error 306 and a member of a kind the field does not take raises the library's type error
// with its own text. Strings take only strings, booleans only true/false, doubles and 64-bit integers
// any number, 32-bit integers and floats any number and also true (1) and false (0). Integers drop a
// fraction toward zero; a number outside the field's range gives the nearest value the field holds.
std::string readString(const nlohmann::json& object, const char* key, const std::string& fallback);
bool readBool(const nlohmann::json& object, const char* key, bool fallback);
double readDouble(const nlohmann::json& object, const char* key, double fallback);
float readFloat(const nlohmann::json& object, const char* key, float fallback);
std::int32_t readInt32(const nlohmann::json& object, const char* key, std::int32_t fallback);
std::int64_t readInt64(const nlohmann::json& object, const char* key, std::int64_t fallback);

// A single JSON number (integer or floating) as a float, saturated to the float range.
float floatFromNumber(const nlohmann::json& number);

// The normalised performance settings of a JSON object, read in the order singer, pitchSemitones,
// tempoPercent, fadeNextSong, fadeDurationMs, startTimeUs, endTimeUs; missing keys take the defaults.
// The singer by readExactString.
playlist::PerformanceSettings settingsFromJson(const nlohmann::json& object);

// ---------------------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------------------

// The document as written: two-space indentation, UTF-8 without escapes, strict UTF-8 checking (a text
// that is not valid UTF-8 raises type error 316; writeExactString keeps such texts out), followed by one
// line feed.
std::string jsonFileText(const nlohmann::json& document);

// The performance object of the playlist and song defaults files, values as they stand; the singer by
// writeExactString.
nlohmann::json settingsToJson(const playlist::PerformanceSettings& settings);

// The four error texts of one kind of file.
struct ReplacingWriteTexts {
    const char* create; // the temporary file cannot be opened
    const char* write; // the stream failed while writing
    const char* replace; // the rename failed; followed by the system's description
    const char* save; // any exception; followed by its message
};

struct ReplacingWriteOptions {
    bool createParentFolder = true; // create the target's parent folder and any missing ancestors
    bool removeTempOnFailure = false;
};

// Writes makeText() to the target's path with ".tmp" appended and renames that file onto the target,
// so that a failed write leaves the previous file whole. makeText runs after the temporary file was
// opened. Empties error first; false with one of the texts on failure. Caller's thread.
bool writeFileReplacing(const std::filesystem::path& path, const ReplacingWriteTexts& texts,
                        const ReplacingWriteOptions& options, const std::function<std::string()>& makeText,
                        std::string& error);

// ---------------------------------------------------------------------------------------------------------
// Refused files
// ---------------------------------------------------------------------------------------------------------

// Moves a file that a load refused out of the way of the next save, to the first free name of
// path + ".unreadable", path + ".unreadable.2", ..., and returns a sentence to add to the load's error
// text that names where the file went (or why it could not be moved). Caller's thread.
std::string keepRefusedFile(const std::filesystem::path& path);

} // namespace tavorn::persistence
