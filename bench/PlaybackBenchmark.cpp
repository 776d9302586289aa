// Playback figures: the per-frame cost of the clock and picture step (clock, CD+G seek and render, the
// preview and Audience window uploads) over 10,000 frames of a song; the picture against the sound the
// audience hears over a whole song at tempo 80 %, with the output device's latency; and the per-frame
// cost of the duration bookkeeping for a playlist of 1,000 entries; and the main thread's per-frame calls on
// the preparation service while its worker evicts prepared songs of 129 MiB from the cache.
// Run it under scripts/test-env.sh: the second part needs PULSE_SERVER, the uploads need DISPLAY.
#include "audio/AudioPreparationService.h"
#include "ui/PlaybackFixtures.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using tavorn::ui::OperatorUi;
using tavorn::ui::OperatorUiTestAccess;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double median = 0.0;
    double worst = 0.0;
};

Figures figuresOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lyrics as a karaoke disc draws them: a screen of text tiles, then a wipe that recolours one tile in
// every ten packets, the rest padding.
tavorn::test::CdgWriter lyricsStream(std::size_t packetCount) {
    tavorn::test::CdgWriter writer;
    writer.colorTable(0, {0x000, 0x00A, 0xFFF, 0xFF0, 0, 0, 0, 0});
    writer.memoryPreset(1);
    writer.borderPreset(1);
    for (std::uint32_t step = 0; writer.packetCount() < packetCount; ++step) {
        const auto row = static_cast<std::uint8_t>(4 + (step / 40) % 10);
        const auto column = static_cast<std::uint8_t>(5 + step % 40);
        if ((step / 400) % 2 == 0) {
            writer.solidTile(1, 2, row, column, static_cast<std::uint8_t>(0x2A ^ (step & 0x15)));
        } else {
            writer.solidTile(0, 1, row, column, 0x3F, true);
        }
        writer.padding(9);
    }
    writer.bytes.resize(packetCount * tavorn::test::CdgWriter::kPacketSize);
    return writer;
}

// 10,000 frames at 60 Hz of a pictures-only show: the tick source steps 16.667 ms per frame, so the
// decoder moves through the song as it does on a real display, without waiting for the wall clock.
void benchmarkFrameStep(SDL_Renderer* renderer, tavorn::display::PublicDisplay& display, bool withAudience,
                        const std::string& folder, bool lyrics) {
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    tavorn::library::Song song = tavorn::test::makeSong(folder, lyrics ? "lyrics" : "showcase");
    const int frames = 10000;
    const auto packets = static_cast<std::size_t>((frames / 60.0 + 5.0) * 300.0);
    (lyrics ? lyricsStream(packets) : tavorn::test::makeShowcaseStream(packets)).save(song.cdgPath);
    access.playlist().add(song, {});
    double nowMs = 1000.0;
    access.setTickSource([&] { return static_cast<std::uint64_t>(nowMs); });
    ui.play(renderer, display);

    std::vector<double> cost;
    cost.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        nowMs += 1000.0 / 60.0;
        const Clock::time_point start = Clock::now();
        access.frame(display, renderer);
        cost.push_back(millisecondsSince(start));
    }
    const Figures f = figuresOf(cost);
    const char* uploads = renderer != nullptr ? "preview and Audience uploads"
        : withAudience                        ? "Audience upload only"
                                              : "no uploads";
    std::printf("frame step (clock + CD+G, %s), %s stream, %d frames: median %.4f ms, worst %.4f ms "
                "(targets 0.2 / 1 ms); song position at the end %.1f s\n",
                uploads, lyrics ? "lyrics-like" : "every-instruction", frames, f.median, f.worst,
                access.positionSeconds());
    ui.shutdown();
}

