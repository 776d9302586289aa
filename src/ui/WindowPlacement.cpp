// Keeping the operator interface's own windows inside the operator window's work area.

#include "ui/WindowPlacement.h"

#include <imgui_internal.h>

#include <algorithm>

namespace tavorn::ui {

namespace {

// Where the GUI library puts a window that its layout file has no entry for, from the viewport's corner.
constexpr float kLibraryFirstPlaceOffset = 60.0f;

// Shrinks first, so that the upper bound workPos + workSize - size is never below workPos; the
// position is then clamped into the room left. With work area 0..800, pos 700 and size 300, size
// stays 300 and pos becomes min(700, 500) = 500; with size 1000, size becomes 800 and pos becomes
// 0.
void fitAxis(float& pos, float& size, float workPos, float workSize) {
    size = std::min(size, workSize);
    pos = std::max(workPos, std::min(pos, workPos + workSize - size));
}

// Exact float comparison: any change, however small, counts as a different rectangle.
bool sameVec(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }
bool sameRect(const WindowRect& a, const WindowRect& b) { return sameVec(a.pos, b.pos) && sameVec(a.size, b.size); }

WindowRect insideMainWorkArea(const WindowRect& window) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return windowInside(window, viewport->WorkPos, viewport->WorkSize);
}

void setNextRect(const WindowRect& rect, ImGuiCond cond) {
    ImGui::SetNextWindowPos(rect.pos, cond);
    ImGui::SetNextWindowSize(rect.size, cond);
}

} // namespace

WindowRect windowInside(const WindowRect& window, ImVec2 workPos, ImVec2 workSize) {
    // Written as negations so that a zero, negative or NaN extent all leave the window untouched.
    if (!(workSize.x > 0.0f) || !(workSize.y > 0.0f)) {
        return window;
    }
    WindowRect inside = window;
    fitAxis(inside.pos.x, inside.size.x, workPos.x, workSize.x);
    fitAxis(inside.pos.y, inside.size.y, workPos.y, workSize.y);
    return inside;
}

// Must run once per frame per placement: on consecutive frames 41 then 42 it reports no
// appearance, while a gap such as 30 then 42, or a second call in the same frame, reports one. A
// work-area change is reported only for a window that did not just appear, against the work area
// recorded at the previous call.
bool WindowPlacement::appearsNow(bool& workAreaChanged) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const int frame = ImGui::GetFrameCount();
    const bool appearing = lastFrame != frame - 1;
    workAreaChanged =
        !appearing && !(sameVec(viewport->WorkPos, lastWorkPos) && sameVec(viewport->WorkSize, lastWorkSize));
    lastFrame = frame;
    lastWorkPos = viewport->WorkPos;
    lastWorkSize = viewport->WorkSize;
    return appearing;
}

void WindowPlacement::keepShownWindowInside(const char* windowName) {
    // The library's record of the window from earlier frames; null for a window never begun.
    const ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    if (window == nullptr) {
        return;
    }
    const WindowRect shown{window->Pos, window->SizeFull};
    const WindowRect inside = insideMainWorkArea(shown);
    // Nothing is set when the shown rectangle already fits, so the operator's own moves and sizes
    // stay as they are.
    if (!sameRect(inside, shown)) {
        setNextRect(inside, ImGuiCond_Always);
    }
}

void WindowPlacement::placeNextCentred(const char* windowName, ImVec2 size) {
    bool workAreaChanged = false;
    appearsNow(workAreaChanged);
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    // For example, a centre of (640, 360) and a size of (400, 300) give a corner at (440, 210).
    const WindowRect appearing{ImVec2(centre.x - 0.5f * size.x, centre.y - 0.5f * size.y), size};
    // The library decides when the window appears (a popup opened again counts too).
    setNextRect(insideMainWorkArea(appearing), ImGuiCond_Appearing);
    if (workAreaChanged) {
        // Set after the Appearing request, so these Always values replace it for this frame.
        keepShownWindowInside(windowName);
    }
}

void WindowPlacement::placeNextAsKept(const char* windowName, ImVec2 firstUseSize) {
    bool workAreaChanged = false;
    if (!appearsNow(workAreaChanged)) {
        if (workAreaChanged) {
            keepShownWindowInside(windowName);
        }
        return;
    }
    ImGui::SetNextWindowSize(firstUseSize, ImGuiCond_FirstUseEver);

    // The rectangle the library will give the window in its Begin.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The library's first-use place at the viewport's corner offset, used when neither a shown
    // window nor a layout entry is found.
    WindowRect kept{ImVec2(viewport->Pos.x + kLibraryFirstPlaceOffset, viewport->Pos.y + kLibraryFirstPlaceOffset),
                    firstUseSize};
    bool sizeKnown = true;
    if (const ImGuiWindow* window = ImGui::FindWindowByName(windowName)) {
        kept = WindowRect{window->Pos, window->SizeFull};
    } else if (const ImGuiWindowSettings* entry = ImGui::FindWindowSettingsByID(ImHashStr(windowName))) {
        kept.pos = ImVec2(entry->Pos.x, entry->Pos.y);
        // An entry without a size would make the library fit the window to its whole content.
        sizeKnown = entry->Size.x > 0 && entry->Size.y > 0;
        if (sizeKnown) {
            kept.size = ImVec2(entry->Size.x, entry->Size.y);
        }
    }
    const WindowRect inside = insideMainWorkArea(kept);
    // An entry without a size always gets a rectangle set, so the window takes firstUseSize
    // instead of growing to its content.
    if (!sizeKnown || !sameRect(inside, kept)) {
        setNextRect(inside, ImGuiCond_Always);
    }
}

} // namespace tavorn::ui
