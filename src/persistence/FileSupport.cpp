// Shared JSON reading and writing conventions, texts of any bytes in JSON strings, the replacing write and
// the keeping of refused files.
#include "persistence/FileSupport.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/Utf8Text.h"
#include "persistence/SongDefaultsStore.h"

namespace tavorn::persistence {

namespace {

using nlohmann::json;

// The member under key, or null when it is missing. A non-object raises what value() raises.
const json* findMember(const json& object, const char* key) {
    // For an object, a missing key gives null so that callers use their fallback. The non-object
    // branch exists because find on a non-object returns end, which would quietly turn a wrongly
    // shaped document into fallbacks. Calling value() raises the library's type error instead.
    if (!object.is_object()) {
        (void)object.value(key, 0); // type error 306 "cannot use value() with ..."
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Clamps a JSON double into Int's range. NaN gives 0, anything at or below the minimum gives the
// minimum, anything at or above 2^(bits-1) gives the maximum, and the rest is truncated. For
// int32: 2147483647.9 gives 2147483647, 3e9 gives 2147483647, and -2147483648.5 gives -2147483648.
template <typename Int>
Int saturatedFromDouble(double value) {
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    // 2^(bits-1): the first value above the range, exactly representable as a double.
    constexpr double highExclusive = -low;
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= low) {
        return std::numeric_limits<Int>::min();
    }
    if (value >= highExclusive) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(value); // drops the fraction toward zero
}

// Handles each of the library's three number kinds separately. Unsigned values are compared as
// uint64 so that large values never wrap through a signed conversion. For example, an unsigned
// 5000000000 read as int32 gives 2147483647.
template <typename Int>
Int saturatedFromNumber(const json& number) {
    if (number.is_number_float()) {
        return saturatedFromDouble<Int>(number.get<double>());
    }
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        const auto high = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
        return value > high ? std::numeric_limits<Int>::max() : static_cast<Int>(value);
    }
    // Only the signed kind is left here. For Int = int64 both bounds checks below can never fire.
    const auto value = number.get<std::int64_t>();
    if (value < std::numeric_limits<Int>::min()) {
        return std::numeric_limits<Int>::min();
    }
    if (value > std::numeric_limits<Int>::max()) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(value);
}

// Accepts either case. The -1 for any other character is what makes bytesFromHex reject the whole
// text.
int hexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// Two lowercase hexadecimal digits per byte.
std::string hexFromBytes(std::string_view bytes) {
    // The high nibble comes first, so byte 0xC3 becomes "c3" and an empty input gives an empty
    // string.
    constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    digits.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        digits.push_back(kDigits[byte >> 4]);
        digits.push_back(kDigits[byte & 0x0F]);
    }
    return digits;
}

// The bytes of an even number of hexadecimal digits of either case; nothing for any other text.
std::optional<std::string> bytesFromHex(std::string_view digits) {
    // An odd length is refused before any digit is read. An empty text gives an engaged optional
    // holding an empty string.
    if (digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        const int high = hexDigitValue(digits[at]);
        const int low = hexDigitValue(digits[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For example, "fF" gives 15 * 16 + 15 = 255, stored as one char.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// The member beside key that holds a text's exact bytes.
std::string exactBytesKey(const char* key) { return std::string(key) + "Bytes"; }

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Texts of any bytes
// ---------------------------------------------------------------------------------------------------------

void writeExactString(json& object, const char* key, const std::string& text) {
    // Valid UTF-8 is written as plain text with no companion member. Any other bytes go in twice:
    // as readable text with replacement characters under key, and as hex under key plus "Bytes"
    // (for example "singerBytes"). This lets jsonFileText's strict dump never see invalid UTF-8.
    if (common::isValidUtf8(text)) {
        object[key] = text;
        return;
    }
    object[key] = common::withReplacementCharacters(text);
    object[exactBytesKey(key)] = hexFromBytes(text);
}

// The exact bytes win only when their hex parses and their replacement form still equals the plain
// member. If the plain member was changed on its own, the companion no longer matches, and the
// plain text is returned.
std::string readExactString(const json& object, const char* key, const std::string& fallback) {
    std::string text = readString(object, key, fallback);
    const json* exact = findMember(object, exactBytesKey(key).c_str());
    if (!exact || !exact->is_string()) {
        return text;
    }
    std::optional<std::string> bytes = bytesFromHex(exact->get_ref<const std::string&>());
    if (!bytes || common::withReplacementCharacters(*bytes) != text) {
        return text;
    }
    return std::move(*bytes);
}

// ---------------------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------------------

json parseJsonStream(std::istream& in) { return json::parse(in); }

// A missing member gives the fallback. A present member that is not a string, null included,
// raises the library's type error.
std::string readString(const json& object, const char* key, const std::string& fallback) {
    const json* member = findMember(object, key);
    return member ? member->get<std::string>() : fallback;
}

bool readBool(const json& object, const char* key, bool fallback) {
    const json* member = findMember(object, key);
    return member ? member->get<bool>() : fallback;
}

double readDouble(const json& object, const char* key, double fallback) {
    const json* member = findMember(object, key);
    return member ? member->get<double>() : fallback;
}

// Out-of-range doubles clamp to the largest finite float instead of becoming infinity; for
// example, 1e300 gives FLT_MAX. NaN fails both comparisons and passes through the cast as NaN.
float floatFromNumber(const json& number) {
    const double value = number.get<double>();
    if (value > FLT_MAX) {
        return FLT_MAX;
    }
    if (value < -FLT_MAX) {
        return -FLT_MAX;
    }
    return static_cast<float>(value);
}

float readFloat(const json& object, const char* key, float fallback) {
    const json* member = findMember(object, key);
    if (!member) {
        return fallback;
    }
    if (member->is_number()) {
        return floatFromNumber(*member);
    }
    return member->get<float>(); // true and false read as 1 and 0; other kinds raise the type error
}

std::int32_t readInt32(const json& object, const char* key, std::int32_t fallback) {
    const json* member = findMember(object, key);
    if (!member) {
        return fallback;
    }
    if (member->is_number()) {
        return saturatedFromNumber<std::int32_t>(*member);
    }
    return member->get<std::int32_t>(); // true and false read as 1 and 0; other kinds raise the type error
}

// Each member's fallback is the default-constructed field, so a missing member keeps its default.
// The whole set then goes through SongDefaultsStore::normalized before it is returned.
playlist::PerformanceSettings settingsFromJson(const json& object) {
    playlist::PerformanceSettings settings;
    settings.singer = readExactString(object, "singer", settings.singer);
    settings.pitchSemitones = readDouble(object, "pitchSemitones", settings.pitchSemitones);
    settings.tempoPercent = readDouble(object, "tempoPercent", settings.tempoPercent);
    settings.fadeNextSong = readBool(object, "fadeNextSong", settings.fadeNextSong);
    settings.fadeDurationMs = readInt32(object, "fadeDurationMs", settings.fadeDurationMs);
    settings.startTimeUs = readInt64(object, "startTimeUs", settings.startTimeUs);
    settings.endTimeUs = readInt64(object, "endTimeUs", settings.endTimeUs);
    return SongDefaultsStore::normalized(std::move(settings));
}

std::int64_t readInt64(const json& object, const char* key, std::int64_t fallback) {
    const json* member = findMember(object, key);
    if (!member) {
        return fallback;
    }
    if (member->is_number()) {
        return saturatedFromNumber<std::int64_t>(*member);
    }
    return member->get<std::int64_t>(); // raises the type error for every other kind
}

// ---------------------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------------------

json settingsToJson(const playlist::PerformanceSettings& settings) {
    // Writes the same keys that settingsFromJson reads. The singer goes through writeExactString,
    // so any bytes survive a round trip. fadeDurationMs is widened to int64 before it is stored.
    json object = json::object();
    writeExactString(object, "singer", settings.singer);
    object["pitchSemitones"] = settings.pitchSemitones;
    object["tempoPercent"] = settings.tempoPercent;
    object["fadeNextSong"] = settings.fadeNextSong;
    object["fadeDurationMs"] = static_cast<std::int64_t>(settings.fadeDurationMs);
    object["startTimeUs"] = settings.startTimeUs;
    object["endTimeUs"] = settings.endTimeUs;
    return object;
}

std::string jsonFileText(const json& document) {
    // Indents by two spaces and keeps non-ASCII characters as they are. The strict handler throws
    // on invalid UTF-8 rather than replacing it. A trailing newline ends the file.
    std::string text = document.dump(2, ' ', false, json::error_handler_t::strict);
    text.push_back('\n');
    return text;
}

// Writes the text to path plus ".tmp" and then renames it over path, so the target is only
// replaced once the new text is fully written. Steps run in order: parent folder, open the temp
// file, makeText, write, flush, close, rename. Each failure sets error from the matching text in
// texts and returns false. The temp file is removed on failure only if the options ask for it,
// except after a failed rename.
bool writeFileReplacing(const std::filesystem::path& path, const ReplacingWriteTexts& texts,
                        const ReplacingWriteOptions& options, const std::function<std::string()>& makeText,
                        std::string& error) {
    error.clear();
    std::filesystem::path tempPath = path;
    tempPath += ".tmp";
    bool tempCreated = false;
    const auto fail = [&](std::string text) {
        error = std::move(text);
        if (tempCreated && options.removeTempOnFailure) {
            std::error_code ignored;
            std::filesystem::remove(tempPath, ignored);
        }
        return false;
    };
    try {
        if (options.createParentFolder && path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path());
        }
        std::ofstream out(tempPath, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            return fail(texts.create);
        }
        tempCreated = true;
        // makeText runs only after the temp file is open. If it throws, the catch below reports
        // texts.save.
        const std::string text = makeText();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            return fail(texts.write);
        }
        // Closing is checked separately because the last buffered bytes can still fail to reach
        // the file here.
        out.close();
        if (!out) {
            return fail(texts.write);
        }
        std::error_code renameError;
        std::filesystem::rename(tempPath, path, renameError);
        if (renameError) {
            // After a failed rename the temp file is always removed, whatever the options say.
            // Clearing tempCreated keeps fail from removing it a second time.
            std::error_code ignored;
            std::filesystem::remove(tempPath, ignored);
            tempCreated = false;
            return fail(texts.replace + renameError.message());
        }
        return true;
    } catch (const std::exception& exception) {
        return fail(texts.save + std::string(exception.what()));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Refused files
// ---------------------------------------------------------------------------------------------------------

std::string keepRefusedFile(const std::filesystem::path& path) {
    // Returns a sentence that starts with a space and is meant to be appended to a message, or an
    // empty string when path is not a regular file. Names are tried in order: path.unreadable,
    // then path.unreadable.2, up to path.unreadable.1000.
    constexpr int kMaxCopies = 1000;
    try {
        // Only a regular file is lost to the next save's rename; a folder or a link in the way is not.
        std::error_code typeError;
        // symlink_status does not follow a link, so a link in the way counts as not regular. A
        // status error yields a non-regular type and therefore an empty string.
        if (std::filesystem::symlink_status(path, typeError).type() != std::filesystem::file_type::regular) {
            return "";
        }
        for (int copy = 1; copy <= kMaxCopies; ++copy) {
            std::filesystem::path aside = path;
            aside += ".unreadable";
            if (copy > 1) {
                aside += '.' + std::to_string(copy);
            }
            std::error_code statusError;
            // Any existing entry, including a broken link, makes that name taken. Only a name
            // whose status is not_found is used.
            if (std::filesystem::symlink_status(aside, statusError).type() != std::filesystem::file_type::not_found) {
                continue; // never replace a file kept earlier
            }
            std::error_code renameError;
            std::filesystem::rename(path, aside, renameError);
            if (renameError) {
                return " The file could not be kept aside and the next save replaces it: " + renameError.message() +
                    ".";
            }
            return " The file was kept as " + aside.string() + ".";
        }
        return " The file could not be kept aside and the next save replaces it: too many kept copies.";
    } catch (const std::exception& exception) {
        return " The file could not be kept aside and the next save replaces it: " + std::string(exception.what()) +
            ".";
    }
}

} // namespace tavorn::persistence
