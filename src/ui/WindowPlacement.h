// Keeping the operator interface's own windows inside the operator window: the rule that brings a
// window's rectangle inside the work area, and the placement of one window that applies it when the
// window appears and when the work area changes while it is shown.
#pragma once

#include <imgui.h>

namespace tavorn::ui {

// A window's top-left corner and full size, in the GUI's screen coordinates.
struct WindowRect {
    ImVec2 pos;
    ImVec2 size;
};

// `window` brought inside the work area: each side longer than the work area's shrinks to it, then the
// window moves in where it sticks out; a window that fits is returned exactly as given. An empty work
// area (a minimised operator window) leaves the window as it is. Any thread; no GUI calls.
WindowRect windowInside(const WindowRect& window, ImVec2 workPos, ImVec2 workSize);

// The placement of one window, kept inside the main viewport's work area: when the window appears, and
// again whenever the work area moves or changes size while the window is shown, so that a smaller
// operator window never leaves it partly off screen. Between those moments the operator may move and
// size it freely. Call one of the two operations every frame the window is drawn, right before its
// Begin, in place of the window's own SetNextWindowPos and SetNextWindowSize. Main thread, inside a
// GUI frame.
class WindowPlacement {
public:
    // For a window that appears centred on the main viewport at `size` each time it opens.
    void placeNextCentred(const char* windowName, ImVec2 size);
    // For a window that appears where the GUI library keeps it: where it was last shown in this run,
    // else its entry in the layout file, else at the library's first place with `firstUseSize`.
    void placeNextAsKept(const char* windowName, ImVec2 firstUseSize);

private:
    // True when the window was not drawn in the previous frame; records this frame and its work area.
    bool appearsNow(bool& workAreaChanged);
    // A window shown on the previous frame, brought inside a work area that changed since.
    static void keepShownWindowInside(const char* windowName);

    int lastFrame = -1;
    ImVec2 lastWorkPos;
    ImVec2 lastWorkSize;
};

} // namespace tavorn::ui
