// Interface language and the English-to-French text table.
#pragma once

#include <cstdint>

namespace tavorn::ui {

// The one process-wide language choice: 0 English (the value at start), 1 French.
// Main thread only; written at start-up from the user settings and by the interface settings window.
inline std::int32_t activeLanguage = 0;

// Returns the French text of an English interface literal when French is active, else `text` itself
// (null stays null; a text without a French pair comes back as the same pointer). Main thread.
const char* tr(const char* text);

} // namespace tavorn::ui
