// Texts of any bytes: a file name, and every text taken from one, holds whatever bytes the file system
// holds, while JSON strings and the GUI's text drawing take UTF-8. Any thread; no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavorn::common {

// Well-formed UTF-8 as the JSON library's strict writer takes it: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view text);
// The text with each byte that does not belong to a well-formed sequence replaced by U+FFFD.
std::string withReplacementCharacters(std::string_view text);

} // namespace tavorn::common
