// The colours a program test looks for in a window's pixels, as the renderer writes them. The theme's
// named colours are taken from ui/text/Theme.h; the style colours that the theme sets as unnamed floats,
// and the windows' own, are restated here once, with where the program sets them.
#pragma once

#include "ui/text/Theme.h"

#include <imgui.h>

namespace tavorn::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A colour of the GUI library as it packs it into bytes (rounded, clamped to 0..1).
constexpr Rgb rgbOf(const ImVec4& colour) {
    auto byte = [](float v) { return static_cast<int>((v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) * 255.0f + 0.5f); };
    return Rgb{byte(colour.x), byte(colour.y), byte(colour.z)};
}

// ---- The theme's style colours (applyTavornTheme).
inline constexpr Rgb kText = rgbOf(ImVec4(0.91f, 0.93f, 0.96f, 1.0f)); // ImGuiCol_Text
inline constexpr Rgb kTextDisabled = rgbOf(ImVec4(0.5f, 0.57f, 0.67f, 1.0f)); // ImGuiCol_TextDisabled
inline constexpr Rgb kFrameBg = rgbOf(ImVec4(0.045f, 0.06f, 0.082f, 1.0f)); // ImGuiCol_FrameBg
inline constexpr Rgb kButton = rgbOf(ImVec4(0.055f, 0.105f, 0.18f, 1.0f)); // ImGuiCol_Button
inline constexpr Rgb kTableHeader = rgbOf(ImVec4(0.03f, 0.09f, 0.155f, 1.0f)); // ImGuiCol_TableHeaderBg
// ImGuiCol_TextSelectedBg (0.02, 0.36, 0.78, 0.42) over a field.
inline constexpr Rgb kTextSelection{8, 47, 96};
// ImGuiCol_Header (0.035, 0.19, 0.39, 0.82) over a table row.
inline constexpr Rgb kSelectedRow{8, 41, 83};

// The accent (section titles, the queue's selected row).
inline constexpr Rgb kAccent = rgbOf(ui::kAccent);

// ---- Colours the windows push for their own buttons.
// The primary buttons of the library, player and audio set-up panels.
inline constexpr Rgb kPrimaryButton = rgbOf(ui::kPrimaryButton);
// The exit confirmation's Exit button (app/OperatorChrome.cpp), at rest and under the pointer.
inline constexpr Rgb kExitButton = rgbOf(ImVec4(0.58f, 0.10f, 0.12f, 1.0f));
inline constexpr Rgb kExitButtonHovered = rgbOf(ImVec4(0.78f, 0.16f, 0.18f, 1.0f));
// The queue row's delete button, (75, 20, 28, 230) over a row background.
inline constexpr Rgb kDeleteButton{69, 24, 36};

} // namespace tavorn::test
