// Audio set-up window figures: the GUI frame cost of the window fully open (both microphone cards, the
// 32 bands, 64 presets), and a live change on a playing engine: one EQ band moved every frame for 10 s
// while a song plays into a null sink of its own, recorded from the sink's monitor. Underruns are
// counted in the recording: a starved stream makes the null sink fill the gap with silence, so every
// run of 32 or more silent samples inside the tone is one underrun; an audible discontinuity is a step
// between neighbouring samples larger than twice the steepest step the tone itself can take. Run the
// second part under scripts/test-env.sh (it needs PULSE_SERVER).
#include "audio/AudioEngine.h"
#include "support/OperatorUiTestAccess.h"
#include "support/SinkRecording.h"
#include "ui/OperatorUi.h"
#include "ui/text/Theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tavorn::ui::OperatorUiTestAccess;

constexpr float kPi = 3.14159265f;

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

tavorn::audio::AudioSetupSettings fullWindowSetup() {
    tavorn::audio::AudioSetupSettings setup;
    setup.dsp.eqEnabled = true;
    for (std::size_t i = 0; i < setup.dsp.eqGainDb.size(); ++i) {
        setup.dsp.eqGainDb[i] = static_cast<float>(i % 7) - 3.0f;
    }
    setup.vocal.reverbPresets.clear();
    for (int i = 0; i < 64; ++i) {
        setup.vocal.reverbPresets.push_back({"Preset " + std::to_string(i), {}});
    }
    for (auto& mic : setup.vocal.microphones) {
        mic.deviceName = "Monitor of a long capture device name";
    }
    return setup;
}

// Frame cost of the open window in a GUI context of its own, at the program's window size.
void frameCost(float displayHeight, const char* what) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1500.0f, displayHeight);
    io.IniFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    tavorn::ui::loadProfessionalUiFont(io);
    tavorn::ui::applyTavornTheme();
    auto ui = std::make_unique<tavorn::ui::OperatorUi>();
    const OperatorUiTestAccess access{*ui};
    access.audioSetup() = fullWindowSetup();
    access.windowOpen() = true;

    std::vector<double> costs;
    for (int frame = 0; frame < 3000; ++frame) {
        io.DeltaTime = 1.0f / 60.0f;
        io.AddMousePosEvent(700.0f, 400.0f);
        const auto begin = Clock::now();
        ui->applyInteractionStyle();
        ImGui::NewFrame();
        access.renderAudioSetup();
        if (frame == 1 && displayHeight > 1000.0f) {
            // Tall enough for every section to be drawn, not only the first screen.
            ImGui::SetWindowSize("Audio Setup##TAVORNAudioSetup", ImVec2(1410.0f, displayHeight - 80.0f));
        }
        ImGui::Render();
        const auto end = Clock::now();
        if (frame == 2999) {
            const ImGuiWindow* window = ImGui::FindWindowByName("Audio Setup##TAVORNAudioSetup");
            std::printf("  window %.0f x %.0f, content %.0f x %.0f, %d vertices in it\n", window->Size.x,
                        window->Size.y, window->ContentSize.x, window->ContentSize.y, window->DrawList->VtxBuffer.Size);
        }
        if (frame >= 100) {
            costs.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        }
    }
    const ImDrawData* data = ImGui::GetDrawData();
    std::printf("window frame (%s): median %.3f ms, p99 %.3f ms, max %.3f ms; %d vertices\n", what,
                percentile(costs, 0.5), percentile(costs, 0.99), percentile(costs, 1.0),
                data != nullptr ? data->TotalVtxCount : 0);
    ui.reset();
    ImGui::DestroyContext();
}

// The time the owner's thread held the lock to read the set-up, before (a copy of the whole set-up,
// 64 presets included, under the lock) and now (a copy of the owner's own, no lock).
void setupReadCost() {
    tavorn::audio::AudioSetupSettings whole = fullWindowSetup();
    std::mutex mutex;
    constexpr int kRounds = 20000;
    auto begin = Clock::now();
    std::size_t keep = 0;
    for (int i = 0; i < kRounds; ++i) {
        std::lock_guard lock(mutex);
        tavorn::audio::AudioSetupSettings copy = whole;
        keep += copy.vocal.reverbPresets.size();
    }
    const double lockedUs = std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / kRounds;
    tavorn::audio::AudioEngine engine;
    begin = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        keep += engine.setup().vocal.reverbPresets.size();
    }
    const double ownUs = std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / kRounds;
    std::printf("set-up read: whole copy under the render's lock %.2f us per frame (lock held all that time); "
                "owner's copy %.2f us with the lock held 0 us (%zu)\n",
                lockedUs, ownUs, keep % 7);
}

