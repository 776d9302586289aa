// The operator window's floating toolbar, the native playlist file dialogs and the exit confirmation.
//
// Index
// - Playlist file dialogs: request, completion callback, hand-over
// - Toolbar geometry and labels
// - Full-screen sequences
// - Toolbar drawing
// - Exit confirmation

#include "app/OperatorChrome.h"

#include "display/PublicDisplay.h"
#include "ui/HeaderLayout.h"
#include "ui/OperatorUi.h"
#include "ui/SongEditor.h"
#include "ui/text/Localization.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tavorn::app {

// ===================================================================================================
// Playlist file dialogs
// ===================================================================================================

namespace {

// Passed with a count of 2 at both call sites, which must match this array's size.
const SDL_DialogFileFilter kPlaylistFilters[] = {
    {"TAVORN JSON playlist", "json"},
    {"All files", "*"},
};

} // namespace

void openPlaylistDialog(PlaylistDialogState& dialog, PlaylistDialogKind kind, SDL_Window* parent) {
    // busy admits one dialog at a time: a second request while one is open returns here without
    // touching its state.
    if (dialog.busy.exchange(true)) {
        return;
    }
    {
        // The previous result is cleared under the lock before the new dialog shows, so a stale
        // path or error cannot be taken as this dialog's answer.
        std::lock_guard lock(dialog.mutex);
        dialog.requestedKind = kind;
        dialog.completedKind = PlaylistDialogKind::None;
        dialog.path.clear();
        dialog.error.clear();
    }
    if (kind == PlaylistDialogKind::Save) {
        // The state is the callback's userdata. SDL may call the callback from another thread, so
        // results pass through the mutex.
        SDL_ShowSaveFileDialog(playlistFileDialogCallback, &dialog, parent, kPlaylistFilters, 2,
                               kPlaylistSuggestedName);
    } else {
        // No default location, and a single selection.
        SDL_ShowOpenFileDialog(playlistFileDialogCallback, &dialog, parent, kPlaylistFilters, 2, nullptr, false);
    }
}

void playlistFileDialogCallback(void* userdata, const char* const* filelist, int /*filter*/) {
    if (userdata == nullptr) {
        return;
    }
    auto& dialog = *static_cast<PlaylistDialogState*>(userdata);
    std::unique_lock lock(dialog.mutex);
    dialog.path.clear();
    dialog.error.clear();
    // There are three outcomes. No list at all is a failure, with SDL's error text, or the fixed
    // fallback when that text is empty. An empty list or an empty first name is a cancel, reported
    // as kind None. Otherwise the first name is the chosen path.
    dialog.completedKind = dialog.requestedKind;
    if (filelist == nullptr) {
        const char* text = SDL_GetError();
        dialog.error = (text != nullptr && text[0] != '\0') ? text : kPlaylistDialogFailed;
    } else if (filelist[0] == nullptr || filelist[0][0] == '\0') {
        dialog.completedKind = PlaylistDialogKind::None;
    } else {
        dialog.path = filelist[0];
    }
    // requestedKind is cleared in every case before the completion is finished, with the lock
    // still held.
    dialog.requestedKind = PlaylistDialogKind::None;
    ui::finishDialogCompletion(dialog, lock);
}

// Adds .json only when the name has no extension: "set" becomes "set.json", "set.txt" stays as it
// is, and "/x/.set" becomes "/x/.set.json" because a leading dot does not count as an extension.
std::filesystem::path playlistSavePath(const std::string& chosen) {
    std::filesystem::path path(chosen);
    if (!path.has_extension()) {
        path += ".json";
    }
    return path;
}

