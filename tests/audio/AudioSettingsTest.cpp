/*
 * Checks the audio set-up records and the functions around them: the default values, the built-in
 * reverb presets, backend id/label mapping and the miniaudio backend mapping. It also covers the
 * two sanitisers, normalizedSetup, which clamps, and finiteSetup, which only replaces non-finite
 * numbers. rangedFields lists every clamped float as an accessor with its range. The clamp, finite
 * and equality tests all loop over it, so a new clamped field needs a row there to be covered.
 * withFivePresets adds a fifth preset so the accessor into reverbPresets.at(4) has a target.
 */
#include "audio/AudioSettings.h"

#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tavorn::audio {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(AudioSettings, DefaultsOfTheRecords) {
    const AudioSetupSettings s;
    EXPECT_EQ(s.backend, AudioBackend::Default);
    EXPECT_TRUE(s.deviceName.empty());
    EXPECT_EQ(s.bufferFrames, 0);
    EXPECT_FALSE(s.dsp.eqEnabled);
    for (float g : s.dsp.eqGainDb)
        EXPECT_EQ(g, 0.0f);
    EXPECT_TRUE(s.dsp.autoLevelEnabled);
    EXPECT_EQ(s.dsp.targetRmsDb, -18.0f);
    EXPECT_EQ(s.dsp.limiterCeilingDb, -1.0f);
    EXPECT_EQ(s.dsp.limiterReleaseMs, 120.0f);
    EXPECT_EQ(AudioDspSettings::kEqFrequenciesHz.front(), 16.0f);
    EXPECT_EQ(AudioDspSettings::kEqFrequenciesHz[3], 31.5f);
    EXPECT_EQ(AudioDspSettings::kEqFrequenciesHz.back(), 20000.0f);
    for (const MicInputSettings& mic : s.vocal.microphones) {
        EXPECT_FALSE(mic.enabled);
        EXPECT_EQ(mic.highPassHz, 80.0f);
        EXPECT_EQ(mic.reverbSend, 0.35f);
    }
    EXPECT_EQ(s.vocal.reverbLevelDb, -6.0f);
    EXPECT_TRUE(s.vocal.reverb.enabled);
    EXPECT_EQ(s.vocal.reverb.preDelayMs, 24.0f);
    EXPECT_EQ(s.vocal.reverb.highCutHz, 9000.0f);
    // The vocal defaults must equal the built-in preset list exactly.
    EXPECT_EQ(s.vocal.reverbPresets, defaultVocalReverbPresets());
}

TEST(AudioSettings, BuiltInReverbPresets) {
    struct Row {
        const char* name;
        std::array<float, 9> values;
    };
    // Column order matches the got array below: pre-delay, decay, size, damping, diffusion, low
    // cut, high cut, width, early reflections.
    const Row rows[] = {
        {"Small Room", {8, 0.8f, 0.3f, 0.55f, 0.65f, 140, 8500, 0.55f, 0.5f}},
        {"Studio Plate", {18, 1.7f, 0.55f, 0.35f, 0.9f, 160, 11000, 0.85f, 0.2f}},
        {"Live Hall", {32, 2.8f, 0.82f, 0.45f, 0.82f, 120, 9000, 0.95f, 0.32f}},
        {"Big Stage", {48, 4.2f, 0.95f, 0.38f, 0.88f, 100, 10500, 1.0f, 0.38f}},
    };
    const auto presets = defaultVocalReverbPresets();
    // Exactly four built-in presets, which is why withFivePresets has to add one.
    ASSERT_EQ(presets.size(), std::size(rows));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const VocalReverbSettings& r = presets[i].settings;
        EXPECT_EQ(presets[i].name, rows[i].name);
        EXPECT_TRUE(r.enabled);
        const std::array<float, 9> got{r.preDelayMs, r.decaySeconds, r.roomSize,    r.damping,         r.diffusion,
                                       r.lowCutHz,   r.highCutHz,    r.stereoWidth, r.earlyReflections};
        EXPECT_EQ(got, rows[i].values) << rows[i].name;
    }
}

