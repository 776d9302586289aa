// The audio set-up window's and the header's rules that need no window or device: texts, the EQ labels,
// the live-apply merge and status, the reverb preset edits, the header classes and sizes.
#include "ui/AudioSetupRules.h"
#include "ui/HeaderLayout.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using namespace tavorn::ui;
using tavorn::audio::AudioBackend;
using tavorn::audio::AudioDspSettings;
using tavorn::audio::AudioOutputDevice;
using tavorn::audio::AudioSetupSettings;
using tavorn::audio::VocalMixSettings;

// The labels must follow the expected table entry for entry: values below 1000 Hz keep their
// decimal, as in "31.5", and those from 1000 Hz up are written in k with at most one decimal, as
// in "1.2k" and "6.3k".
TEST(AudioSetupRules, EqBandLabelsFollowTheThirdOctaveSeries) {
    const char* expected[AudioDspSettings::kEqBandCount] = {"16",  "20",  "25",   "31.5", "40",   "50",  "63",   "80",
                                                            "100", "125", "160",  "200",  "250",  "315", "400",  "500",
                                                            "630", "800", "1k",   "1.2k", "1.6k", "2k",  "2.5k", "3.2k",
                                                            "4k",  "5k",  "6.3k", "8k",   "10k",  "12k", "16k",  "20k"};
    for (std::size_t i = 0; i < AudioDspSettings::kEqBandCount; ++i) {
        // The streamed band index names the entry that differs when an expectation fails.
        EXPECT_EQ(eqBandLabel(AudioDspSettings::kEqFrequenciesHz[i]), expected[i]) << "band " << i;
    }
}

// Zero and negative buffer sizes both read "Driver Default"; any positive size reads "<n> frames",
// whether the list offers it or not.
TEST(AudioSetupRules, BufferAndDeviceTexts) {
    EXPECT_EQ(audioBufferLabel(0), "Driver Default");
    EXPECT_EQ(audioBufferLabel(-3), "Driver Default");
    EXPECT_EQ(audioBufferLabel(256), "256 frames");
    EXPECT_EQ(audioBufferLabel(2048), "2048 frames") << "a stored size that is not offered";
    // This loop proves that 2048 is missing from kAudioBufferOptions, so the 2048 label above
    // really covers a stored size that has no matching item.
    bool offered = false;
    for (const std::int32_t option : kAudioBufferOptions) {
        offered |= option == 2048;
    }
    EXPECT_FALSE(offered) << "so no item is selected for it";

    const AudioOutputDevice systemDefault{AudioBackend::Default, "System Default", true, true, {}};
    const AudioOutputDevice pulse{AudioBackend::PulseAudio, "Desk Speakers", false, true, {}};
    const AudioOutputDevice asio{AudioBackend::Asio, "ASIO", false, false, "needs another build"};
    // Only the Default backend shows its name alone; every other backend is prefixed "<backend> -
    // ", even when the prefix and the name are the same word, as with ASIO.
    EXPECT_EQ(audioDeviceItemText(systemDefault), "System Default");
    EXPECT_EQ(audioDeviceItemText(pulse), "PulseAudio - Desk Speakers");
    EXPECT_EQ(audioDeviceItemText(asio), "ASIO - ASIO");
    // The preview is built from the stored backend and name alone, so a device that is no longer
    // listed still shows, and an unknown backend value such as 42 falls back to "System Default".
    EXPECT_EQ(audioDevicePreview(AudioBackend::Default, ""), "System Default");
    EXPECT_EQ(audioDevicePreview(AudioBackend::Alsa, "Gone Card"), "ALSA - Gone Card") << "a vanished device";
    EXPECT_EQ(audioDevicePreview(static_cast<AudioBackend>(42), ""), "System Default");

    // Selection needs the same backend and a name that matches exactly, so a change of case alone
    // is enough to fail.
    EXPECT_TRUE(audioDeviceSelected(systemDefault, AudioBackend::Default, ""));
    EXPECT_FALSE(audioDeviceSelected(systemDefault, AudioBackend::PulseAudio, ""));
    EXPECT_TRUE(audioDeviceSelected(pulse, AudioBackend::PulseAudio, "Desk Speakers"));
    EXPECT_FALSE(audioDeviceSelected(pulse, AudioBackend::PulseAudio, "desk speakers"));
    EXPECT_FALSE(audioDeviceSelected(pulse, AudioBackend::Alsa, "Desk Speakers"));

    // Both outputs start from other values, so the test sees chooseAudioDevice overwrite both of
    // them, including clearing the name for the Default entry.
    AudioBackend backend = AudioBackend::Alsa;
    std::string name = "old";
    chooseAudioDevice(systemDefault, backend, name);
    EXPECT_EQ(backend, AudioBackend::Default);
    EXPECT_EQ(name, "") << "the Default entry means the system's default device";
    chooseAudioDevice(pulse, backend, name);
    EXPECT_EQ(backend, AudioBackend::PulseAudio);
    EXPECT_EQ(name, "Desk Speakers");

    // The value is multiplied by the scale before formatting, so 0.35 × 100 with "%.0f%%" gives
    // "35%", and a scale of 1 leaves -1 and 6 unchanged.
    EXPECT_EQ(micValueText("%.0f%%", 0.35f, 100.0f), "35%");
    EXPECT_EQ(micValueText("%.2f", -1.0f, 1.0f), "-1.00");
    EXPECT_EQ(micValueText("%+.1f dB", 6.0f, 1.0f), "+6.0 dB");
}

