// The operator window's dark blue theme and its interface font.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <span>

namespace tavorn::ui {

// System sans-serif fonts tried in this order for the interface.
inline constexpr const char* kInterfaceFontCandidates[] = {
    "C:/Windows/Fonts/segoeui.ttf",
    "C:/Windows/Fonts/arial.ttf",
    "/System/Library/Fonts/Supplemental/Arial.ttf",
    "/System/Library/Fonts/Supplemental/Helvetica.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/ubuntu/Ubuntu-R.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};
inline constexpr float kInterfaceFontSizePixels = 16.0f;

// Adds the first candidate font that the atlas accepts (else the built-in font), with the Latin-1 and
// General Punctuation glyphs of the French texts, and makes it the default font. Returns the index of
// the candidate used, or -1 for the built-in font. Main thread, after the GUI context exists and before
// its back ends start.
int loadInterfaceFont(ImGuiIO& io, std::span<const char* const> candidates);

// loadInterfaceFont over kInterfaceFontCandidates.
void loadProfessionalUiFont(ImGuiIO& io);

// The button of a panel's or window's main action (Play, Add to Playlist, Apply Audio Setup): idle and
// under the pointer.
inline constexpr ImVec4 kPrimaryButton(0.02f, 0.34f, 0.76f, 1.0f);
inline constexpr ImVec4 kPrimaryButtonHovered(0.04f, 0.54f, 1.0f, 1.0f);

// The accent of section titles and of the queue's selected row.
inline constexpr ImVec4 kAccent(0.12f, 0.72f, 1.0f, 1.0f);

// Writes the theme's sizes and colours into the current GUI style; every other value keeps its default.
// Main thread, with a current GUI context.
void applyTavornTheme();

} // namespace tavorn::ui
