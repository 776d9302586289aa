// Rules of the operator window's panels that need no window.

#include "ui/PanelRules.h"

#include <algorithm>

namespace tavorn::ui {

namespace {

// The C library's tolower in the "C" locale, as a table: ASCII capitals become small letters, every
// other byte stays.
struct LowerTable {
    // Indexed by a byte's unsigned value, so all 256 bytes have an entry; 'Q' (81) holds 'q'
    // (113).
    char bytes[256];
    // The `bytes()` initializer zeroes the array before the loop fills it, so the table can be
    // built at compile time.
    constexpr LowerTable() : bytes() {
        for (int i = 0; i < 256; ++i) {
            bytes[i] = static_cast<char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
        }
    }
};
constexpr LowerTable kLower;

// Grows `out` once and writes the lowered bytes after what it already held. The cast to unsigned
// char keeps bytes above 127 at indices 128 to 255 rather than negative ones. One byte in gives
// one byte out, so lengths never change.
void appendLower(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    char* target = out.data() + at;
    for (const char c : text) {
        *target++ = kLower.bytes[static_cast<unsigned char>(c)];
    }
}

// The size check comes first, so `substr` never gets a position past the end.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

// The first pass counts each song's bytes plus the space and the zero byte, so `text` is reserved
// once. For artist "ABBA" and title "SOS", `text` is "abba sos\0" and `starts` is {0, 9}.
void buildSongSearchText(const std::vector<library::Song>& songs, std::string& text, std::vector<std::size_t>& starts) {
    text.clear();
    starts.clear();
    starts.reserve(songs.size() + 1);
    std::size_t bytes = 0;
    for (const library::Song& song : songs) {
        bytes += song.artist.size() + song.title.size() + 2;
    }
    text.reserve(bytes);
    for (const library::Song& song : songs) {
        starts.push_back(text.size());
        appendLower(text, song.artist);
        text.push_back(' ');
        appendLower(text, song.title);
        text.push_back('\0');
    }
    starts.push_back(text.size());
}

void filterSongs(const std::string& text, const std::vector<std::size_t>& starts, std::string_view searchText,
                 std::vector<std::size_t>& indices) {
    // With `starts` left empty, there are no songs rather than an underflowed count.
    const std::size_t count = starts.empty() ? 0 : starts.size() - 1;
    indices.clear();
    indices.reserve(count);
    if (searchText.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            indices.push_back(i);
        }
        return;
    }
    std::string needle;
    appendLower(needle, searchText);
    // A needle holds no zero byte (it comes from a C string), so no match runs across two songs.
    std::size_t song = 0;
    // Each hit is mapped to its song: the first start above `at`, less one. The search then
    // resumes at the next song's start, so each song is listed once, in ascending order. For
    // starts {0, 9, 20} and a hit at 12, upper_bound gives 2, so song 1, and the search goes on
    // from 20.
    std::size_t at = text.find(needle);
    while (at != std::string::npos) {
        song = static_cast<std::size_t>(
                   std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(song), starts.end(), at) -
                   starts.begin()) -
            1;
        indices.push_back(song);
        at = text.find(needle, starts[song + 1]);
    }
}

void buildSongFilter(const std::vector<library::Song>& songs, std::string_view searchText,
                     std::vector<std::size_t>& indices) {
    std::string text;
    std::vector<std::size_t> starts;
    buildSongSearchText(songs, text, starts);
    filterSongs(text, starts, searchText, indices);
}

bool statusNeedsAttention(std::string_view status) {
    for (const std::string_view word : {"failed", "Failed", "unavailable", "warning", "Unable", "error"}) {
        if (status.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A negative selection (none) passes through. With 5 selected, removing 2 gives 4, removing 5
// gives -1, and removing 7 leaves 5.
std::int32_t selectionAfterRemoval(std::int32_t selected, std::size_t removed) {
    if (selected < 0) {
        return selected;
    }
    const auto row = static_cast<std::size_t>(selected);
    if (row == removed) {
        return -1;
    }
    return row > removed ? selected - 1 : selected;
}

std::filesystem::path playlistPath(const char* name, std::string_view extension) {
    const std::string_view base = (name != nullptr && name[0] != '\0') ? std::string_view(name) : "show";
    std::string lowered;
    appendLower(lowered, base);
    // The suffix is found in the lowered copy, but it is cut from `base` by byte count, which
    // works because lowering keeps lengths. The original case of the rest is kept. Longer suffixes
    // are tried first, and only one is removed: "Show.TavornPlaylist.JSON" keeps "Show".
    std::size_t keep = base.size();
    for (const std::string_view suffix : {".tavornplaylist.json", ".tavornplaylist.xml", ".json", ".xml"}) {
        if (endsWith(lowered, suffix)) {
            keep -= suffix.size();
            break;
        }
    }
    std::string text;
    text.reserve(keep + extension.size());
    text.append(base.substr(0, keep));
    text.append(extension);
    return std::filesystem::path(std::move(text));
}

} // namespace tavorn::ui
