// The user settings file: exact text of the defaults, what each schema version reads, the "audio"
// object with its two clamps and its preset rules, names of any bytes, refusals, partial reads and failed
// saves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PersistenceFiles.h"
#include "persistence/UserSettingsStore.h"
#include "support/FolderTree.h"

namespace {

using nlohmann::json;
using tavorn::audio::AudioBackend;
using tavorn::persistence::UserSettings;
using tavorn::persistence::UserSettingsStore;
using tavorn::test::FolderTree;
using tavorn::test::readText;
using tavorn::test::writeText;

// The 32 equaliser gains of a default record, one per line.
std::string thirtyTwoZeros() {
    // Builds the 32 equaliser lines at the dump's indentation; every line but the last ends in a
    // comma.
    std::string lines;
    for (int band = 0; band < 32; ++band)
        lines += band < 31 ? "        0.0,\n" : "        0.0\n";
    return lines;
}

// The exact text of a saved default record. Keys are sorted and indented by two spaces, and float
// fields are printed as the double they widen to, so 0.35f shows as 0.3499999940395355. There are
// two microphones and four built-in presets, and no "lowResolutionMode" key.
const std::string kDefaultText = R"({
  "audienceDisplayIndex": 0,
  "audienceFullscreen": false,
  "audienceStretch": false,
  "audio": {
    "backend": "default",
    "bufferFrames": 0,
    "deviceName": "",
    "dsp": {
      "analysisFloorDb": -55.0,
      "autoLevelEnabled": true,
      "eqEnabled": false,
      "eqGainDb": [
)" + thirtyTwoZeros() +
    R"(      ],
      "limiterCeilingDb": -1.0,
      "limiterEnabled": true,
      "limiterReleaseMs": 120.0,
      "maxBoostDb": 12.0,
      "maxCutDb": 12.0,
      "targetRmsDb": -18.0
    },
    "vocal": {
      "masterLevelDb": 0.0,
      "masterMute": false,
      "microphones": [
        {
          "backend": "default",
          "bassEqDb": 0.0,
          "deviceName": "",
          "enabled": false,
          "gainDb": 0.0,
          "highPassHz": 80.0,
          "midEqDb": 0.0,
          "mute": false,
          "pan": 0.0,
          "reverbSend": 0.3499999940395355,
          "trebleEqDb": 0.0
        },
        {
          "backend": "default",
          "bassEqDb": 0.0,
          "deviceName": "",
          "enabled": false,
          "gainDb": 0.0,
          "highPassHz": 80.0,
          "midEqDb": 0.0,
          "mute": false,
          "pan": 0.0,
          "reverbSend": 0.3499999940395355,
          "trebleEqDb": 0.0
        }
      ],
      "monoOutput": false,
      "reverb": {
        "damping": 0.44999998807907104,
        "decaySeconds": 1.7999999523162842,
        "diffusion": 0.75,
        "earlyReflections": 0.25,
        "enabled": true,
        "highCutHz": 9000.0,
        "lowCutHz": 120.0,
        "preDelayMs": 24.0,
        "roomSize": 0.6499999761581421,
        "stereoWidth": 0.800000011920929
      },
      "reverbLevelDb": -6.0,
      "reverbMute": false,
      "reverbPresets": [
        {
          "name": "Small Room",
          "settings": {
            "damping": 0.550000011920929,
            "decaySeconds": 0.800000011920929,
            "diffusion": 0.6499999761581421,
            "earlyReflections": 0.5,
            "enabled": true,
            "highCutHz": 8500.0,
            "lowCutHz": 140.0,
            "preDelayMs": 8.0,
            "roomSize": 0.30000001192092896,
            "stereoWidth": 0.550000011920929
          }
        },
        {
          "name": "Studio Plate",
          "settings": {
            "damping": 0.3499999940395355,
            "decaySeconds": 1.7000000476837158,
            "diffusion": 0.8999999761581421,
            "earlyReflections": 0.20000000298023224,
            "enabled": true,
            "highCutHz": 11000.0,
            "lowCutHz": 160.0,
            "preDelayMs": 18.0,
            "roomSize": 0.550000011920929,
            "stereoWidth": 0.8500000238418579
          }
        },
        {
          "name": "Live Hall",
          "settings": {
            "damping": 0.44999998807907104,
            "decaySeconds": 2.799999952316284,
            "diffusion": 0.8199999928474426,
            "earlyReflections": 0.3199999928474426,
            "enabled": true,
            "highCutHz": 9000.0,
            "lowCutHz": 120.0,
            "preDelayMs": 32.0,
            "roomSize": 0.8199999928474426,
            "stereoWidth": 0.949999988079071
          }
        },
        {
          "name": "Big Stage",
          "settings": {
            "damping": 0.3799999952316284,
            "decaySeconds": 4.199999809265137,
            "diffusion": 0.8799999952316284,
            "earlyReflections": 0.3799999952316284,
            "enabled": true,
            "highCutHz": 10500.0,
            "lowCutHz": 100.0,
            "preDelayMs": 48.0,
            "roomSize": 0.949999988079071,
            "stereoWidth": 1.0
          }
        }
      ],
      "trackLevelDb": 0.0,
      "trackMute": false,
      "vocalDryLevelDb": 0.0
    }
  },
  "collapsiblePanels": false,
  "format": "TAVORN-CDG-PLAYER-SETTINGS",
  "language": "en",
  "libraryDrawerOpen": true,
  "operatorFullscreen": false,
  "playerDrawerOpen": true,
  "schemaVersion": 8,
  "touchMode": false
}
)";

