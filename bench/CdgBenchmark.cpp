// CD+G decoder timings on a generated five-minute stream: load with checkpoints, random seek plus
// render, and the playback step of about five packets plus a render.
#include "../tests/support/CdgWriter.h"
#include "cdg/CDGDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns fractional microseconds on the steady clock, so spans shorter than one microsecond still
// give a nonzero sample.
double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Figures {
    double best = 0;
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

// Sorts a copy and picks by index: the median is at size/2 and p95 at size*95/100. With the 15
// load samples, that is index 7 for the median and index 14 for p95, which is also the worst.
// There must be at least one sample.
Figures summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2], samples[samples.size() * 95 / 100], samples.back()};
}

} // namespace

int main() {
    constexpr std::size_t kPackets = 90000; // five minutes at 300 packets per second
    const tavorn::test::CdgWriter writer = tavorn::test::makeShowcaseStream(kPackets, 4242);
    std::size_t scrolls = 0;
    // Each packet is 24 bytes. A packet counts as a scroll when its command (low six bits of byte
    // 0) is 9 and its instruction is 20 or 24, the CD+G scroll preset and scroll copy.
    for (std::size_t i = 0; i < writer.packetCount(); ++i) {
        const std::uint8_t* packet = writer.bytes.data() + i * 24;
        const int instruction = packet[1] & 0x3F;
        if ((packet[0] & 0x3F) == 9 && (instruction == 20 || instruction == 24)) {
            ++scrolls;
        }
    }
    const auto path = std::filesystem::temp_directory_path() / "tavorn-cdg-benchmark.cdg";
    writer.save(path);

    std::vector<double> loads;
    tavorn::cdg::CDGDecoder decoder;
    // Reloads the same file 15 times into one decoder. A failed load ends the run with exit code
    // 1, before anything is timed or printed.
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        if (!decoder.loadFile(path)) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        loads.push_back(microsecondsSince(start));
    }

    // A decoder of its own per load: the checkpoint memory is new every time.
    std::vector<double> freshLoads;
    for (int i = 0; i < 15; ++i) {
        tavorn::cdg::CDGDecoder fresh;
        const auto start = Clock::now();
        fresh.loadFile(path);
        freshLoads.push_back(microsecondsSince(start));
    }

    std::mt19937_64 random(7);
    std::vector<std::uint32_t> frame;
    // One render outside the timing, so every seek sample starts with frame already filled once.
    decoder.renderRGB32(frame);
    std::vector<double> seeks;
    for (int i = 0; i < 5000; ++i) {
        // The modulo gives kPackets + 1 values, from 0 to 90000, so seeks to the very end of the
        // stream are included.
        const std::uint64_t target = random() % (kPackets + 1);
        const auto start = Clock::now();
        decoder.seekPacket(target);
        decoder.renderRGB32(frame);
        seeks.push_back(microsecondsSince(start));
    }

    std::vector<double> steps;
    decoder.seekPacket(0);
    // Five packets at 300 per second is about one 60 Hz frame. The last step seeks to 90000, which
    // gives 18000 samples.
    for (std::uint64_t position = 0; position + 5 <= kPackets; position += 5) {
        const auto start = Clock::now();
        decoder.seekPacket(position + 5);
        decoder.renderRGB32(frame);
        steps.push_back(microsecondsSince(start));
    }

    std::vector<double> renders;
    // No seek in between: this times rendering alone, with the decoder left at the end of the
    // stream.
    for (int i = 0; i < 2000; ++i) {
        const auto start = Clock::now();
        decoder.renderRGB32(frame);
        renders.push_back(microsecondsSince(start));
    }

    std::filesystem::remove(path);

    const Figures load = summarise(loads);
    const Figures freshLoad = summarise(freshLoads);
    const Figures seek = summarise(seeks);
    const Figures step = summarise(steps);
    const Figures render = summarise(renders);
    std::printf("stream: %zu packets, %zu scrolls\n", writer.packetCount(), scrolls);
    auto print = [](const char* what, const Figures& f, const char* target) {
        std::printf("%-36s best %8.1f  median %8.1f  p95 %8.1f  worst %9.1f us  (target %s)\n", what, f.best, f.median,
                    f.p95, f.worst, target);
    };
    print("load with checkpoints (same decoder)", load, "10000 us");
    print("load with checkpoints (new decoder)", freshLoad, "10000 us");
    print("random seek + render", seek, "median 100 us");
    print("playback step (5 packets + render)", step, "20 us");
    print("render alone", render, "-");
    return 0;
}
