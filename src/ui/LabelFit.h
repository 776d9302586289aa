// How a label fits what shows it: the width a button needs for its label, and a text broken at its
// spaces into the lines a width holds. Main thread, inside a GUI frame (they measure in the current font).
#pragma once

#include <string>

namespace tavorn::ui {

// `width`, or where that is less, the width a button needs to show `label` whole: its text (without
// what follows "##") and the frame padding on either side, the style's or `paddingX`.
float buttonWidthFor(const char* label, float width = 0.0f);
float buttonWidthFor(const char* label, float width, float paddingX);

// `text` whole where it fits `width`, else broken at its spaces into as few lines as fit; a word wider
// than `width` stands alone on its line.
std::string labelLines(const char* text, float width);

} // namespace tavorn::ui
