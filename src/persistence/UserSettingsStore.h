// The user settings record and its file "settings.json": Audience window, operator window, layout,
// interface language and the whole audio set-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "audio/AudioSettings.h"

namespace tavorn::persistence {

inline constexpr const char* kUserSettingsFileName = "settings.json";

// The content of the user settings file. A default-constructed record holds the defaults.
struct UserSettings {
    bool audienceStretch = false;
    bool audienceFullscreen = false;
    std::int32_t audienceDisplayIndex = 0;
    bool operatorFullscreen = false;
    bool touchMode = false;
    bool collapsiblePanels = false;
    bool libraryDrawerOpen = true;
    bool playerDrawerOpen = true;
    std::string language = "en"; // "fr" selects French
    audio::AudioSetupSettings audio; // with the four built-in reverb presets

    bool operator==(const UserSettings&) const = default;
};

// Stateless reader and writer of the user settings file; any instance serves. Schema 8 is written,
// 1 to 8 are read. Both operations run on the caller's thread (the shell's main thread), take no locks
// and touch nothing but their arguments and the file system.
class UserSettingsStore {
public:
    // Resets settings to the defaults, then fills it from the file key by key. True when the file was
    // read and when there is none. On false the record holds what was read before the failure, and a
    // file that exists but was refused is moved aside (path + ".unreadable") so that the next save
    // cannot destroy it; the error text then says where it went.
    bool load(const std::filesystem::path& path, UserSettings& settings, std::string& errorText) const;

    // Writes the whole record to path + ".tmp" and renames it onto path, creating missing folders.
    bool save(const std::filesystem::path& path, const UserSettings& settings, std::string& errorText) const;
};

} // namespace tavorn::persistence
