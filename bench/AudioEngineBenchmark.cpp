// Audio engine figures: the cost of rendering one 480-frame block with the whole chain at work, and the
// latency from a microphone to the output through PulseAudio null sinks with a 256-frame buffer.
// Run the latency part under scripts/test-env.sh (it needs PULSE_SERVER); the render part runs anywhere.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "support/PulseDevices.h"

using tavorn::audio::AudioBackend;
using tavorn::audio::AudioBuffer;
using tavorn::audio::AudioEngine;
using tavorn::audio::AudioSetupSettings;
using Clock = std::chrono::steady_clock;

namespace {

using tavorn::testsupport::findDeviceByName;
using tavorn::testsupport::runCommand;

// 480 frames at 48 kHz is 10 ms of audio.
constexpr unsigned kBlockFrames = 480;

// Every EQ band is set to a nonzero gain (alternating +3 and -2.5 dB), and every microphone gets
// nonzero bass, mid and treble. Auto level, limiter and reverb are on, so no stage of the chain is
// skipped.
AudioSetupSettings fullChain() {
    AudioSetupSettings settings;
    settings.dsp.eqEnabled = true;
    for (std::size_t i = 0; i < settings.dsp.eqGainDb.size(); ++i) {
        settings.dsp.eqGainDb[i] = (i % 2 == 0) ? 3.0f : -2.5f; // every band active
    }
    settings.dsp.autoLevelEnabled = true;
    settings.dsp.limiterEnabled = true;
    settings.vocal.reverb.enabled = true;
    for (auto& mic : settings.vocal.microphones) {
        mic.enabled = true;
        mic.bassEqDb = 3.0f;
        mic.midEqDb = -2.0f;
        mic.trebleEqDb = 4.0f;
    }
    return settings;
}

// Interleaved stereo at 48000 frames per second, with the same value on both channels. The phase
// uses i % 48000 to keep the float argument small; for a whole-number frequency such as 440 Hz,
// the sine joins smoothly at each one-second wrap. rmsDb is set to a fixed -25 rather than
// measured.
std::shared_ptr<const AudioBuffer> sineSong(double seconds, float hz, float amplitude) {
    auto buffer = std::make_shared<AudioBuffer>();
    const std::size_t frames = static_cast<std::size_t>(seconds * 48000.0);
    buffer->samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i % 48000) / 48000.0f);
        buffer->samples[2 * i] = v;
        buffer->samples[2 * i + 1] = v;
    }
    buffer->rmsDb = -25.0f;
    return buffer;
}

void benchmarkRender() {
    AudioEngine engine;
    AudioSetupSettings settings = fullChain();
    settings.backend = AudioBackend::Asio; // refused before any device opens; the settings stay in force
    std::string error;
    engine.initialize(settings, error);

    engine.setCurrent(sineSong(60.0, 440.0f, 0.3f), 0.0, 0.0, -1.0);
    engine.setNext(sineSong(10.0, 660.0f, 0.3f), 4000, 0.0, -1.0);
    engine.play();

    std::vector<float> voice(kBlockFrames);
    std::vector<float> out(kBlockFrames * 2);
    const int warmUp = 200;
    const int blocks = 5000;
    std::vector<double> microseconds;
    microseconds.reserve(blocks);
    unsigned phase = 0;
    // The first 200 blocks are rendered but not timed; the next 5000 are recorded.
    for (int b = 0; b < warmUp + blocks; ++b) {
        // phase carries on from block to block, so the voice is one continuous 220 Hz tone rather
        // than restarting every 480 frames.
        for (unsigned i = 0; i < kBlockFrames; ++i, ++phase) {
            voice[i] = 0.2f * std::sin(6.2831853f * 220.0f * static_cast<float>(phase % 48000) / 48000.0f);
        }
        // Both microphone rings are fed the same block before each render. The writes lie outside
        // the timed span.
        AudioEngine::writeMicSamples(engine.mics[0], voice.data(), kBlockFrames);
        AudioEngine::writeMicSamples(engine.mics[1], voice.data(), kBlockFrames);
        const auto start = Clock::now();
        engine.renderAudio(out.data(), kBlockFrames);
        const auto stop = Clock::now();
        if (b >= warmUp) {
            microseconds.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
        }
    }
    std::sort(microseconds.begin(), microseconds.end());
    double sum = 0.0;
    for (double us : microseconds)
        sum += us;
    // 1e6 · 480 / 48000 = 10000 us, the real-time length of one block.
    const double blockUs = 1.0e6 * kBlockFrames / 48000.0;
    const double median = microseconds[microseconds.size() / 2];
    // With 5000 samples the index is 5000 · 99 / 100 = 4950.
    const double p99 = microseconds[microseconds.size() * 99 / 100];
    std::printf("render of one %u-frame block (2 mics, reverb, 32 EQ bands, auto level, limiter), %d blocks:\n",
                kBlockFrames, blocks);
    std::printf("  median %.1f us (%.2f %% of the block's %.0f us), min %.1f us (%.2f %%), mean %.1f us, p99 %.1f us, "
                "max %.1f us\n",
                median, 100.0 * median / blockUs, blockUs, microseconds.front(), 100.0 * microseconds.front() / blockUs,
                sum / microseconds.size(), p99, microseconds.back());
}

