// Waveform service: min/max overview of a song's mono mix, computed on one worker; the newest request wins.
#pragma once

#include "audio/AudioProcessor.h"
#include "common/BackgroundQueue.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavorn::audio {

using WaveformPeak = std::pair<float, float>; // (minimum, maximum), each in -1..1

struct WaveformResult {
    std::uint64_t requestId = 0;
    std::filesystem::path path;
    std::vector<WaveformPeak> peaks; // empty whenever error is set
    std::int64_t durationUs = 0; // decoded length at 48 kHz; 0 whenever error is set
    std::string error;
};

inline constexpr std::uint64_t kWaveformMinBuckets = 256;
inline constexpr std::uint64_t kWaveformMaxBuckets = 16384;
inline constexpr std::size_t kWaveformChunkFrames = 4096;
inline constexpr std::size_t kWaveformMaxResults = 4;

// Buckets clamped to 256..16384.
std::uint64_t clampWaveformBuckets(std::uint64_t buckets);
// One pair for a chunk of interleaved stereo frames; (1, -1) when no frame is finite.
WaveformPeak reduceWaveformChunk(const float* interleaved, std::size_t frames);
// min(buckets, chunks.size()) pairs, each merging a contiguous run of chunk pairs.
std::vector<WaveformPeak> mergeWaveformChunks(const std::vector<WaveformPeak>& chunks, std::uint64_t buckets);
// Frames at 48 kHz to microseconds, rounded to nearest, halves away from zero.
std::int64_t waveformDurationUs(std::uint64_t frames);

class WaveformService {
public:
    struct Request {
        std::uint64_t requestId = 0;
        std::filesystem::path path;
        std::uint64_t buckets = 4096; // already clamped
    };

    WaveformService() = default;
    WaveformService(const WaveformService&) = delete;
    WaveformService& operator=(const WaveformService&) = delete;
    ~WaveformService();

    // Main thread. Starts the worker; nothing happens while running.
    void start();
    // Main thread. Replaces queued requests, makes a running job give up; starts the worker if needed.
    std::uint64_t request(std::filesystem::path path, std::uint64_t buckets);
    // Main thread. Moves the oldest result into `out`; false (out untouched) when none waits.
    bool poll(WaveformResult& out);
    // Main thread. Ends the running job before its next read, joins the worker, drops requests and results.
    void stop();
    // Main thread. Drops queued requests; a running job goes on.
    void clearPending();
    // Any thread. Requests waiting in the queue.
    std::uint64_t queuedJobs() const;

    // Min/max pairs of the mono mix of a prepared buffer, frame by frame. Any thread.
    static std::vector<WaveformPeak> summarize(const AudioBuffer& buffer, std::uint64_t buckets);

private:
    void workerLoop();

    // The newest request replaces what waits; a job gives up once a newer identifier is handed out.
    common::BackgroundQueue<Request, WaveformResult> jobs;
};

} // namespace tavorn::audio
