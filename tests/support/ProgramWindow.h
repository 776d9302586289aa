// What the program tests share about the built program: where it is, its operator window's title, the
// folders of a run, and where the toolbar places a button in the operator window.
#pragma once

#include "app/OperatorChrome.h"

#include <filesystem>

namespace tavorn::test {

inline constexpr const char* kOperatorTitle = "TAVORN CDG Lirovo";

#ifdef TAVORN_BINARY_DIR
// The program as the build made it.
inline std::filesystem::path programPath() {
    return std::filesystem::path(TAVORN_BINARY_DIR) / "bin" / "TavornCDGPlayer";
}
#endif

// Makes `root` afresh with a run's HOME (`root/home`) and working folder (`root/work`) in it.
inline void makeRunFolders(const std::filesystem::path& root, std::filesystem::path& home,
                           std::filesystem::path& work) {
    std::filesystem::remove_all(root);
    home = root / "home";
    work = root / "work";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work);
}

struct WindowPoint {
    int x = 0;
    int y = 0;
};

// The centre of a toolbar button in an operator window `windowWidth` pixels wide, in window coordinates.
inline WindowPoint toolbarButtonCentre(int windowWidth, app::ToolbarButton button, bool touch = false) {
    const auto layout = app::toolbarLayout(0.0f, 0.0f, static_cast<float>(windowWidth), touch);
    const float row = app::toolbarRowWidth(layout.width - 12.0f, 5.0f);
    float x = layout.left + 6.0f;
    for (int i = 0; i < static_cast<int>(button); ++i) {
        x += app::toolbarButtonFraction(static_cast<app::ToolbarButton>(i)) * row + 5.0f;
    }
    x += app::toolbarButtonFraction(button) * row / 2.0f;
    const float y = layout.top + 5.0f + layout.buttonHeight / 2.0f;
    return {static_cast<int>(x), static_cast<int>(y)};
}

} // namespace tavorn::test
