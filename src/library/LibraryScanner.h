// Song library: the song record and the scan of a karaoke folder into sorted MP3+CDG pairs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavorn::library {

// One library song: an MP3 file and the CDG file of the same name beside it.
struct Song {
    std::string id; // 16 lowercase hex digits from makeId on the two paths
    std::string artist; // stem before the first " - ", or empty
    std::string title; // stem after that separator, or the whole stem
    std::filesystem::path mp3Path;
    std::filesystem::path cdgPath;
};

// "Artist - Title", or the title alone when the artist is empty.
std::string songLabel(const Song& song);

// Called with (regular files examined, pairs completed) every 128 files and once at the end.
using ScanProgress = std::function<void(std::uint64_t filesChecked, std::uint64_t pairsFound)>;

// Stateless: default-build one where needed. Every operation runs on the calling thread.
class LibraryScanner {
public:
    // Walks root once and returns its songs sorted by artist, title, MP3 path (byte-wise).
    // An empty or missing root gives an empty list without a progress call. Throws
    // std::filesystem::filesystem_error only when the root's own status cannot be read.
    std::vector<Song> scan(const std::filesystem::path& root, ScanProgress progress) const;

    // FNV-1a 64 over the two paths (lexically normal, generic form, ASCII lower-cased, joined by '\n').
    static std::string makeId(const std::filesystem::path& mp3Path, const std::filesystem::path& cdgPath);

    // Splits the MP3 file's stem at the first " - " into artist and title.
    static void inferArtistTitle(const std::filesystem::path& mp3Path, std::string& artist, std::string& title);
};

} // namespace tavorn::library
