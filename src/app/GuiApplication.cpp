// The graphical application run: start-up, frame loop and shutdown.

#include "app/GuiApplication.h"

#include "app/OperatorChrome.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace tavorn::app {

WindowSize operatorWindowSize(bool hasBounds, int usableWidth, int usableHeight)
{
    if (!hasBounds) {
        return {1500, 900};
    }
    return {std::min(std::max(usableWidth - 32, 800), 1500), std::min(std::max(usableHeight - 48, 600), 900)};
}

std::int64_t frameLimiterDelayNs(std::int64_t elapsedNs)
{
    if (elapsedNs >= kSoftwareFrameNs) {
        return 0;
    }
    return kSoftwareFrameNs - std::max<std::int64_t>(elapsedNs, 0);
}

namespace {

bool pathExists(const char* path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

} // namespace

int loadUiFontFrom(ImGuiIO& io, std::span<const char* const> candidates)
{
    // Printable ASCII with Latin-1 for the French letters, and General Punctuation for the
    // typographic apostrophe and the ellipsis. The atlas keeps the pointer until it is built.
    static const ImWchar frenchGlyphs[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};

    ImFont* font = nullptr;
    int used = -1;
    for (std::size_t i = 0; i < candidates.size() && font == nullptr; ++i) {
        if (!pathExists(candidates[i])) {
            continue;
        }
        ImFontConfig config;
        config.Flags |= ImFontFlags_NoLoadError;
        font = io.Fonts->AddFontFromFileTTF(candidates[i], 16.0f, &config, frenchGlyphs);
        if (font != nullptr) {
            used = static_cast<int>(i);
        }
    }
    if (font == nullptr) {
        ImFontConfig config;
        config.GlyphRanges = frenchGlyphs;
        font = io.Fonts->AddFontDefault(&config);
    }
    io.FontDefault = font;
    return used;
}

void loadProfessionalUiFont(ImGuiIO& io)
{
    static constexpr std::array<const char*, 8> kCandidates = {
        "C:/Windows/Fonts/segoeui.ttf",
        "C:/Windows/Fonts/arial.ttf",
        "/System/Library/Fonts/Supplemental/Arial.ttf",
        "/System/Library/Fonts/Supplemental/Helvetica.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/ubuntu/Ubuntu-R.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
    };
    loadUiFontFrom(io, kCandidates);
}

int runGuiApplication()
{
    // ---- Start-up ---------------------------------------------------------------------------------
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO)) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }

    SDL_Rect usable{};
    const SDL_DisplayID primary = SDL_GetPrimaryDisplay();
    const bool hasBounds = primary != 0 && SDL_GetDisplayUsableBounds(primary, &usable);
    const WindowSize size = operatorWindowSize(hasBounds, usable.w, usable.h);

    SDL_Window* window = SDL_CreateWindow("TAVORN CDG Lirovo", size.width, size.height,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (window == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }

    SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
    if (renderer == nullptr) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }

    const bool vsync = SDL_SetRenderVSync(renderer, 1);
    if (!vsync) {
        std::fprintf(stderr, "%s renderer could not enable VSync; using the 60 Hz software frame limiter instead: %s\n",
                     "Operator", SDL_GetError());
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

    loadProfessionalUiFont(io);

    if (!ImGui_ImplSDL3_InitForSDLRenderer(window, renderer)) {
        std::fputs("Dear ImGui backend initialization failed.\n", stderr);
        ImGui::DestroyContext();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    if (!ImGui_ImplSDLRenderer3_Init(renderer)) {
        std::fputs("Dear ImGui backend initialization failed.\n", stderr);
        ImGui_ImplSDL3_Shutdown();
        ImGui::DestroyContext();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }

    // The dialog state must outlive a completion that arrives after the run; it is released only when
    // no dialog is in flight.
    auto dialog = std::make_unique<PlaylistDialogState>();
    bool operatorFullscreen = false;
    bool shown = false;

    // ---- Frame loop -------------------------------------------------------------------------------
    const SDL_WindowID operatorWindowId = SDL_GetWindowID(window);
    for (;;) {
        const std::uint64_t frameStartNs = SDL_GetTicksNS();
        bool quitRequested = false;

        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL3_ProcessEvent(&event);
            if (event.type == SDL_EVENT_QUIT) {
                quitRequested = true;
            } else if (event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED && event.window.windowID == operatorWindowId) {
                quitRequested = true;
            }
        }

        takePlaylistDialogResult(*dialog);

        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();

        bool exitRequested = renderExitConfirmation(quitRequested);

        ImGui::Render();
        SDL_SetRenderDrawColor(renderer, 5, 9, 18, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
        SDL_RenderPresent(renderer);

        if (!shown) {
            if (SDL_ShowWindow(window)) {
                shown = true;
                SDL_SyncWindow(window);
                SDL_RaiseWindow(window);
            } else {
                std::fprintf(stderr, "SDL_ShowWindow failed: %s\n", SDL_GetError());
                exitRequested = true;
            }
        }

        if (vsync) {
            if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) {
                SDL_Delay(16);
            }
        } else {
            const auto elapsed = static_cast<std::int64_t>(SDL_GetTicksNS() - frameStartNs);
            const std::int64_t delay = frameLimiterDelayNs(elapsed);
            if (delay > 0) {
                SDL_DelayPrecise(static_cast<Uint64>(delay));
            }
        }

        if (exitRequested) {
            break;
        }
    }

    // ---- Shutdown ---------------------------------------------------------------------------------
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();

    {
        std::unique_lock lock(dialog->mutex);
        if (dialog->busy.load()) {
            lock.unlock();
            (void)dialog.release();
        }
    }
    (void)operatorFullscreen;
    return 0;
}

} // namespace tavorn::app
