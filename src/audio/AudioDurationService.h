// Duration service: measures song file lengths on one worker, first in, first out.
#pragma once

#include "common/BackgroundQueue.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavorn::audio {

struct AudioDurationResult {
    std::uint64_t requestId = 0;
    std::filesystem::path path;
    std::int64_t durationUs = 0; // 0 whenever error is set
    std::string error;
};

// frames / sampleRate in microseconds, rounded to nearest, halves up.
std::int64_t durationUsFromFrames(std::uint64_t frames, std::uint32_t sampleRate);

class AudioDurationService {
public:
    struct Request {
        std::uint64_t requestId = 0;
        std::filesystem::path path;
    };

    AudioDurationService() = default;
    AudioDurationService(const AudioDurationService&) = delete;
    AudioDurationService& operator=(const AudioDurationService&) = delete;
    ~AudioDurationService();

    // Main thread. Starts the worker; nothing happens while running.
    void start();
    // Main thread. Queues a measurement (also before start); returns its identifier.
    std::uint64_t request(std::filesystem::path path);
    // Main thread. Moves the oldest result into `out`; false (out untouched) when none waits.
    bool poll(AudioDurationResult& out);
    // Main thread. Waits for the measurement in progress, drops it, the queue and the results.
    void stop();

private:
    void workerLoop();

    common::BackgroundQueue<Request, AudioDurationResult> jobs; // first in, first out
};

} // namespace tavorn::audio
