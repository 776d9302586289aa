// One second of 48 kHz stereo through the live chain: two microphones with their equalisers, the vocal
// bus with the reverb on, automatic level, all 32 equaliser bands and the limiter. Reports the time per
// second of audio and checks that the processing loop allocates nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "audio/AudioSettings.h"
#include "audio/DspProcessor.h"
#include "audio/MicEq3Band.h"
#include "audio/VocalBusProcessor.h"

namespace {
// Counts every pass through the replaced global operator new below; the timed loop reads it once
// before and once after each run.
std::atomic<long> gAllocations{0};
}

// Every scalar new in the program passes through here, and array new forwards to it, so each
// allocation bumps the counter once before taking memory from malloc. A zero-byte request asks
// malloc for 1 byte so that a distinct non-null pointer comes back. A failed malloc throws
// bad_alloc, as a replaced operator new must.
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// These deletes pair with the malloc-based new. The sized forms ignore the size and free the
// block.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tavorn::audio;

constexpr int kRate = 48000;
// One run processes exactly one second of audio, so a run's time is directly the cost per second
// of sound.
constexpr int kFrames = kRate; // one second
constexpr int kRuns = 30;

// CPU time of this thread: on a busy machine it leaves out the time the thread was not running.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are folded into milliseconds: for example 1 s and 500000 ns give
    // 1000.5 ms.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Per-microphone state that the loop keeps itself: the equaliser, the memory of a one-pole
// high-pass (last input and last output) with its coefficient, the gain, a left/right pan pair and
// the reverb send. The default pan of 0.7071 on both sides is the equal-power centre.
struct Mic {
    MicEq3Band eq;
    float highPassIn = 0.0f;
    float highPassOut = 0.0f;
    float highPassA = 0.0f;
    float gain = 1.0f;
    float panLeft = 0.7071f;
    float panRight = 0.7071f;
    float send = 0.35f;
};

} // namespace

