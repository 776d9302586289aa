// Duration service: song lengths read from the decoder at the file's own rate, one file at a time.
#include "audio/AudioDurationService.h"

#include "audio/AudioProcessor.h"

#include <miniaudio.h>

#include <exception>
#include <new>

namespace tavorn::audio {

std::int64_t durationUsFromFrames(std::uint64_t frames, std::uint32_t sampleRate) {
    const long double us = static_cast<long double>(frames) / sampleRate * 1000000.0L + 0.5L;
    return static_cast<std::int64_t>(us);
}

namespace {

void measureDuration(AudioDurationResult& result) {
    // No output configuration: the decoder reports the file's own frames and sample rate.
    ma_decoder decoder;
    if (!isRegularSongFile(result.path) ||
        ma_decoder_init_file(result.path.native().c_str(), nullptr, &decoder) != MA_SUCCESS) {
        result.error = "Unable to open MP3 for duration analysis.";
        return;
    }
    ma_uint64 frames = 0;
    if (ma_decoder_get_length_in_pcm_frames(&decoder, &frames) != MA_SUCCESS || decoder.outputSampleRate == 0)
        result.error = "Unable to determine MP3 duration.";
    else
        result.durationUs = durationUsFromFrames(frames, decoder.outputSampleRate);
    ma_decoder_uninit(&decoder);
}

} // namespace

AudioDurationService::~AudioDurationService() { stop(); }

void AudioDurationService::start() { jobs.start(1, [this] { workerLoop(); }); }

std::uint64_t AudioDurationService::request(std::filesystem::path path) {
    const std::uint64_t requestId = jobs.takeRequestId();
    jobs.push(Request{requestId, std::move(path)}, common::QueuePlacement::Back);
    return requestId;
}

bool AudioDurationService::poll(AudioDurationResult& out) { return jobs.poll(out); }

void AudioDurationService::stop() { jobs.stop(); }

void AudioDurationService::workerLoop() {
    for (Request job; jobs.take(job);) {
        AudioDurationResult result;
        result.requestId = job.requestId;
        try {
            result.path = job.path;
            measureDuration(result);
        } catch (const std::exception& e) {
            result.error = e.what();
        } catch (...) {
            result.error = "Unknown MP3 duration analysis error.";
        }
        if (!result.error.empty())
            result.durationUs = 0;

        try {
            jobs.publish(std::move(result));
        } catch (const std::bad_alloc&) {
            // No room for the result record: this request goes unanswered, the worker goes on.
        }
    }
}

} // namespace tavorn::audio