TEST(AudioSetupRules, LiveApplyKeepsTheEngineOutputAndTakesTheChangedParts) {
    AudioSetupSettings running;
    running.backend = AudioBackend::PulseAudio;
    running.deviceName = "Running Device";
    running.bufferFrames = 256;
    // The working copy differs from the running settings in the output (device and buffer), in one
    // EQ band and in the reverb level, so each case shows which of these parts the merge takes.
    AudioSetupSettings working = running;
    working.deviceName = "Chosen But Not Applied";
    working.bufferFrames = 0;
    working.dsp.eqGainDb[5] = 6.0f;
    working.vocal.reverbLevelDb = -12.0f;

    struct Case {
        bool dsp, vocal;
        float band5, reverbLevel;
        const char* status;
    };
    // With only the DSP flag, band 5 takes the working 6 dB while the reverb level keeps the
    // running value, which the expectation gives as -6; with the vocal flag, the working -12 comes
    // across.
    const Case cases[] = {
        {true, false, 6.0f, -6.0f, "Realtime EQ / DSP updated"},
        {false, true, 0.0f, -12.0f, "Realtime vocal mixer / reverb updated"},
        {true, true, 6.0f, -12.0f, "Realtime vocal mixer / reverb updated"},
    };
    for (const Case& c : cases) {
        const AudioSetupSettings live = liveApplySettings(running, working, c.dsp, c.vocal);
        EXPECT_EQ(live.deviceName, "Running Device") << "the output choice reaches the engine only through Apply";
        EXPECT_EQ(live.bufferFrames, 256);
        EXPECT_FLOAT_EQ(live.dsp.eqGainDb[5], c.band5);
        EXPECT_FLOAT_EQ(live.vocal.reverbLevelDb, c.reverbLevel);
        // On success the status depends only on the vocal flag, so the DSP-and-vocal case reports
        // the vocal mixer text.
        EXPECT_EQ(liveApplyStatus(true, c.vocal, ""), c.status);
    }
    // On failure the third argument is appended to a fixed prefix.
    EXPECT_EQ(liveApplyStatus(false, true, "Mic 1: gone"), "Realtime audio update failed: Mic 1: gone");

    // What the engine runs comes back into the changed parts only.
    AudioSetupSettings engine = running;
    engine.dsp.targetRmsDb = -30.0f;
    engine.vocal.masterLevelDb = -3.0f;
    AudioSetupSettings copy = working;
    copy.dsp.targetRmsDb = -40.0f;
    copy.vocal.masterLevelDb = 99.0f;
    // DSP only: targetRmsDb comes back from the engine as -30 while the vocal master level stays
    // 99.
    takeBackLiveParts(copy, engine, true, false);
    EXPECT_FLOAT_EQ(copy.dsp.targetRmsDb, -30.0f);
    EXPECT_FLOAT_EQ(copy.vocal.masterLevelDb, 99.0f);
    EXPECT_EQ(copy.deviceName, "Chosen But Not Applied") << "unapplied output choices stay";
    // Vocal only: the master level now comes back as -3, after the DSP part was already taken in
    // the call above.
    takeBackLiveParts(copy, engine, false, true);
    EXPECT_FLOAT_EQ(copy.vocal.masterLevelDb, -3.0f);
}

