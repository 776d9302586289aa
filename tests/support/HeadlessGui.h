// A GUI context that draws frames without a window, at the program's window size, with no settings
// file and its font atlas built; current from its construction, destroyed at the end, when the context
// that was current before becomes current again. On request its frames can also be drawn into pixels,
// through the GUI library's renderer back end on a software renderer of its own. Beside it, how a test
// finds what the GUI library laid out: a child window by its identity, an item's screen rectangle by its
// identity, and whether that rectangle lies inside a window's visible content.
#pragma once

#include "support/Capture.h"
#include "ui/text/Theme.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace tavorn::test {

class HeadlessGuiContext {
public:
    // `programLook`: the program's interface font and theme in place of the GUI library's own, for tests
    // that measure texts as the program shows them. `pixelsWidth` x `pixelsHeight` (when not 0): the size
    // of the pixels that drawFrame() draws into; the renderer back end then builds the font atlas.
    explicit HeadlessGuiContext(bool programLook = false, int pixelsWidth = 0, int pixelsHeight = 0) {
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
        if (pixelsWidth > 0 && pixelsHeight > 0) {
            surface_ = SDL_CreateSurface(pixelsWidth, pixelsHeight, SDL_PIXELFORMAT_ARGB8888);
            renderer_ = surface_ != nullptr ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
            if (renderer_ != nullptr && ImGui_ImplSDLRenderer3_Init(renderer_)) {
                return;
            }
        }
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessGuiContext() {
        ImGui::SetCurrentContext(context_);
        if (ImGui::GetIO().BackendRendererUserData != nullptr) {
            ImGui_ImplSDLRenderer3_Shutdown();
        }
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        if (surface_ != nullptr) {
            SDL_DestroySurface(surface_);
        }
    }
    HeadlessGuiContext(const HeadlessGuiContext&) = delete;
    HeadlessGuiContext& operator=(const HeadlessGuiContext&) = delete;

    // Whether drawFrame() has pixels to draw into.
    bool drawsPixels() const { return ImGui::GetIO().BackendRendererUserData != nullptr; }

    // Draws the frame last rendered (after ImGui::Render) onto a cleared target and reads back the
    // pixels of the display size; empty without pixels.
    Capture drawFrame() {
        Capture shot;
        if (!drawsPixels()) {
            return shot;
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer_);
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        const SDL_Rect area{0, 0, std::min(static_cast<int>(size.x), surface_->w),
                            std::min(static_cast<int>(size.y), surface_->h)};
        SDL_Surface* read = SDL_RenderReadPixels(renderer_, &area);
        SDL_Surface* rgb = read != nullptr ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_XRGB8888) : nullptr;
        if (rgb != nullptr) {
            shot.width = rgb->w;
            shot.height = rgb->h;
            shot.pixels.reserve(static_cast<std::size_t>(rgb->w) * rgb->h);
            for (int y = 0; y < rgb->h; ++y) {
                const auto* row =
                    reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rgb->pixels) + y * rgb->pitch);
                for (int x = 0; x < rgb->w; ++x) {
                    shot.pixels.push_back(Rgb{static_cast<int>((row[x] >> 16) & 0xFF),
                                              static_cast<int>((row[x] >> 8) & 0xFF), static_cast<int>(row[x] & 0xFF)});
                }
            }
        }
        SDL_DestroySurface(rgb);
        SDL_DestroySurface(read);
        return shot;
    }

private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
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
