// Audio preparation service: background song preparation with a byte-budgeted cache of prepared songs.
#pragma once

#include "audio/AudioProcessor.h"
#include "common/BackgroundQueue.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavorn::audio {

// Why a song is prepared; decides the end of the queue its job joins.
enum class AudioPreparationPurpose : std::int32_t {
    Current = 0, // the song to play now (front of the queue)
    FadeNext = 1, // the next entry, prepared for the fade into it (back of the queue)
};

struct AudioPreparationResult {
    std::uint64_t requestId = 0;
    AudioPreparationPurpose purpose = AudioPreparationPurpose::Current;
    std::string entryId;
    double pitchSemitones = 0.0; // as requested, clamped
    double tempoPercent = 100.0; // as requested, clamped
    std::shared_ptr<AudioBuffer> buffer; // null on failure
    std::string error; // empty on success
    bool fromCache = false;
};

class AudioPreparationService {
public:
    struct WorkItem {
        std::uint64_t requestId = 0;
        AudioPreparationPurpose purpose = AudioPreparationPurpose::Current;
        std::string entryId;
        std::filesystem::path path;
        double pitchSemitones = 0.0;
        double tempoPercent = 100.0;
        std::string cacheKey;
    };

    struct CacheEntry {
        std::shared_ptr<AudioBuffer> buffer;
        std::uint64_t bytes = 0;
        std::uint64_t lastUse = 0;
    };

    static constexpr std::uint64_t kCacheBudgetBytes = 402653184; // 384 MiB of sample data
    static constexpr std::size_t kMaxWorkers = 4;

    AudioPreparationService() = default;
    AudioPreparationService(const AudioPreparationService&) = delete;
    AudioPreparationService& operator=(const AudioPreparationService&) = delete;
    ~AudioPreparationService();

    // Main thread. Starts 1..4 workers (0 gives 1); nothing happens while running.
    void start(std::size_t workerCount);
    // Main thread. Queues a preparation, or answers at once from the cache; returns the request identifier.
    std::uint64_t request(AudioPreparationPurpose purpose, std::string entryId, std::filesystem::path path,
                          double pitchSemitones, double tempoPercent);
    // Main thread. Moves the oldest result into `result`; false (result untouched) when none waits.
    bool poll(AudioPreparationResult& result);
    // Main thread. Drops queued jobs and uncollected results; jobs already taken still deliver.
    void clearPending();
    // Main thread. Joins the workers after their current song, drops jobs, results and the cache.
    void stop();

    // Any thread. Jobs waiting in the queue (not those being prepared).
    std::size_t queuedJobs() const;
    // Any thread. Bytes of sample data held by the cache.
    std::uint64_t cacheBytes() const;
    // Any thread. Drops every cache entry.
    void clearCache();

    // "<normalised generic path>|<llround(pitch*1000)>|<llround(tempo*1000)>".
    static std::string makeCacheKey(const std::filesystem::path& path, double pitchSemitones, double tempoPercent);

private:
    // Buffers the cache let go of under the mutex, for the caller to release after unlocking it: freeing a
    // song's samples takes long enough to hold up a main thread that waits for the mutex.
    using DroppedBuffers = std::vector<std::shared_ptr<AudioBuffer>>;

    void cacheBufferLocked(const std::string& key, const std::shared_ptr<AudioBuffer>& buffer, DroppedBuffers& dropped);
    void trimCacheLocked(DroppedBuffers& dropped);
    // Moves the whole cache into dropped and resets its counters.
    void takeCacheLocked(std::unordered_map<std::string, CacheEntry>& dropped);
    void workerLoop();

    AudioProcessor processor;
    // Current songs join the front, fade preparations the back. Its mutex also guards the cache below.
    common::BackgroundQueue<WorkItem, AudioPreparationResult> jobs;
    std::unordered_map<std::string, CacheEntry> cache;
    std::uint64_t cacheClock = 0;
    std::uint64_t cacheSizeBytes = 0;
    std::uint64_t cacheBudgetBytes = kCacheBudgetBytes;
};

} // namespace tavorn::audio