// ---- Latency through PulseAudio ----

std::string loadSink(const std::string& name) {
    // Returns pactl's output, which is later handed to pactl unload-module to remove this sink.
    return runCommand("pactl load-module module-null-sink sink_name=" + name +
                      " sink_properties=device.description=" + name + " 2>/dev/null");
}

// Sends a 2 ms click every 250 ms and notes when each left its callback; a second stream notes when
// each arrived. Times are the callback's clock plus the frame's offset within its period.
struct ClickProbe {
    // Guards both time lists: the callbacks append to them on the device threads, while measure
    // reads them on the main thread.
    std::mutex mutex;
    std::vector<double> sentSeconds;
    std::vector<double> heardSeconds;
    // Running frame count across play callbacks; it decides where each click falls.
    unsigned sendFrame = 0;
    // Holds "inside a click" across record callbacks so that one click is logged once.
    bool inClick = false;
    // A common time base for both callbacks, so sent and heard times can be subtracted.
    Clock::time_point origin = Clock::now();

    static void play(ma_device* device, void* output, const void*, ma_uint32 frames) {
        auto* self = static_cast<ClickProbe*>(device->pUserData);
        auto* out = static_cast<float*>(output);
        const double now = std::chrono::duration<double>(Clock::now() - self->origin).count();
        for (ma_uint32 i = 0; i < frames; ++i, ++self->sendFrame) {
            // Each period is 12000 frames (250 ms). Its first 96 frames (2 ms) are at 0.8, the
            // rest silent.
            const unsigned inPeriod = self->sendFrame % 12000;
            out[i] = inPeriod < 96 ? 0.8f : 0.0f;
            // The clicks in the first 24000 frames (0.5 s) are played but not logged as sent. Any
            // arrival from them is passed over by measure's pairing, because it comes before the
            // first logged send.
            if (inPeriod == 0 && self->sendFrame >= 24000) {
                std::lock_guard<std::mutex> lock(self->mutex);
                self->sentSeconds.push_back(now + i / 48000.0);
            }
        }
    }
    static void record(ma_device* device, void*, const void* input, ma_uint32 frames) {
        auto* self = static_cast<ClickProbe*>(device->pUserData);
        const auto* in = static_cast<const float*>(input);
        const double now = std::chrono::duration<double>(Clock::now() - self->origin).count();
        for (ma_uint32 i = 0; i < frames; ++i) {
            const bool loud = std::fabs(in[i]) > 0.1f;
            // A click is logged when a sample rises above 0.1 and no click is already open.
            if (loud && !self->inClick) {
                std::lock_guard<std::mutex> lock(self->mutex);
                // The period arrives as a whole: its first frame was captured frames / 48000 s before now.
                self->heardSeconds.push_back(now - (frames - i) / 48000.0);
            }
            // Hysteresis: once open, a click stays open until the signal drops to 0.01 or below. A
            // 96-frame burst at 0.8 therefore yields one arrival, not one per sample.
            self->inClick = loud || (self->inClick && std::fabs(in[i]) > 0.01f);
        }
    }
};

