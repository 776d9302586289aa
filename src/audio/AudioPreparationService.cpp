// Audio preparation service: request queue, preparation workers and the prepared-song cache.
#include "audio/AudioPreparationService.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace tavorn::audio {

namespace {

// A worker must outlive whatever one song throws; its error becomes the result's text.
std::shared_ptr<AudioBuffer> prepareSafely(const AudioProcessor& processor,
                                           const AudioPreparationService::WorkItem& job, std::string& error) {
    try {
        return processor.loadMp3(job.path, job.pitchSemitones, job.tempoPercent, error);
    } catch (const std::bad_alloc&) {
        error = "Not enough memory to prepare the song: " + job.path.native();
    } catch (const std::exception& e) {
        error = std::string("Audio preparation failed: ") + e.what();
    } catch (...) {
        error = "Unknown audio preparation error.";
    }
    return nullptr;
}

} // namespace

AudioPreparationService::~AudioPreparationService() { stop(); }

void AudioPreparationService::start(std::size_t workerCount) {
    std::lock_guard lock(mutex);
    if (running)
        return;
    stopRequested = false;
    running = true;
    const std::size_t count = std::clamp<std::size_t>(workerCount, 1, kMaxWorkers);
    for (std::size_t i = 0; i < count; ++i)
        workers.emplace_back([this] { workerLoop(); });
}

std::uint64_t AudioPreparationService::request(AudioPreparationPurpose purpose, std::string entryId,
                                               std::filesystem::path path, double pitchSemitones, double tempoPercent) {
    const double pitch = clampPitchSemitones(pitchSemitones);
    const double tempo = clampTempoPercent(tempoPercent);
    const std::uint64_t requestId = nextRequestId.fetch_add(1);
    std::string key = makeCacheKey(path, pitch, tempo);

    std::unique_lock lock(mutex);
    if (const auto hit = cache.find(key); hit != cache.end()) {
        hit->second.lastUse = ++cacheClock;
        AudioPreparationResult result;
        result.requestId = requestId;
        result.purpose = purpose;
        result.entryId = std::move(entryId);
        result.pitchSemitones = pitch;
        result.tempoPercent = tempo;
        result.buffer = hit->second.buffer;
        result.fromCache = true;
        results.push_back(std::move(result));
        return requestId;
    }

    WorkItem job{requestId, purpose, std::move(entryId), std::move(path), pitch, tempo, std::move(key)};
    if (purpose == AudioPreparationPurpose::Current)
        pending.push_front(std::move(job));
    else
        pending.push_back(std::move(job));
    lock.unlock();
    condition.notify_one();
    return requestId;
}

bool AudioPreparationService::poll(AudioPreparationResult& result) {
    std::lock_guard lock(mutex);
    if (results.empty())
        return false;
    result = std::move(results.front());
    results.pop_front();
    return true;
}

void AudioPreparationService::clearPending() {
    std::lock_guard lock(mutex);
    pending.clear();
    results.clear();
}

void AudioPreparationService::stop() {
    std::vector<std::thread> joining;
    {
        std::lock_guard lock(mutex);
        if (!running)
            return;
        stopRequested = true;
        pending.clear();
        joining.swap(workers);
    }
    condition.notify_all();
    for (auto& worker : joining)
        worker.join();

    std::lock_guard lock(mutex);
    results.clear();
    cache.clear();
    cacheClock = 0;
    cacheSizeBytes = 0;
    stopRequested = false;
    running = false;
}

std::size_t AudioPreparationService::queuedJobs() const {
    std::lock_guard lock(mutex);
    return pending.size();
}

std::uint64_t AudioPreparationService::cacheBytes() const {
    std::lock_guard lock(mutex);
    return cacheSizeBytes;
}

void AudioPreparationService::clearCache() {
    std::lock_guard lock(mutex);
    cache.clear();
    cacheClock = 0;
    cacheSizeBytes = 0;
}

std::string AudioPreparationService::makeCacheKey(const std::filesystem::path& path, double pitchSemitones,
                                                  double tempoPercent) {
    return path.lexically_normal().generic_string() + "|" + std::to_string(std::llround(pitchSemitones * 1000.0)) +
        "|" + std::to_string(std::llround(tempoPercent * 1000.0));
}

void AudioPreparationService::cacheBufferLocked(const std::string& key, const std::shared_ptr<AudioBuffer>& buffer) {
    if (!buffer || buffer->samples.empty())
        return;
    const std::uint64_t bytes = std::uint64_t(buffer->samples.size()) * sizeof(float);
    if (bytes > cacheBudgetBytes)
        return;
    if (const auto found = cache.find(key); found != cache.end()) {
        cacheSizeBytes -= found->second.bytes;
        found->second = CacheEntry{buffer, bytes, ++cacheClock};
    } else {
        cache.emplace(key, CacheEntry{buffer, bytes, ++cacheClock});
    }
    cacheSizeBytes += bytes;
    trimCacheLocked();
}

void AudioPreparationService::trimCacheLocked() {
    while (cacheSizeBytes > cacheBudgetBytes && !cache.empty()) {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        cacheSizeBytes -= oldest->second.bytes;
        cache.erase(oldest);
    }
}

void AudioPreparationService::workerLoop() {
    for (;;) {
        std::unique_lock lock(mutex);
        condition.wait(lock, [this] { return stopRequested || !pending.empty(); });
        if (stopRequested && pending.empty())
            return;
        WorkItem job = std::move(pending.front());
        pending.pop_front();
        lock.unlock();

        std::string error;
        std::shared_ptr<AudioBuffer> buffer = prepareSafely(processor, job, error);

        lock.lock();
        if (stopRequested)
            continue; // buffer and result are dropped
        try {
            if (buffer)
                cacheBufferLocked(job.cacheKey, buffer);
            AudioPreparationResult result;
            result.requestId = job.requestId;
            result.purpose = job.purpose;
            result.entryId = std::move(job.entryId);
            result.pitchSemitones = job.pitchSemitones;
            result.tempoPercent = job.tempoPercent;
            result.buffer = std::move(buffer);
            result.error = std::move(error);
            results.push_back(std::move(result));
        } catch (const std::bad_alloc&) {
            // No room even for the result record: this request goes unanswered, the worker goes on.
        }
    }
}

} // namespace tavorn::audio