PlaylistDialogHandOver takePlaylistDialogResult(PlaylistDialogState& dialog) {
    PlaylistDialogHandOver out;
    PlaylistDialogKind kind;
    std::string path;
    {
        // Taking and clearing happen under one lock, so a result is handed over once and a
        // callback cannot interleave.
        std::lock_guard lock(dialog.mutex);
        kind = dialog.completedKind;
        dialog.completedKind = PlaylistDialogKind::None;
        path = std::move(dialog.path);
        out.error = std::move(dialog.error);
        dialog.path.clear();
        dialog.error.clear();
    }
    // An error, a cancel or an empty path returns with no kind set; the caller then does nothing
    // beyond reporting an error.
    if (!out.error.empty() || kind == PlaylistDialogKind::None || path.empty()) {
        return out;
    }
    // Only a path starting with '/' is used; anything else is refused with the text for the
    // dialog's kind.
    if (path.front() != '/') {
        out.refusal = kind == PlaylistDialogKind::Save ? kPlaylistSaveNameLost : kPlaylistLoadNameLost;
        return out;
    }
    out.kind = kind;
    // Save paths get the .json default; load paths are used as chosen.
    out.path = kind == PlaylistDialogKind::Save ? playlistSavePath(path) : std::filesystem::path(path);
    return out;
}

// ===================================================================================================
// Toolbar geometry and labels
// ===================================================================================================

ToolbarLayout toolbarLayout(float workX, float workY, float workWidth, bool touchMode) {
    ToolbarLayout layout;
    // Beside the wordmark only in the header's wide class; else on its own row under the brand row.
    if (ui::headerWidthClass(workWidth) != ui::HeaderWidthClass::Wide) {
        // Work width minus 28, but at least 520 and never more than width minus 20: a width of 800
        // gives 772, and 500 gives 480.
        layout.width = std::min(workWidth - 20.0f, std::max(520.0f, workWidth - 28.0f));
    } else {
        // 43 % of the work width, kept between the header's minimum and 760: a width of 1600 gives
        // 688.
        layout.width = std::min(std::max(0.43f * workWidth, ui::kHeaderToolbarMinWidth), 760.0f);
    }
    const ui::HeaderToolbarRow row = ui::headerToolbarRow(workWidth, touchMode);
    layout.top = workY + row.top;
    // Right-aligned inside the work area, keeping the margin free.
    layout.left = workX + workWidth - layout.width - ui::kHeaderToolbarMarginRight;
    layout.height = row.height;
    layout.buttonHeight = touchMode ? 40.0f : 32.0f;
    // Short labels are used below 900 px of work width.
    layout.shortLabels = workWidth < 900.0f;
    return layout;
}

float toolbarButtonFraction(ToolbarButton button) {
    // The six fractions add up to 1.0 (2 x 0.13 + 2 x 0.15 + 2 x 0.22), so the buttons fill the
    // row before any widths move.
    switch (button) {
    case ToolbarButton::Save:
    case ToolbarButton::Load:
        return 0.13f;
    case ToolbarButton::Edit:
    case ToolbarButton::Settings:
        return 0.15f;
    case ToolbarButton::Audience:
    case ToolbarButton::FullScreen:
        return 0.22f;
    case ToolbarButton::Count:
        break;
    }
    return 0.0f;
}

float toolbarRowWidth(float availableWidth, float itemSpacingX) {
    // Takes off the five gaps between six buttons, but never goes below 300.
    return std::max(300.0f, availableWidth - 5.0f * itemSpacingX);
}

// Returns untranslated keys; toolbarButtons passes them through ui::tr. on changes only the
// Audience and FullScreen labels.
const char* toolbarLabel(ToolbarButton button, bool shortLabels, bool on) {
    switch (button) {
    case ToolbarButton::Save:
        return shortLabels ? "Save" : "Save JSON...";
    case ToolbarButton::Load:
        return shortLabels ? "Load" : "Load JSON...";
    case ToolbarButton::Edit:
        return shortLabels ? "Edit" : "Edit Song...";
    case ToolbarButton::Settings:
        return "Settings";
    case ToolbarButton::Audience:
        if (shortLabels) {
            return on ? "Hide Aud." : "Audience";
        }
        return on ? "Hide Audience" : "Show Audience";
    case ToolbarButton::FullScreen:
        return on ? "Reduce" : "Full Screen";
    case ToolbarButton::Count:
        break;
    }
    return "";
}