// Opens one PulseAudio device through miniaudio in the constructor and stops and releases it in
// the destructor. ok is true only when every step succeeded.
struct Stream {
    ma_context context{};
    ma_device device{};
    bool ok = false;
    Stream(ma_device_type type, const std::string& name, ma_device_data_proc callback, void* user) {
        // Restricts the context to the PulseAudio backend alone.
        const ma_backend backend = ma_backend_pulseaudio;
        if (ma_context_init(&backend, 1, nullptr, &context) != MA_SUCCESS)
            return;
        ma_device_id id{};
        // Looks the device up by its listed name; if it is not found, ok stays false.
        if (!findDeviceByName(context, type, name, id))
            return;
        ma_device_config config = ma_device_config_init(type);
        config.sampleRate = 48000;
        // 256-frame periods with the low-latency profile, mono 32-bit float. Both the playback and
        // the capture fields are filled, so one constructor serves either device type.
        config.periodSizeInFrames = 256;
        config.performanceProfile = ma_performance_profile_low_latency;
        config.playback.format = ma_format_f32;
        config.playback.channels = 1;
        config.playback.pDeviceID = &id;
        config.capture.format = ma_format_f32;
        config.capture.channels = 1;
        config.capture.pDeviceID = &id;
        config.dataCallback = callback;
        config.pUserData = user;
        // Counts as open only if the device both initialised and started.
        ok = ma_device_init(&context, &config, &device) == MA_SUCCESS && ma_device_start(&device) == MA_SUCCESS;
    }
    ~Stream() {
        ma_device_stop(&device);
        ma_device_uninit(&device);
        ma_context_uninit(&context);
    }
};

