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
    // The processor reports its own failures through error and a null buffer; the handlers below
    // cover only what it throws, and each leaves one text in error before the null return below.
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

// stop() joins the workers here, before the processor and the cache they use are destroyed.
AudioPreparationService::~AudioPreparationService() { stop(); }

void AudioPreparationService::start(std::size_t workerCount) {
    // Example: 0 starts 1 worker and 10 starts kMaxWorkers, that is 4.
    jobs.start(std::clamp<std::size_t>(workerCount, 1, kMaxWorkers), [this] { workerLoop(); });
}

std::uint64_t AudioPreparationService::request(AudioPreparationPurpose purpose, std::string entryId,
                                               std::filesystem::path path, double pitchSemitones, double tempoPercent) {
    const double pitch = clampPitchSemitones(pitchSemitones);
    const double tempo = clampTempoPercent(tempoPercent);
    // The identifier is taken before the lock, so a cache hit and a queued job both return one
    // that the caller can match against what poll delivers.
    const std::uint64_t requestId = jobs.takeRequestId();
    // The key is built from the clamped values, so two requests that clamp to the same pitch and
    // tempo share one cache entry.
    std::string key = makeCacheKey(path, pitch, tempo);

    const bool queued = jobs.withLock([&] {
        // A hit makes the entry the most recently used for eviction, and the answer goes straight
        // to the results marked fromCache, without waking any worker.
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
            jobs.answerLocked(std::move(result));
            return false;
        }
        WorkItem job{requestId, purpose, std::move(entryId), std::move(path), pitch, tempo, std::move(key)};
        // The second argument puts Current jobs at the front of the queue and FadeNext jobs at the
        // back.
        jobs.pushLocked(std::move(job), purpose == AudioPreparationPurpose::Current);
        return true;
    });
    // Runs after withLock has returned, and only when a job was queued.
    if (queued)
        jobs.wakeOne();
    return requestId;
}

bool AudioPreparationService::poll(AudioPreparationResult& result) { return jobs.poll(result); }

void AudioPreparationService::clearPending() { jobs.clearQueuedAndResults(); }

void AudioPreparationService::stop() {
    std::unordered_map<std::string, CacheEntry> dropped; // released once the mutex is unlocked
    // The cache is taken under the queue's lock, but dropped is destroyed only when stop returns,
    // after that lock is released.
    jobs.stop([&] { takeCacheLocked(dropped); });
}

std::size_t AudioPreparationService::queuedJobs() const { return jobs.queued(); }

std::uint64_t AudioPreparationService::cacheBytes() const {
    // Workers change cacheSizeBytes while holding this mutex, so it is read under it too.
    return jobs.withLock([this] { return cacheSizeBytes; });
}

void AudioPreparationService::clearCache() {
    std::unordered_map<std::string, CacheEntry> dropped; // released once the mutex is unlocked
    jobs.withLock([&] { takeCacheLocked(dropped); });
}

std::string AudioPreparationService::makeCacheKey(const std::filesystem::path& path, double pitchSemitones,
                                                  double tempoPercent) {
    // Example: pitch -2.0004 gives llround(-2000.4) = -2000 and tempo 87.5 gives 87500. Values
    // that agree to a thousandth therefore share a key, and "a/./b.mp3" and "a/b.mp3" normalise to
    // one path.
    return path.lexically_normal().generic_string() + "|" + std::to_string(std::llround(pitchSemitones * 1000.0)) +
        "|" + std::to_string(std::llround(tempoPercent * 1000.0));
}

void AudioPreparationService::takeCacheLocked(std::unordered_map<std::string, CacheEntry>& dropped) {
    // Both callers pass a fresh empty map, so the swap leaves the cache empty and the counters can
    // restart at zero.
    dropped.swap(cache);
    cacheClock = 0;
    cacheSizeBytes = 0;
}

void AudioPreparationService::cacheBufferLocked(const std::string& key, const std::shared_ptr<AudioBuffer>& buffer,
                                                DroppedBuffers& dropped) {
    // Example: a 4-minute song is 240 × 48,000 × 2 × 4 = 92,160,000 bytes, so about four fit in
    // the 384 MiB budget. A buffer larger than the whole budget is not cached at all.
    if (!buffer || buffer->samples.empty())
        return;
    const std::uint64_t bytes = std::uint64_t(buffer->samples.size()) * sizeof(float);
    if (bytes > cacheBudgetBytes)
        return;
    // Room for the replaced entry and every evicted one, so that nothing below fails half done.
    dropped.reserve(dropped.size() + cache.size() + 1);
    // A replaced entry's bytes come off before the new ones are added, so cacheSizeBytes stays the
    // sum of all entries.
    if (const auto found = cache.find(key); found != cache.end()) {
        cacheSizeBytes -= found->second.bytes;
        dropped.push_back(std::move(found->second.buffer));
        found->second = CacheEntry{buffer, bytes, ++cacheClock};
    } else {
        cache.emplace(key, CacheEntry{buffer, bytes, ++cacheClock});
    }
    cacheSizeBytes += bytes;
    // The new entry holds the highest lastUse, so it is evicted last, and because its bytes fit
    // the budget the loop stops before reaching it.
    trimCacheLocked(dropped);
}

void AudioPreparationService::trimCacheLocked(DroppedBuffers& dropped) {
    while (cacheSizeBytes > cacheBudgetBytes && !cache.empty()) {
        auto oldest = cache.begin();
        // Each eviction scans every entry for the smallest lastUse.
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        cacheSizeBytes -= oldest->second.bytes;
        // Moving the buffer out means erase frees no samples under the mutex, and the reserve made
        // earlier keeps this push_back from throwing.
        dropped.push_back(std::move(oldest->second.buffer));
        cache.erase(oldest);
    }
}

void AudioPreparationService::workerLoop() {
    // take returning false ends the worker; the same job object is reused for each song.
    for (WorkItem job; jobs.take(job);) {
        AudioPreparationResult result;
        result.requestId = job.requestId;
        result.purpose = job.purpose;
        result.entryId = std::move(job.entryId);
        result.pitchSemitones = job.pitchSemitones;
        result.tempoPercent = job.tempoPercent;
        // Preparation runs outside the mutex. A failure comes back as a null buffer with its text
        // in result.error and is published like a success.
        result.buffer = prepareSafely(processor, job, result.error);
        // Declared before the mutex is taken: the buffers the cache lets go are freed once it is released.
        DroppedBuffers dropped;
        try {
            // A stopping service drops the buffer and the result.
            jobs.publish(std::move(result), jobs.kUnlimited, [&] {
                // A failed preparation is never cached, and neither is any buffer once the service
                // is stopping.
                if (result.buffer && !jobs.stopping())
                    cacheBufferLocked(job.cacheKey, result.buffer, dropped);
            });
        } catch (const std::bad_alloc&) {
            // No room even for the result record: this request goes unanswered, the worker goes on.
        }
    }
}

} // namespace tavorn::audio
