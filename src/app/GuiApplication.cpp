// The graphical application run: start-up, frame loop and shutdown.

#include "app/GuiApplication.h"

#include "app/OperatorChrome.h"
#include "app/SettingsSnapshot.h"
#include "app/ShutdownSignals.h"
#include "display/PublicDisplay.h"
#include "persistence/UserSettingsStore.h"
#include "ui/NativeDialogProcesses.h"
#include "ui/OperatorUi.h"
#include "ui/SongEditor.h"
#include "ui/text/BrandingImage.h"
#include "ui/text/Localization.h"
#include "ui/text/Theme.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tavorn::app {

// Without bounds the size is 1500 x 900. Otherwise 32 px and 48 px margins come off the usable
// area, and the result is clamped to 800-1500 wide and 600-900 high. So 1366 x 728 usable gives
// 1334 x 680, 1920 x 1040 gives 1500 x 900, and a 700 px wide area still gets 800.
WindowSize operatorWindowSize(bool hasBounds, int usableWidth, int usableHeight) {
    if (!hasBounds) {
        return {1500, 900};
    }
    return {std::min(std::max(usableWidth - 32, 800), 1500), std::min(std::max(usableHeight - 48, 600), 900)};
}

// A frame at or over the 60 Hz budget sleeps 0; otherwise it sleeps the rest of the budget, so
// 10,000,000 ns elapsed leaves 6,666,667. A negative elapsed counts as 0, giving a full frame of
// sleep.
std::int64_t frameLimiterDelayNs(std::int64_t elapsedNs) {
    if (elapsedNs >= kSoftwareFrameNs) {
        return 0;
    }
    return kSoftwareFrameNs - std::max<std::int64_t>(elapsedNs, 0);
}

namespace {

// Saves or loads the playlist chosen in a finished native dialog.
void handOverPlaylistDialog(PlaylistDialogState& dialog, ui::OperatorUi& operatorUi) {
    // Called every frame; the result is taken and cleared in one step, so each finished dialog is
    // handled once. Errors go only to stderr, refusals to the status line. With nothing finished
    // the kind is neither Save nor Load, and nothing happens.
    const PlaylistDialogHandOver handOver = takePlaylistDialogResult(dialog);
    if (!handOver.error.empty()) {
        std::fprintf(stderr, "Playlist file dialog failed: %s\n", handOver.error.c_str());
        return;
    }
    if (!handOver.refusal.empty()) {
        operatorUi.setStatusText(handOver.refusal);
        return;
    }
    if (handOver.kind == PlaylistDialogKind::Save) {
        operatorUi.savePlaylistJsonFile(handOver.path);
    } else if (handOver.kind == PlaylistDialogKind::Load) {
        operatorUi.loadPlaylistJsonFile(handOver.path);
    }
}

} // namespace