TEST(AudioSettings, BackendIdentifiersLabelsAndLibraryBackends) {
    struct Row {
        AudioBackend backend;
        const char* id;
        const char* label;
        bool mapped;
        ma_backend library;
    };
    const Row rows[] = {
        {AudioBackend::Default, "default", "System Default", false, ma_backend_null},
        {AudioBackend::Wasapi, "wasapi", "WASAPI", true, ma_backend_wasapi},
        {AudioBackend::DirectSound, "directsound", "DirectSound", true, ma_backend_dsound},
        {AudioBackend::WinMM, "winmm", "Windows Multimedia", true, ma_backend_winmm},
        {AudioBackend::CoreAudio, "coreaudio", "CoreAudio", true, ma_backend_coreaudio},
        {AudioBackend::PulseAudio, "pulseaudio", "PulseAudio", true, ma_backend_pulseaudio},
        {AudioBackend::Alsa, "alsa", "ALSA", true, ma_backend_alsa},
        {AudioBackend::Jack, "jack", "JACK", true, ma_backend_jack},
        {AudioBackend::Asio, "asio", "ASIO", false, ma_backend_null},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The pointer difference is the row index, so the enum values must run 0 to 8 in table
        // order.
        EXPECT_EQ(static_cast<int>(row.backend), &row - rows);
        EXPECT_EQ(backendToId(row.backend), row.id);
        EXPECT_EQ(backendLabel(row.backend), row.label);
        EXPECT_EQ(backendFromId(row.id), row.backend);
        // Seeded with ma_backend_custom so a false return can be checked to leave it untouched.
        // Default and Asio have no library backend.
        ma_backend out = ma_backend_custom;
        EXPECT_EQ(AudioEngine::toMiniaudioBackend(row.backend, out), row.mapped);
        EXPECT_EQ(out, row.mapped ? row.library : ma_backend_custom) << "an unmapped backend leaves out alone";
    }
}

TEST(AudioSettings, UnknownBackendsFallBackToDefault) {
    // Matching is exact: wrong case, spaces, empty text or other names all fall back to Default.
    for (const char* id : {"ALSA", "", "Alsa", " alsa", "alsa ", "pulse", "null"}) {
        EXPECT_EQ(backendFromId(id), AudioBackend::Default) << '"' << id << '"';
    }
    // 9 is one past the last enumerator; out-of-range values give the default id and label and no
    // library mapping.
    for (int value : {9, 42, -1}) {
        const auto backend = static_cast<AudioBackend>(value);
        EXPECT_EQ(backendToId(backend), "default");
        EXPECT_EQ(backendLabel(backend), "System Default");
        ma_backend out = ma_backend_custom;
        EXPECT_FALSE(AudioEngine::toMiniaudioBackend(backend, out));
        EXPECT_EQ(out, ma_backend_custom);
    }
}

TEST(AudioSettings, NormalizedBufferFrames) {
    // 0 is kept as is, and any other value is clamped to 32–4096. Example: -5 and 1 become 32,
    // 8192 becomes 4096.
    const std::pair<int, int> cases[] = {{0, 0}, {16, 32}, {-5, 32}, {1, 32}, {8192, 4096}, {256, 256}, {4096, 4096}};
    for (auto [in, out] : cases) {
        AudioSetupSettings s;
        s.bufferFrames = in;
        EXPECT_EQ(normalizedSetup(s).bufferFrames, out) << in;
    }
}

// Every clamped field, reached through the set-up, with its range and default.
struct RangedField {
    const char* name;
    // Returns a reference so one accessor both writes the input and reads the result, on any copy
    // of the set-up.
    std::function<float&(AudioSetupSettings&)> field;
    float low;
    float high;
};