TEST(AudioSetupRules, PresetSaveOverwriteAndTheSixtyFifthName) {
    VocalMixSettings vocal;
    std::int32_t selected = -1;
    const std::size_t builtIn = vocal.reverbPresets.size();
    ASSERT_GT(builtIn, 0u);
    const std::string firstName = vocal.reverbPresets[0].name;

    // An empty name adds nothing and leaves the selection at -1.
    EXPECT_EQ(saveReverbPreset(vocal, selected, ""), ReverbPresetSave::Ignored);
    EXPECT_EQ(selected, -1);

    // The decay is changed first, so the overwrite is seen in the stored preset's settings and not
    // only in its returned result.
    vocal.reverb.decaySeconds = 4.5f;
    EXPECT_EQ(saveReverbPreset(vocal, selected, firstName), ReverbPresetSave::Overwritten);
    EXPECT_EQ(vocal.reverbPresets.size(), builtIn) << "overwriting keeps the count";
    EXPECT_EQ(selected, 0);
    EXPECT_FLOAT_EQ(vocal.reverbPresets[0].settings.decaySeconds, 4.5f);
    EXPECT_EQ(reverbPresetSaveStatus(ReverbPresetSave::Overwritten, firstName),
              "Vocal reverb preset saved: " + firstName);

    // The name is upper-cased; the ASSERT_NE below needs it to contain a lower-case letter, or the
    // case-sensitivity check would prove nothing.
    std::string otherCase = firstName;
    for (char& c : otherCase) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    ASSERT_NE(otherCase, firstName);
    EXPECT_EQ(saveReverbPreset(vocal, selected, otherCase), ReverbPresetSave::Added) << "names are case-sensitive";
    // A newly added preset goes at the end, so its index equals the built-in count.
    EXPECT_EQ(selected, static_cast<std::int32_t>(builtIn));

    // Each filler name is "P" followed by the current count, which grows on every save, so every
    // name is new until the list reaches kMaxReverbPresets.
    while (vocal.reverbPresets.size() < kMaxReverbPresets) {
        ASSERT_EQ(saveReverbPreset(vocal, selected, 'P' + std::to_string(vocal.reverbPresets.size())),
                  ReverbPresetSave::Added);
    }
    const std::int32_t before = selected;
    const auto listBefore = vocal.reverbPresets;
    // A save into a full list changes neither the list nor the selection.
    EXPECT_EQ(saveReverbPreset(vocal, selected, "One Too Many"), ReverbPresetSave::ListFull);
    EXPECT_EQ(vocal.reverbPresets, listBefore);
    EXPECT_EQ(selected, before);
    EXPECT_FALSE(reverbPresetSaveStatus(ReverbPresetSave::ListFull, "One Too Many").empty());
    // A name that already exists is still overwritten when the list is full.
    EXPECT_EQ(saveReverbPreset(vocal, selected, "P10"), ReverbPresetSave::Overwritten)
        << "a full list still overwrites";
}

