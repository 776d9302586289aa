// Song editor speed: the waveform of a 4-minute MP3 next to sox decoding the same file, the editor's frame
// with 4096 waveform points at zoom 20, and the preview's start, from the request to sound at the test
// sink, for a song already prepared and for one not yet prepared. Run under scripts/test-env.sh for the
// sink; without it the preview part is skipped.
#include "ui/SongEditor.h"

#include "support/HeadlessGui.h"
#include "support/PulseDevices.h"
#include "support/ToneFiles.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace tavorn::ui {

// Gives the benchmark direct access to the editor's waveform, view, preview and draft members, so
// it can wait on the background waveform, inject peaks and start previews without clicking through
// the interface.
struct SongEditorTestAccess {
    static bool waveformReady(const SongEditor& editor) {
        // The load counts as finished either way: peaks arrived or an error text was set. The wait
        // loop in main ends on either and checks the error only afterwards.
        return !editor.waveformPeaks.empty() || !editor.waveformError.empty();
    }
    static const std::string& waveformError(const SongEditor& editor) { return editor.waveformError; }
    static std::size_t points(const SongEditor& editor) { return editor.waveformPeaks.size(); }
    // Replaces the peaks and their duration outright, so the frame test draws a fixed 4096-point
    // set whatever the file load produced.
    static void setWaveform(SongEditor& editor, std::vector<std::pair<float, float>> peaks, std::int64_t durationUs) {
        editor.waveformPeaks = std::move(peaks);
        editor.waveformDurationUs = durationUs;
        editor.waveformRequestId = 0;
    }
    static void setView(SongEditor& editor, double zoom, double pan) {
        editor.zoom = zoom;
        editor.pan = pan;
    }
    static void request(SongEditor& editor, bool selection) { editor.requestPreview(selection); }
    static void poll(SongEditor& editor) { editor.pollPreview(); }
    static void stop(SongEditor& editor) { editor.stopPreview(); }
    static playlist::PerformanceSettings& draft(SongEditor& editor) { return editor.draft; }
};

} // namespace tavorn::ui

namespace {

using Clock = std::chrono::steady_clock;
using Access = tavorn::ui::SongEditorTestAccess;

// Steady clock, so a change to the wall clock cannot distort a timing.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its copy by value, so sorting leaves the caller's order alone. With an even count it
// returns the upper middle value: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 3. An empty list
// gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A music-like test signal: a changing chord with a beat and a little noise.
bool writeSong(const std::filesystem::path& wav, double seconds) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr std::uint32_t rate = 44100;
    // Fixed seed, so every run writes the same noise and the timings compare like with like.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double roots[] = {220.0, 174.61, 196.0, 261.63};
    // 240 s at 44100 Hz is 10,584,000 frames. The channel argument is ignored, so both channels
    // carry the same sample.
    return tavorn::test::writeWav(wav, rate, 2, std::uint64_t(seconds * rate), [&](std::uint64_t f, int) {
        const double t = double(f) / rate;
        // The root changes every 2 s and cycles through the four: at t = 5 s, 5 / 2 truncates to
        // 2, giving 196 Hz.
        const double root = roots[std::size_t(t / 2.0) % 4];
        // A decay that restarts every 0.5 s: 0.25 s into a beat it is exp(-2), about 0.14.
        const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
        // The four amplitudes add up to at most 0.53, so the signal stays inside full scale.
        return 0.2 * std::sin(2 * kPi * root * t) + 0.1 * std::sin(2 * kPi * root * 1.5 * t) +
            0.2 * beat * std::sin(2 * kPi * root * 0.25 * t) + 0.03 * beat * noise(random);
    });
}

// A GUI context that renders frames without a window.
struct HeadlessGui : tavorn::test::HeadlessGuiContext {
    // One frame; returns the milliseconds spent in the editor's render.
    double frame(tavorn::ui::SongEditor& editor) {
        // A fixed 1/60 s step makes each frame advance the GUI clock equally, however long the
        // real frame took.
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        tavorn::ui::SongEditor::SaveResult result;
        // Only the editor's render is timed; NewFrame and Render stay outside the figure.
        const auto start = Clock::now();
        editor.render(result);
        const double ms = msSince(start);
        ImGui::Render();
        return ms;
    }
};

