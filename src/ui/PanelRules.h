// Rules of the operator window's panels that need no window: the library search filter, the status
// line filter, the selection after a removal and playlist names.
#pragma once

#include "library/LibraryScanner.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavorn::ui {

// The search texts of a song list: each song's artist, one space and its title, lower-cased byte by
// byte (ASCII letters only), one after the other in `text` with a zero byte after each; `starts[i]` is
// where song i's text begins, and one more entry marks the end. Built once per song list, so that a
// keystroke only searches one block of memory.
void buildSongSearchText(const std::vector<library::Song>& songs, std::string& text, std::vector<std::size_t>& starts);
// Fills `indices` with the ascending indices of the songs whose search text contains `searchText`,
// ASCII letters compared without case; every song for an empty search text.
void filterSongs(const std::string& text, const std::vector<std::size_t>& starts, std::string_view searchText,
                 std::vector<std::size_t>& indices);
// Both steps at once, for a list searched only once.
void buildSongFilter(const std::vector<library::Song>& songs, std::string_view searchText,
                     std::vector<std::size_t>& indices);

// True when the player panel draws the status: it holds one of the problem words (case-sensitive).
bool statusNeedsAttention(std::string_view status);

// Selected playlist row after row `removed` was taken out: -1 when it was the selected one, one less
// when it lay above it, unchanged otherwise.
std::int32_t selectionAfterRemoval(std::int32_t selected, std::size_t removed);

// The playlist file for a name: "show" for an empty name, one known playlist suffix removed whatever
// its letter case, then `extension`; the bytes taken over unchanged.
std::filesystem::path playlistPath(const char* name, std::string_view extension);

} // namespace tavorn::ui
