// What a window drawn by the GUI library leaves cut or out of reach, read from the layout it recorded in
// the frame just drawn: content that runs past the right edge of a window that does not scroll sideways,
// content of a table cell that runs past its column, a child window that holds more than its height,
// and a top-level window whose content is taller than its view without a scroll bar. Beside it, checks of
// single controls found by their identity: drawn, reachable by the window's scroll bar, and a button
// that holds its whole label.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tavorn::test {

// True when `window` is `root` or lies inside it.
inline bool windowWithin(const ImGuiWindow* window, const ImGuiWindow* root) {
    for (; window != nullptr; window = window->ParentWindow) {
        if (window == root) {
            return true;
        }
        if ((window->Flags & ImGuiWindowFlags_ChildWindow) == 0) {
            return false;
        }
    }
    return false;
}

inline std::string describeWindow(const ImGuiWindow* window) {
    const char* name = window->Name;
    // A child window's name is its parent's, "/", its own name and "_" with its identity.
    const char* slash = std::strrchr(name, '/');
    std::string shown = slash != nullptr ? std::string(slash + 1) : std::string(name);
    const std::size_t identity = shown.rfind('_');
    return slash != nullptr && identity != std::string::npos ? shown.substr(0, identity) : shown;
}

// Every cut found in `root` and the child windows and tables drawn inside it in the last frame, one
// line each; empty when everything is whole.
inline std::vector<std::string> layoutCuts(ImGuiWindow* root) {
    std::vector<std::string> cuts;
    ImGuiContext& g = *GImGui;
    char line[256];
    constexpr float kSlack = 0.5f;
    for (ImGuiWindow* window : g.Windows) {
        // A window out of view (a child scrolled away) lays nothing out.
        if (!window->Active || window->Hidden || window->SkipItems || !windowWithin(window, root)) {
            continue;
        }
        const bool child = (window->Flags & ImGuiWindowFlags_ChildWindow) != 0;
        const float right = window->DC.CursorMaxPos.x;
        if (!window->ScrollbarX && right > window->InnerClipRect.Max.x + kSlack) {
            std::snprintf(line, sizeof line, "%s: content runs %.1f px past its right edge",
                          describeWindow(window).c_str(), right - window->InnerClipRect.Max.x);
            cuts.emplace_back(line);
        }
        if (child && window->ScrollMax.y > 0.0f) {
            std::snprintf(line, sizeof line, "%s: holds %.1f px more than its height and scrolls by itself",
                          describeWindow(window).c_str(), window->ScrollMax.y);
            cuts.emplace_back(line);
        }
        if (!child) {
            const float overflow =
                window->ContentSize.y + 2.0f * window->WindowPadding.y - window->InnerRect.GetHeight();
            if (overflow > kSlack && (!window->ScrollbarY || window->ScrollMax.y + kSlack < overflow)) {
                std::snprintf(line, sizeof line, "%s: %.1f px of content below its view and out of reach",
                              describeWindow(window).c_str(), overflow);
                cuts.emplace_back(line);
            }
        }
    }
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        const ImGuiTable* table = g.Tables.TryGetMapData(i);
        if (table == nullptr || table->LastFrameActive != g.FrameCount || table->OuterWindow->SkipItems ||
            !windowWithin(table->OuterWindow, root)) {
            continue;
        }
        for (int column = 0; column < table->ColumnsCount; ++column) {
            const ImGuiTableColumn& c = table->Columns[column];
            const float contentRight =
                ImMax(ImMax(c.ContentMaxXFrozen, c.ContentMaxXUnfrozen), c.ContentMaxXHeadersUsed);
            if (contentRight > c.ClipRect.Max.x + kSlack) {
                std::snprintf(line, sizeof line,
                              "%s: table 0x%08X column %d (x %.0f..%.0f) cuts its content by %.1f px",
                              describeWindow(table->OuterWindow).c_str(), table->ID, column, c.MinX, c.MaxX,
                              contentRight - c.ClipRect.Max.x);
                cuts.emplace_back(line);
            }
        }
    }
    return cuts;
}

// Where the window's scroll bar can bring a rectangle found at the window's current scroll: true when
// some scroll position between 0 and the window's scroll range shows it whole.
inline bool reachableIn(const ImGuiWindow* window, const ImRect& rect) {
    if (window == nullptr || rect.GetWidth() <= 0.0f) {
        return false;
    }
    const ImRect view = window->InnerClipRect;
    if (rect.Min.x < view.Min.x - 0.5f || rect.Max.x > view.Max.x + 0.5f) {
        return false;
    }
    if (rect.GetHeight() > view.GetHeight() + 0.5f) {
        return false;
    }
    // The scroll that brings the rectangle's bottom to the view's bottom, or its top to the view's top.
    const float atZeroTop = rect.Min.y + window->Scroll.y;
    const float atZeroBottom = rect.Max.y + window->Scroll.y;
    const float needed = ImMax(0.0f, atZeroBottom - view.Max.y);
    const float allowedMost = atZeroTop - view.Min.y;
    return needed <= window->ScrollMax.y + 0.5f && needed <= allowedMost + 0.5f;
}

} // namespace tavorn::test