// Listens to the test sink's monitor and notes when sound first arrives after arm().
class SinkListener {
public:
    // Each failed step returns early with deviceReady still false, so ok() reports false and main
    // skips the preview part.
    SinkListener() {
        const ma_backend backend = ma_backend_pulseaudio;
        if (ma_context_init(&backend, 1, nullptr, &context) != MA_SUCCESS) {
            return;
        }
        contextReady = true;
        ma_device_id id{};
        if (!tavorn::testsupport::findDeviceByName(context, ma_device_type_capture, "Monitor of tavorn_test_sink",
                                                   id)) {
            return;
        }
        ma_device_config config = ma_device_config_init(ma_device_type_capture);
        config.sampleRate = 48000;
        // 240 frames at 48000 Hz is 5 ms, which bounds how finely the arrival of sound is timed.
        config.periodSizeInFrames = 240; // 5 ms
        config.capture.format = ma_format_f32;
        config.capture.channels = 2;
        config.capture.pDeviceID = &id;
        // The callback is static; it finds this object again through pUserData.
        config.dataCallback = &SinkListener::callback;
        config.pUserData = this;
        if (ma_device_init(&context, &config, &device) != MA_SUCCESS) {
            return;
        }
        deviceReady = ma_device_start(&device) == MA_SUCCESS;
    }
    // Tears down only what the constructor brought up, the device before the context.
    ~SinkListener() {
        if (deviceReady) {
            ma_device_uninit(&device);
        }
        if (contextReady) {
            ma_context_uninit(&context);
        }
    }
    bool ok() const { return deviceReady; }
    void arm() {
        // The time is cleared before arming. In the other order, a block arriving between the two
        // stores could record a time that the reset then erases.
        heardNs.store(0);
        armed.store(true);
    }
    // Milliseconds from `start` to the first loud block after arm(); negative while none came.
    double heardAfter(Clock::time_point start) const {
        // Both values are tick counts of the steady clock; their difference divided by 1e6 gives
        // milliseconds.
        const long long ns = heardNs.load();
        return ns == 0 ? -1.0 : (ns - start.time_since_epoch().count()) / 1e6;
    }

private:
    // Runs on the capture thread and ignores blocks until armed. The peak is taken over frames * 2
    // interleaved stereo floats. The first block above 0.02 (about -34 dBFS) records the time and
    // disarms, so later blocks cannot move it.
    static void callback(ma_device* device, void*, const void* input, ma_uint32 frames) {
        auto* self = static_cast<SinkListener*>(device->pUserData);
        if (!self->armed.load()) {
            return;
        }
        const auto* samples = static_cast<const float*>(input);
        float peak = 0.0f;
        for (ma_uint32 i = 0; i < frames * 2; ++i) {
            peak = std::max(peak, std::fabs(samples[i]));
        }
        if (peak > 0.02f) {
            self->heardNs.store(Clock::now().time_since_epoch().count());
            self->armed.store(false);
        }
    }

    ma_context context{};
    ma_device device{};
    bool contextReady = false;
    bool deviceReady = false;
    // Atomic because the capture thread and the main thread both read and write them.
    std::atomic<bool> armed{false};
    std::atomic<long long> heardNs{0};
};

} // namespace

