// The user settings file: the top level with its schema versions, and the "audio" object.
#include "persistence/UserSettingsStore.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "persistence/FileSupport.h"

namespace tavorn::persistence {

namespace {

using nlohmann::json;

// The "format" member that save writes and load requires; any other value refuses the file.
constexpr const char* kFormatTag = "TAVORN-CDG-PLAYER-SETTINGS";
// save writes this version, and it is also the highest one load accepts; the version checks in
// load decide which keys an older file supplies.
constexpr int kSchemaVersionWritten = 8;
// Loading stops adding reverb presets at this count, while saving writes however many there are.
constexpr std::size_t kMaxReverbPresets = 64;
// The upper bound of bufferFrames on load; 0 is the lower bound.
constexpr std::int32_t kMaxBufferFrames = 4096;
// Each equaliser band read from the file is clamped to plus or minus this value.
constexpr float kMaxEqGainDb = 12.0f;

constexpr ReplacingWriteTexts kWriteTexts{
    "Unable to create TAVORN user settings file.",
    "Unable to write TAVORN user settings file.",
    "Unable to replace TAVORN user settings file: ",
    "Unable to save TAVORN user settings: ",
};

// ---------------------------------------------------------------------------------------------------------
// The "audio" object
// ---------------------------------------------------------------------------------------------------------

json saveReverbSettings(const audio::VocalReverbSettings& reverb) {
    // The same ten keys that loadReverbSettings reads back; used for the current reverb and for
    // each preset.
    json object = json::object();
    object["enabled"] = reverb.enabled;
    object["preDelayMs"] = reverb.preDelayMs;
    object["decaySeconds"] = reverb.decaySeconds;
    object["roomSize"] = reverb.roomSize;
    object["damping"] = reverb.damping;
    object["diffusion"] = reverb.diffusion;
    object["lowCutHz"] = reverb.lowCutHz;
    object["highCutHz"] = reverb.highCutHz;
    object["stereoWidth"] = reverb.stereoWidth;
    object["earlyReflections"] = reverb.earlyReflections;
    return object;
}

json saveMicrophone(const audio::MicInputSettings& mic) {
    json object = json::object();
    object["enabled"] = mic.enabled;
    // The backend is written as its identifier from backendToId, which loadMicrophone turns back
    // with backendFromId.
    object["backend"] = audio::backendToId(mic.backend);
    writeExactString(object, "deviceName", mic.deviceName);
    object["mute"] = mic.mute;
    object["gainDb"] = mic.gainDb;
    object["pan"] = mic.pan;
    object["highPassHz"] = mic.highPassHz;
    object["bassEqDb"] = mic.bassEqDb;
    object["midEqDb"] = mic.midEqDb;
    object["trebleEqDb"] = mic.trebleEqDb;
    object["reverbSend"] = mic.reverbSend;
    return object;
}

// Values out of the engine's ranges are written as they stand; a NaN or an infinity, which JSON cannot
// hold (the library would write null, which no reader takes), is written as its finite stand-in.
json saveAudioSettings(const audio::AudioSetupSettings& settings) {
    const audio::AudioSetupSettings setup = audio::finiteSetup(settings);
    json dsp = json::object();
    const audio::AudioDspSettings& d = setup.dsp;
    dsp["eqEnabled"] = d.eqEnabled;
    dsp["eqGainDb"] = json::array();
    // One number per band in band order; loadDsp matches them by index.
    for (const float gainDb : d.eqGainDb) {
        dsp["eqGainDb"].push_back(gainDb);
    }
    dsp["autoLevelEnabled"] = d.autoLevelEnabled;
    dsp["targetRmsDb"] = d.targetRmsDb;
    dsp["maxBoostDb"] = d.maxBoostDb;
    dsp["maxCutDb"] = d.maxCutDb;
    dsp["analysisFloorDb"] = d.analysisFloorDb;
    dsp["limiterEnabled"] = d.limiterEnabled;
    dsp["limiterCeilingDb"] = d.limiterCeilingDb;
    dsp["limiterReleaseMs"] = d.limiterReleaseMs;

    json vocal = json::object();
    const audio::VocalMixSettings& v = setup.vocal;
    vocal["microphones"] = json::array();
    for (const auto& mic : v.microphones) {
        vocal["microphones"].push_back(saveMicrophone(mic));
    }
    vocal["trackMute"] = v.trackMute;
    vocal["trackLevelDb"] = v.trackLevelDb;
    vocal["vocalDryLevelDb"] = v.vocalDryLevelDb;
    vocal["reverbMute"] = v.reverbMute;
    vocal["reverbLevelDb"] = v.reverbLevelDb;
    vocal["masterMute"] = v.masterMute;
    vocal["masterLevelDb"] = v.masterLevelDb;
    vocal["monoOutput"] = v.monoOutput;
    vocal["reverb"] = saveReverbSettings(v.reverb);
    vocal["reverbPresets"] = json::array();
    // Every preset is written, even past the 64 that loading keeps.
    for (const auto& preset : v.reverbPresets) {
        json object = json::object();
        writeExactString(object, "name", preset.name);
        object["settings"] = saveReverbSettings(preset.settings);
        vocal["reverbPresets"].push_back(std::move(object));
    }

    json object = json::object();
    object["backend"] = audio::backendToId(setup.backend);
    writeExactString(object, "deviceName", setup.deviceName);
    // Written as it stands; loading clamps it to 0..4096.
    object["bufferFrames"] = setup.bufferFrames;
    object["dsp"] = std::move(dsp);
    object["vocal"] = std::move(vocal);
    return object;
}

// Each present key replaces its field, unchecked; a value that is not an object changes nothing.
void loadReverbSettings(const json& value, audio::VocalReverbSettings& reverb) {
    // A reverb or preset settings value that is not an object keeps the settings it had.
    if (!value.is_object()) {
        return;
    }
    reverb.enabled = readBool(value, "enabled", reverb.enabled);
    reverb.preDelayMs = readFloat(value, "preDelayMs", reverb.preDelayMs);
    reverb.decaySeconds = readFloat(value, "decaySeconds", reverb.decaySeconds);
    reverb.roomSize = readFloat(value, "roomSize", reverb.roomSize);
    reverb.damping = readFloat(value, "damping", reverb.damping);
    reverb.diffusion = readFloat(value, "diffusion", reverb.diffusion);
    reverb.lowCutHz = readFloat(value, "lowCutHz", reverb.lowCutHz);
    reverb.highCutHz = readFloat(value, "highCutHz", reverb.highCutHz);
    reverb.stereoWidth = readFloat(value, "stereoWidth", reverb.stereoWidth);
    reverb.earlyReflections = readFloat(value, "earlyReflections", reverb.earlyReflections);
}

void loadMicrophone(const json& object, audio::MicInputSettings& mic) {
    mic.enabled = readBool(object, "enabled", mic.enabled);
    // Unlike the other fields, a missing backend or device name does not keep the current value:
    // it becomes the "default" backend identifier and the empty name.
    mic.backend = audio::backendFromId(readString(object, "backend", "default"));
    mic.deviceName = readExactString(object, "deviceName", "");
    mic.mute = readBool(object, "mute", mic.mute);
    mic.gainDb = readFloat(object, "gainDb", mic.gainDb);
    mic.pan = readFloat(object, "pan", mic.pan);
    mic.highPassHz = readFloat(object, "highPassHz", mic.highPassHz);
    mic.bassEqDb = readFloat(object, "bassEqDb", mic.bassEqDb);
    mic.midEqDb = readFloat(object, "midEqDb", mic.midEqDb);
    mic.trebleEqDb = readFloat(object, "trebleEqDb", mic.trebleEqDb);
    mic.reverbSend = readFloat(object, "reverbSend", mic.reverbSend);
}

void loadDsp(const json& object, audio::AudioDspSettings& dsp) {
    dsp.eqEnabled = readBool(object, "eqEnabled", dsp.eqEnabled);
    dsp.autoLevelEnabled = readBool(object, "autoLevelEnabled", dsp.autoLevelEnabled);
    dsp.targetRmsDb = readFloat(object, "targetRmsDb", dsp.targetRmsDb);
    dsp.maxBoostDb = readFloat(object, "maxBoostDb", dsp.maxBoostDb);
    dsp.maxCutDb = readFloat(object, "maxCutDb", dsp.maxCutDb);
    dsp.analysisFloorDb = readFloat(object, "analysisFloorDb", dsp.analysisFloorDb);
    dsp.limiterEnabled = readBool(object, "limiterEnabled", dsp.limiterEnabled);
    dsp.limiterCeilingDb = readFloat(object, "limiterCeilingDb", dsp.limiterCeilingDb);
    dsp.limiterReleaseMs = readFloat(object, "limiterReleaseMs", dsp.limiterReleaseMs);
    const auto gains = object.find("eqGainDb");
    if (gains == object.end() || !gains->is_array()) {
        return;
    }
    // Only as many bands as both the array and the field hold are read: extra numbers are ignored,
    // and missing bands and non-number elements keep their values.
    const std::size_t bands = std::min(gains->size(), std::size(dsp.eqGainDb));
    for (std::size_t band = 0; band < bands; ++band) {
        const json& gain = (*gains)[band];
        if (gain.is_number()) {
            // Within loadDsp only the band gains are clamped, so 12.5 becomes 12 and -30 becomes
            // -12; the other dsp numbers are taken unchecked.
            dsp.eqGainDb[band] = std::clamp(floatFromNumber(gain), -kMaxEqGainDb, kMaxEqGainDb);
        }
    }
}

void loadVocal(const json& object, audio::VocalMixSettings& vocal) {
    vocal.trackMute = readBool(object, "trackMute", vocal.trackMute);
    vocal.trackLevelDb = readFloat(object, "trackLevelDb", vocal.trackLevelDb);
    vocal.vocalDryLevelDb = readFloat(object, "vocalDryLevelDb", vocal.vocalDryLevelDb);
    vocal.reverbMute = readBool(object, "reverbMute", vocal.reverbMute);
    vocal.reverbLevelDb = readFloat(object, "reverbLevelDb", vocal.reverbLevelDb);
    vocal.masterMute = readBool(object, "masterMute", vocal.masterMute);
    vocal.masterLevelDb = readFloat(object, "masterLevelDb", vocal.masterLevelDb);
    vocal.monoOutput = readBool(object, "monoOutput", vocal.monoOutput);

    const auto microphones = object.find("microphones");
    if (microphones != object.end() && microphones->is_array()) {
        // Microphones are matched by position, and a non-object element leaves that microphone as
        // it was.
        const std::size_t count = std::min(microphones->size(), std::size(vocal.microphones));
        for (std::size_t i = 0; i < count; ++i) {
            const json& mic = (*microphones)[i];
            if (mic.is_object()) {
                loadMicrophone(mic, vocal.microphones[i]);
            }
        }
    }
    const auto reverb = object.find("reverb");
    if (reverb != object.end()) {
        loadReverbSettings(*reverb, vocal.reverb);
    }

    // A "vocal" object without presets means the operator removed them all: the built-in ones do not
    // come back.
    vocal.reverbPresets.clear();
    const auto presets = object.find("reverbPresets");
    if (presets == object.end() || !presets->is_array()) {
        return;
    }
    for (const json& element : *presets) {
        // Non-object elements are skipped, and once 64 presets are kept the loop goes on but adds
        // none.
        if (!element.is_object() || vocal.reverbPresets.size() >= kMaxReverbPresets) {
            continue;
        }
        audio::VocalReverbPreset preset;
        preset.name = readExactString(element, "name", "");
        // A preset without a name, or with an empty one, is dropped and does not count toward the
        // 64.
        if (preset.name.empty()) {
            continue;
        }
        const auto settings = element.find("settings");
        // Without settings the preset keeps the default reverb settings.
        if (settings != element.end()) {
            loadReverbSettings(*settings, preset.settings);
        }
        vocal.reverbPresets.push_back(std::move(preset));
    }
}

void loadAudioSettings(const json& object, audio::AudioSetupSettings& setup) {
    setup.backend = audio::backendFromId(readString(object, "backend", "default"));
    setup.deviceName = readExactString(object, "deviceName", "");
    // A missing value reads as 0 here, not as the current field; the clamp then turns -5 into 0
    // and 9000 into 4096.
    setup.bufferFrames = std::clamp(readInt32(object, "bufferFrames", 0), 0, kMaxBufferFrames);
    const auto dsp = object.find("dsp");
    // dsp and vocal members of another kind are ignored and leave those settings as they were.
    if (dsp != object.end() && dsp->is_object()) {
        loadDsp(*dsp, setup.dsp);
    }
    const auto vocal = object.find("vocal");
    if (vocal != object.end() && vocal->is_object()) {
        loadVocal(*vocal, setup.vocal);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The top level
// ---------------------------------------------------------------------------------------------------------

json settingsDocument(const UserSettings& settings) {
    json document = json::object();
    document["format"] = kFormatTag;
    document["schemaVersion"] = kSchemaVersionWritten;
    document["audienceStretch"] = settings.audienceStretch;
    document["audienceFullscreen"] = settings.audienceFullscreen;
    // A negative display index is written as 0, the same floor load applies.
    document["audienceDisplayIndex"] = std::max<std::int32_t>(0, settings.audienceDisplayIndex);
    document["operatorFullscreen"] = settings.operatorFullscreen;
    document["touchMode"] = settings.touchMode;
    document["collapsiblePanels"] = settings.collapsiblePanels;
    document["libraryDrawerOpen"] = settings.libraryDrawerOpen;
    document["playerDrawerOpen"] = settings.playerDrawerOpen;
    // Any language other than "fr" is written as "en"; load applies the same rule.
    document["language"] = settings.language == "fr" ? "fr" : "en";
    document["audio"] = saveAudioSettings(settings.audio);
    return document;
}

} // namespace

bool UserSettingsStore::save(const std::filesystem::path& path, const UserSettings& settings,
                             std::string& errorText) const {
    errorText.clear();
    json document;
    try {
        document = settingsDocument(settings);
    } catch (const std::exception& exception) {
        errorText = kWriteTexts.save + std::string(exception.what());
        return false;
    }
    return writeFileReplacing(
        path, kWriteTexts, ReplacingWriteOptions{}, [&document] { return jsonFileText(document); }, errorText);
}

bool UserSettingsStore::load(const std::filesystem::path& path, UserSettings& settings, std::string& errorText) const {
    errorText.clear();
    // Starting from the defaults means that each key the file lacks, or that its version does not
    // carry, takes the default.
    settings = UserSettings{};

    std::error_code statusError;
    // No file, or a status error, is a success with the defaults, and nothing is moved aside.
    if (!std::filesystem::exists(path, statusError) || statusError) {
        return true;
    }
    const auto refuse = [&](std::string text) {
        errorText = std::move(text) + keepRefusedFile(path);
        return false;
    };

    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return refuse("Unable to open TAVORN user settings file.");
    }
    try {
        const json document = parseJsonStream(in);
        // Closed before any refusal so that keepRefusedFile can move the file.
        in.close();
        if (readString(document, "format", "") != kFormatTag) {
            return refuse("Invalid TAVORN user settings format.");
        }
        // A file without a version is refused with the same text as one whose version is out of
        // range.
        if (document.find("schemaVersion") == document.end()) {
            return refuse("Unsupported TAVORN user settings schema version.");
        }
        const std::int32_t version = readInt32(document, "schemaVersion", 0);
        // Accepts 1 to 8; a file written with version 9 or more is refused and moved aside, not
        // read in part.
        if (version < 1 || version > kSchemaVersionWritten) {
            return refuse("Unsupported TAVORN user settings schema version.");
        }

        settings.audienceStretch = readBool(document, "audienceStretch", settings.audienceStretch);
        settings.audienceFullscreen = readBool(document, "audienceFullscreen", settings.audienceFullscreen);
        // Negative indexes are raised to 0; the current value is the fallback for a missing key.
        settings.audienceDisplayIndex =
            std::max<std::int32_t>(0, readInt32(document, "audienceDisplayIndex", settings.audienceDisplayIndex));
        settings.operatorFullscreen = readBool(document, "operatorFullscreen", settings.operatorFullscreen);
        // Keys are read only from the versions that carry them, so a version 5 file with touchMode
        // keeps the default.
        if (version >= 6) {
            settings.touchMode = readBool(document, "touchMode", settings.touchMode);
        }
        // Version 6 stored this switch as lowResolutionMode; version 7 and later store it as
        // collapsiblePanels.
        if (version == 6) {
            settings.collapsiblePanels = readBool(document, "lowResolutionMode", settings.collapsiblePanels);
        }
        if (version >= 7) {
            settings.collapsiblePanels = readBool(document, "collapsiblePanels", settings.collapsiblePanels);
            settings.libraryDrawerOpen = readBool(document, "libraryDrawerOpen", settings.libraryDrawerOpen);
            settings.playerDrawerOpen = readBool(document, "playerDrawerOpen", settings.playerDrawerOpen);
        }
        if (version >= 8) {
            // Any text other than "fr" becomes "en"; a member that is not a string still raises a
            // type error.
            settings.language = readString(document, "language", "en") == "fr" ? "fr" : "en";
        }
        // Version 1 files carry no audio object; from version 2 on, a missing or non-object audio
        // member keeps the audio defaults.
        if (version >= 2) {
            const auto audioObject = document.find("audio");
            if (audioObject != document.end() && audioObject->is_object()) {
                loadAudioSettings(*audioObject, settings.audio);
            }
        }
        return true;
    } catch (const std::exception& exception) {
        in.close();
        // Parse errors and type errors from any keyed read end here, and the file is moved aside.
        return refuse("Unable to load TAVORN user settings: " + std::string(exception.what()));
    }
}

} // namespace tavorn::persistence