// Loads a document written into a fresh file; the record and error text come back.
struct Loaded {
    bool ok = false;
    UserSettings settings;
    std::string error;
};

// Writes the text into a fresh folder under a fixed name and loads it with a new store. The
// result, the record and the error text come back together.
Loaded loadText(const std::string& text) {
    FolderTree tree("user-settings");
    const auto path = tree.root / "settings.json";
    writeText(path, text);
    Loaded loaded;
    // touchMode is set before the load so tests can see that the load resets the record to
    // defaults before reading. A load that stops before touchMode then leaves it false.
    loaded.settings.touchMode = true; // reset by the load
    loaded.ok = UserSettingsStore{}.load(path, loaded.settings, loaded.error);
    return loaded;
}

// Adds the format, and schema version 8, only when the document lacks them, so a test can still
// give its own version or omit a field on purpose.
Loaded loadDocument(json document) {
    if (!document.contains("format"))
        document["format"] = "TAVORN-CDG-PLAYER-SETTINGS";
    if (!document.contains("schemaVersion"))
        document["schemaVersion"] = 8;
    return loadText(document.dump());
}

// The "audio" object read from a version-8 file; the load must succeed.
tavorn::audio::AudioSetupSettings loadAudio(const json& audio) {
    // Wraps the object under the "audio" key of a version-8 document. Any failed load is reported
    // as a test failure, so cases passed here must load.
    const Loaded loaded = loadDocument({{"audio", audio}});
    EXPECT_TRUE(loaded.ok) << loaded.error;
    return loaded.settings.audio;
}

