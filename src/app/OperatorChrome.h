// The operator window's floating toolbar, the native playlist file dialogs and the exit confirmation.
#pragma once

#include "ui/NativeDialogState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

struct SDL_Window;

namespace tavorn::display {
class PublicDisplay;
}
namespace tavorn::ui {
class OperatorUi;
class SongEditor;
} // namespace tavorn::ui

namespace tavorn::app {

enum class PlaylistDialogKind : std::int32_t { None = 0, Save = 1, Load = 2 };

// Shared by address with the native dialog's completion callback, which may run on any thread; the run
// holds it through ui::DialogStatePtr, so that a completion arriving after the run finds it still there.
struct PlaylistDialogState : ui::NativeDialogSync {
    PlaylistDialogKind requestedKind = PlaylistDialogKind::None;
    PlaylistDialogKind completedKind = PlaylistDialogKind::None;
    std::string path;
    std::string error;
};

inline constexpr const char* kPlaylistSuggestedName = "show.tavornplaylist.json";
inline constexpr const char* kPlaylistDialogFailed = "Native playlist file dialog failed.";
// Said when the dialog's answer names no file: a dialog that cannot show a file's path (one with a name
// that is not UTF-8 in it) answers "(null)" in its place. Worded as the failures the player panel shows.
inline constexpr const char* kPlaylistSaveNameLost =
    "Playlist save failed: the file dialog could not give that file's name; save the playlist in another folder.";
inline constexpr const char* kPlaylistLoadNameLost = "Playlist load failed: the file dialog could not give that "
                                                     "file's name; rename the file or its folder, then load it again.";

// Starts a native save or open dialog parented to `parent` unless one is in flight. Main thread.
void openPlaylistDialog(PlaylistDialogState& dialog, PlaylistDialogKind kind, SDL_Window* parent);

// Completion callback handed to the window layer's dialog functions; userdata is the dialog state.
// Any thread; touches only the dialog state and the window layer's error text.
void playlistFileDialogCallback(void* userdata, const char* const* filelist, int filter);

// What a finished dialog asks of the main thread: kind None when there is nothing to save or load
// (nothing arrived, cancelled, empty path, a failure whose text is in error, or an answer that names no
// file, whose status text is in refusal).
struct PlaylistDialogHandOver {
    PlaylistDialogKind kind = PlaylistDialogKind::None;
    std::filesystem::path path;
    std::string error;
    std::string refusal;
};

// Takes the completed result out of the state, leaving it empty. A save path without an extension
// gets ".json". An answer that is no absolute path names no file the operator chose (saved as given, it
// would land in the working folder) and is refused. Main thread.
PlaylistDialogHandOver takePlaylistDialogResult(PlaylistDialogState& dialog);

// The chosen save file name, with ".json" appended when the file name has no extension.
std::filesystem::path playlistSavePath(const std::string& chosen);

// ---------------------------------------------------------------------------------------------------
// Toolbar geometry and labels

struct ToolbarLayout {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float buttonHeight = 0.0f;
    bool shortLabels = false;
};

// Placement of the toolbar from the main viewport's work area (x0, y0, width) in GUI units.
ToolbarLayout toolbarLayout(float workX, float workY, float workWidth, bool touchMode);

enum class ToolbarButton { Save, Load, Edit, Settings, Audience, FullScreen, Count };

// Share of the button row each button takes; the six add up to 1.
float toolbarButtonFraction(ToolbarButton button);

// Width of the button row from the available content width and the item spacing.
float toolbarRowWidth(float availableWidth, float itemSpacingX);

// English label of a button (the caller translates it); `on` is the Audience window's visibility for
// Audience and the operator full-screen flag for FullScreen.
const char* toolbarLabel(ToolbarButton button, bool shortLabels, bool on);

inline constexpr std::size_t kToolbarButtonCount = static_cast<std::size_t>(ToolbarButton::Count);

// One button as drawn: its width, the label it shows and, when that is its short label standing in for a
// full one that does not fit, the full label as its tooltip (else null).
struct ToolbarButtonView {
    float width = 0.0f;
    const char* label = "";
    const char* tooltip = nullptr;
};

// The buttons of a row `rowWidth` wide, labels translated. Each button takes its share of the row and
// shows its full label (the short one when `shortLabels`) where that fits, else its short label; a button
// whose label still does not fit takes the width it needs from the buttons with room to spare. A label
// needs its text width (`textWidth`, in the current font) and `framePaddingX` on either side. Main thread.
std::array<ToolbarButtonView, kToolbarButtonCount> toolbarButtons(float rowWidth, float framePaddingX, bool shortLabels,
                                                                  bool audienceVisible, bool fullscreen,
                                                                  const std::function<float(const char*)>& textWidth);

// ---------------------------------------------------------------------------------------------------
// Window-layer sequences shared by start-up and the toolbar

// Borderless, full screen, on top. On failure the window keeps its border and the flag stays false.
void enterOperatorFullscreen(SDL_Window* window, bool& operatorFullscreen);

// Back to a bordered window. On failure nothing changes and the flag stays set.
void leaveOperatorFullscreen(SDL_Window* window, bool& operatorFullscreen);

// ---------------------------------------------------------------------------------------------------
// Drawing, main thread, between the GUI's new frame and its render

// Draws the toolbar and carries out its buttons.
void renderOperatorChrome(SDL_Window* window, display::PublicDisplay& audience, ui::OperatorUi& ui,
                          ui::SongEditor& editor, bool& operatorFullscreen, PlaylistDialogState& dialog);

// Opens the exit confirmation when openRequested, draws it, and returns true when the operator confirms.
bool renderExitConfirmation(bool openRequested);

} // namespace tavorn::app
