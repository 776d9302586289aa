// Texts of any bytes as the operator window draws them.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

namespace tavorn::ui {

// The GUI decodes what it draws as UTF-8, and a byte that starts no well-formed sequence (a Latin-1 "é"
// in a file name) would take the bytes after it along with it, so "Café - Déjà Vu" would lose its
// " -". The text comes back as it is when it is UTF-8, else with U+FFFD in place of each such byte, as
// the JSON files write it; the rest stays readable. Any thread.
std::string shownText(std::string_view text);

// A selectable item and a combo box showing a text that comes from outside (a song's artist, a device
// or preset name) whole, as shownText gives it. The GUI library would end such a text at a "##" and
// take what follows for the item's identity; these take their identity from the ID stack alone (push
// the row's index or name before), and lay the item out as the library's own would. Where the
// selectable's text is wider than its room (a table cell's edge), it is cut as cellText cuts it. Main
// thread, inside a GUI frame.
bool selectableShowing(std::string_view text, bool selected, ImGuiSelectableFlags flags = 0,
                       const ImVec2& size = ImVec2(0.0f, 0.0f));
bool beginComboShowing(const char* label, std::string_view preview, ImGuiComboFlags flags = 0);

// A text from outside in a table cell (or up to the window's edge), as shownText gives it. Where it is
// wider than the cell, it ends in an ellipsis at the cell's edge, and the pointer resting on it shows
// the whole text as a tooltip. Main thread, inside a GUI frame.
void cellText(std::string_view text);

// `text` as shownText gives it, on one line (a control character such as a line break as a space) at
// most `width` wide in the current font: whole where it fits, else as many whole characters as fit
// before an ellipsis, spaces before it dropped (`cut` then true). Main thread, inside a GUI frame.
std::string shownWithin(std::string_view text, float width, bool& cut);
// Draws `text` as shownWithin gives it for the width left on the line, in the current text colour; a
// text cut short shows itself whole as the tooltip of the line. Main thread, inside a GUI frame.
void textLineShowing(std::string_view text);

} // namespace tavorn::ui
