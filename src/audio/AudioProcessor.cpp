// Song decoding with pitch and tempo: miniaudio decoding, signalsmith-stretch, loudness analysis.
#include "audio/AudioProcessor.h"

#include "common/PerformanceLimits.h"

#include <audioapi/libs/signalsmith-stretch/signalsmith-stretch.h>
#include <miniaudio.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace tavorn::audio {

namespace {

constexpr ma_uint64 kReadChunkFrames = 4096;
constexpr double kNeutralTolerance = 0.001;
constexpr int kStretchBlockSamples = 5760;
constexpr int kStretchIntervalSamples = 1440;
constexpr float kStretchTonalityLimit = 0.16666667f;
constexpr double kAnalysisThreshold = 0.0017782794100389228; // -55 dBFS
constexpr double kAnalysisFloor = 1e-12;
constexpr float kEmptyAnalysisDb = -120.0f;

// Songs are hundreds of MiB touched once: huge pages spare most of the page faults of a fresh buffer.
void adviseHugePages(std::vector<float>& samples) {
#ifdef MADV_HUGEPAGE
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (std::uintptr_t(samples.data()) + page - 1) / page * page;
    const auto end = (std::uintptr_t(samples.data() + samples.capacity())) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)samples;
#endif
}

// One channel of an interleaved stereo vector, indexed by frame.
struct InterleavedChannel {
    float* base;
    float& operator[](int frame) const { return base[std::size_t(frame) * kPreparedChannels]; }
};

// Interleaved stereo samples seen as the per-channel arrays the stretcher expects.
struct InterleavedChannels {
    float* samples;
    InterleavedChannel operator[](int channel) const { return {samples + channel}; }
};

} // namespace

double clampPitchSemitones(double pitchSemitones) {
    if (!std::isfinite(pitchSemitones))
        return 0.0;
    return std::clamp(pitchSemitones, common::kMinPitchSemitones, common::kMaxPitchSemitones);
}

double clampTempoPercent(double tempoPercent) {
    if (!std::isfinite(tempoPercent))
        return 100.0;
    return std::clamp(tempoPercent, common::kMinTempoPercent, common::kMaxTempoPercent);
}

bool isNeutralPitchTempo(double pitchSemitones, double tempoPercent) {
    return std::abs(pitchSemitones) < kNeutralTolerance && std::abs(tempoPercent - 100.0) < kNeutralTolerance;
}

bool isRegularSongFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::int64_t stretchedFrameCount(std::uint64_t inFrames, double tempoPercent) {
    return std::llround(double(inFrames) * (100.0 / tempoPercent));
}

void analyseBuffer(AudioBuffer& buffer) {
    if (buffer.samples.empty()) {
        buffer.rmsDb = kEmptyAnalysisDb;
        buffer.peakDb = kEmptyAnalysisDb;
        return;
    }
    float peak = 0.0f;
    long double sum = 0.0L;
    std::uint64_t count = 0;
    for (const float x : buffer.samples) {
        const float magnitude = std::abs(x);
        peak = std::max(peak, magnitude);
        if (magnitude >= kAnalysisThreshold) {
            const double v = double(x);
            sum += v * v;
            ++count;
        }
    }
    buffer.rmsDb = count > 0 ? float(20.0 * std::log10(std::max(kAnalysisFloor, double(std::sqrt(sum / count)))))
                             : kEmptyAnalysisDb;
    buffer.peakDb = float(20.0 * std::log10(std::max(kAnalysisFloor, double(peak))));
}

