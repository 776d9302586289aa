// The audio set-up window's actions on a real engine, through the PulseAudio server of the test
// environment and a null sink of the test's own: opening the engine with "Apply Audio Setup", the live
// apply with its clamps, combinations and refusals, a vanished device, and frames of the whole window
// over hostile settings.
#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"
#include "support/CdgWriter.h"
#include "support/HeadlessGui.h"
#include "support/OperatorUiTestAccess.h"
#include "support/SinkRecording.h"
#include "support/SoundServerUse.h"
#include "support/ToneFiles.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tavorn::ui::OperatorUi;
using tavorn::ui::OperatorUiTestAccess;

class AudioSetupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TAVORN_REQUIRE_SOUND_SERVER();
        ASSERT_FALSE(sink.moduleId.empty()) << "the test sink could not be loaded";
        access.audioSetup().backend = tavorn::audio::AudioBackend::PulseAudio;
        access.audioSetup().deviceName = sink.name;
    }

    // Opens the engine on the test's sink through "Apply Audio Setup".
    void openEngine() {
        access.pressApply();
        ASSERT_TRUE(access.ready()) << access.status();
    }

    // A null sink of the test's own, so the engine's output reaches no other test's recording.
    tavorn::testsupport::NullSink sink{"tavorn_ui_setup_" + std::to_string(::getpid())};
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
};

TEST_F(AudioSetupWindow, ApplyOpensAClosedEngineAndHaltsAPicturesOnlyShowWhereItIs) {
    access.audioSetup().dsp.eqGainDb[3] = 5.0f;
    access.audioSetup().dsp.targetRmsDb = -40.0f; // out of range: the engine clamps when it opens
    EXPECT_FALSE(access.ready());
    EXPECT_EQ(access.status(), "Ready") << "edits to a closed engine set no status";

    // The show runs on pictures alone, 2 s after its clock was based at 10 s.
    access.playing() = true;
    access.clockBaseSeconds() = 10.0;
    access.clockTicks() = SDL_GetTicks() - 2000;

    openEngine();
    EXPECT_EQ(access.status(), "Audio setup applied");
    EXPECT_FALSE(access.playing()) << "the next Play prepares the audio";
    EXPECT_NEAR(access.positionSeconds(), 12.0, 0.5) << "halted at its position";
    EXPECT_DOUBLE_EQ(access.clockBaseSeconds(), access.positionSeconds());
    EXPECT_EQ(access.engine().setup().deviceName, sink.name);
    EXPECT_FLOAT_EQ(access.audioSetup().dsp.eqGainDb[3], 5.0f);
    EXPECT_FLOAT_EQ(access.audioSetup().dsp.targetRmsDb, -30.0f) << "the working copy takes the engine's values";

    // The preparation workers run now: a song is prepared.
    tavorn::test::TempDir dir("audio-setup");
    const auto song = dir / "tone.wav";
    ASSERT_TRUE(tavorn::test::writeSineWav(song, 1.0, 440.0, 48000));
    access.preparation().request(tavorn::audio::AudioPreparationPurpose::Current, "entry", song, 0.0, 100.0);
    tavorn::audio::AudioPreparationResult result;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!access.preparation().poll(result) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(result.buffer, nullptr) << result.error;
}

TEST_F(AudioSetupWindow, LiveApplyClampsCombinesAndSpringsBackOnRefusal) {
    openEngine();
    access.audioSetup().dsp.targetRmsDb = -40.0f;
    access.applyLive(true, false);
    EXPECT_FLOAT_EQ(access.audioSetup().dsp.targetRmsDb, -30.0f);
    EXPECT_EQ(access.status(), "Realtime EQ / DSP updated");

    // Output choices made in the window do not reach the engine through a live change.
    access.audioSetup().deviceName = "Not Applied";
    access.audioSetup().dsp.eqGainDb[0] = 3.0f;
    access.audioSetup().vocal.masterLevelDb = -4.0f;
    access.applyLive(true, true);
    EXPECT_EQ(access.status(), "Realtime vocal mixer / reverb updated");
    EXPECT_FLOAT_EQ(access.engine().setup().dsp.eqGainDb[0], 3.0f);
    EXPECT_FLOAT_EQ(access.engine().setup().vocal.masterLevelDb, -4.0f);
    EXPECT_EQ(access.engine().setup().deviceName, sink.name);
    EXPECT_EQ(access.audioSetup().deviceName, "Not Applied");

    // A microphone that cannot be opened: refused, and the switch springs back.
    tavorn::audio::MicInputSettings& mic = access.audioSetup().vocal.microphones[0];
    mic.enabled = true;
    mic.backend = tavorn::audio::AudioBackend::PulseAudio;
    mic.deviceName = "No Such Microphone";
    access.applyLive(false, true);
    EXPECT_EQ(access.status().rfind("Realtime audio update failed: ", 0), 0u) << access.status();
    EXPECT_NE(access.status().find("No Such Microphone"), std::string::npos) << access.status();
    EXPECT_FALSE(access.audioSetup().vocal.microphones[0].enabled);
    EXPECT_TRUE(access.ready());

    // Opening the window again reloads the engine's set-up, unapplied output choices included.
    access.open();
    EXPECT_EQ(access.audioSetup().deviceName, sink.name);
    EXPECT_TRUE(access.windowOpen());
}

