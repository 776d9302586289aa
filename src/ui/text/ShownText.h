// Texts of any bytes as the operator window draws them.
#pragma once

#include <string>
#include <string_view>

namespace tavorn::ui {

// The GUI decodes what it draws as UTF-8, and a byte that starts no well-formed sequence (a Latin-1 "é"
// in a file name) would take the bytes after it along with it, so "Café - Déjà Vu" would lose its
// " -". The text comes back as it is when it is UTF-8, else with U+FFFD in place of each such byte, as
// the JSON files write it; the rest stays readable. Any thread.
std::string shownText(std::string_view text);

} // namespace tavorn::ui