std::array<ToolbarButtonView, kToolbarButtonCount> toolbarButtons(float rowWidth, float framePaddingX, bool shortLabels,
                                                                  bool audienceVisible, bool fullscreen,
                                                                  const std::function<float(const char*)>& textWidth) {
    // Each button starts at its share of the row and needs its text plus both frame paddings.
    // Where the full label does not fit and a different short one exists, the short one shows and
    // the full one becomes its tooltip.
    std::array<ToolbarButtonView, kToolbarButtonCount> views;
    std::array<float, kToolbarButtonCount> needed{};
    float missing = 0.0f;
    float spare = 0.0f;
    for (std::size_t i = 0; i < kToolbarButtonCount; ++i) {
        const auto button = static_cast<ToolbarButton>(i);
        // Audience reads audienceVisible; every other button reads fullscreen, which only the
        // FullScreen label uses.
        const bool on = button == ToolbarButton::Audience ? audienceVisible : fullscreen;
        const char* full = ui::tr(toolbarLabel(button, shortLabels, on));
        const char* brief = ui::tr(toolbarLabel(button, true, on));
        ToolbarButtonView& view = views[i];
        view.width = toolbarButtonFraction(button) * rowWidth;
        view.label = full;
        needed[i] = textWidth(full) + 2.0f * framePaddingX;
        if (needed[i] > view.width && std::strcmp(brief, full) != 0) {
            view.label = brief;
            view.tooltip = full;
            needed[i] = textWidth(brief) + 2.0f * framePaddingX;
        }
        missing += std::max(0.0f, needed[i] - view.width);
        spare += std::max(0.0f, view.width - needed[i]);
    }
    // Nothing moves when no button is short of room or none has any to spare.
    if (missing <= 0.0f || spare <= 0.0f) {
        return views;
    }
    // Those short of room get what they miss, or their part of what there is; those with room to spare
    // give it in proportion.
    const float moved = std::min(missing, spare);
    // Both sides move the same total, so the row keeps its width. Take one button short by 12
    // while the others have 40 spare: it gains 12, and each giver loses 12/40 of its spare. With
    // only 6 spare, it gains 6 and the givers give all of theirs.
    for (std::size_t i = 0; i < kToolbarButtonCount; ++i) {
        const float difference = needed[i] - views[i].width;
        views[i].width += difference > 0.0f ? difference * moved / missing : difference * moved / spare;
    }
    return views;
}

// ===================================================================================================
// Full-screen sequences
// ===================================================================================================