// The table has 12 fixed rows, 7 for each of the 2 microphones and 9 for each of the 2 reverb
// records: 44 in all.
std::vector<RangedField> rangedFields() {
    std::vector<RangedField> fields = {
        {"eqGainDb[0]", [](AudioSetupSettings& s) -> float& { return s.dsp.eqGainDb[0]; }, -12, 12},
        {"eqGainDb[31]", [](AudioSetupSettings& s) -> float& { return s.dsp.eqGainDb[31]; }, -12, 12},
        {"targetRmsDb", [](AudioSetupSettings& s) -> float& { return s.dsp.targetRmsDb; }, -30, -8},
        {"maxBoostDb", [](AudioSetupSettings& s) -> float& { return s.dsp.maxBoostDb; }, 0, 18},
        {"maxCutDb", [](AudioSetupSettings& s) -> float& { return s.dsp.maxCutDb; }, 0, 18},
        {"analysisFloorDb", [](AudioSetupSettings& s) -> float& { return s.dsp.analysisFloorDb; }, -80, -30},
        {"limiterCeilingDb", [](AudioSetupSettings& s) -> float& { return s.dsp.limiterCeilingDb; }, -12, -0.1f},
        {"limiterReleaseMs", [](AudioSetupSettings& s) -> float& { return s.dsp.limiterReleaseMs; }, 20, 1000},
        {"trackLevelDb", [](AudioSetupSettings& s) -> float& { return s.vocal.trackLevelDb; }, -60, 12},
        {"vocalDryLevelDb", [](AudioSetupSettings& s) -> float& { return s.vocal.vocalDryLevelDb; }, -60, 12},
        {"reverbLevelDb", [](AudioSetupSettings& s) -> float& { return s.vocal.reverbLevelDb; }, -60, 12},
        {"masterLevelDb", [](AudioSetupSettings& s) -> float& { return s.vocal.masterLevelDb; }, -60, 12},
    };
    for (int m = 0; m < 2; ++m) {
        // m is captured by value, so each accessor keeps its own microphone index after the loop
        // ends.
        const auto mic = [m](AudioSetupSettings& s) -> MicInputSettings& { return s.vocal.microphones[m]; };
        fields.push_back({"mic.gainDb", [mic](AudioSetupSettings& s) -> float& { return mic(s).gainDb; }, -24, 24});
        fields.push_back({"mic.pan", [mic](AudioSetupSettings& s) -> float& { return mic(s).pan; }, -1, 1});
        fields.push_back(
            {"mic.highPassHz", [mic](AudioSetupSettings& s) -> float& { return mic(s).highPassHz; }, 20, 300});
        fields.push_back({"mic.bassEqDb", [mic](AudioSetupSettings& s) -> float& { return mic(s).bassEqDb; }, -12, 12});
        fields.push_back({"mic.midEqDb", [mic](AudioSetupSettings& s) -> float& { return mic(s).midEqDb; }, -12, 12});
        fields.push_back(
            {"mic.trebleEqDb", [mic](AudioSetupSettings& s) -> float& { return mic(s).trebleEqDb; }, -12, 12});
        fields.push_back(
            {"mic.reverbSend", [mic](AudioSetupSettings& s) -> float& { return mic(s).reverbSend; }, 0, 1});
    }
    // The reverb in force and the last of five presets.
    const std::function<VocalReverbSettings&(AudioSetupSettings&)> reverbs[] = {
        [](AudioSetupSettings& s) -> VocalReverbSettings& { return s.vocal.reverb; },
        [](AudioSetupSettings& s) -> VocalReverbSettings& { return s.vocal.reverbPresets.at(4).settings; },
    };
    for (const auto& rv : reverbs) {
        fields.push_back({"preDelayMs", [rv](AudioSetupSettings& s) -> float& { return rv(s).preDelayMs; }, 0, 199});
        fields.push_back(
            {"decaySeconds", [rv](AudioSetupSettings& s) -> float& { return rv(s).decaySeconds; }, 0.2f, 10});
        fields.push_back({"roomSize", [rv](AudioSetupSettings& s) -> float& { return rv(s).roomSize; }, 0, 1});
        fields.push_back({"damping", [rv](AudioSetupSettings& s) -> float& { return rv(s).damping; }, 0, 1});
        fields.push_back({"diffusion", [rv](AudioSetupSettings& s) -> float& { return rv(s).diffusion; }, 0, 1});
        fields.push_back({"lowCutHz", [rv](AudioSetupSettings& s) -> float& { return rv(s).lowCutHz; }, 20, 1200});
        fields.push_back({"highCutHz", [rv](AudioSetupSettings& s) -> float& { return rv(s).highCutHz; }, 1000, 20000});
        fields.push_back({"stereoWidth", [rv](AudioSetupSettings& s) -> float& { return rv(s).stereoWidth; }, 0, 1});
        fields.push_back(
            {"earlyReflections", [rv](AudioSetupSettings& s) -> float& { return rv(s).earlyReflections; }, 0, 1});
    }
    return fields;
}