// The song time of the picture on the Audience window against the song time of the audio leaving the
// device (the engine's play head less the device's latency), every frame of a whole song at 80 %.
void benchmarkPictureAgainstSound(tavorn::display::PublicDisplay& display, const std::string& folder) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::printf("picture against sound: skipped (no PULSE_SERVER)\n");
        return;
    }
    tavorn::testsupport::NullSink sink("tavorn_bench_playback", 48000);
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    std::string error;
    if (!sink.ok() || !access.openAudio(sink.name, error, 512)) {
        std::printf("picture against sound: no output (%s)\n", error.c_str());
        return;
    }
    const double songSeconds = 40.0;
    tavorn::library::Song song = tavorn::test::makeSong(folder, "heard");
    song.mp3Path = std::filesystem::path(folder) / "heard.wav";
    tavorn::test::writeSineWav(song.mp3Path, songSeconds, 440.0, 48000, 2, 0.2);
    tavorn::test::makeShowcaseStream(static_cast<std::size_t>(songSeconds * 300.0)).save(song.cdgPath);
    tavorn::playlist::PerformanceSettings performance;
    performance.tempoPercent = 80.0;
    access.playlist().add(song, performance);

    ui.play(nullptr, display);
    const ma_device& device = access.engine().device;
    const double latencySeconds = static_cast<double>(device.playback.internalPeriodSizeInFrames) *
        static_cast<double>(device.playback.internalPeriods) / static_cast<double>(device.playback.internalSampleRate);
    std::vector<double> offsetMs;
    std::vector<double> songAt;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(static_cast<int>(songSeconds / 0.8) + 60);
    while (ui.statusText() != "End of playlist" && Clock::now() < deadline) {
        const Clock::time_point frameStart = Clock::now();
        access.frame(display);
        if (access.playing() && access.cdg().packetCount() > 0) {
            // The picture handed over this frame, and the sound leaving the device at the same moment.
            const double pictureSeconds = static_cast<double>(access.cdg().packetPosition()) / 300.0;
            const double heardSeconds =
                (access.engine().outputPositionSeconds() - latencySeconds) * access.currentTempoScale();
            if (heardSeconds > 0.0) {
                offsetMs.push_back((pictureSeconds - heardSeconds) * 1000.0);
                songAt.push_back(pictureSeconds);
            }
        }
        std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16667));
    }
    if (offsetMs.empty()) {
        std::printf("picture against sound: no frames\n");
        return;
    }
    std::vector<double> absolute(offsetMs.size());
    std::transform(offsetMs.begin(), offsetMs.end(), absolute.begin(), [](double v) { return std::abs(v); });
    const Figures all = figuresOf(offsetMs);
    const Figures worst = figuresOf(absolute);
    const std::size_t tenth = std::max<std::size_t>(1, offsetMs.size() / 10);
    const Figures opening = figuresOf(std::vector<double>(offsetMs.begin(), offsetMs.begin() + tenth));
    const Figures closing = figuresOf(std::vector<double>(offsetMs.end() - tenth, offsetMs.end()));
    std::printf("picture against sound at 80 %%, %zu frames over %.1f song seconds, device latency %.1f ms "
                "(%u x %u frames): median %+.2f ms, worst |offset| %.2f ms; first tenth median %+.2f ms, "
                "last tenth median %+.2f ms (drift %+.2f ms)\n",
                offsetMs.size(), songAt.back() - songAt.front(), latencySeconds * 1000.0,
                device.playback.internalPeriodSizeInFrames, device.playback.internalPeriods, all.median, worst.worst,
                opening.median, closing.median, closing.median - opening.median);
    ui.shutdown();
}

// Duration bookkeeping once every length is known: both per-frame operations over 1,000 entries.
void benchmarkDurations() {
    OperatorUi ui;
    OperatorUiTestAccess access{ui};
    for (int i = 0; i < 1000; ++i) {
        tavorn::library::Song song = tavorn::test::makeSong("/karaoke/Some Artist/Album " + std::to_string(i % 37),
                                                            "Song number " + std::to_string(i));
        access.durationUsByPath()[song.mp3Path.generic_string()] = 180'000'000 + i * 1000;
        tavorn::playlist::PerformanceSettings performance;
        performance.fadeNextSong = i % 3 == 0;
        access.playlist().add(song, performance);
    }
    std::vector<double> cost;
    bool known = false;
    for (int frame = 0; frame < 3000; ++frame) {
        const Clock::time_point start = Clock::now();
        access.requestPlaylistDurations();
        known = access.totalSeconds().first;
        cost.push_back(millisecondsSince(start));
    }
    const Figures f = figuresOf(cost);
    std::printf("duration bookkeeping, 1,000 entries (requestPlaylistDurations + playlistTotalDurationSeconds): "
                "median %.4f ms, worst %.4f ms (target 0.1 ms); total known %s\n",
                f.median, f.worst, known ? "yes" : "no");
}

