// Library scan: one walk of the folder tree, pairing MP3 and CDG files by folder and stem.
#include "library/LibraryScanner.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace tavorn::library {

namespace {

constexpr std::uint64_t kProgressInterval = 128;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::string_view kArtistTitleSeparator = " - ";

// ASCII-only case folding: bytes outside A-Z are left alone, so UTF-8 names keep their other letters.
void lowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

std::string foldedGeneric(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().generic_string();
    lowerAscii(text);
    return text;
}

enum class SongFileKind { None, Mp3, Cdg };

// The kind of a file name by its extension: from the last dot on, a leading dot alone being no extension.
SongFileKind kindOf(std::string_view fileName, std::size_t& stemLength) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || fileName.size() - dot != 4) return SongFileKind::None;
    char ext[3];
    for (int i = 0; i < 3; ++i) {
        char c = fileName[dot + 1 + i];
        ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    stemLength = dot;
    if (ext[0] == 'm' && ext[1] == 'p' && ext[2] == '3') return SongFileKind::Mp3;
    if (ext[0] == 'c' && ext[1] == 'd' && ext[2] == 'g') return SongFileKind::Cdg;
    return SongFileKind::None;
}

struct PairRecord {
    std::filesystem::path mp3;
    std::filesystem::path cdg;
    bool complete() const { return !mp3.empty() && !cdg.empty(); }
};

bool songLess(const Song& a, const Song& b) {
    if (int c = a.artist.compare(b.artist); c != 0) return c < 0;
    if (int c = a.title.compare(b.title); c != 0) return c < 0;
    return a.mp3Path.generic_string() < b.mp3Path.generic_string();
}

} // namespace

std::string songLabel(const Song& song) {
    if (song.artist.empty()) return song.title;
    return song.artist + std::string(kArtistTitleSeparator) + song.title;
}

std::vector<Song> LibraryScanner::scan(const std::filesystem::path& root, ScanProgress progress) const {
    namespace fs = std::filesystem;
    std::vector<Song> songs;
    if (root.empty()) return songs;
    // Throws only when the status cannot be determined; a missing root reads as not_found.
    if (fs::status(root).type() == fs::file_type::not_found) return songs;

    std::unordered_map<std::string, PairRecord> pairs;
    std::uint64_t filesChecked = 0;
    std::uint64_t pairsFound = 0;

    // Entries of one folder arrive together, so the folded parent of the previous entry is reused.
    std::string lastParentNative;
    std::string parentKey;
    bool haveParent = false;

    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // Uses the listed type; only unknown types and links cost a status query (which follows links).
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || typeError) continue;

        ++filesChecked;
        if (progress && filesChecked % kProgressInterval == 0) progress(filesChecked, pairsFound);

        const fs::path& path = entry.path();
        const std::string& native = path.native();
        const std::size_t slash = native.rfind('/');
        const std::string_view fileName =
            slash == std::string::npos ? std::string_view(native) : std::string_view(native).substr(slash + 1);
        std::size_t stemLength = 0;
        const SongFileKind kind = kindOf(fileName, stemLength);
        if (kind == SongFileKind::None) continue;

        const std::string_view parentNative =
            slash == std::string::npos ? std::string_view() : std::string_view(native).substr(0, slash);
        if (!haveParent || parentNative != lastParentNative) {
            lastParentNative.assign(parentNative);
            parentKey = foldedGeneric(path.parent_path());
            haveParent = true;
        }
        std::string key;
        key.reserve(parentKey.size() + 1 + stemLength);
        key.append(parentKey).append("/").append(fileName.substr(0, stemLength));
        lowerAscii(key);

        PairRecord& record = pairs[std::move(key)];
        const bool wasComplete = record.complete();
        (kind == SongFileKind::Mp3 ? record.mp3 : record.cdg) = path;
        if (!wasComplete && record.complete()) ++pairsFound;
    }

    if (progress) progress(filesChecked, pairsFound);

    songs.reserve(pairs.size());
    for (auto& [key, record] : pairs) {
        if (!record.complete()) continue;
        Song song;
        song.id = makeId(record.mp3, record.cdg);
        inferArtistTitle(record.mp3, song.artist, song.title);
        song.mp3Path = std::move(record.mp3);
        song.cdgPath = std::move(record.cdg);
        songs.push_back(std::move(song));
    }
    std::sort(songs.begin(), songs.end(), songLess);
    return songs;
}

std::string LibraryScanner::makeId(const std::filesystem::path& mp3Path, const std::filesystem::path& cdgPath) {
    const std::string text = foldedGeneric(mp3Path) + '\n' + foldedGeneric(cdgPath);
    std::uint64_t hash = kFnvOffsetBasis;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string id(16, '0');
    for (int i = 15; i >= 0; --i) {
        id[static_cast<std::size_t>(i)] = kHexDigits[hash & 0xF];
        hash >>= 4;
    }
    return id;
}

void LibraryScanner::inferArtistTitle(const std::filesystem::path& mp3Path, std::string& artist, std::string& title) {
    const std::string stem = mp3Path.stem().string();
    const std::size_t at = stem.find(kArtistTitleSeparator);
    if (at == std::string::npos) {
        artist.clear();
        title = stem;
        return;
    }
    artist = stem.substr(0, at);
    title = stem.substr(at + kArtistTitleSeparator.size());
}

} // namespace tavorn::library
