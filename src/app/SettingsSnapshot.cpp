// The user settings snapshot taken every frame and the autosave that writes it when it changed.

#include "app/SettingsSnapshot.h"

#include "display/PublicDisplay.h"
#include "ui/OperatorUi.h"
#include "ui/text/Localization.h"

#include <cstdio>
#include <string>

namespace tavorn::app {

// Each call builds a new record, so any UserSettings field not assigned below keeps its default
// value.
persistence::UserSettings captureSettings(const display::PublicDisplay& audience, bool operatorFullscreen,
                                          const ui::OperatorUi& ui) {
    persistence::UserSettings settings;
    settings.audienceStretch = audience.stretchToFill();
    settings.audienceFullscreen = audience.fullscreen();
    settings.audienceDisplayIndex = audience.displayIndex();
    settings.operatorFullscreen = operatorFullscreen;
    settings.touchMode = ui.touchMode;
    settings.collapsiblePanels = ui.collapsiblePanels;
    settings.libraryDrawerOpen = ui.libraryDrawerOpen;
    settings.playerDrawerOpen = ui.playerDrawerOpen;
    // Only language index 1 is stored as "fr"; every other index is stored as "en".
    settings.language = tavorn::ui::activeLanguage == 1 ? "fr" : "en";
    // Finite, as the file is written: a NaN would never equal the last saved record and be written anew
    // every frame.
    settings.audio = audio::finiteSetup(ui.audioSetupSettings());
    return settings;
}

// Compares the fields captureSettings fills, one by one. The audio set-up goes through its
// equality operator, negated, so a difference in any single audio field is enough to cause a save.
bool settingsChanged(const persistence::UserSettings& snapshot, const persistence::UserSettings& lastSaved) {
    return snapshot.audienceStretch != lastSaved.audienceStretch ||
        snapshot.audienceFullscreen != lastSaved.audienceFullscreen ||
        snapshot.audienceDisplayIndex != lastSaved.audienceDisplayIndex ||
        snapshot.operatorFullscreen != lastSaved.operatorFullscreen || snapshot.touchMode != lastSaved.touchMode ||
        snapshot.collapsiblePanels != lastSaved.collapsiblePanels ||
        snapshot.libraryDrawerOpen != lastSaved.libraryDrawerOpen ||
        snapshot.playerDrawerOpen != lastSaved.playerDrawerOpen || snapshot.language != lastSaved.language ||
        !(snapshot.audio == lastSaved.audio);
}

bool autosaveSettings(const persistence::UserSettingsStore& store, const std::filesystem::path& path,
                      const persistence::UserSettings& snapshot, persistence::UserSettings& lastSaved) {
    // When nothing changed, the cost is this comparison alone, which keeps the per-frame call
    // cheap.
    if (!settingsChanged(snapshot, lastSaved)) {
        return false;
    }
    std::string errorText;
    // The store fills errorText on failure and it goes to stderr. To the caller, returning false
    // here looks the same as having nothing to save.
    if (!store.save(path, snapshot, errorText)) {
        std::fprintf(stderr, "Unable to save user settings: %s\n", errorText.c_str());
        return false;
    }
    // Copied only after a successful write, so lastSaved matches the last record the store
    // accepted.
    lastSaved = snapshot;
    return true;
}

} // namespace tavorn::app
