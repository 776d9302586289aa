// Rows of the operator's own windows (the song editor, the audio set-up window, the settings window) and
// notes of the operator window's panels that give way on a narrow operator window instead of cutting what
// they hold: a field that narrows to keep its label beside it, an item that moves to the next line when
// the line cannot hold it, notes and check box labels that wrap. Where the window is wide enough each
// draws exactly as the plain widget.
// Main thread, inside a GUI frame, between a window's Begin and End.
#pragma once

namespace tavorn::ui {

// A labelled field never narrows below this: ten times the font's size.
float labelledFieldMinWidth();

// Sets the width of the next field, whose label stands at its right, so that the label and `trailing`
// more pixels after it stay on the line: the default item width, narrowed where needed, down to
// labelledFieldMinWidth().
void fitNextLabelledField(const char* label, float trailing = 0.0f);

// Continues the line when an item `width` wide still fits on it; otherwise the item starts the next line.
// The row rule of RowLayout.h for a window drawn item by item, where the items before are laid out already.
void sameLineIfFits(float width);

// Text in the dimmed colour, wrapped at the right edge of the window or table cell.
void dimmedWrapped(const char* text);

// A check box whose label, where the line is too narrow for it, wraps beside the box; the wrapped label
// toggles the box as the box's own label does. True when the value changed.
bool wrappingCheckbox(const char* label, bool* value);

} // namespace tavorn::ui