void liveChange(std::int32_t bufferFrames, bool moveBand) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::printf("live change: skipped (PULSE_SERVER is not set; run under scripts/test-env.sh)\n");
        return;
    }
    const tavorn::testsupport::NullSink sink("tavorn_bench_setup_" + std::to_string(::getpid()));
    auto ui = std::make_unique<tavorn::ui::OperatorUi>();
    const OperatorUiTestAccess access{*ui};
    tavorn::audio::AudioSetupSettings& setup = access.audioSetup();
    setup = fullWindowSetup();
    setup.backend = tavorn::audio::AudioBackend::PulseAudio;
    setup.deviceName = sink.name;
    setup.bufferFrames = bufferFrames;
    setup.dsp.eqGainDb.fill(0.0f);
    setup.dsp.autoLevelEnabled = false;
    access.pressApply();
    if (!access.ready()) {
        std::printf("live change: the engine did not open: %s\n", access.status().c_str());
        return;
    }

    constexpr float kToneHz = 1000.0f;
    constexpr float kAmplitude = 0.1f;
    auto song = std::make_shared<tavorn::audio::AudioBuffer>();
    const std::size_t songFrames = 48000 * 14;
    song->samples.resize(songFrames * 2);
    for (std::size_t i = 0; i < songFrames; ++i) {
        const float v = kAmplitude * std::sin(2.0f * kPi * kToneHz * static_cast<float>(i % 48000) / 48000.0f);
        song->samples[2 * i] = v;
        song->samples[2 * i + 1] = v;
    }
    song->rmsDb = -23.0f;

    tavorn::testsupport::PulseStream recorder(ma_device_type_capture, sink.monitor(), 30.0);
    tavorn::audio::AudioEngine& engine = access.engine();
    engine.setCurrent(song, 0.0, 0.0, -1.0);
    engine.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // One band, the tone's own, swept between -6 and +6 dB, moved once per 60 Hz frame for 10 s.
    std::vector<double> applyMs;
    const auto start = Clock::now();
    auto next = start;
    int frame = 0;
    while (Clock::now() - start < std::chrono::seconds(10)) {
        const float phase = static_cast<float>(frame % 240) / 240.0f;
        setup.dsp.eqGainDb[18] = 6.0f - 12.0f * std::fabs(2.0f * phase - 1.0f);
        const auto begin = Clock::now();
        if (moveBand) {
            access.applyLive(true, false);
        }
        applyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        ++frame;
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<float> recorded = recorder.take();
    engine.stop();

    // The tone's span in the recording: from its first to its last clearly audible sample.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i + 1 < recorded.size(); i += 2) {
        if (std::fabs(recorded[i]) > 0.01f) {
            if (first == 0) {
                first = i;
            }
            last = i;
        }
    }
    const float maxStep = 2.0f * kPi * kToneHz / 48000.0f * kAmplitude * std::pow(10.0f, 6.0f / 20.0f);
    int underruns = 0, steps = 0, silentRun = 0;
    float largestStep = 0.0f;
    for (std::size_t i = first + 2; i <= last; i += 2) {
        const float x = recorded[i];
        silentRun = std::fabs(x) < 1e-6f ? silentRun + 1 : 0;
        if (silentRun == 32) {
            ++underruns;
        }
        const float step = std::fabs(x - recorded[i - 2]);
        largestStep = std::max(largestStep, step);
        if (step > 2.0f * maxStep) {
            ++steps;
        }
    }
    std::printf("%s, buffer %d: %d frames; %.1f s recorded, %.1f s of it tone; underruns (silent runs of 32+ "
                "samples) %d; discontinuities (steps > 2x the tone's steepest, %.4f) %d, largest step %.4f; "
                "live apply on the main thread median %.3f ms, max %.3f ms\n",
                moveBand ? "live change (EQ band moved every frame)" : "no change (baseline)", bufferFrames, frame,
                static_cast<double>(recorded.size()) / 2.0 / 48000.0, static_cast<double>(last - first) / 2.0 / 48000.0,
                underruns, 2.0f * maxStep, steps, largestStep, percentile(applyMs, 0.5), percentile(applyMs, 1.0));
    ui.reset();
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    frameCost(900.0f, "as first opened, 1410 x 810");
    frameCost(3400.0f, "every section on screen, 1410 x 3320");
    setupReadCost();
    for (const std::int32_t buffer : {0, 256}) {
        liveChange(buffer, false);
        liveChange(buffer, true);
    }
    return 0;
}
