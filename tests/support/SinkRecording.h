// A null sink of a test's own and a PulseAudio stream of the test: a recorder of a sink's monitor
// (stereo float frames at 48,000 Hz, with the level of what came last), or a sine played into a sink.
// The measures of what was recorded come with support/SoundMeasures.h.
#pragma once

#include "support/PulseDevices.h"
#include "support/SoundMeasures.h"

#include <miniaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavorn::testsupport {

// A null sink named by its description as the audio library reports it; unloaded at the end. `rate`
// 0 leaves the server's default rate.
class NullSink {
public:
    explicit NullSink(std::string sinkName, int rate = 0) : name(std::move(sinkName)), rate_(rate) { load(); }
    ~NullSink() { unload(); }
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    void load() {
        const std::string rate = rate_ > 0 ? " rate=" + std::to_string(rate_) : std::string();
        moduleId = runCommand("pactl load-module module-null-sink sink_name=" + name + rate +
                              " sink_properties=device.description=" + name + " 2>/dev/null");
    }
    void unload() {
        if (!moduleId.empty()) {
            runCommand("pactl unload-module " + moduleId + " 2>/dev/null");
        }
        moduleId.clear();
    }
    bool ok() const { return !moduleId.empty(); }
    std::string monitor() const { return "Monitor of " + name; }

    const std::string name;
    std::string moduleId;

private:
    int rate_;
};

// A stream of the test at 48,000 Hz: a capture stream records a source (a sink's monitor) as stereo
// frames, up to `maxSeconds`; a playback stream plays a mono sine of `toneHz` and `amplitude` into a sink.
class PulseStream {
public:
    PulseStream(ma_device_type type, const std::string& deviceName, double maxSeconds = 60.0, float toneHz = 0.0f,
                float amplitude = 0.0f)
        : toneHz_(toneHz), amplitude_(amplitude) {
        recorded_.reserve(static_cast<std::size_t>(maxSeconds * 48000.0) * 2);
        const ma_backend backend = ma_backend_pulseaudio;
        if (ma_context_init(&backend, 1, nullptr, &context_) != MA_SUCCESS) {
            return;
        }
        contextReady_ = true;
        ma_device_id id{};
        if (!findDeviceByName(context_, type, deviceName, id)) {
            return;
        }
        ma_device_config config = ma_device_config_init(type);
        config.sampleRate = 48000;
        config.periodSizeInFrames = 1024;
        // The server holds this many periods for the recorder: about a third of a second, so that a test
        // process a loaded machine (or the thread checker) stalls for a moment loses nothing it recorded.
        config.periods = 16;
        config.capture.format = ma_format_f32;
        config.capture.channels = 2;
        config.capture.pDeviceID = &id;
        config.playback.format = ma_format_f32;
        config.playback.channels = 1;
        config.playback.pDeviceID = &id;
        config.dataCallback = &PulseStream::callback;
        config.pUserData = this;
        if (ma_device_init(&context_, &config, &device_) != MA_SUCCESS) {
            return;
        }
        deviceReady_ = true;
        ok = ma_device_start(&device_) == MA_SUCCESS;
    }
    ~PulseStream() {
        if (deviceReady_) {
            // Stopping first wakes the stream's worker, which an uninit alone may wait on for good.
            ma_device_stop(&device_);
            ma_device_uninit(&device_);
        }
        if (contextReady_) {
            ma_context_uninit(&context_);
        }
    }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Recorded stereo frames so far.
    std::vector<float> take() {
        std::lock_guard lock(mutex_);
        return recorded_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        recorded_.clear();
    }
    std::size_t frames() {
        std::lock_guard lock(mutex_);
        return recorded_.size() / 2;
    }
    // RMS in dBFS of the last `seconds` recorded; -200 before anything came.
    double lastLevelDb(double seconds) {
        std::lock_guard lock(mutex_);
        const std::size_t count = std::min(recorded_.size(), static_cast<std::size_t>(seconds * 48000.0) * 2);
        if (count == 0) {
            return -200.0;
        }
        double sum = 0.0;
        for (std::size_t i = recorded_.size() - count; i < recorded_.size(); ++i) {
            sum += static_cast<double>(recorded_[i]) * recorded_[i];
        }
        return 10.0 * std::log10(std::max(sum / static_cast<double>(count), 1e-20));
    }
    // The level of the last `seconds` as it was sent: the upper quartile of 10 ms windows, so that the
    // silence a loaded machine lets into a null sink now and then does not count.
    double steadyLevelDb(double seconds) {
        std::vector<double> levels;
        {
            std::lock_guard lock(mutex_);
            const std::size_t window = 480 * 2;
            const std::size_t count = std::min(recorded_.size(), static_cast<std::size_t>(seconds * 48000.0) * 2);
            for (std::size_t at = recorded_.size() - count; at + window <= recorded_.size(); at += window) {
                double sum = 0.0;
                for (std::size_t i = at; i < at + window; ++i) {
                    sum += static_cast<double>(recorded_[i]) * recorded_[i];
                }
                levels.push_back(10.0 * std::log10(std::max(sum / static_cast<double>(window), 1e-20)));
            }
        }
        if (levels.empty()) {
            return -200.0;
        }
        std::sort(levels.begin(), levels.end());
        return levels[levels.size() * 3 / 4];
    }
    // Waits until `seconds` more have been recorded, bounded by `limit`, which only a hang reaches.
    bool recordMore(double seconds, std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
        const std::size_t target = frames() + static_cast<std::size_t>(seconds * 48000.0);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (frames() < target) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    bool ok = false;

private:
    static void callback(ma_device* device, void* output, const void* input, ma_uint32 count) {
        auto* self = static_cast<PulseStream*>(device->pUserData);
        if (input != nullptr) {
            const auto* in = static_cast<const float*>(input);
            std::lock_guard lock(self->mutex_);
            if (self->recorded_.size() + count * 2 <= self->recorded_.capacity()) {
                self->recorded_.insert(self->recorded_.end(), in, in + count * 2);
            }
        }
        if (output != nullptr) {
            constexpr float kPi = 3.14159265f;
            auto* out = static_cast<float*>(output);
            for (ma_uint32 i = 0; i < count; ++i) {
                out[i] = self->amplitude_ *
                    std::sin(2.0f * kPi * self->toneHz_ * static_cast<float>(self->phase_) / 48000.0f);
                self->phase_ = (self->phase_ + 1) % 48000;
            }
        }
    }

    ma_context context_{};
    ma_device device_{};
    bool contextReady_ = false;
    bool deviceReady_ = false;
    std::mutex mutex_;
    std::vector<float> recorded_;
    float toneHz_;
    float amplitude_;
    unsigned phase_ = 0;
};

} // namespace tavorn::testsupport
