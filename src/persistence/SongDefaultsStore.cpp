// The per-song defaults store, its file and the normalisation of performance settings.
#include "persistence/SongDefaultsStore.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "common/PerformanceLimits.h"
#include "persistence/FileSupport.h"

namespace tavorn::persistence {

namespace {

using nlohmann::json;
using playlist::PerformanceSettings;

// The "format" member that save writes and load requires; any other value refuses the file.
constexpr const char* kFormatTag = "TAVORN-CDG-PLAYER-SONG-DEFAULTS";
constexpr int kSchemaVersion = 1;

constexpr ReplacingWriteTexts kWriteTexts{
    "Unable to create TAVORN song defaults file.",
    "Unable to write TAVORN song defaults file.",
    "Unable to replace TAVORN song defaults file: ",
    "Unable to save TAVORN song defaults: ",
};

// The store's end-point rule: an end that is not after the start is the natural end (-1). The song
// editor's draft rule differs on purpose: it keeps the end and moves it after the start.
std::int64_t storedEndTimeUs(std::int64_t startUs, std::int64_t endUs) {
    // Examples: start 5000000 with end 3000000 gives -1, an end equal to the start also gives -1,
    // an end of -1 stays -1, and start 1000 with end 2000 keeps 2000.
    return endUs >= 0 && endUs <= startUs ? -1 : endUs;
}

} // namespace

PerformanceSettings SongDefaultsStore::normalized(PerformanceSettings settings) {
    settings.fadeDurationMs =
        std::clamp(settings.fadeDurationMs, common::kMinFadeDurationMs, common::kMaxFadeDurationMs);
    // The start is made non-negative before the end is compared with it, so start -200 with end 0
    // becomes start 0 with end -1.
    settings.startTimeUs = std::max<std::int64_t>(settings.startTimeUs, 0);
    settings.pitchSemitones =
        std::clamp(settings.pitchSemitones, common::kMinPitchSemitones, common::kMaxPitchSemitones);
    settings.tempoPercent = std::clamp(settings.tempoPercent, common::kMinTempoPercent, common::kMaxTempoPercent);
    settings.endTimeUs = storedEndTimeUs(settings.startTimeUs, settings.endTimeUs);
    return settings;
}

PerformanceSettings SongDefaultsStore::get(const std::string& songId, const std::string& fallbackSinger) const {
    const auto it = settingsBySongId.find(songId);
    if (it != settingsBySongId.end()) {
        // The stored value is normalised again on the way out; an unknown identifier gives the
        // default settings with the fallback singer and stores nothing.
        return normalized(it->second);
    }
    PerformanceSettings settings;
    settings.singer = fallbackSinger;
    return settings;
}

bool SongDefaultsStore::contains(const std::string& songId) const { return settingsBySongId.count(songId) != 0; }

void SongDefaultsStore::set(const std::string& songId, PerformanceSettings settings) {
    if (songId.empty()) {
        return;
    }
    settingsBySongId[songId] = normalized(std::move(settings));
}

bool SongDefaultsStore::save(const std::filesystem::path& path, std::string& error) const {
    error.clear();
    json document;
    try {
        document["format"] = kFormatTag;
        document["schemaVersion"] = kSchemaVersion;
        document["songs"] = json::object();
        json& songs = document["songs"];
        for (const auto& [songId, settings] : settingsBySongId) {
            // Song identifiers become member names exactly as stored, unlike the singer, which
            // goes through writeExactString.
            songs[songId] = settingsToJson(normalized(settings));
        }
    } catch (const std::exception& exception) {
        error = kWriteTexts.save + std::string(exception.what());
        return false;
    }
    // jsonFileText runs inside writeFileReplacing after the temporary file is opened, and an
    // exception from it is reported there.
    return writeFileReplacing(
        path, kWriteTexts, ReplacingWriteOptions{}, [&document] { return jsonFileText(document); }, error);
}

bool SongDefaultsStore::load(const std::filesystem::path& path, std::string& error) {
    error.clear();
    // Cleared first, so every return below, success or failure, leaves only what this file
    // supplied.
    settingsBySongId.clear();

    std::error_code statusError;
    // A status error counts as no file: the store stays empty and the load succeeds.
    if (!std::filesystem::exists(path, statusError) || statusError) {
        return true;
    }
    const auto refuse = [&](std::string text) {
        // Cleared again because an exception can come after some songs were already stored.
        settingsBySongId.clear();
        error = std::move(text) + keepRefusedFile(path);
        return false;
    };

    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return refuse("Unable to open TAVORN song defaults file.");
    }
    try {
        const json document = parseJsonStream(in);
        // Closed before any refusal so that keepRefusedFile moves a file this stream no longer
        // holds open.
        in.close();
        if (readString(document, "format", "") != kFormatTag) {
            return refuse("Invalid TAVORN song defaults format.");
        }
        // readInt32 drops a fraction, so 1.5 passes; a missing version reads as 0 and is refused.
        if (readInt32(document, "schemaVersion", 0) != kSchemaVersion) {
            return refuse("Unsupported TAVORN song defaults schema version.");
        }
        const auto songs = document.find("songs");
        // A missing songs object, or one of another kind, is an empty store, not a refusal, and
        // the file stays where it is.
        if (songs == document.end() || !songs->is_object()) {
            return true;
        }
        for (const auto& [songId, value] : songs->items()) {
            if (!value.is_object()) {
                continue;
            }
            // settingsFromJson normalises each value; a member of the wrong kind inside raises a
            // type error that refuses the whole file.
            settingsBySongId[songId] = settingsFromJson(value);
        }
        return true;
    } catch (const std::exception& exception) {
        in.close();
        return refuse("Unable to load TAVORN song defaults: " + std::string(exception.what()));
    }
}

} // namespace tavorn::persistence