TEST(AudioSetupRules, ChoosingAndDeletingPresets) {
    VocalMixSettings vocal;
    std::int32_t selected = -1;
    // A selection of -1 means no preset, so the preview reads "Custom".
    EXPECT_EQ(reverbPresetPreview(vocal, selected), "Custom");

    vocal.reverb.enabled = false;
    vocal.reverb.roomSize = 0.1f;
    // The saved preset copies the current reverb, including its enabled flag, and the selection
    // moves to the new preset.
    ASSERT_EQ(saveReverbPreset(vocal, selected, "Dry Booth"), ReverbPresetSave::Added);
    const std::size_t dryIndex = static_cast<std::size_t>(selected);
    chooseReverbPreset(vocal, selected, 0);
    EXPECT_TRUE(vocal.reverb.enabled);
    EXPECT_EQ(reverbPresetPreview(vocal, selected), vocal.reverbPresets[0].name);
    chooseReverbPreset(vocal, selected, dryIndex);
    EXPECT_FALSE(vocal.reverb.enabled) << "a preset saved with the reverb off switches it off";
    EXPECT_FLOAT_EQ(vocal.reverb.roomSize, 0.1f);
    EXPECT_EQ(reverbPresetPreview(vocal, selected), "Dry Booth");

    // Moving a slider keeps the selection: the combo still names the preset.
    vocal.reverb.roomSize = 0.9f;
    EXPECT_EQ(reverbPresetPreview(vocal, selected), "Dry Booth");

    const std::size_t count = vocal.reverbPresets.size();
    // Deleting removes the selected preset and resets the selection to -1, but leaves the current
    // reverb values as they were.
    EXPECT_TRUE(deleteReverbPreset(vocal, selected));
    EXPECT_EQ(vocal.reverbPresets.size(), count - 1);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(reverbPresetPreview(vocal, selected), "Custom");
    EXPECT_FLOAT_EQ(vocal.reverb.roomSize, 0.9f) << "the current reverb keeps its values";
    EXPECT_FALSE(vocal.reverb.enabled);
    EXPECT_FALSE(deleteReverbPreset(vocal, selected)) << "nothing selected";

    // A selection left past the end of a shorter list means custom settings.
    selected = 40;
    // An index past the end of the list counts as nothing selected, so it cannot be deleted
    // either.
    EXPECT_FALSE(reverbPresetIsSelected(vocal, selected));
    EXPECT_EQ(reverbPresetPreview(vocal, selected), "Custom");
    EXPECT_FALSE(deleteReverbPreset(vocal, selected));
    EXPECT_EQ(vocal.reverbPresets.size(), count - 1);
}

