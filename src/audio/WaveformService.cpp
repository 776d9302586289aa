// Waveform service: chunked decoding to min/max pairs on one worker that gives way to newer requests.
#include "audio/WaveformService.h"

#include <miniaudio.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

namespace tavorn::audio {

std::uint64_t clampWaveformBuckets(std::uint64_t buckets) {
    return std::clamp(buckets, kWaveformMinBuckets, kWaveformMaxBuckets);
}

// Starts from the inverted pair (1, -1), so a chunk with no finite frame returns exactly that;
// each frame is the average of its left and right samples, e.g. (0.5, -0.1) gives 0.2.
WaveformPeak reduceWaveformChunk(const float* interleaved, std::size_t frames) {
    float minimum = 1.0f;
    float maximum = -1.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        const float mono = (interleaved[2 * i] + interleaved[2 * i + 1]) * 0.5f;
        if (!std::isfinite(mono))
            continue;
        minimum = std::min(minimum, mono);
        maximum = std::max(maximum, mono);
    }
    return {std::clamp(minimum, -1.0f, 1.0f), std::clamp(maximum, -1.0f, 1.0f)};
}

// An empty chunk list gives n = 0 and an empty result; with n never above c, no bucket is empty.
std::vector<WaveformPeak> mergeWaveformChunks(const std::vector<WaveformPeak>& chunks, std::uint64_t buckets) {
    const std::uint64_t c = chunks.size();
    const std::uint64_t n = std::min<std::uint64_t>(buckets, c);
    std::vector<WaveformPeak> peaks;
    peaks.reserve(std::size_t(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        // Integer division spreads the chunks evenly: with c = 10 and n = 4 the runs are 0..2,
        // 2..5, 5..7 and 7..10, so two or three chunks each, and together they cover every chunk
        // once.
        const std::uint64_t from = i * c / n;
        const std::uint64_t to = (i + 1) * c / n;
        float minimum = 1.0f;
        float maximum = -1.0f;
        for (std::uint64_t k = from; k < to; ++k) {
            minimum = std::min(minimum, chunks[k].first);
            maximum = std::max(maximum, chunks[k].second);
        }
        peaks.emplace_back(minimum, maximum);
    }
    return peaks;
}

// 48000 frames give 1000000 µs; one frame gives 20.83, rounded to 21.
std::int64_t waveformDurationUs(std::uint64_t frames) {
    return std::llround(double(frames) * 1000000.0 / double(kPreparedSampleRate));
}

WaveformService::~WaveformService() { stop(); }

void WaveformService::start() { jobs.start(1, [this] { workerLoop(); }); }

// The identifier is taken before the push, so a job already running sees a newer identifier at its
// next check and gives up.
std::uint64_t WaveformService::request(std::filesystem::path path, std::uint64_t buckets) {
    start();
    const std::uint64_t requestId = jobs.takeRequestId();
    jobs.push(Request{requestId, std::move(path), clampWaveformBuckets(buckets)}, common::QueuePlacement::Replace);
    return requestId;
}

bool WaveformService::poll(WaveformResult& out) { return jobs.poll(out); }

void WaveformService::stop() { jobs.stop(); }

void WaveformService::clearPending() { jobs.clearQueued(); }

std::uint64_t WaveformService::queuedJobs() const { return jobs.queued(); }

// Buckets use the same integer-division split over frames as mergeWaveformChunks; an odd trailing
// sample is ignored because frames is the sample count halved.
std::vector<WaveformPeak> WaveformService::summarize(const AudioBuffer& buffer, std::uint64_t buckets) {
    const std::uint64_t frames = buffer.samples.size() / 2;
    if (frames == 0 || buckets == 0)
        return {};
    const std::uint64_t n = std::min(buckets, frames);
    std::vector<WaveformPeak> peaks;
    peaks.reserve(std::size_t(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        float minimum = std::numeric_limits<float>::max();
        float maximum = -std::numeric_limits<float>::max();
        for (std::uint64_t f = i * frames / n; f < (i + 1) * frames / n; ++f) {
            const float mono = (buffer.samples[2 * f] + buffer.samples[2 * f + 1]) * 0.5f;
            if (std::isnan(mono))
                continue;
            minimum = std::min(minimum, mono);
            maximum = std::max(maximum, mono);
        }
        // An infinite sample in a bucket turns the whole bucket into (0, 0); NaN samples were
        // skipped above.
        if (std::isinf(minimum) || std::isinf(maximum))
            peaks.emplace_back(0.0f, 0.0f);
        else
            peaks.emplace_back(std::clamp(minimum, -1.0f, 1.0f), std::clamp(maximum, -1.0f, 1.0f));
    }
    return peaks;
}

namespace {

enum class WaveformJobEnd { Finished, Abandoned };

// Decodes the whole file into `result`, giving up (without a result) as soon as `abandoned` says so.
template <class Abandoned>
WaveformJobEnd computeWaveform(const WaveformService::Request& job, WaveformResult& result, Abandoned abandoned) {
    // Requests float samples at the prepared channel count and rate, so miniaudio converts every
    // file to that format before reduceWaveformChunk sees it.
    ma_decoder_config config = ma_decoder_config_init(ma_format_f32, kPreparedChannels, kPreparedSampleRate);
    ma_decoder decoder;
    if (!isRegularSongFile(job.path) ||
        ma_decoder_init_file(job.path.native().c_str(), &config, &decoder) != MA_SUCCESS) {
        result.error = "Unable to open audio for waveform: " + job.path.string();
        return WaveformJobEnd::Finished;
    }

    std::vector<WaveformPeak> chunks;
    std::uint64_t totalFrames = 0;
    try {
        std::vector<float> buffer(kWaveformChunkFrames * kPreparedChannels, 0.0f);
        for (;;) {
            // Checked before every read, so a stop or a newer request ends the job within one
            // chunk of decoding and publishes nothing.
            if (abandoned()) {
                ma_decoder_uninit(&decoder);
                return WaveformJobEnd::Abandoned;
            }
            ma_uint64 framesRead = 0;
            const ma_result code =
                ma_decoder_read_pcm_frames(&decoder, buffer.data(), kWaveformChunkFrames, &framesRead);
            if (framesRead > 0) {
                chunks.push_back(reduceWaveformChunk(buffer.data(), std::size_t(framesRead)));
                totalFrames += framesRead;
            }
            // The loop ends on a short success with zero frames, on MA_AT_END or on any other
            // code; only that last case counts as a decoding error, and frames read in the same
            // call are still counted.
            if (code == MA_SUCCESS && framesRead > 0)
                continue;
            if (code != MA_SUCCESS && code != MA_AT_END)
                result.error = "Audio decoding failed while generating waveform.";
            break;
        }
    } catch (...) {
        ma_decoder_uninit(&decoder);
        throw;
    }
    ma_decoder_uninit(&decoder);

    // A file that decodes cleanly but yields no frames is reported as an error too.
    if (result.error.empty() && chunks.empty())
        result.error = "The audio file contains no waveform data.";
    if (!result.error.empty())
        return WaveformJobEnd::Finished;
    result.peaks = mergeWaveformChunks(chunks, job.buckets);
    result.durationUs = waveformDurationUs(totalFrames);
    return WaveformJobEnd::Finished;
}

} // namespace

void WaveformService::workerLoop() {
    // Runs until take returns false; job is reused across iterations and overwritten by each take.
    for (Request job; jobs.take(job);) {
        WaveformResult result;
        result.requestId = job.requestId;
        result.path = job.path;
        WaveformJobEnd end = WaveformJobEnd::Finished;
        try {
            end = computeWaveform(
                job, result, [this, &job] { return jobs.stopping() || jobs.newestRequestId() != job.requestId; });
        } catch (const std::bad_alloc&) {
            result.error = "Not enough memory to generate the waveform.";
        } catch (const std::exception& e) {
            result.error = std::string("Waveform generation failed: ") + e.what();
        } catch (...) {
            result.error = "Unknown waveform generation error.";
        }
        // An abandoned job sends no result; its requester is only answered if its request is still
        // the newest.
        if (end == WaveformJobEnd::Abandoned)
            continue;
        // Clears any partial output, so a failed result always has empty peaks and a duration of
        // 0.
        if (!result.error.empty()) {
            result.peaks.clear();
            result.durationUs = 0;
        }

        try {
            jobs.publish(std::move(result), kWaveformMaxResults);
        } catch (const std::bad_alloc&) {
            // No room for the result record: this request goes unanswered, the worker goes on.
        }
    }
}

} // namespace tavorn::audio