std::shared_ptr<AudioBuffer> AudioProcessor::loadMp3(const std::filesystem::path& path, double pitchSemitones,
                                                     double tempoPercent, std::string& error) const {
    error.clear();

    ma_decoder_config config = ma_decoder_config_init(ma_format_f32, kPreparedChannels, kPreparedSampleRate);
    ma_decoder decoder;
    if (!isRegularSongFile(path) || ma_decoder_init_file(path.native().c_str(), &config, &decoder) != MA_SUCCESS) {
        error = "Unable to decode MP3: " + path.native();
        return nullptr;
    }

    std::vector<float> samples;
    std::vector<float> chunk;
    try {
        ma_uint64 lengthFrames = 0;
        if (ma_decoder_get_length_in_pcm_frames(&decoder, &lengthFrames) == MA_SUCCESS && lengthFrames > 0) {
            constexpr auto kMaxHintFrames = ma_uint64(std::numeric_limits<std::int64_t>::max()) - kReadChunkFrames;
            lengthFrames = std::min<ma_uint64>(lengthFrames, kMaxHintFrames);
            // The length is only a hint: a header that claims more than memory holds must not fail the song.
            // One chunk of slack: some decoders report a frame less than they deliver.
            try {
                samples.reserve(std::size_t((lengthFrames + kReadChunkFrames) * kPreparedChannels));
                adviseHugePages(samples);
            } catch (const std::length_error&) {
            } catch (const std::bad_alloc&) {
            }
        }

        chunk.assign(std::size_t(kReadChunkFrames * kPreparedChannels), 0.0f);
        for (;;) {
            ma_uint64 framesRead = 0;
            const ma_result result = ma_decoder_read_pcm_frames(&decoder, chunk.data(), kReadChunkFrames, &framesRead);
            if (framesRead == 0)
                break;
            const auto delivered = std::ptrdiff_t(framesRead * kPreparedChannels);
            samples.insert(samples.end(), chunk.begin(), chunk.begin() + delivered);
            if (result == MA_AT_END)
                break;
            if (result != MA_SUCCESS) {
                ma_decoder_uninit(&decoder);
                error = "MP3 decoding failed while reading audio data.";
                return nullptr;
            }
        }
    } catch (...) {
        ma_decoder_uninit(&decoder); // the decoder is a C object: close it before the error leaves
        throw;
    }
    ma_decoder_uninit(&decoder);
    chunk = {};

    if (samples.empty()) {
        error = "The MP3 contains no decodable audio frames.";
        return nullptr;
    }

    const double pitch = clampPitchSemitones(pitchSemitones);
    const double tempo = clampTempoPercent(tempoPercent);

    if (isNeutralPitchTempo(pitch, tempo)) {
        auto buffer = std::make_shared<AudioBuffer>();
        buffer->samples = std::move(samples);
        analyseBuffer(*buffer);
        return buffer;
    }

    const std::uint64_t inFrames = samples.size() / kPreparedChannels;
    const std::int64_t outFrames = stretchedFrameCount(inFrames, tempo);
    if (inFrames > kMaxStretchFrames || outFrames > std::int64_t(kMaxStretchFrames)) {
        error = "The audio file is too long for pitch/tempo processing.";
        return nullptr;
    }

    // The stretcher reads and writes the interleaved vectors in place through strided channel views, so
    // the decoded and the prepared samples are the only copies of the song in memory.
    const std::size_t outCount = std::size_t(std::max<std::int64_t>(1, outFrames));
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->samples.reserve(outCount * kPreparedChannels);
    adviseHugePages(buffer->samples);
    buffer->samples.resize(outCount * kPreparedChannels);
    {
        InterleavedChannels input{samples.data()};
        InterleavedChannels output{buffer->samples.data()};
        signalsmith::stretch::SignalsmithStretch<float, void> stretch;
        stretch.configure(int(kPreparedChannels), kStretchBlockSamples, kStretchIntervalSamples, false);
        stretch.setTransposeSemitones(float(pitch), kStretchTonalityLimit);
        // An input shorter than the stretcher's latency leaves the output silent: still a valid song.
        stretch.exact(input, int(inFrames), output, int(outCount));
    }
    samples = {};
    analyseBuffer(*buffer);
    return buffer;
}

} // namespace tavorn::audio