TEST(HeaderLayout, WidthClassesBandHeightsAndLogoSizes) {
    // The toolbar shares the brand row only where it leaves the wordmark its 300: a 1334 window does, 1248 not.
    EXPECT_EQ(headerWidthClass(1320.0f), HeaderWidthClass::Wide);
    // 1320 and above is Wide, 900 up to 1319 is Medium, and anything below 900 is Narrow.
    EXPECT_EQ(headerWidthClass(1319.0f), HeaderWidthClass::Medium);
    EXPECT_EQ(headerWidthClass(1100.0f), HeaderWidthClass::Medium);
    EXPECT_EQ(headerWidthClass(900.0f), HeaderWidthClass::Medium);
    EXPECT_EQ(headerWidthClass(899.0f), HeaderWidthClass::Narrow);

    struct Case {
        float width;
        bool touch;
        float band;
    };
    // Below the wide class the band ends with the toolbar, 88 + 42 (touch: 50) below the work area's top,
    // here for a band 12 below it.
    const Case bands[] = {{1500, false, 78},  {1500, true, 78},  {1334, true, 78},
                          {1248, false, 118}, {1100, true, 126}, {1000, false, 118},
                          {1000, true, 126},  {800, false, 118}, {800, true, 126}};
    // Worked numbers: the non-wide band is 88 + 42 − 12 = 118, or 88 + 50 − 12 = 126 with touch;
    // Wide widths, 1334 among them, give 78 whether touch is on or not.
    for (const Case& c : bands) {
        EXPECT_FLOAT_EQ(headerBandHeight(c.width, c.touch, 12.0f), c.band) << c.width << " touch " << c.touch;
    }

    const HeaderMetrics wide = headerMetrics(HeaderWidthClass::Wide, false, 16.0f);
    const HeaderLogoSize wideLogo = headerLogoSize(wide, 600, 400);
    EXPECT_FLOAT_EQ(wideLogo.height, 62.0f);
    EXPECT_NEAR(wideLogo.width, 122.4f, 0.05f);
    const HeaderMetrics narrow = headerMetrics(HeaderWidthClass::Narrow, false, 16.0f);
    const HeaderLogoSize narrowLogo = headerLogoSize(narrow, 2000, 200);
    EXPECT_FLOAT_EQ(narrowLogo.width, 200.0f);
    EXPECT_FLOAT_EQ(narrowLogo.height, 46.0f);

    // 20.48 is 1.28 times the 16 passed in, while Medium with 10 gives 17.
    EXPECT_FLOAT_EQ(wide.wordmarkSize, 20.48f);
    EXPECT_FLOAT_EQ(headerMetrics(HeaderWidthClass::Medium, false, 10.0f).wordmarkSize, 17.0f);

    // The wide wordmark zone leaves the toolbar its room and is never narrower than 300.
    const HeaderWordmarkZone zone = headerWordmarkZone(HeaderWidthClass::Wide, 10.0f, 1480.0f);
    EXPECT_FLOAT_EQ(zone.left, 340.0f);
    EXPECT_FLOAT_EQ(zone.right, 10.0f + 1480.0f - 650.0f - 16.0f);
    const HeaderWordmarkZone tight = headerWordmarkZone(HeaderWidthClass::Wide, 0.0f, 1100.0f);
    EXPECT_FLOAT_EQ(tight.right, tight.left + 300.0f);
    EXPECT_FLOAT_EQ(headerWordmarkZone(HeaderWidthClass::Narrow, 0.0f, 800.0f).left, 214.0f);
}

// A wordmark wider than its zone shrinks in proportion and starts at the zone's left; one that fits keeps its
// size and is centred; the tagline shows only with 20 to spare.
TEST(HeaderLayout, WordmarkShrinksToItsZone) {
    // The zone runs from 100 to 300, so it is 200 wide: a 150 wordmark keeps size 20, a 400 one
    // shrinks to 20 × 200 / 400 = 10, and a zone whose right edge lies left of its left edge gives
    // 0.
    const HeaderWordmarkZone zone{100.0f, 300.0f};
    EXPECT_FLOAT_EQ(headerWordmarkFit(20.0f, 150.0f, zone), 20.0f);
    EXPECT_FLOAT_EQ(headerWordmarkFit(20.0f, 400.0f, zone), 10.0f);
    EXPECT_FLOAT_EQ(headerWordmarkFit(20.0f, 400.0f, HeaderWordmarkZone{100.0f, 90.0f}), 0.0f);
    // Centring 100 in the zone gives (100 + 300 − 100) / 2 = 150; a 260 wordmark is wider than the
    // 200 zone, so it starts at 100.
    EXPECT_FLOAT_EQ(headerCentredLeft(zone, 100.0f), 150.0f);
    EXPECT_FLOAT_EQ(headerCentredLeft(zone, 260.0f), 100.0f);
    // A width of 180 leaves exactly 20 of the 200 to spare, while 181 leaves only 19.
    EXPECT_TRUE(headerTaglineShown(zone, 180.0f));
    EXPECT_FALSE(headerTaglineShown(zone, 181.0f));
}

} // namespace