// Saving a default record must give exactly the reference text. A successful save clears the error
// string that started as "stale".
TEST(UserSettingsFile, DefaultsAreWrittenExactly) {
    FolderTree tree("user-settings");
    const auto path = tree.root / "settings.json";
    std::string error = "stale";
    ASSERT_TRUE(UserSettingsStore{}.save(path, UserSettings{}, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(readText(path), kDefaultText);
}

// Every field except the display index and the language round-trips through save and load
// unchanged, as the whole-record == shows.
TEST(UserSettingsFile, RecordRoundTripsExceptForTheNormalisedFields) {
    UserSettings settings;
    settings.audienceStretch = true;
    settings.audienceFullscreen = true;
    settings.audienceDisplayIndex = 2;
    settings.operatorFullscreen = true;
    settings.touchMode = true;
    settings.collapsiblePanels = true;
    settings.libraryDrawerOpen = false;
    settings.playerDrawerOpen = false;
    settings.language = "fr";
    settings.audio.backend = AudioBackend::Alsa;
    settings.audio.deviceName = "Carte son «USB»";
    settings.audio.bufferFrames = 512;
    settings.audio.dsp.eqGainDb[31] = 1.8f;
    settings.audio.dsp.limiterCeilingDb = -0.3f;
    settings.audio.vocal.microphones[1].enabled = true;
    settings.audio.vocal.microphones[1].backend = AudioBackend::Jack;
    settings.audio.vocal.microphones[1].gainDb = 40.0f; // stored as it stands; the engine clamps
    settings.audio.vocal.reverb.enabled = false;
    settings.audio.vocal.reverbPresets.resize(1);
    settings.audio.vocal.reverbPresets[0].name = "Mine";

    FolderTree tree("user-settings");
    const auto path = tree.root / "a" / "b" / "settings.json"; // missing folders are made
    const UserSettingsStore store;
    std::string error;
    ASSERT_TRUE(store.save(path, settings, error)) << error;
    UserSettings loaded;
    ASSERT_TRUE(store.load(path, loaded, error)) << error;
    EXPECT_TRUE(loaded == settings);

    // A negative display index and a language other than exactly "fr" are normalised as they are
    // written: the file holds 0, and the load gives "en".
    settings.audienceDisplayIndex = -3;
    settings.language = "FR";
    ASSERT_TRUE(store.save(path, settings, error)) << error;
    EXPECT_NE(readText(path).find("\"audienceDisplayIndex\": 0,"), std::string::npos);
    // The old "lowResolutionMode" key is never written back.
    EXPECT_EQ(readText(path).find("lowResolutionMode"), std::string::npos);
    ASSERT_TRUE(store.load(path, loaded, error)) << error;
    EXPECT_EQ(loaded.audienceDisplayIndex, 0);
    EXPECT_EQ(loaded.language, "en");
}

// Device names come from the sound system, which may hand over any bytes (a name cut to a fixed length
// can end inside a character): they save, and come back byte for byte so that the device is found again.
TEST(UserSettingsFile, NamesOfAnyBytesComeBackExactly) {
    // Three names, in three different places in the record, whose bytes are not valid UTF-8.
    UserSettings settings;
    settings.audio.deviceName = "Carte son \xE9tendue";
    settings.audio.vocal.microphones[0].deviceName = "Micro \xC3\xA9l\xC3";
    settings.audio.vocal.reverbPresets[0].name = "\x80 Hall";
    FolderTree tree("user-settings");
    const auto path = tree.root / "settings.json";
    const UserSettingsStore store;
    std::string error;
    ASSERT_TRUE(store.save(path, settings, error)) << error;
    const std::string text = readText(path);
    // Each such name is written as a readable text followed by a "…Bytes" key, and the load
    // restores the original bytes from that key.
    EXPECT_NE(text.find("\"deviceName\": \"Carte son \xEF\xBF\xBDtendue\",\n    \"deviceNameBytes\": "
                        "\"436172746520736f6e20e974656e647565\",\n"),
              std::string::npos)
        << text;
    UserSettings loaded;
    ASSERT_TRUE(store.load(path, loaded, error)) << error;
    EXPECT_EQ(loaded.audio.deviceName, settings.audio.deviceName);
    EXPECT_EQ(loaded.audio.vocal.microphones[0].deviceName, settings.audio.vocal.microphones[0].deviceName);
    EXPECT_EQ(loaded.audio.vocal.reverbPresets[0].name, settings.audio.vocal.reverbPresets[0].name);
    EXPECT_TRUE(loaded == settings);
}

// Which fields each schema version reads, from one document that sets every key to a non-default value.
TEST(UserSettingsFile, EachVersionReadsItsOwnFields) {
    // One document with every key set away from its default. Each table row says which keys that
    // version reads: version 1 reads no audio, versions 2 to 5 add audio, 6 adds touch mode and
    // collapsible panels, 7 adds the drawers, and 8 adds the language. The audience and operator
    // fields are read at every version.
    const json everything = {
        {"format", "TAVORN-CDG-PLAYER-SETTINGS"},
        {"audienceStretch", true},
        {"audienceFullscreen", true},
        {"audienceDisplayIndex", 3},
        {"operatorFullscreen", true},
        {"touchMode", true},
        {"lowResolutionMode", true},
        {"collapsiblePanels", false},
        {"libraryDrawerOpen", false},
        {"playerDrawerOpen", false},
        {"language", "fr"},
        {"audio", {{"bufferFrames", 256}}},
    };
    struct Case {
        int version;
        bool audio, touch, collapsible, drawersClosed, french;
    };
    // At version 6 the collapsible panels follow "lowResolutionMode", which is true in the
    // document, while "collapsiblePanels" itself is false. That is why row 6 expects true and row
    // 7 expects false.
    const std::vector<Case> cases = {
        {1, false, false, false, false, false}, {2, true, false, false, false, false},
        {5, true, false, false, false, false},  {6, true, true, true, false, false},
        {7, true, true, false, true, false},    {8, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        json document = everything;
        document["schemaVersion"] = c.version;
        const Loaded loaded = loadDocument(document);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        const UserSettings& s = loaded.settings;
        EXPECT_TRUE(s.audienceStretch && s.audienceFullscreen && s.operatorFullscreen);
        EXPECT_EQ(s.audienceDisplayIndex, 3);
        EXPECT_EQ(s.audio.bufferFrames, c.audio ? 256 : 0);
        EXPECT_EQ(s.touchMode, c.touch);
        EXPECT_EQ(s.collapsiblePanels, c.collapsible);
        EXPECT_EQ(s.libraryDrawerOpen, !c.drawersClosed);
        EXPECT_EQ(s.playerDrawerOpen, !c.drawersClosed);
        EXPECT_EQ(s.language, c.french ? "fr" : "en");
    }
    // From version 7 on, "collapsiblePanels" itself is read.
    json seven = everything;
    seven["schemaVersion"] = 7;
    seven["collapsiblePanels"] = true;
    EXPECT_TRUE(loadDocument(seven).settings.collapsiblePanels);
    // At version 6 "collapsiblePanels" is ignored, so false in "lowResolutionMode" wins over true
    // in "collapsiblePanels".
    json six = everything;
    six["schemaVersion"] = 6;
    six["lowResolutionMode"] = false;
    six["collapsiblePanels"] = true;
    EXPECT_FALSE(loadDocument(six).settings.collapsiblePanels);
}

TEST(UserSettingsFile, LanguageIsFrenchOnlyForExactlyFr) {
    // The language match is exact and case-sensitive: any other text, including a spaced or
    // regional variant or an empty string, loads as "en".
    for (const char* language : {"FR", "fr-CA", "de", "", " fr"}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(loadDocument({{"language", language}}).settings.language, "en");
    }
    EXPECT_EQ(loadDocument({{"language", "fr"}}).settings.language, "fr");
    // A negative display index also loads as 0, not only when saved.
    EXPECT_EQ(loadDocument({{"audienceDisplayIndex", -3}}).settings.audienceDisplayIndex, 0);
}

TEST(UserSettingsFile, RefusalsTable) {
    const std::string prefix = "Unable to load TAVORN user settings: ";
    struct Case {
        const char* name;
        std::string text;
        std::string error; // the load's own text, before the note on the kept file
    };
    // Versions 0 and 9 are refused, so 1 to 8 are accepted. A wrong JSON type in any field, down
    // to a microphone's gain, fails the whole load with the library's text after the prefix. The
    // invalid-UTF-8 case fails in the parser before any field is read.
    const std::vector<Case> cases = {
        {"empty file", "",
         prefix +
             "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
             "while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"top-level array", "[]", prefix + "[json.exception.type_error.306] cannot use value() with array"},
        {"format in other case", R"({"format":"tavorn-cdg-player-settings","schemaVersion":8})",
         "Invalid TAVORN user settings format."},
        {"format missing", R"({"schemaVersion":8})", "Invalid TAVORN user settings format."},
        {"format not a string", R"({"format":true})",
         prefix + "[json.exception.type_error.302] type must be string, but is boolean"},
        {"schema 0", R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":0})",
         "Unsupported TAVORN user settings schema version."},
        {"schema 9", R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":9})",
         "Unsupported TAVORN user settings schema version."},
        {"schema missing", R"({"format":"TAVORN-CDG-PLAYER-SETTINGS"})",
         "Unsupported TAVORN user settings schema version."},
        {"schema as text", R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":"8"})",
         prefix + "[json.exception.type_error.302] type must be number, but is string"},
        {"schema null", R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":null})",
         prefix + "[json.exception.type_error.302] type must be number, but is null"},
        {"invalid UTF-8", "{\"format\":\"TAVORN-CDG-PLAYER-SETTINGS\",\"language\":\"\xc3\x28\"}",
         prefix +
             "[json.exception.parse_error.101] parse error at line 1, column 53: syntax error while parsing "
             "value - invalid string: ill-formed UTF-8 byte; last read: '\"\xc3\x28'"},
        {"audio backend a number", R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":8,"audio":{"backend":5}})",
         prefix + "[json.exception.type_error.302] type must be string, but is number"},
        {"trackMute 1",
         R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":8,"audio":{"vocal":{"trackMute":1}}})",
         prefix + "[json.exception.type_error.302] type must be boolean, but is number"},
        {"mic gain as text",
         R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":8,"audio":{"vocal":{"microphones":[{"gainDb":"x"}]}}})",
         prefix + "[json.exception.type_error.302] type must be number, but is string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = loadText(c.text);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error.substr(0, c.error.size()), c.error) << loaded.error;
        // Every refusal ends with the note on where the file was kept.
        EXPECT_NE(loaded.error.find(" The file was kept as "), std::string::npos) << loaded.error;
    }
    // schemaVersion true reads as the number 1, so the version-1 rules apply and touchMode and the
    // audio buffer stay at their defaults.
    const Loaded truthy = loadText(
        R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":true,"touchMode":true,"audio":{"bufferFrames":64}})");
    ASSERT_TRUE(truthy.ok) << "true reads as version 1";
    EXPECT_FALSE(truthy.settings.touchMode);
    EXPECT_EQ(truthy.settings.audio.bufferFrames, 0);
    // A fractional version is cut to its whole part: 8.9 reads as 8 and still gets the language.
    const Loaded fraction = loadText(R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":8.9,"language":"fr"})");
    ASSERT_TRUE(fraction.ok) << "8.9 reads as version 8";
    EXPECT_EQ(fraction.settings.language, "fr");
}

// A type error stops the reading: what came before holds the file's values, the rest the defaults.
TEST(UserSettingsFile, TypeErrorKeepsWhatWasReadBefore) {
    // "yes" for operatorFullscreen stops the reading. The three fields read before it keep the
    // file's values, and everything after stays default. The order is the store's reading order,
    // not the file's key order: "audio" sorts before "operatorFullscreen" yet stays at default.
    const Loaded top = loadDocument({{"audienceStretch", true},
                                     {"audienceFullscreen", true},
                                     {"audienceDisplayIndex", 2},
                                     {"operatorFullscreen", "yes"},
                                     {"touchMode", true},
                                     {"audio", {{"bufferFrames", 64}}}});
    EXPECT_FALSE(top.ok);
    EXPECT_TRUE(top.settings.audienceStretch);
    EXPECT_TRUE(top.settings.audienceFullscreen);
    EXPECT_EQ(top.settings.audienceDisplayIndex, 2);
    EXPECT_FALSE(top.settings.operatorFullscreen);
    EXPECT_FALSE(top.settings.touchMode);
    EXPECT_EQ(top.settings.audio.bufferFrames, 0);

    // Inside audio, the device name and the track level are read before the presets. The second
    // preset's numeric name stops the load, leaving only the first preset.
    const Loaded presets =
        loadDocument({{"audio",
                       {{"deviceName", "Out"},
                        {"vocal",
                         {{"trackLevelDb", -3},
                          {"reverbPresets", json::array({{{"name", "A"}}, {{"name", 7}}, {{"name", "C"}}})}}}}}});
    EXPECT_FALSE(presets.ok);
    EXPECT_EQ(presets.settings.audio.deviceName, "Out");
    EXPECT_EQ(presets.settings.audio.vocal.trackLevelDb, -3.0f);
    ASSERT_EQ(presets.settings.audio.vocal.reverbPresets.size(), 1u);
    EXPECT_EQ(presets.settings.audio.vocal.reverbPresets[0].name, "A");
}

TEST(UserSettingsAudio, PresetRules) {
    const tavorn::audio::AudioSetupSettings builtIn;
    // With no "vocal" object, or a "vocal" that is not an object, the built-in presets stay.
    EXPECT_EQ(loadAudio(json::object()).vocal.reverbPresets, builtIn.vocal.reverbPresets);
    EXPECT_EQ(loadAudio({{"vocal", 5}}).vocal.reverbPresets, builtIn.vocal.reverbPresets);
    // Once a "vocal" object exists, a missing or non-array "reverbPresets" gives an empty list
    // rather than the built-in ones.
    EXPECT_TRUE(loadAudio({{"vocal", json::object()}}).vocal.reverbPresets.empty());
    EXPECT_TRUE(loadAudio({{"vocal", {{"reverbPresets", "x"}}}}).vocal.reverbPresets.empty());

    // An entry that is not an object, an empty name and a missing name are all dropped. Of the 70
    // valid presets that follow, only the first 64 are kept, in order P0 to P63.
    json many = json::array();
    many.push_back(5);
    many.push_back({{"name", ""}});
    many.push_back(json::object());
    for (int i = 0; i < 70; ++i)
        many.push_back({{"name", 'P' + std::to_string(i)}});
    const auto limited = loadAudio({{"vocal", {{"reverbPresets", many}}}}).vocal.reverbPresets;
    ASSERT_EQ(limited.size(), 64u);
    EXPECT_EQ(limited.front().name, "P0");
    EXPECT_EQ(limited.back().name, "P63");

    // Duplicate names are kept as separate presets. A preset without settings, or whose settings
    // are not an object, gets default reverb settings rather than the mix's reverb with decay 9.
    // The values read are not clamped.
    const auto presets =
        loadAudio({{"vocal",
                    {{"reverb", {{"decaySeconds", 9}}},
                     {"reverbPresets",
                      json::array({{{"name", "Same"}},
                                   {{"name", "Same"}, {"settings", {{"enabled", false}, {"roomSize", 5}}}},
                                   {{"name", "X"}, {"settings", 3}}})}}}})
            .vocal.reverbPresets;
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].settings, tavorn::audio::VocalReverbSettings{}) << "not the mix's reverb";
    EXPECT_FALSE(presets[1].settings.enabled);
    EXPECT_EQ(presets[1].settings.roomSize, 5.0f) << "no clamp on reading";
    EXPECT_EQ(presets[2].settings, tavorn::audio::VocalReverbSettings{});
}

TEST(UserSettingsAudio, EqualiserBufferMicrophonesAndBackends) {
    // Ten gains fill the first ten bands, and the bands beyond them stay 0.
    json ten = json::array();
    for (int i = 0; i < 10; ++i)
        ten.push_back(i + 0.5);
    const auto tenBands = loadAudio({{"dsp", {{"eqGainDb", ten}}}}).dsp.eqGainDb;
    EXPECT_EQ(tenBands[9], 9.5f);
    EXPECT_EQ(tenBands[10], 0.0f);

    // Forty gains are given; only the first 32 are read and the rest are ignored.
    json forty = json::array();
    for (int i = 0; i < 40; ++i)
        forty.push_back(-1);
    const auto fortyBands = loadAudio({{"dsp", {{"eqGainDb", forty}}}}).dsp.eqGainDb;
    EXPECT_EQ(fortyBands[31], -1.0f);

    // Each gain is clamped to -12..12 dB: 20 becomes 12 and 1e300 becomes 12. A string or a
    // boolean band reads as 0 without failing the load, unlike bufferFrames below, where true
    // reads as 1.
    const auto mixed = loadAudio({{"dsp", {{"eqGainDb", {20, -30, "x", true, 1e300}}}}}).dsp.eqGainDb;
    EXPECT_EQ(mixed[0], 12.0f);
    EXPECT_EQ(mixed[1], -12.0f);
    EXPECT_EQ(mixed[2], 0.0f);
    EXPECT_EQ(mixed[3], 0.0f);
    EXPECT_EQ(mixed[4], 12.0f);

    // The buffer size is clamped to 0..4096 frames and fractions are cut: 64.7 gives 64, and 1e20
    // gives 4096.
    for (const auto& [frames, expected] :
         std::vector<std::pair<json, int>>{{8192, 4096}, {-5, 0}, {100, 100}, {64.7, 64}, {true, 1}, {1e20, 4096}}) {
        SCOPED_TRACE(frames.dump());
        EXPECT_EQ(loadAudio({{"bufferFrames", frames}}).bufferFrames, expected);
    }

    const tavorn::audio::MicInputSettings defaultMic;
    // With one microphone given, its gain of 40 is kept without a clamp and "asio" selects that
    // backend; the second microphone stays default.
    const auto one =
        loadAudio({{"vocal", {{"microphones", {{{"gainDb", 40}, {"backend", "asio"}}}}}}}).vocal.microphones;
    EXPECT_EQ(one[0].gainDb, 40.0f);
    EXPECT_EQ(one[0].backend, AudioBackend::Asio);
    EXPECT_EQ(one[1], defaultMic);
    // A microphone entry that is not an object gives a default microphone. Only two entries are
    // read, so the third, with its wrongly typed "enabled", does not fail the load.
    const auto three =
        loadAudio({{"vocal", {{"microphones", {5, {{"enabled", true}}, {{"enabled", "ignored"}}}}}}}).vocal.microphones;
    EXPECT_EQ(three[0], defaultMic);
    EXPECT_TRUE(three[1].enabled);

    // Backend names are case-sensitive: "ALSA" falls back to the default backend, while
    // "pulseaudio" is recognised.
    EXPECT_EQ(loadAudio({{"backend", "ALSA"}}).backend, AudioBackend::Default);
    EXPECT_EQ(loadAudio({{"backend", "pulseaudio"}}).backend, AudioBackend::PulseAudio);
    // A partial reverb object overrides only the keys it names; every other reverb field keeps its
    // default.
    EXPECT_EQ(loadAudio({{"vocal", {{"reverb", {{"enabled", false}}}}}}).vocal.reverb, [] {
        tavorn::audio::VocalReverbSettings reverb;
        reverb.enabled = false;
        return reverb;
    }());

    // A backend value with no name is written as "default".
    UserSettings settings;
    settings.audio.backend = static_cast<AudioBackend>(42);
    FolderTree tree("user-settings");
    std::string error;
    ASSERT_TRUE(UserSettingsStore{}.save(tree.root / "settings.json", settings, error)) << error;
    EXPECT_NE(readText(tree.root / "settings.json").find("\"backend\": \"default\",\n    \"bufferFrames\""),
              std::string::npos);
}

// A record holding numbers JSON cannot carry is written so that it loads back, and every field read
// after the bad ones (the language, the rest of the mix) comes back with it.
TEST(UserSettingsFile, NonFiniteNumbersAreWrittenSoTheFileLoadsBack) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    UserSettings settings;
    settings.language = "fr";
    // A NaN, a negative and a positive infinity, and a finite value out of range are spread across
    // several parts of the record, with plain values set around them.
    settings.audio.dsp.targetRmsDb = kNaN;
    settings.audio.dsp.eqGainDb[5] = -kInf;
    settings.audio.dsp.limiterReleaseMs = 5000.0f; // finite and out of range: written as it stands
    settings.audio.vocal.microphones[1].pan = kInf;
    settings.audio.vocal.reverbPresets[2].settings.roomSize = kNaN;
    settings.audio.vocal.masterLevelDb = -7.5f;

    FolderTree tree("user-settings");
    const auto path = tree.root / "settings.json";
    const UserSettingsStore store;
    std::string error;
    ASSERT_TRUE(store.save(path, settings, error)) << error;
    // The file holds no "null", which the loader would refuse for a number. Every bad value is
    // written as a number instead, so the whole file loads back.
    EXPECT_EQ(readText(path).find("null"), std::string::npos) << readText(path);
    UserSettings loaded;
    ASSERT_TRUE(store.load(path, loaded, error)) << error;
    EXPECT_EQ(loaded.language, "fr");
    EXPECT_EQ(loaded.audio.dsp.targetRmsDb, -18.0f) << "a NaN is written as the field's default";
    EXPECT_EQ(loaded.audio.dsp.eqGainDb[5], -12.0f) << "an infinity as its range's bound";
    // Positive infinity for the pan is written as the top of its range, 1.0.
    EXPECT_EQ(loaded.audio.vocal.microphones[1].pan, 1.0f);
    // A NaN inside a preset is written as the default reverb's value for that field.
    EXPECT_EQ(loaded.audio.vocal.reverbPresets[2].settings.roomSize, tavorn::audio::VocalReverbSettings{}.roomSize);
    EXPECT_EQ(loaded.audio.dsp.limiterReleaseMs, 5000.0f);
    EXPECT_EQ(loaded.audio.vocal.masterLevelDb, -7.5f);
}

TEST(UserSettingsFile, MissingFileGivesDefaults) {
    FolderTree tree("user-settings");
    UserSettings settings;
    settings.language = "fr";
    std::string error = "stale";
    // The loaded-into record already holds "fr", and a missing file still resets it to defaults
    // and returns true.
    EXPECT_TRUE(UserSettingsStore{}.load(tree.root / "settings.json", settings, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(settings == UserSettings{});
}

// The shell starts on defaults after a refused file and saves them soon after; the refused file must
// survive that save.
TEST(UserSettingsFile, RefusedFileSurvivesTheNextSave) {
    FolderTree tree("user-settings");
    const auto path = tree.root / "settings.json";
    const std::string broken = R"({"format":"TAVORN-CDG-PLAYER-SETTINGS","schemaVersion":8,"touchMode":"on"})";
    writeText(path, broken);
    const UserSettingsStore store;
    UserSettings settings;
    std::string error;
    EXPECT_FALSE(store.load(path, settings, error));
    // With no earlier ".unreadable" file present, the first name is used, and the error ends with
    // that path.
    const auto kept = tree.root / "settings.json.unreadable";
    EXPECT_EQ(error,
              "Unable to load TAVORN user settings: [json.exception.type_error.302] type must be boolean, but is "
              "string The file was kept as " +
                  kept.string() + ".");
    // After the refusal the record holds defaults, because the only key in the file was the bad
    // one. The next save writes the default text, and the kept copy is untouched.
    ASSERT_TRUE(store.save(path, settings, error)) << error;
    EXPECT_EQ(readText(kept), broken);
    EXPECT_EQ(readText(path), kDefaultText);
}

TEST(UserSettingsFile, SaveFailuresKeepThePreviousFile) {
    FolderTree tree("user-settings");
    const auto path = tree.root / "settings.json";
    const UserSettingsStore store;
    std::string error;
    ASSERT_TRUE(store.save(path, UserSettings{}, error));
    UserSettings changed;
    changed.touchMode = true;

    // With the ".tmp" path prepared by makeTempFileFull, the save reports a write failure and the
    // target keeps the default text. The leftover ".tmp" file is then removed.
    tavorn::test::makeTempFileFull(path);
    EXPECT_FALSE(store.save(path, changed, error));
    EXPECT_EQ(error, "Unable to write TAVORN user settings file.");
    EXPECT_EQ(readText(path), kDefaultText);
    std::filesystem::remove(tree.root / "settings.json.tmp");

    // The parent of this target is a regular file, so the save fails with the general save text.
    EXPECT_FALSE(store.save(tree.file("plain") / "settings.json", changed, error));
    EXPECT_EQ(error.rfind("Unable to save TAVORN user settings: ", 0), 0u) << error;

    // A non-empty folder sits at the target, so the replace step fails and the ".tmp" file must
    // not remain.
    const auto folderTarget = tree.folder("taken/settings.json");
    tree.file("taken/settings.json/inside");
    EXPECT_FALSE(store.save(folderTarget, changed, error));
    EXPECT_EQ(error.rfind("Unable to replace TAVORN user settings file: ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(tree.root / "taken/settings.json.tmp"));

    // A folder the unprivileged user reaches and may not write into; the test folder may sit where that
    // user cannot reach at all.
    FolderTree reachable("user-settings-locked", FolderTree::Reach::Everyone);
    // The unprivileged user must be able to reach the "locked" folder but not write into it. If
    // that cannot be set up, the test skips.
    const auto readOnly = reachable.folder("locked");
    if (!tavorn::test::reachableByEveryone(readOnly)) {
        GTEST_SKIP() << "no unprivileged user can reach " << readOnly;
    }
    const auto denied = tavorn::test::runUnprivileged([&] {
        std::string text;
        UserSettingsStore{}.save(readOnly / "settings.json", changed, text);
        return text;
    });
    if (!denied) {
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    }
    // The create step is the one that fails here, and its message carries no reason after it.
    EXPECT_EQ(*denied, "Unable to create TAVORN user settings file.");
}

} // namespace