TEST_F(AudioSetupWindow, ApplyingAVanishedDeviceKeepsThePreviousSetup) {
    openEngine();
    access.audioSetup().deviceName = "Unplugged Interface";
    access.audioSetup().bufferFrames = 256;
    access.pressApply();
    EXPECT_EQ(access.status(),
              "Audio setup failed: The selected audio output device is no longer available: Unplugged Interface");
    EXPECT_TRUE(access.ready());
    EXPECT_EQ(access.engine().setup().deviceName, sink.name) << "the engine rolled back";
    EXPECT_EQ(access.audioSetup().deviceName, "Unplugged Interface") << "the operator's choice stays in the window";

    // Applying a changed buffer on the good device re-opens the output and succeeds.
    access.audioSetup().deviceName = sink.name;
    access.pressApply();
    EXPECT_EQ(access.status(), "Audio setup applied");
    EXPECT_EQ(access.engine().setup().bufferFrames, 256);
}

TEST_F(AudioSetupWindow, PicturesOnlyShowHaltsOnApplyAndTheNextPlayHasSound) {
    tavorn::test::TempDir dir("audio-setup-show");
    tavorn::library::Song song;
    song.id = "00000000000000ab";
    song.title = "Tone";
    song.mp3Path = dir / "tone.mp3";
    song.cdgPath = dir / "tone.cdg";
    ASSERT_TRUE(tavorn::test::writeSineMp3(song.mp3Path, 20.0, 440.0)) << "lame is needed";
    tavorn::test::CdgWriter cdg;
    cdg.colorTable(0, {0x000, 0x0F0, 0, 0, 0, 0, 0, 0});
    cdg.memoryPreset(1);
    cdg.padding(300 * 20);
    cdg.save(song.cdgPath);
    tavorn::playlist::PerformanceSettings performance;
    performance.singer = "Guest";
    access.playlist().add(song, performance);

    std::uint64_t ticks = 1000;
    access.setTickSource([&] { return ticks; });
    tavorn::display::PublicDisplay display;
    ui.play(nullptr, display);
    ASSERT_TRUE(access.playing()) << access.status();
    ticks += 3000;
    access.frameWithoutDurations(display);
    EXPECT_NEAR(access.positionSeconds(), 3.0, 0.01);

    openEngine();
    EXPECT_EQ(access.status(), "Audio setup applied");
    EXPECT_FALSE(access.playing()) << "no frozen picture under a Play button that reads Playing";
    EXPECT_NEAR(access.positionSeconds(), 3.0, 0.01) << "halted where it was";

    tavorn::testsupport::PulseStream monitor(ma_device_type_capture, sink.monitor(), 120.0);
    ASSERT_TRUE(monitor.ok);
    ui.play(nullptr, display);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!access.engine().playing && std::chrono::steady_clock::now() < deadline) {
        access.frameWithoutDurations(display);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(access.engine().playing.load()) << access.status();
    EXPECT_GT(access.engine().outputPositionSeconds(), 2.5) << "the audio starts where the picture halted";
    const auto heard = std::chrono::steady_clock::now() + 30s;
    while (monitor.lastLevelDb(0.2) < -40.0 && std::chrono::steady_clock::now() < heard) {
        access.frameWithoutDurations(display);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(monitor.lastLevelDb(0.2), -40.0) << "the song is heard";
}

// Frames of the header, the interface settings window and the whole audio set-up window, drawn without a
// screen.
TEST_F(AudioSetupWindow, WholeWindowDrawsOverHostileSettings) {
    tavorn::test::HeadlessGuiContext gui;
    ImGuiIO& io = ImGui::GetIO();
    tavorn::display::PublicDisplay display;

    tavorn::audio::AudioSetupSettings& setup = access.audioSetup();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    setup.vocal.reverbPresets.clear();
    for (int i = 0; i < 500; ++i) {
        setup.vocal.reverbPresets.emplace_back().name.assign(10000, static_cast<char>('a' + i % 26));
    }
    setup.dsp.eqGainDb.fill(nan);
    setup.dsp.targetRmsDb = std::numeric_limits<float>::infinity();
    setup.vocal.microphones[1].gainDb = -1e30f;
    setup.vocal.reverb.decaySeconds = nan;
    setup.bufferFrames = 2048;
    access.selectedPreset() = 450;
    access.windowOpen() = true;
    access.openSettings();
    for (int frame = 0; frame < 3; ++frame) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        access.renderWindows(display);
        ImGui::Render();
    }
    EXPECT_TRUE(access.windowOpen());
    EXPECT_EQ(setup.vocal.reverbPresets.size(), 500u) << "drawing changes nothing";

    // Opened on a running engine, the window shows its normalised values.
    openEngine();
    access.open();
    EXPECT_FLOAT_EQ(setup.dsp.eqGainDb[7], 0.0f);
    EXPECT_FLOAT_EQ(setup.dsp.targetRmsDb, -8.0f);
    EXPECT_FLOAT_EQ(setup.vocal.microphones[1].gainDb, -24.0f);
    EXPECT_FLOAT_EQ(setup.vocal.reverb.decaySeconds, 1.8f);
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        access.renderWindows(display);
        ImGui::Render();
    }
}

} // namespace