// Mean time from each click sent to the click heard, pairing each click with the first arrival after it.
bool measure(ClickProbe& probe, double& meanMs, double& minMs, double& maxMs, int& count) {
    // Waits up to 8 s for 16 arrivals, checking every 20 ms. The lock is released during each
    // sleep so the callbacks can append.
    const auto deadline = Clock::now() + std::chrono::seconds(8);
    while (Clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            if (probe.heardSeconds.size() >= 16)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard<std::mutex> lock(probe.mutex);
    std::vector<double> delays;
    std::size_t h = 0;
    // h only moves forward, so each sent click pairs with the first arrival at or after it. Pairs
    // more than 200 ms apart are dropped. For example, sent at 0.50 s and heard at 0.52 s gives 20
    // ms.
    for (double sent : probe.sentSeconds) {
        while (h < probe.heardSeconds.size() && probe.heardSeconds[h] < sent)
            ++h;
        if (h == probe.heardSeconds.size())
            break;
        const double delay = probe.heardSeconds[h] - sent;
        if (delay < 0.2)
            delays.push_back(delay * 1000.0);
    }
    // At least four pairs are required, so three or more remain after the first one is discarded.
    if (delays.size() < 4)
        return false;
    delays.erase(delays.begin()); // the first click meets streams that are still settling
    double sum = 0.0;
    for (double d : delays)
        sum += d;
    meanMs = sum / delays.size();
    minMs = *std::min_element(delays.begin(), delays.end());
    maxMs = *std::max_element(delays.begin(), delays.end());
    count = static_cast<int>(delays.size());
    return true;
}

void benchmarkLatency() {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::printf("microphone latency: skipped (PULSE_SERVER unset; run under scripts/test-env.sh)\n");
        return;
    }
    // Two null sinks: one carries the clicks into the engine's microphone, and the other receives
    // the engine's output.
    const std::string feedModule = loadSink("bench_mic_feed");
    const std::string outModule = loadSink("bench_engine_out");

    // Baseline: the probe's own streams, click sink monitored directly, no engine.
    double baseMean = 0, baseMin = 0, baseMax = 0;
    int baseCount = 0;
    bool baseOk = false;
    {
        ClickProbe probe;
        Stream send(ma_device_type_playback, "bench_mic_feed", &ClickProbe::play, &probe);
        Stream hear(ma_device_type_capture, "Monitor of bench_mic_feed", &ClickProbe::record, &probe);
        baseOk = send.ok && hear.ok && measure(probe, baseMean, baseMin, baseMax, baseCount);
    }

    // Through the engine: click sink's monitor as Mic 1, engine output to its own sink, monitored.
    AudioEngine engine;
    AudioSetupSettings settings;
    settings.backend = AudioBackend::PulseAudio;
    settings.deviceName = "bench_engine_out";
    settings.bufferFrames = 256;
    settings.dsp.limiterEnabled = false;
    settings.vocal.reverb.enabled = false;
    auto& mic = settings.vocal.microphones[0];
    mic.enabled = true;
    mic.backend = AudioBackend::PulseAudio;
    mic.deviceName = "Monitor of bench_mic_feed";
    mic.pan = -1.0f; // all of it on the left, which the probe records
    mic.reverbSend = 0.0f;
    std::string error;
    double mean = 0, minMs = 0, maxMs = 0, ringLagMs = 0;
    int count = 0;
    bool ok = false;
    // Requires both a true result and an empty message; initialize may succeed and still report
    // something in error.
    if (engine.initialize(settings, error) && error.empty()) {
        ClickProbe probe;
        Stream hear(ma_device_type_capture, "Monitor of bench_engine_out", &ClickProbe::record, &probe);
        Stream send(ma_device_type_playback, "bench_mic_feed", &ClickProbe::play, &probe);
        ok = send.ok && hear.ok && measure(probe, mean, minMs, maxMs, count);
        // How much of it waits in the microphone ring: samples written but not yet rendered.
        double lagSum = 0.0;
        const int samples = 100;
        // 100 readings, 7 ms apart, spread over about 0.7 s.
        for (int i = 0; i < samples; ++i) {
            const auto& ring = engine.mics[0];
            lagSum +=
                static_cast<double>(ring.writeIndex.load() - std::min(ring.readIndex.load(), ring.writeIndex.load()));
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
        // Divides by 48 frames per millisecond: an average of 480 waiting frames is 10 ms.
        ringLagMs = lagSum / samples / 48.0;
    } else {
        std::printf("microphone latency: engine did not open: %s\n", error.c_str());
    }
    // The engine is shut down before the results are printed and the sinks are unloaded.
    engine.shutdown();

    if (baseOk) {
        std::printf("probe baseline (click sink to its own monitor, 256-frame streams): mean %.1f ms, min %.1f, "
                    "max %.1f, %d clicks\n",
                    baseMean, baseMin, baseMax, baseCount);
    }
    if (ok) {
        std::printf("microphone to output through the engine (256-frame buffer): mean %.1f ms, min %.1f, max %.1f, "
                    "%d clicks\n",
                    mean, minMs, maxMs, count);
        if (baseOk)
            std::printf("  engine's share (minus the baseline): %.1f ms\n", mean - baseMean);
        std::printf("  of which waiting in the microphone ring, on average: %.1f ms\n", ringLagMs);
    } else {
        std::printf("microphone latency: no clicks measured\n");
    }
    // The sinks are unloaded in the reverse order of loading.
    runCommand("pactl unload-module " + outModule + " 2>/dev/null");
    runCommand("pactl unload-module " + feedModule + " 2>/dev/null");
}

} // namespace

int main() {
    benchmarkRender();
    benchmarkLatency();
    return 0;
}
