// Preparation speed and memory: a 4-minute 44.1 kHz stereo MP3 at +2 semitones and 95 percent tempo on one
// worker, next to the rubberband command line doing the same change on the same decoded audio.
#include "audio/AudioPreparationService.h"
#include "audio/AudioProcessor.h"

#include "../tests/support/ToneFiles.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User plus system CPU seconds of this process or of its finished children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a peak, so it never decreases. Growth is therefore measured as the peak after
    // preparing minus the peak before it.
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// A music-like test signal: a changing chord with a beat, a bass line and a little noise.
bool writeSong(const std::filesystem::path& wav, double seconds) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr std::uint32_t rate = 44100;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double roots[] = {220.0, 174.61, 196.0, 261.63};
    return tavorn::test::writeWav(wav, rate, 2, std::uint64_t(seconds * rate), [&](std::uint64_t f, int channel) {
        const double t = double(f) / rate;
        const double root = roots[std::size_t(t / 2.0) % 4];
        const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
        double v = 0.15 * std::sin(2 * kPi * root * t) + 0.1 * std::sin(2 * kPi * root * 1.25 * t) +
            0.1 * std::sin(2 * kPi * root * 1.5 * t) + 0.2 * beat * std::sin(2 * kPi * root * 0.25 * t) +
            0.03 * beat * noise(random);
        return channel ? v * 0.9 : v;
    });
}

} // namespace

int main() {
    using namespace tavorn::audio;
    tavorn::test::TempDir dir("preparation-bench");
    const auto sourceWav = dir / "song-44k.wav";
    const auto mp3 = dir / "song.mp3";
    constexpr double kSongSeconds = 240.0;
    constexpr double kPitch = 2.0;
    constexpr double kTempo = 95.0;

    // A 44.1 kHz WAV is encoded by lame at 192 kbit/s. The WAV is then deleted, leaving only the
    // MP3 as input.
    if (!writeSong(sourceWav, kSongSeconds) ||
        !tavorn::test::runQuiet("lame --quiet -b 192 " + tavorn::test::shellQuote(sourceWav.string()) + " " +
                                tavorn::test::shellQuote(mp3.string()))) {
        std::fprintf(stderr, "Unable to make the test song (needs lame).\n");
        return 1;
    }
    std::filesystem::remove(sourceWav);

    const double baselineMiB = peakRssMiB();

    // Preparation on one worker of the service, request to result.
    double prepareSeconds = 0.0;
    double prepareCpuSeconds = 0.0;
    std::size_t preparedFrames = 0;
    {
        AudioPreparationService service;
        // A single worker, so the measured time is that of one preparation on one thread.
        service.start(1);
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds(RUSAGE_SELF);
        service.request(AudioPreparationPurpose::Current, "bench", mp3, kPitch, kTempo);
        AudioPreparationResult result;
        // Polls every 1 ms, so the wall time can overshoot the real finish by up to about that
        // much.
        while (!service.poll(result))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        prepareSeconds = secondsSince(start);
        prepareCpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuStart;
        // A missing buffer marks a failed preparation, and error carries the reason.
        if (!result.buffer) {
            std::fprintf(stderr, "Preparation failed: %s\n", result.error.c_str());
            return 1;
        }
        // The samples are interleaved stereo, so frames are half the sample count.
        preparedFrames = result.buffer->samples.size() / 2;
    }
    const double preparePeakMiB = peakRssMiB();

    // The decoded audio alone, then handed to rubberband as a 48 kHz WAV.
    AudioProcessor processor;
    std::string error;
    const auto decodeStart = Clock::now();
    const auto decoded = processor.loadMp3(mp3, 0.0, 100.0, error);
    // Decoding is timed on its own here, apart from any pitch or tempo change.
    const double decodeSeconds = secondsSince(decodeStart);
    if (!decoded) {
        std::fprintf(stderr, "Decoding failed: %s\n", error.c_str());
        return 1;
    }
    const std::size_t decodedFrames = decoded->samples.size() / 2;
    const auto decodedWav = dir / "decoded-48k.wav";
    // Written as a 48 kHz WAV, so rubberband starts from the same decoded audio and does no MP3
    // decoding of its own.
    tavorn::test::writeWav(decodedWav, 48000, 2, decodedFrames,
                           [&](std::uint64_t f, int c) { return double(decoded->samples[2 * f + std::size_t(c)]); });
    const auto rubberbandWav = dir / "rubberband-out.wav";
    char timeRatio[32];
    // rubberband's -t is a duration ratio. A 95 % tempo means 100 / 95 = 1.052632 times longer,
    // and -p 2 sets the +2 semitones.
    std::snprintf(timeRatio, sizeof timeRatio, "%.6f", 100.0 / kTempo);
    const auto rubberbandStart = Clock::now();
    // Child CPU time is read before and after the command. Only a finished, waited-for child shows
    // up in RUSAGE_CHILDREN.
    const double rubberbandCpuStart = cpuSeconds(RUSAGE_CHILDREN);
    const bool rubberbandOk = tavorn::test::runQuiet("rubberband -q -t " + std::string(timeRatio) + " -p 2 " +
                                                     tavorn::test::shellQuote(decodedWav.string()) + " " +
                                                     tavorn::test::shellQuote(rubberbandWav.string()));
    const double rubberbandSeconds = secondsSince(rubberbandStart);
    const double rubberbandCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - rubberbandCpuStart;

    // 8 bytes per frame, two channels of 4 bytes each. 240 s at 48 kHz is 11520000 frames, about
    // 87.9 MiB.
    const double decodedMiB = double(decodedFrames) * 8.0 / 1048576.0;
    const double preparedMiB = double(preparedFrames) * 8.0 / 1048576.0;
    std::printf("song: %.0f s, 44.1 kHz stereo MP3; pitch %+.0f semitones, tempo %.0f %%\n", kSongSeconds, kPitch,
                kTempo);
    std::printf("decode only:            %7.3f s\n", decodeSeconds);
    // Real-time factor = song length / wall time. The 40 x target is the 6 s mark for a 240 s
    // song.
    std::printf("prepare (one worker):   %7.3f s wall, %7.3f s CPU = %5.1f x real time by wall (target: 40 x, 6 s)\n",
                prepareSeconds, prepareCpuSeconds, kSongSeconds / prepareSeconds);
    if (rubberbandOk)
        std::printf("rubberband CLI:         %7.3f s wall, %7.3f s CPU (file in, file out)\n", rubberbandSeconds,
                    rubberbandCpuSeconds);
    // A ratio above 1 means this preparation took longer than the rubberband command.
    if (rubberbandOk)
        std::printf("ours / rubberband:      %7.2f by wall, %.2f by CPU\n", prepareSeconds / rubberbandSeconds,
                    prepareCpuSeconds / rubberbandCpuSeconds);
    else
        std::printf("rubberband CLI:         failed to run\n");
    std::printf("decoded buffer:         %7.1f MiB, prepared buffer: %.1f MiB, sum %.1f MiB\n", decodedMiB, preparedMiB,
                decodedMiB + preparedMiB);
    std::printf("peak RSS growth while preparing: %.1f MiB (baseline %.1f MiB, peak %.1f MiB)\n",
                preparePeakMiB - baselineMiB, baselineMiB, preparePeakMiB);
    return 0;
}