int main() {
    AudioSetupSettings setup;
    setup.dsp.eqEnabled = true;
    for (std::size_t i = 0; i < 32; ++i)
        setup.dsp.eqGainDb[i] = (i % 2 == 0 ? 3.0f : -2.5f) + 0.1f * i;
    setup.dsp.autoLevelEnabled = true;
    setup.dsp.limiterEnabled = true;
    for (MicInputSettings& mic : setup.vocal.microphones) {
        mic.enabled = true;
        mic.bassEqDb = 3.0f;
        mic.midEqDb = -2.0f;
        mic.trebleEqDb = 4.0f;
    }
    setup = normalizedSetup(setup);

    // Everything is built and configured before the timed loop, so allocations made while setting
    // up never reach the in-loop count.
    auto dsp = std::make_unique<DspProcessor>();
    auto bus = std::make_unique<VocalBusProcessor>();
    std::vector<Mic> mics(2);
    dsp->configure(setup.dsp, kRate);
    bus->configure(setup.vocal, kRate);
    for (std::size_t m = 0; m < mics.size(); ++m) {
        const MicInputSettings& s = setup.vocal.microphones[m];
        mics[m].eq.configure(kRate, s.bassEqDb, s.midEqDb, s.trebleEqDb);
        // RC high-pass coefficient a = rc / (dt + rc), with rc = 1 / (2π·fc). For 80 Hz, rc ≈
        // 0.001989 s and dt ≈ 0.0000208 s, which gives a ≈ 0.9896.
        const float rc = 1.0f / (s.highPassHz * 6.2831855f);
        mics[m].highPassA = rc / (1.0f / kRate + rc);
        const float angle = (m == 0 ? -0.3f : 0.3f + 1.0f) * 0.7853982f;
        mics[m].panLeft = std::cos(angle);
        mics[m].panRight = std::sin(angle);
        mics[m].send = s.reverbSend;
    }
    // Taken once from -24 and the DSP settings, then it scales both track channels on every frame.
    const float trackGain = DspProcessor::trackGainLinear(-24.0f, setup.dsp);

    // Inputs: a music-like stereo mix and two voices, made before the timed loop.
    std::vector<float> trackLeft(kFrames), trackRight(kFrames), mic1(kFrames), mic2(kFrames);
    std::vector<float> outLeft(kFrames), outRight(kFrames);
    // Track: 110 Hz plus 3300 Hz on the left and 165 Hz plus 5100 Hz on the right. Voices: 220 Hz
    // and 330 Hz, each swinging between 0.2 and 1.0 of its 0.2 peak at 3 Hz and 2 Hz. Generating
    // them here keeps the sine cost out of the timing.
    for (int n = 0; n < kFrames; ++n) {
        const float t = static_cast<float>(n) / kRate;
        trackLeft[n] = 0.3f * std::sin(6.2831855f * 110.0f * t) + 0.1f * std::sin(6.2831855f * 3300.0f * t);
        trackRight[n] = 0.3f * std::sin(6.2831855f * 165.0f * t) + 0.1f * std::sin(6.2831855f * 5100.0f * t);
        mic1[n] = 0.2f * std::sin(6.2831855f * 220.0f * t) * (0.6f + 0.4f * std::sin(6.2831855f * 3.0f * t));
        mic2[n] = 0.2f * std::sin(6.2831855f * 330.0f * t) * (0.6f + 0.4f * std::cos(6.2831855f * 2.0f * t));
    }

    std::vector<double> runsMs, cpuMs;
    // The reserve matters because cpuMs.push_back runs before the allocation count is read.
    // Without it, vector growth would be counted as an allocation in the processing loop.
    runsMs.reserve(kRuns);
    cpuMs.reserve(kRuns);
    long allocationsInLoop = 0;
    double checksum = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        const long before = gAllocations.load();
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < kFrames; ++n) {
            float dryLeft = 0.0f, dryRight = 0.0f, sendLeft = 0.0f, sendRight = 0.0f;
            const float inputs[2] = {mic1[n], mic2[n]};
            for (int m = 0; m < 2; ++m) {
                Mic& mic = mics[m];
                const float x = inputs[m];
                // One-pole high-pass, y[n] = a·(y[n-1] + x[n] - x[n-1]). The state is updated only
                // after the output is formed.
                const float hp = ((mic.highPassOut + x) - mic.highPassIn) * mic.highPassA;
                mic.highPassIn = x;
                mic.highPassOut = hp;
                // The reverb send taps the panned signal after the equaliser and gain, so each
                // send side equals that side's dry contribution times the send amount.
                const float v = mic.eq.process(hp) * mic.gain;
                dryLeft += v * mic.panLeft;
                dryRight += v * mic.panRight;
                sendLeft += v * mic.panLeft * mic.send;
                sendRight += v * mic.panRight * mic.send;
            }
            float l, r;
            bus->process(trackLeft[n] * trackGain, trackRight[n] * trackGain, dryLeft, dryRight, sendLeft, sendRight, l,
                         r);
            // The bus writes its mix into l and r; the DSP chain then processes that pair in
            // place.
            dsp->processStereo(l, r);
            outLeft[n] = l;
            outRight[n] = r;
        }
        const auto end = std::chrono::steady_clock::now();
        cpuMs.push_back(threadCpuMs() - cpuStart);
        allocationsInLoop += gAllocations.load() - before;
        runsMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        // Adds the middle and last output samples of each run, so the printed figure depends on
        // the processed audio.
        checksum += outLeft[kFrames / 2] + outRight[kFrames - 1];
    }

    // The wall times are sorted on a copy, while the CPU times are sorted in place. With 30 runs,
    // index size/2 = 15 is the upper of the two middle values.
    std::vector<double> sorted = runsMs;
    std::sort(sorted.begin(), sorted.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    std::printf("live chain, 1 s of 48 kHz stereo (2 mics + EQ, reverb, 32 bands, auto level, limiter), %d runs:\n",
                kRuns);
    std::printf("  wall: min %.3f ms, median %.3f ms, max %.3f ms (budget 10 ms)\n", sorted.front(),
                sorted[sorted.size() / 2], sorted.back());
    std::printf("  thread CPU: min %.3f ms, median %.3f ms, max %.3f ms\n", cpuMs.front(), cpuMs[cpuMs.size() / 2],
                cpuMs.back());
    std::printf("  allocations in the processing loop: %ld\n", allocationsInLoop);
    std::printf("  checksum %.6f\n", checksum);
    // Pass or fail uses the median thread CPU time, not wall time: at most 10 ms per second of
    // audio and no allocations at all. A failure exits with status 1.
    const bool ok = cpuMs[cpuMs.size() / 2] <= 10.0 && allocationsInLoop == 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