int main() {
    tavorn::test::TempDir dir("song-editor-bench");
    const auto wav = dir / "song.wav";
    const auto mp3 = dir / "song.mp3";
    // A 4-minute WAV, encoded by lame at 192 kbit/s. Failure of either step ends the benchmark
    // with 1.
    if (!writeSong(wav, 240.0) ||
        !tavorn::test::runQuiet("lame --quiet -b 192 " + tavorn::test::shellQuote(wav.string()) + " " +
                                tavorn::test::shellQuote(mp3.string()))) {
        std::fprintf(stderr, "could not make the 4-minute MP3 (needs lame)\n");
        return 1;
    }
    HeadlessGui gui;
    tavorn::ui::SongEditor editor;
    tavorn::playlist::PlaylistEntry entry;
    entry.entryId = "00000000000000f1-00000001";
    entry.song.id = "00000000000000f1";
    entry.song.title = "Four Minutes";
    entry.song.mp3Path = mp3;

    // ---- Waveform ready vs sox decoding the same file, alternated, three runs each.
    // sox needs its MP3 format handler (Debian's libsox-fmt-mp3); without it there is no peer figure.
    bool haveSox = tavorn::test::toolAvailable("sox");
    std::vector<double> waveformMs, soxMs;
    // Each run reopens the entry and renders frames with a 1 ms sleep until the waveform is
    // finished, timing open to ready. A sox decode follows each run, so the two alternate.
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        editor.openPerformance(entry);
        while (!Access::waveformReady(editor)) {
            gui.frame(editor);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waveformMs.push_back(msSince(start));
        if (haveSox) {
            const auto soxStart = Clock::now();
            // A single failed sox run turns haveSox off. That stops later sox runs and switches
            // the report to the no-peer line.
            haveSox = tavorn::test::runQuiet("sox " + tavorn::test::shellQuote(mp3.string()) + " -t raw /dev/null");
            soxMs.push_back(msSince(soxStart));
        }
    }
    if (!Access::waveformError(editor).empty()) {
        std::fprintf(stderr, "waveform failed: %s\n", Access::waveformError(editor).c_str());
        return 1;
    }
    // For example, a 900 ms waveform against 1000 ms for sox prints a ratio of 0.90.
    std::printf("waveform of a 4-minute MP3 (%zu points): median %.0f ms", Access::points(editor), median(waveformMs));
    if (haveSox) {
        std::printf("; sox to /dev/null: median %.0f ms; ratio %.2f (target <= 1.0)\n", median(soxMs),
                    median(waveformMs) / median(soxMs));
    } else {
        std::printf("; sox cannot decode MP3 here (sox with libsox-fmt-mp3 needed), no peer figure\n");
    }

    // ---- The editor's frame with 4096 points at zoom 20 (and at zoom 1 for comparison).
    std::vector<std::pair<float, float>> peaks(4096);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        // Levels run from 0.2 to 0.9 as |sin| of i * 0.01, a half period of about 314 points, and
        // each pair is symmetric about zero.
        const float v = 0.2f + 0.7f * float(std::fabs(std::sin(double(i) * 0.01)));
        peaks[i] = {-v, v};
    }
    for (double zoom : {20.0, 1.0}) {
        // 240,000,000 µs is the 240 s of the song. The waveform is set again on each pass, so both
        // zooms draw the same data.
        Access::setWaveform(editor, peaks, 240'000'000);
        Access::setView(editor, zoom, 0.5);
        std::vector<double> frames;
        for (int i = 0; i < 600; ++i) {
            frames.push_back(gui.frame(editor));
        }
        // The first 100 of the 600 frames are dropped as warm-up; the median and the worst come
        // from the remaining 500.
        frames.erase(frames.begin(), frames.begin() + 100);
        std::printf(
            "editor frame, 4096 points at zoom %.0f: median %.3f ms, worst %.3f ms (target <= 1 ms at zoom 20)\n", zoom,
            median(frames), *std::max_element(frames.begin(), frames.end()));
    }

    // ---- Preview start: request to sound at the test sink.
    if (!editor.previewIsAvailable()) {
        // A missing preview backend is not a failure: the benchmark ends with 0 after the waveform
        // and frame figures.
        std::printf("preview: %s; skipped\n", editor.previewStatusText().c_str());
        return 0;
    }
    SinkListener listener;
    if (!listener.ok()) {
        std::printf("preview: the test sink's monitor is not there (run under scripts/test-env.sh); skipped\n");
        return 0;
    }
    // Each preview plays 30 s to 40 s of the song at the given pitch. The 300 ms pause before
    // arming gives sound from the previous preview time to die away at the sink.
    auto previewOnce = [&](const char* label, double pitch) {
        Access::draft(editor).pitchSemitones = pitch;
        Access::draft(editor).startTimeUs = 30'000'000;
        Access::draft(editor).endTimeUs = 40'000'000;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        listener.arm();
        const auto start = Clock::now();
        Access::request(editor, true);
        double startedMs = -1.0;
        // Polls every 0.5 ms until the sink hears sound or 60 s pass. startedMs notes the first
        // poll whose status says the preview is playing, and stays -1 if none does.
        while (msSince(start) < 60'000.0 && listener.heardAfter(start) < 0.0) {
            Access::poll(editor);
            if (startedMs < 0.0 && editor.previewStatusText() == "Previewing Start to End") {
                startedMs = msSince(start);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::printf("preview %s: playing after %.1f ms, heard at the sink after %.1f ms\n", label, startedMs,
                    listener.heardAfter(start));
        Access::stop(editor);
    };
    // Order matters: each pitch runs first unprepared and then again with identical settings, so
    // the second of each pair measures the prepared path.
    previewOnce("not yet prepared (+2 semitones, decode and stretch)", 2.0);
    previewOnce("already prepared (same pitch and tempo, from the cache)", 2.0);
    previewOnce("not yet prepared (0 semitones, 100 % tempo)", 0.0);
    previewOnce("already prepared (0 semitones, 100 % tempo)", 0.0);
    return 0;
}
