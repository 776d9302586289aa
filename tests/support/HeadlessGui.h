// A GUI context that draws frames without a window, at the program's window size, with no settings
// file and its font atlas built; current from its construction, destroyed at the end, when the context
// that was current before becomes current again. Beside it, how a test finds what the GUI library laid
// out: a child window by its identity, an item's screen rectangle by its identity, and whether that
// rectangle lies inside a window's visible content.
#pragma once

#include "ui/text/Theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

namespace tavorn::test {

class HeadlessGuiContext {
public:
    // `programLook`: the program's interface font and theme in place of the GUI library's own, for tests
    // that measure texts as the program shows them.
    explicit HeadlessGuiContext(bool programLook = false) {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1500.0f, 900.0f);
        io.IniFilename = nullptr;
        if (programLook) {
            ui::loadProfessionalUiFont(io);
            ui::applyTavornTheme();
        }
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessGuiContext() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    HeadlessGuiContext(const HeadlessGuiContext&) = delete;
    HeadlessGuiContext& operator=(const HeadlessGuiContext&) = delete;

private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
};

// A child window of `parent` whose name holds `id`.
inline ImGuiWindow* childWindow(ImGuiWindow* parent, const char* id) {
    const std::string needle = std::string("/") + id + "_";
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->ParentWindow == parent && std::strstr(w->Name, needle.c_str()) != nullptr) {
            return w;
        }
    }
    return nullptr;
}

// Screen rectangle of the item `id` drawn in `window`; empty when it was not drawn. The item becomes the
// navigation target, which the library records with its rectangle while `frame` draws the next frame.
template <typename Frame>
ImRect locateItem(ImGuiWindow* window, ImGuiID id, Frame&& frame) {
    if (window == nullptr || id == 0) {
        return ImRect();
    }
    ImGui::SetFocusID(id, window);
    window->NavRectRel[0] = ImRect();
    frame();
    const ImRect rel = window->NavRectRel[0];
    if (rel.GetWidth() <= 0.0f) {
        return ImRect();
    }
    const ImVec2 origin = window->DC.CursorStartPos;
    return ImRect(rel.Min.x + origin.x, rel.Min.y + origin.y, rel.Max.x + origin.x, rel.Max.y + origin.y);
}

// True when the rectangle is wholly inside the window's visible content.
inline bool visibleIn(const ImGuiWindow* window, const ImRect& rect) {
    return window != nullptr && rect.GetWidth() > 0.0f && window->InnerClipRect.Contains(rect);
}

} // namespace tavorn::test