// Four built-in presets plus a default-constructed fifth. Both the input and the expected record
// are built this way, so the extra preset cancels out in comparisons.
AudioSetupSettings withFivePresets() {
    AudioSetupSettings s;
    s.vocal.reverbPresets.push_back({"Fifth", VocalReverbSettings{}});
    return s;
}

TEST(AudioSettings, NormalizedSetupClampsEveryFieldAndMapsNaNToItsDefault) {
    for (const RangedField& f : rangedFields()) {
        SCOPED_TRACE(f.name);
        AudioSetupSettings defaults = withFivePresets();
        const float defaultValue = f.field(defaults);
        // Values far outside and infinities clamp to the nearest bound, NaN becomes the field's
        // default, and exact bounds are kept.
        const std::pair<float, float> cases[] = {
            {f.low - 1000.0f, f.low}, {f.high + 1000.0f, f.high}, {-kInf, f.low}, {kInf, f.high}, {kNaN, defaultValue},
            {f.low, f.low},           {f.high, f.high},
        };
        for (auto [in, expected] : cases) {
            AudioSetupSettings s = withFivePresets();
            f.field(s) = in;
            AudioSetupSettings n = normalizedSetup(s);
            EXPECT_EQ(f.field(n), expected) << "input " << in;
            // Writing the default back and comparing the whole record proves no other field was
            // touched.
            f.field(n) = defaultValue;
            EXPECT_EQ(n, defaults) << "only the field itself may change, input " << in;
        }
    }
}

// What the settings file is written from: only a NaN or an infinity changes, whatever the range.
TEST(AudioSettings, FiniteSetupReplacesOnlyNonFiniteNumbers) {
    for (const RangedField& f : rangedFields()) {
        SCOPED_TRACE(f.name);
        AudioSetupSettings defaults = withFivePresets();
        const float defaultValue = f.field(defaults);
        // Finite values stay even when out of range. Only infinities go to the bounds and NaN to
        // the default.
        const std::pair<float, float> cases[] = {
            {kNaN, defaultValue},
            {kInf, f.high},
            {-kInf, f.low},
            {f.low - 1000.0f, f.low - 1000.0f},
            {f.high + 3e38f, f.high + 3e38f},
        };
        for (auto [in, expected] : cases) {
            AudioSetupSettings s = withFivePresets();
            f.field(s) = in;
            AudioSetupSettings n = finiteSetup(s);
            EXPECT_EQ(f.field(n), expected) << "input " << in;
            f.field(n) = defaultValue;
            EXPECT_EQ(n, defaults) << "only the field itself may change, input " << in;
        }
    }
    AudioSetupSettings unchanged = withFivePresets();
    unchanged.bufferFrames = 5;
    // normalizedSetup would raise 5 to 32, but finiteSetup leaves integers alone.
    EXPECT_EQ(finiteSetup(unchanged), unchanged) << "the buffer size is no float and stays";
}

TEST(AudioSettings, NormalizedSetupKeepsNamesSwitchesAndPresetList) {
    AudioSetupSettings s = withFivePresets();
    s.backend = AudioBackend::Asio;
    s.deviceName = "Some Card";
    s.dsp.eqEnabled = true;
    // Both values lie above their ranges: 20 against 12 dB, and 0 against the -0.1 dB ceiling.
    s.dsp.eqGainDb[7] = 20.0f;
    s.dsp.limiterCeilingDb = 0.0f;
    s.vocal.microphones[1].enabled = true;
    s.vocal.microphones[1].backend = AudioBackend::Jack;
    s.vocal.microphones[1].deviceName = "Mic";
    s.vocal.masterMute = true;
    s.vocal.monoOutput = true;
    s.vocal.reverb.enabled = false;
    for (VocalReverbPreset& p : s.vocal.reverbPresets)
        p.settings.highCutHz = 50000.0f;

    const AudioSetupSettings n = normalizedSetup(s);
    EXPECT_EQ(n.dsp.eqGainDb[7], 12.0f);
    EXPECT_EQ(n.dsp.limiterCeilingDb, -0.1f);
    ASSERT_EQ(n.vocal.reverbPresets.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(n.vocal.reverbPresets[i].name, s.vocal.reverbPresets[i].name);
        EXPECT_EQ(n.vocal.reverbPresets[i].settings.highCutHz, 20000.0f);
    }
    // Apart from the clamped values, everything must survive unchanged: backend, device names,
    // switches, mutes and preset names.
    AudioSetupSettings expected = s;
    expected.dsp.eqGainDb[7] = 12.0f;
    expected.dsp.limiterCeilingDb = -0.1f;
    expected.vocal.reverbPresets = n.vocal.reverbPresets;
    EXPECT_EQ(n, expected);

    // An empty preset list stays empty; normalization does not refill the built-in presets.
    AudioSetupSettings empty;
    empty.vocal.reverbPresets.clear();
    EXPECT_TRUE(normalizedSetup(empty).vocal.reverbPresets.empty());
}