void enterOperatorFullscreen(SDL_Window* window, bool& operatorFullscreen) {
    // Borderless first. If full screen then fails, the border comes back and the flag stays false,
    // leaving the window as before. Always-on-top and the flag are set only on success.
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

void leaveOperatorFullscreen(SDL_Window* window, bool& operatorFullscreen) {
    // If leaving full screen fails, nothing else changes and the flag stays true.
    if (!SDL_SetWindowFullscreen(window, false)) {
        return;
    }
    SDL_SetWindowAlwaysOnTop(window, false);
    SDL_SetWindowBordered(window, true);
    operatorFullscreen = false;
    SDL_SyncWindow(window);
}

// ===================================================================================================
// Toolbar drawing
// ===================================================================================================

void renderOperatorChrome(SDL_Window* window, display::PublicDisplay& audience, ui::OperatorUi& operatorUi,
                          ui::SongEditor& editor, bool& operatorFullscreen, PlaylistDialogState& dialog) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const bool touch = operatorUi.touchMode;
    const ToolbarLayout layout = toolbarLayout(viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkSize.x, touch);

    // ImGuiCond_Always places and sizes the toolbar again every frame, so it follows the work
    // area.
    ImGui::SetNextWindowPos(ImVec2(layout.left, layout.top), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(layout.width, layout.height), ImGuiCond_Always);

    // Five style variables and four colours are pushed; the pops after End must match those
    // counts.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 5.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, touch ? ImVec2(10.0f, 9.0f) : ImVec2(8.0f, 7.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.025f, 0.085f, 0.145f, 0.96f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.025f, 0.22f, 0.36f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.02f, 0.30f, 0.48f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.0f, 0.55f, 0.90f, 0.92f));

    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    // Without title, background or navigation, the toolbar floats over the operator interface. End
    // is called whatever Begin returns, as ImGui requires.
    if (ImGui::Begin("##TAVORNOperatorChrome", nullptr, kFlags)) {
        const float rowWidth = toolbarRowWidth(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x);
        const bool audienceVisible = audience.visible();
        // Text after "##" is left out of the measurement, as it is in drawing.
        const auto textWidth = [](const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; };
        const auto buttons = toolbarButtons(rowWidth, ImGui::GetStyle().FramePadding.x, layout.shortLabels,
                                            audienceVisible, operatorFullscreen, textWidth);
        // Draws a button as its view says, with the full label as tooltip where the short one shows.
        auto button = [&](ToolbarButton which) {
            const ToolbarButtonView& view = buttons[static_cast<std::size_t>(which)];
            const bool pressed = ImGui::Button(view.label, ImVec2(view.width, layout.buttonHeight));
            if (view.tooltip != nullptr &&
                ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled)) {
                ImGui::SetTooltip("%s", view.tooltip);
            }
            return pressed;
        };

        // Save and Load are disabled while a dialog is open; openPlaylistDialog also checks busy
        // itself.
        const bool dialogBusy = dialog.busy.load();
        ImGui::BeginDisabled(dialogBusy);
        if (button(ToolbarButton::Save)) {
            openPlaylistDialog(dialog, PlaylistDialogKind::Save, window);
        }
        ImGui::SameLine();
        if (button(ToolbarButton::Load)) {
            openPlaylistDialog(dialog, PlaylistDialogKind::Load, window);
        }
        ImGui::EndDisabled();

        ImGui::SameLine();
        playlist::PlaylistEntry selected;
        const bool hasSelection = operatorUi.selectedPlaylistEntry(selected);
        // Editing needs a selected entry and no editor already open.
        ImGui::BeginDisabled(!hasSelection || editor.active());
        if (button(ToolbarButton::Edit) && hasSelection) {
            operatorUi.requestSelectedPlaylistEdit();
        }
        ImGui::EndDisabled();

        ImGui::SameLine();
        if (button(ToolbarButton::Settings)) {
            operatorUi.openUiSettings();
        }

        ImGui::SameLine();
        if (button(ToolbarButton::Audience)) {
            // Flips the visibility that was read at the start of this frame.
            audience.setVisible(!audienceVisible);
        }

        ImGui::SameLine();
        if (button(ToolbarButton::FullScreen)) {
            if (operatorFullscreen) {
                leaveOperatorFullscreen(window, operatorFullscreen);
            } else {
                enterOperatorFullscreen(window, operatorFullscreen);
            }
            // After a full-screen change, the audience window, when shown, is raised so it stays
            // in front of the operator window.
            if (audience.visible()) {
                audience.raiseToFront();
            }
        }
    }
    ImGui::End();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(5);
}

// ===================================================================================================
// Exit confirmation
// ===================================================================================================

bool renderExitConfirmation(bool openRequested) {
    // The translated title is also the popup's id, so opening and drawing use the same string.
    const char* title = ui::tr("Exit TAVORN CDG Lirovo?");
    if (openRequested) {
        ImGui::OpenPopup(title);
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Centred on the main viewport when the popup appears.
    ImGui::SetNextWindowPos(
        ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // Returns false on every frame the popup is not open.
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        return false;
    }
    bool exitConfirmed = false;
    ImGui::TextUnformatted(ui::tr("Do you really want to close TAVORN CDG Lirovo?"));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(ui::tr("Playback, Audience and background workers will stop cleanly."));
    ImGui::PopStyleColor();
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.58f, 0.10f, 0.12f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.78f, 0.16f, 0.18f, 1.0f));
    // The exit button does not close the popup: it returns true, and the caller ends the run after
    // this frame.
    if (ImGui::Button(ui::tr("Exit TAVORN"), ImVec2(132.0f, 34.0f))) {
        exitConfirmed = true;
    }
    ImGui::PopStyleColor(2);
    ImGui::SameLine();
    const bool cancel = ImGui::Button(ui::tr("Cancel"), ImVec2(104.0f, 34.0f));
    // Cancel or Escape closes the popup without exiting.
    if (cancel || ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    return exitConfirmed;
}

} // namespace tavorn::app