// The player panel's calls on the preparation service each frame (poll until nothing is left, the queue
// length, the cache size) while one worker prepares eight songs of 129 MiB of samples: two fit the 384 MiB
// budget, so each of the last six evicts the oldest, whose buffer only the cache still holds. The calls run
// every 0.1 ms rather than every 16.7 ms, so that they meet every eviction.
void benchmarkPollWhileEvicting(const std::filesystem::path& folder) {
    using tavorn::audio::AudioPreparationResult;
    constexpr std::uint64_t kSongBytes = 129ULL * 1024 * 1024;
    constexpr int kSongs = 8;
    const std::filesystem::path song = folder / "129mib.wav";
    if (!tavorn::test::writeSparseSilentWav(song, 48000, 2, kSongBytes / 8)) {
        std::printf("poll while the cache evicts: unable to write the song\n");
        return;
    }
    tavorn::audio::AudioPreparationService service;
    service.start(1);
    for (int i = 0; i < kSongs; ++i) {
        // One file under eight names: eight cache keys.
        const std::filesystem::path name = folder / ("evict-" + std::to_string(i) + ".wav");
        std::filesystem::create_symlink(song, name);
        service.request(tavorn::audio::AudioPreparationPurpose::FadeNext, "bench", name, 0.0, 100.0);
    }
    std::vector<double> cost;
    int prepared = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(10);
    while (prepared < kSongs && Clock::now() < deadline) {
        const Clock::time_point start = Clock::now();
        AudioPreparationResult result;
        while (service.poll(result)) {
            prepared += result.buffer != nullptr ? 1 : kSongs; // a failure ends the run
        }
        service.queuedJobs();
        service.cacheBytes();
        cost.push_back(millisecondsSince(start));
        // The song's reference goes here, outside the measured calls, so that the cache holds the last one.
        result = AudioPreparationResult{};
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const auto slow = std::count_if(cost.begin(), cost.end(), [](double ms) { return ms > 1.0; });
    const Figures f = figuresOf(cost);
    std::printf("preparation service calls per frame while the cache evicts %d songs of 129 MiB, %zu frames: "
                "median %.4f ms, worst %.3f ms (target 1 ms), %td frames over 1 ms\n",
                kSongs - 2, cost.size(), f.median, f.worst, slow);
}

} // namespace

int main() {
    tavorn::test::TempDir folder("playback-bench");
    SDL_Renderer* renderer = nullptr;
    SDL_Window* window = nullptr;
    tavorn::display::PublicDisplay display;
    const bool video = std::getenv("DISPLAY") != nullptr && SDL_Init(SDL_INIT_VIDEO);
    if (video) {
        SDL_CreateWindowAndRenderer("Playback benchmark", 640, 480, SDL_WINDOW_HIDDEN, &window, &renderer);
        display.create();
    }
    if (renderer != nullptr) {
        std::printf("renderer: %s\n", SDL_GetRendererName(renderer));
    }
    tavorn::display::PublicDisplay windowless; // never created: uploads nothing
    for (const bool lyrics : {true, false}) {
        if (video) {
            benchmarkFrameStep(renderer, display, true, folder.path().string(), lyrics);
            benchmarkFrameStep(nullptr, display, true, folder.path().string(), lyrics);
        }
        benchmarkFrameStep(nullptr, windowless, false, folder.path().string(), lyrics);
    }
    benchmarkDurations();
    benchmarkPollWhileEvicting(folder.path());
    benchmarkPictureAgainstSound(display, folder.path().string());
    display.destroy();
    if (video) {
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    return 0;
}