// Each start-up failure destroys what was already created, in reverse order, and returns 1.
int runGuiApplication() {
    // ---- Start-up ---------------------------------------------------------------------------------
    installShutdownSignalHandlers();
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO)) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }

    SDL_Rect usable{};
    const SDL_DisplayID primary = SDL_GetPrimaryDisplay();
    // With no primary display or unreadable bounds, usable stays zero and operatorWindowSize falls
    // back to its fixed size.
    const bool hasBounds = primary != 0 && SDL_GetDisplayUsableBounds(primary, &usable);
    const WindowSize size = operatorWindowSize(hasBounds, usable.w, usable.h);

    // Created hidden; it is shown only after the first frame has been presented.
    SDL_Window* window = SDL_CreateWindow("TAVORN CDG Lirovo", size.width, size.height,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (window == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }

    ui::applyOfficialWindowIcon(window);

    SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
    if (renderer == nullptr) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }

    // The outcome decides the pacing at the end of each frame: VSync, or the software limiter.
    const bool vsync = SDL_SetRenderVSync(renderer, 1);
    if (!vsync) {
        std::fprintf(stderr, "%s renderer could not enable VSync; using the 60 Hz software frame limiter instead: %s\n",
                     "Operator", SDL_GetError());
    }

    const std::filesystem::path settingsFolder = ui::userSettingsFolder();
    const std::filesystem::path settingsPath = settingsFolder / persistence::kUserSettingsFileName;
    // The layout file (window sizes remembered after first use) lives beside the settings, whatever
    // folder the program was started from. The GUI library only opens files, so the folder must exist.
    const std::string layoutPath = (settingsFolder / "imgui.ini").string();
    {
        std::error_code ignored;
        // Errors are ignored here: without the folder the run still works, but the layout cannot
        // be written.
        std::filesystem::create_directories(settingsFolder, ignored);
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // ImGui keeps this pointer, not its own copy of the text, so layoutPath must outlive the
    // context. It does, since it lives until the function returns after DestroyContext.
    io.IniFilename = layoutPath.c_str();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

    // The font and the theme are set before the backends start.
    ui::loadProfessionalUiFont(io);
    ui::applyTavornTheme();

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

    const persistence::UserSettingsStore settingsStore;
    persistence::UserSettings settings;
    {
        std::string errorText;
        // A load problem is only reported; the run goes on with whatever settings holds.
        settingsStore.load(settingsPath, settings, errorText);
        if (!errorText.empty()) {
            std::fprintf(stderr, "User settings warning: %s\n", errorText.c_str());
        }
    }
    // Only "fr" selects the second language; any other value, empty included, selects the first.
    ui::activeLanguage = settings.language == "fr" ? 1 : 0;

    display::PublicDisplay audience;
    // A failed audience display is reported but is not fatal; its settings are still applied
    // below.
    if (!audience.create()) {
        std::fprintf(stderr, "Audience display initialization failed: %s\n", SDL_GetError());
    }
    audience.setDisplayIndex(settings.audienceDisplayIndex);
    audience.setStretchToFill(settings.audienceStretch);
    audience.setFullscreen(settings.audienceFullscreen);

    ui::OperatorUi operatorUi;
    operatorUi.initialize(renderer, audience, settings.audio, settings.touchMode, settings.collapsiblePanels,
                          settings.libraryDrawerOpen, settings.playerDrawerOpen, settingsFolder);

    ui::SongEditor songEditor;

    // Left to a completion that arrives after the run, when a dialog is still open at its end.
    const ui::DialogStatePtr<PlaylistDialogState> dialog = ui::makeDialogState<PlaylistDialogState>();
    bool operatorFullscreen = false;
    if (settings.operatorFullscreen) {
        enterOperatorFullscreen(window, operatorFullscreen);
    }

    // Kept across frames to notice the audience window closing. lastSaved is the baseline that
    // autosaveSettings receives each frame.
    bool previousAudienceVisible = audience.visible();
    persistence::UserSettings lastSaved = captureSettings(audience, operatorFullscreen, operatorUi);
    bool shown = false;

    // ---- Frame loop -------------------------------------------------------------------------------
    const SDL_WindowID operatorWindowId = SDL_GetWindowID(window);
    for (;;) {
        const std::uint64_t frameStartNs = SDL_GetTicksNS();
        bool quitRequested = false;

        SDL_Event event;
        // Every event goes to both ImGui and the audience display. A quit, or a close of the
        // operator window, only opens the exit confirmation; a close of any other window does not.
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL3_ProcessEvent(&event);
            audience.handleEvent(event);
            if (event.type == SDL_EVENT_QUIT) {
                quitRequested = true;
            } else if (event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED && event.window.windowID == operatorWindowId) {
                quitRequested = true;
            }
        }
        // Ended from outside (a logout, a shutdown, kill): the run ends after this frame, unasked.
        const bool signalled = shutdownSignalled();

        // Done before the new frame begins, so a status text set from the dialog shows in this
        // frame.
        handOverPlaylistDialog(*dialog, operatorUi);

        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();

        operatorUi.render(renderer, audience);
        operatorUi.syncAudienceMetadata(audience);

        // A new edit request is taken only while no editor is open.
        if (!songEditor.active()) {
            ui::SongEditorRequest request;
            if (operatorUi.takeSongEditorRequest(request)) {
                // A library song opens with its defaults. Anything else opens as a performance
                // built from the request's entry id, song and settings.
                if (request.target == ui::SongEditor::Target::LibrarySong) {
                    songEditor.openLibrarySong(request.song, request.settings);
                } else {
                    playlist::PlaylistEntry entry;
                    entry.entryId = request.entryId;
                    entry.song = request.song;
                    entry.performance = request.settings;
                    songEditor.openPerformance(entry);
                }
            }
        }

        renderOperatorChrome(window, audience, operatorUi, songEditor, operatorFullscreen, *dialog);

        const bool audienceVisible = audience.visible();
        // When the audience window goes from visible to hidden while the operator window is full
        // screen, the operator window is put back on top and raised.
        if (previousAudienceVisible && !audienceVisible && operatorFullscreen) {
            SDL_SetWindowAlwaysOnTop(window, true);
            SDL_RaiseWindow(window);
            SDL_SyncWindow(window);
        }

        ui::SongEditor::SaveResult saved;
        // render returns true when the editor saved. The settings go to the library defaults or to
        // the playlist entry, according to the target.
        if (songEditor.render(saved)) {
            if (saved.target == ui::SongEditor::Target::LibrarySong) {
                operatorUi.applyLibraryDefaults(saved.songId, saved.settings);
            } else {
                operatorUi.applyPerformanceSettings(saved.entryId, saved.settings);
            }
        }

        // A signal ends the run without the confirmation.
        bool exitRequested = renderExitConfirmation(quitRequested) || signalled;

        // Settings are captured fresh every frame and handed to autosave together with the last
        // saved copy.
        autosaveSettings(settingsStore, settingsPath, captureSettings(audience, operatorFullscreen, operatorUi),
                         lastSaved);

        ImGui::Render();
        SDL_SetRenderDrawColor(renderer, 5, 9, 18, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
        SDL_RenderPresent(renderer);

        // Showing waits for one presented frame, so the window does not appear empty. If it cannot
        // be shown, the run ends after this frame.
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

        audience.render();

        if (vsync) {
            // With VSync, a minimised operator window and a hidden audience display make each
            // frame sleep 16 ms, about 60 Hz.
            if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0 && !audience.visible()) {
                SDL_Delay(16);
            }
        } else {
            // Measured from the frame's start, event handling included.
            const auto elapsed = static_cast<std::int64_t>(SDL_GetTicksNS() - frameStartNs);
            const std::int64_t delay = frameLimiterDelayNs(elapsed);
            if (delay > 0) {
                SDL_DelayPrecise(static_cast<Uint64>(delay));
            }
        }

        // The break comes after the whole frame, so a confirmed exit still draws and paces its
        // last frame.
        if (exitRequested) {
            break;
        }
        // Remembered for the next frame's transition check.
        previousAudienceVisible = audienceVisible;
    }

    // ---- Shutdown ---------------------------------------------------------------------------------
    // A file dialog still open would outlive the program: it closes first, and its completion arrives
    // as a failed dialog that nobody takes over any more.
    ui::closeOpenNativeDialogs();
    {
        std::string ignored;
        // A final save, whatever autosave already wrote. Errors are ignored because the run is
        // ending.
        settingsStore.save(settingsPath, captureSettings(audience, operatorFullscreen, operatorUi), ignored);
    }
    shutdownSettingsWritten();
    // Teardown runs in reverse of start-up: the operator interface, the audience display, the
    // ImGui backends in reverse of their init, then the context, renderer, window and SDL.
    operatorUi.shutdown();
    audience.destroy();
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

} // namespace tavorn::app
