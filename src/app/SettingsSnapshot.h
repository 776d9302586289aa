// The user settings snapshot taken every frame and the autosave that writes it when it changed.
#pragma once

#include "persistence/UserSettingsStore.h"

#include <filesystem>

namespace tavorn::display {
class PublicDisplay;
}
namespace tavorn::ui {
class OperatorUi;
}

namespace tavorn::app {

// The settings as the running program holds them: the Audience window's choices, the operator
// full-screen flag, the operator interface's layout flags and audio set-up, and the active language.
// Main thread.
persistence::UserSettings captureSettings(const display::PublicDisplay& audience, bool operatorFullscreen,
                                          const ui::OperatorUi& ui);

// True when the two records differ in any field that the settings file keeps. Any thread.
bool settingsChanged(const persistence::UserSettings& snapshot, const persistence::UserSettings& lastSaved);

// Writes `snapshot` when it differs from `lastSaved` and takes it as the new last saved record on
// success; a failure prints "Unable to save user settings: ..." and leaves `lastSaved` as it was, so
// the next frame tries again. Returns true when a write succeeded. Main thread.
bool autosaveSettings(const persistence::UserSettingsStore& store, const std::filesystem::path& path,
                      const persistence::UserSettings& snapshot, persistence::UserSettings& lastSaved);

} // namespace tavorn::app
