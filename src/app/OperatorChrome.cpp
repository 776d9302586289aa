// The operator window's floating toolbar, the native playlist file dialogs and the exit confirmation.
//
// Index
// - Playlist file dialogs: request, completion callback, hand-over
// - Toolbar geometry and labels
// - Full-screen sequences
// - Toolbar drawing
// - Exit confirmation

#include "app/OperatorChrome.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <array>

namespace tavorn::app {

// ===================================================================================================
// Playlist file dialogs
// ===================================================================================================

namespace {

const SDL_DialogFileFilter kPlaylistFilters[] = {
    {"TAVORN JSON playlist", "json"},
    {"All files", "*"},
};

} // namespace

void openPlaylistDialog(PlaylistDialogState& dialog, PlaylistDialogKind kind, SDL_Window* parent)
{
    if (dialog.busy.exchange(true)) {
        return;
    }
    {
        std::lock_guard lock(dialog.mutex);
        dialog.requestedKind = kind;
        dialog.completedKind = PlaylistDialogKind::None;
        dialog.path.clear();
        dialog.error.clear();
    }
    if (kind == PlaylistDialogKind::Save) {
        SDL_ShowSaveFileDialog(playlistFileDialogCallback, &dialog, parent, kPlaylistFilters, 2,
                               kPlaylistSuggestedName);
    } else {
        SDL_ShowOpenFileDialog(playlistFileDialogCallback, &dialog, parent, kPlaylistFilters, 2, nullptr, false);
    }
}

void playlistFileDialogCallback(void* userdata, const char* const* filelist, int /*filter*/)
{
    if (userdata == nullptr) {
        return;
    }
    auto& dialog = *static_cast<PlaylistDialogState*>(userdata);
    std::lock_guard lock(dialog.mutex);
    dialog.path.clear();
    dialog.error.clear();
    dialog.completedKind = dialog.requestedKind;
    if (filelist == nullptr) {
        const char* text = SDL_GetError();
        dialog.error = (text != nullptr && text[0] != '\0') ? text : kPlaylistDialogFailed;
    } else if (filelist[0] == nullptr || filelist[0][0] == '\0') {
        dialog.completedKind = PlaylistDialogKind::None;
    } else {
        dialog.path = filelist[0];
    }
    dialog.requestedKind = PlaylistDialogKind::None;
    // Cleared under the lock, after the fields: whoever sees busy false finds the result complete.
    dialog.busy.store(false, std::memory_order_seq_cst);
}

std::filesystem::path playlistSavePath(const std::string& chosen)
{
    std::filesystem::path path(chosen);
    if (!path.has_extension()) {
        path += ".json";
    }
    return path;
}

PlaylistDialogHandOver takePlaylistDialogResult(PlaylistDialogState& dialog)
{
    PlaylistDialogHandOver out;
    PlaylistDialogKind kind;
    std::string path;
    {
        std::lock_guard lock(dialog.mutex);
        kind = dialog.completedKind;
        dialog.completedKind = PlaylistDialogKind::None;
        path = std::move(dialog.path);
        out.error = std::move(dialog.error);
        dialog.path.clear();
        dialog.error.clear();
    }
    if (!out.error.empty() || kind == PlaylistDialogKind::None || path.empty()) {
        return out;
    }
    out.kind = kind;
    out.path = kind == PlaylistDialogKind::Save ? playlistSavePath(path) : std::filesystem::path(path);
    return out;
}

// ===================================================================================================
// Toolbar geometry and labels
// ===================================================================================================

ToolbarLayout toolbarLayout(float workX, float workY, float workWidth, bool touchMode)
{
    ToolbarLayout layout;
    if (workWidth < 1100.0f) {
        layout.width = std::min(workWidth - 20.0f, std::max(520.0f, workWidth - 28.0f));
        layout.top = workY + 88.0f;
    } else {
        layout.width = std::min(std::max(0.43f * workWidth, 650.0f), 760.0f);
        layout.top = workY + 18.0f;
    }
    layout.left = workX + workWidth - layout.width - 10.0f;
    layout.height = touchMode ? 50.0f : 42.0f;
    layout.buttonHeight = touchMode ? 40.0f : 32.0f;
    layout.shortLabels = workWidth < 900.0f;
    return layout;
}

float toolbarButtonFraction(ToolbarButton button)
{
    switch (button) {
    case ToolbarButton::Save:
    case ToolbarButton::Load: return 0.13f;
    case ToolbarButton::Edit:
    case ToolbarButton::Settings: return 0.15f;
    case ToolbarButton::Audience:
    case ToolbarButton::FullScreen: return 0.22f;
    case ToolbarButton::Count: break;
    }
    return 0.0f;
}

float toolbarRowWidth(float availableWidth, float itemSpacingX)
{
    return std::max(300.0f, availableWidth - 5.0f * itemSpacingX);
}

const char* toolbarLabel(ToolbarButton button, bool shortLabels, bool on)
{
    switch (button) {
    case ToolbarButton::Save: return shortLabels ? "Save" : "Save JSON...";
    case ToolbarButton::Load: return shortLabels ? "Load" : "Load JSON...";
    case ToolbarButton::Edit: return shortLabels ? "Edit" : "Edit Song...";
    case ToolbarButton::Settings: return "Settings";
    case ToolbarButton::Audience:
        if (shortLabels) {
            return on ? "Hide Aud." : "Audience";
        }
        return on ? "Hide Audience" : "Show Audience";
    case ToolbarButton::FullScreen: return on ? "Reduce" : "Full Screen";
    case ToolbarButton::Count: break;
    }
    return "";
}

// ===================================================================================================
// Full-screen sequences
// ===================================================================================================

void enterOperatorFullscreen(SDL_Window* window, bool& operatorFullscreen)
{
    if (!SDL_SetWindowBordered(window, false)) {
        return;
    }
    if (!SDL_SetWindowFullscreen(window, true)) {
        SDL_SetWindowBordered(window, true);
        return;
    }
    SDL_SetWindowAlwaysOnTop(window, true);
    operatorFullscreen = true;
    SDL_SyncWindow(window);
    SDL_RaiseWindow(window);
}

void leaveOperatorFullscreen(SDL_Window* window, bool& operatorFullscreen)
{
    if (!SDL_SetWindowFullscreen(window, false)) {
        return;
    }
    SDL_SetWindowAlwaysOnTop(window, false);
    SDL_SetWindowBordered(window, true);
    operatorFullscreen = false;
    SDL_SyncWindow(window);
}

// ===================================================================================================
// Exit confirmation
// ===================================================================================================

bool renderExitConfirmation(bool openRequested)
{
    const char* title = "Exit TAVORN CDG Lirovo?";
    if (openRequested) {
        ImGui::OpenPopup(title);
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        return false;
    }
    bool exitConfirmed = false;
    ImGui::TextUnformatted("Do you really want to close TAVORN CDG Lirovo?");
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted("Playback, Audience and background workers will stop cleanly.");
    ImGui::PopStyleColor();
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.58f, 0.10f, 0.12f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.78f, 0.16f, 0.18f, 1.0f));
    if (ImGui::Button("Exit TAVORN", ImVec2(132.0f, 34.0f))) {
        exitConfirmed = true;
    }
    ImGui::PopStyleColor(2);
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(104.0f, 34.0f));
    if (cancel || ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    return exitConfirmed;
}

} // namespace tavorn::app