TEST(AudioSettings, EqualityComparesEveryMember) {
    EXPECT_EQ(AudioSetupSettings{}, AudioSetupSettings{});
    AudioSetupSettings negativeZero;
    negativeZero.vocal.trackLevelDb = -0.0f;
    // Float equality treats -0 and +0 as equal, so this record equals the default.
    EXPECT_EQ(negativeZero, AudioSetupSettings{}) << "-0 equals 0";

    std::vector<std::pair<const char*, std::function<void(AudioSetupSettings&)>>> changes = {
        {"backend", [](AudioSetupSettings& s) { s.backend = AudioBackend::Alsa; }},
        {"deviceName", [](AudioSetupSettings& s) { s.deviceName = "x"; }},
        {"bufferFrames", [](AudioSetupSettings& s) { s.bufferFrames = 256; }},
        {"eqEnabled", [](AudioSetupSettings& s) { s.dsp.eqEnabled = true; }},
        {"autoLevelEnabled", [](AudioSetupSettings& s) { s.dsp.autoLevelEnabled = false; }},
        {"limiterEnabled", [](AudioSetupSettings& s) { s.dsp.limiterEnabled = false; }},
        {"mic enabled", [](AudioSetupSettings& s) { s.vocal.microphones[1].enabled = true; }},
        {"mic backend", [](AudioSetupSettings& s) { s.vocal.microphones[0].backend = AudioBackend::Jack; }},
        {"mic deviceName", [](AudioSetupSettings& s) { s.vocal.microphones[1].deviceName = "m"; }},
        {"mic mute", [](AudioSetupSettings& s) { s.vocal.microphones[0].mute = true; }},
        {"trackMute", [](AudioSetupSettings& s) { s.vocal.trackMute = true; }},
        {"reverbMute", [](AudioSetupSettings& s) { s.vocal.reverbMute = true; }},
        {"masterMute", [](AudioSetupSettings& s) { s.vocal.masterMute = true; }},
        {"monoOutput", [](AudioSetupSettings& s) { s.vocal.monoOutput = true; }},
        {"reverb enabled", [](AudioSetupSettings& s) { s.vocal.reverb.enabled = false; }},
        {"preset name", [](AudioSetupSettings& s) { s.vocal.reverbPresets[2].name = "Live hall"; }},
        {"preset enabled", [](AudioSetupSettings& s) { s.vocal.reverbPresets[3].settings.enabled = false; }},
        {"preset count", [](AudioSetupSettings& s) { s.vocal.reverbPresets.pop_back(); }},
    };
    for (const auto& [name, change] : changes) {
        AudioSetupSettings s;
        change(s);
        EXPECT_FALSE(s == AudioSetupSettings{}) << name;
    }
    // Adding 0.5 to any ranged field must make the records unequal, so every clamped float takes
    // part in the comparison.
    for (const RangedField& f : rangedFields()) {
        AudioSetupSettings s = withFivePresets();
        f.field(s) += 0.5f;
        EXPECT_FALSE(s == withFivePresets()) << f.name;
    }
    // All 32 EQ bands must take part in equality, not only the first and last covered by
    // rangedFields.
    for (std::size_t band = 0; band < 32; ++band) {
        AudioSetupSettings s;
        s.dsp.eqGainDb[band] = 1.0f;
        EXPECT_FALSE(s == AudioSetupSettings{}) << "band " << band;
    }
}

} // namespace
} // namespace tavorn::audio
