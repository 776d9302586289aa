// The engine on real devices through the PulseAudio server of the test environment: device lists,
// opening and closing, every error text, set-up changes with roll-back, and sound that really flows
// from a song and from a microphone into the null sink, recorded from its monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AudioEngine.h"
#include "support/PulseDevices.h"
#include "support/SinkRecording.h"
#include "support/SoundServerUse.h"

namespace tavorn::audio {
namespace {

using tavorn::testsupport::cutWithinBounds;
using tavorn::testsupport::HeldTone;
using tavorn::testsupport::heldTone;
using tavorn::testsupport::levelDb;
using tavorn::testsupport::NullSink;
using tavorn::testsupport::PulseStream;
using tavorn::testsupport::runCommand;
using tavorn::testsupport::toneShare;
using tavorn::testsupport::withoutGaps;

constexpr const char* kSink = "tavorn_test_sink";
constexpr const char* kSinkMonitor = "Monitor of tavorn_test_sink";
constexpr float kPi = 3.14159265f;

// Polls until the condition holds; the limit is only reached by a hang, never by a slow machine.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Reads the song slots under the engine lock: the render changes them on the device thread.
template <typename Read>
auto underLock(AudioEngine& engine, Read read) {
    std::lock_guard<std::mutex> lock(engine.mutex);
    return read();
}

std::shared_ptr<const AudioBuffer> sineSong(double seconds, float hz, float amplitude) {
    auto buffer = std::make_shared<AudioBuffer>();
    const std::size_t frames = static_cast<std::size_t>(seconds * 48000.0);
    buffer->samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = amplitude * std::sin(2.0f * kPi * hz * static_cast<float>(i % 48000) / 48000.0f);
        buffer->samples[2 * i] = v;
        buffer->samples[2 * i + 1] = v;
    }
    buffer->rmsDb = 20.0f * std::log10(amplitude / std::sqrt(2.0f));
    return buffer;
}

// The microphone's measures over the windows of [first, last), judged by quantile q of the windows.
float quantile(std::vector<float> values, double q) {
    if (values.empty())
        return 0.0f;
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[at];
}
constexpr std::size_t kWindow = 1200; // 25 ms: whole cycles of 440, 880 and 1000 Hz
float sentLevelDb(const std::vector<float>& stereo, std::size_t first, std::size_t last, double q) {
    std::vector<float> levels;
    for (std::size_t at = first; at + kWindow <= last; at += kWindow)
        levels.push_back(levelDb(stereo, at, kWindow));
    return quantile(levels, q);
}
float sentToneShare(const std::vector<float>& stereo, std::size_t first, std::size_t last, float hz, double q) {
    std::vector<float> shares;
    for (std::size_t at = first; at + kWindow <= last; at += kWindow)
        shares.push_back(toneShare(stereo, at, kWindow, hz));
    return quantile(shares, q);
}

// Tests that play music send it to a sink of their own (NullSink), so that tests of other programs that
// record the shared test sink at the same time hear nothing of them.
AudioSetupSettings sinkSettings(int bufferFrames = 256) {
    AudioSetupSettings settings;
    settings.backend = AudioBackend::PulseAudio;
    settings.deviceName = kSink;
    settings.bufferFrames = bufferFrames;
    return settings;
}

// Recordings that are measured use a larger period, which a busy machine keeps up with.
constexpr int kSoundBufferFrames = 1024;

// ---------------------------------------------------------------------------------------------
// Device lists

TEST(DeviceLists, DefaultFirstThenEachInterfaceThenAsio) {
    TAVORN_REQUIRE_SOUND_SERVER();
    struct Case {
        const char* what;
        std::vector<AudioOutputDevice> (*list)(std::string&);
        const char* expectedDevice;
        const char* asioNote;
    };
    const Case cases[] = {
        {"output", &AudioEngine::enumerateOutputDevices, kSink,
         "ASIO requires a proprietary Steinberg ASIO SDK-enabled TAVORN build. The GPL ASIO SDK is intentionally "
         "not linked into the commercial application."},
        {"input", &AudioEngine::enumerateInputDevices, kSinkMonitor,
         "ASIO microphone capture requires a proprietary Steinberg ASIO SDK-enabled TAVORN build."},
    };
    for (const Case& c : cases) {
        std::string error = "stale text";
        const std::vector<AudioOutputDevice> list = c.list(error);
        EXPECT_TRUE(error.empty()) << c.what;
        ASSERT_GE(list.size(), 3u) << c.what;

        EXPECT_EQ(list.front().backend, AudioBackend::Default);
        EXPECT_EQ(list.front().name, "System Default");
        EXPECT_TRUE(list.front().isDefault && list.front().available);

        EXPECT_EQ(list.back().backend, AudioBackend::Asio);
        EXPECT_EQ(list.back().name, "ASIO");
        EXPECT_FALSE(list.back().available || list.back().isDefault);
        EXPECT_EQ(list.back().note, c.asioNote) << c.what;

        bool found = false;
        int lastOrder = 0;
        for (std::size_t i = 1; i + 1 < list.size(); ++i) {
            const AudioOutputDevice& entry = list[i];
            EXPECT_TRUE(entry.available && entry.note.empty()) << c.what << " " << entry.name;
            const int order = entry.backend == AudioBackend::PulseAudio ? 1
                : entry.backend == AudioBackend::Alsa                   ? 2
                : entry.backend == AudioBackend::Jack                   ? 3
                                                                        : 99;
            EXPECT_LE(lastOrder, order) << c.what << ": PulseAudio, then ALSA, then JACK";
            EXPECT_NE(order, 99) << c.what;
            lastOrder = order;
            if (entry.backend == AudioBackend::PulseAudio && entry.name == c.expectedDevice) {
                found = true;
                EXPECT_TRUE(entry.isDefault) << "the test sink is the server's default";
            }
        }
        EXPECT_TRUE(found) << c.what << " lists " << c.expectedDevice;
    }
}

// ---------------------------------------------------------------------------------------------
// Opening, closing and the error texts

TEST(Lifecycle, OutputAndMicrophoneTexts) {
    TAVORN_REQUIRE_SOUND_SERVER();
    NullSink quiet("tavorn_engine_quiet"); // a microphone that hears nothing of the other tests
    const std::string warning = "Audio output ready; microphone warning: ";
    struct Case {
        const char* what;
        void (*change)(AudioSetupSettings&);
        bool result;
        std::string error;
    };
    const Case cases[] = {
        {"named output", [](AudioSetupSettings&) {}, true, ""},
        {"exact System Default", [](AudioSetupSettings& s) { s.deviceName = "System Default"; }, true, ""},
        {"System Default in another case is a name", [](AudioSetupSettings& s) { s.deviceName = "system default"; },
         false, "The selected audio output device is no longer available: system default"},
        {"missing output", [](AudioSetupSettings& s) { s.deviceName = "No Such Sink"; }, false,
         "The selected audio output device is no longer available: No Such Sink"},
        {"ALSA without such a device", [](AudioSetupSettings& s) { s.backend = AudioBackend::Alsa; }, false,
         "The selected audio output device is no longer available: tavorn_test_sink"},
        {"interface that cannot open here", [](AudioSetupSettings& s) { s.backend = AudioBackend::Wasapi; }, false,
         "Unable to initialize audio backend WASAPI."},
        {"value outside the interfaces", [](AudioSetupSettings& s) { s.backend = static_cast<AudioBackend>(42); },
         false, "Unable to initialize audio backend System Default."},
        {"missing Mic 1",
         [](AudioSetupSettings& s) {
             s.vocal.microphones[0].enabled = true;
             s.vocal.microphones[0].backend = AudioBackend::PulseAudio;
             s.vocal.microphones[0].deviceName = "Gone Mic";
         },
         true, warning + "Mic 1: Selected microphone is no longer available: Gone Mic"},
        {"Mic 1 opens, Mic 2 missing",
         [](AudioSetupSettings& s) {
             s.vocal.microphones[0].enabled = true;
             s.vocal.microphones[0].deviceName = "Monitor of tavorn_engine_quiet";
             s.vocal.microphones[0].backend = AudioBackend::PulseAudio;
             s.vocal.microphones[1].enabled = true;
             s.vocal.microphones[1].backend = AudioBackend::PulseAudio;
             s.vocal.microphones[1].deviceName = "Gone Mic";
         },
         true, warning + "Mic 2: Selected microphone is no longer available: Gone Mic"},
        {"ASIO microphone",
         [](AudioSetupSettings& s) {
             s.vocal.microphones[0].enabled = true;
             s.vocal.microphones[0].backend = AudioBackend::Asio;
         },
         true,
         warning +
             "Mic 1: ASIO microphone capture is not available in this commercial build yet. Use "
             "WASAPI/DirectSound/WinMM or a proprietary ASIO-enabled build."},
        {"disabled microphones on ASIO and a missing device are not opened",
         [](AudioSetupSettings& s) {
             s.vocal.microphones[0].backend = AudioBackend::Asio;
             s.vocal.microphones[1].deviceName = "Gone Mic";
         },
         true, ""},
    };
    for (const Case& c : cases) {
        AudioSetupSettings settings = sinkSettings();
        c.change(settings);
        AudioEngine engine;
        std::string error = "stale";
        EXPECT_EQ(engine.initialize(settings, error), c.result) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(engine.initialized, c.result) << c.what;
        EXPECT_EQ(engine.deviceReady, c.result) << c.what;
        EXPECT_EQ(engine.contextReady, c.result) << c.what;
        if (!c.error.empty()) {
            EXPECT_FALSE(engine.mics[0].deviceReady || engine.mics[1].deviceReady) << c.what;
            EXPECT_FALSE(engine.mics[0].contextReady || engine.mics[1].contextReady) << c.what;
        }
        EXPECT_EQ(engine.setup(), AudioEngine::normalizedSetup(settings)) << c.what;
        engine.shutdown();
    }
}

TEST(Lifecycle, BufferSizesDefaultsAndRepeatedCalls) {
    TAVORN_REQUIRE_SOUND_SERVER();
    NullSink out("tavorn_engine_buffers");
    struct Case {
        int requested;
        int inForce;
    };
    for (const Case c : {Case{0, 0}, Case{1, 32}, Case{100000, 4096}}) {
        AudioSetupSettings settings = sinkSettings();
        settings.deviceName = out.name;
        settings.bufferFrames = c.requested;
        AudioEngine engine;
        std::string error;
        EXPECT_TRUE(engine.initialize(settings, error)) << c.requested << ": " << error;
        EXPECT_EQ(engine.setup().bufferFrames, c.inForce);
        engine.setCurrent(sineSong(1.0, 440.0f, 0.1f), 0.0, 0.0, -1.0);
        engine.play();
        EXPECT_TRUE(waitFor([&] { return engine.outputPositionSeconds() > 0.05; })) << c.requested << " renders";
    }

    AudioEngine engine;
    engine.shutdown(); // never opened: nothing to close
    std::string error;
    ASSERT_TRUE(engine.initialize(error)) << error;
    EXPECT_EQ(engine.setup(), AudioSetupSettings{});
    EXPECT_TRUE(engine.initialize(error)) << "a second initialize with the same settings is in place";
    EXPECT_TRUE(error.empty());
    engine.shutdown();
    engine.shutdown();
    EXPECT_FALSE(engine.initialized || engine.deviceReady || engine.contextReady);
    EXPECT_EQ(engine.setup(), AudioSetupSettings{}) << "shutdown keeps the last settings";

    ASSERT_TRUE(engine.initialize(sinkSettings(), error)) << error;
    EXPECT_EQ(engine.setup(), sinkSettings()) << "a new start takes the new settings";
}

// ---------------------------------------------------------------------------------------------
// Sound through the null sink

TEST(Sound, SongLevelAutomaticGainAndCrossfadeReachTheSink) {
    TAVORN_REQUIRE_SOUND_SERVER();
    // A sink of its own, so that other tests playing at the same time are not recorded.
    NullSink out("tavorn_engine_song_out");
    PulseStream recorder(ma_device_type_capture, out.monitor(), 20.0);
    ASSERT_TRUE(recorder.ok);
    AudioEngine engine;
    std::string error;
    AudioSetupSettings settings = sinkSettings(kSoundBufferFrames);
    settings.deviceName = out.name;
    ASSERT_TRUE(engine.initialize(settings, error)) << error;

    // Both tones measure below the -18 dBFS target: the first is raised by 5 dB, the second by 11 dB.
    const auto first = sineSong(1.0, 440.0f, 0.1f);
    const auto second = sineSong(1.0, 880.0f, 0.05f);
    engine.setCurrent(first, 0.0, 0.0, -1.0);
    engine.setNext(second, 300, 0.0, -1.0);
    const auto [currentGain, nextGain] =
        underLock(engine, [&] { return std::pair(engine.currentGain, engine.nextGain); });
    EXPECT_NEAR(currentGain, std::pow(10.0f, (-18.0f - first->rmsDb) / 20.0f), 1e-4f);
    EXPECT_NEAR(nextGain, std::pow(10.0f, (-18.0f - second->rmsDb) / 20.0f), 1e-4f);
    recorder.clear();
    engine.play();

    bool started = false;
    bool completed = false;
    ASSERT_TRUE(waitFor([&] {
        started = engine.consumeTransitionStarted() || started;
        completed = engine.consumeTransitionCompleted() || completed;
        return engine.consumeTrackEnded();
    })) << "the second song ends";
    EXPECT_TRUE(started);
    EXPECT_TRUE(completed);
    // Wait until the recording holds the whole show and some silence after it.
    const std::size_t window = 4800;
    std::vector<float> audio;
    ASSERT_TRUE(waitFor([&] {
        audio = recorder.take();
        const std::size_t frames = audio.size() / 2;
        return frames > 48000 * 2 && levelDb(audio, frames - window, window) < -60.0f;
    }));

    // Locate the music by its content on its own time line (the machine's dropouts cut out), so that a
    // late start of the stream does not matter; each song is judged by the median of its short windows.
    // A render that stalls again and again leaves more gaps than a busy machine does.
    const tavorn::testsupport::MusicTimeline music = withoutGaps(audio);
    const ::testing::AssertionResult cut = cutWithinBounds(music);
    std::printf("the machine's gaps: %s\n", cut.message());
    EXPECT_TRUE(cut) << "the render plays without stalling";
    audio = music.stereo;
    const std::size_t frames = audio.size() / 2;
    std::size_t onset = 0;
    while (onset < frames && std::fabs(audio[2 * onset]) < 0.01f)
        ++onset;
    std::size_t end = frames;
    while (end > onset && std::fabs(audio[2 * (end - 1)]) < 0.01f)
        --end;
    ASSERT_GT(end, onset + 48000 + 24000) << "the music was recorded";
    // Away from the 300 ms crossfade around the middle, each song plays alone at the target level.
    const std::size_t middle = onset + (end - onset) / 2;
    const std::size_t firstEnd = middle - 19200;
    const std::size_t secondStart = middle + 19200;
    const HeldTone firstHeard = heldTone(audio, onset + 2400, firstEnd - onset - 2400, 440.0);
    EXPECT_NEAR(firstHeard.levelDb, -18.0, 0.5);
    EXPECT_GT(firstHeard.share, 0.9) << firstHeard.account();
    EXPECT_LT(heldTone(audio, onset + 2400, firstEnd - onset - 2400, 880.0).share, 0.05);
    const HeldTone secondHeard = heldTone(audio, secondStart, end - 2400 - secondStart, 880.0);
    EXPECT_NEAR(secondHeard.levelDb, -18.0, 0.5);
    EXPECT_GT(secondHeard.share, 0.9) << secondHeard.account();
    EXPECT_LT(heldTone(audio, secondStart, end - 2400 - secondStart, 440.0).share, 0.05);
    bool bothTones = false;
    for (std::size_t at = onset; at + kWindow < end && !bothTones; at += kWindow / 4) {
        bothTones = toneShare(audio, at, kWindow, 440.0f) > 0.2f && toneShare(audio, at, kWindow, 880.0f) > 0.2f;
    }
    EXPECT_TRUE(bothTones) << "the crossfade mixes the two songs";
}

// A short period keeps the microphone's bursts well inside the ring's 2048-sample lag limit, so the
// reader does not drop a backlog in the middle of a measure.
AudioSetupSettings micSettings(const std::string& micDevice) {
    AudioSetupSettings settings = sinkSettings(256);
    MicInputSettings& mic = settings.vocal.microphones[0];
    mic.enabled = true;
    mic.backend = AudioBackend::PulseAudio;
    mic.deviceName = micDevice;
    mic.reverbSend = 0.0f;
    return settings;
}

TEST(Sound, MicrophoneReachesTheOutputAndSurvivesBeingUnplugged) {
    TAVORN_REQUIRE_SOUND_SERVER();
    NullSink feed("tavorn_mic_feed");
    NullSink out("tavorn_engine_mic_out");
    ASSERT_FALSE(feed.moduleId.empty() || out.moduleId.empty());
    PulseStream voice(ma_device_type_playback, feed.name, 20.0, 1000.0f, 0.25f);
    ASSERT_TRUE(voice.ok);
    PulseStream recorder(ma_device_type_capture, out.monitor(), 20.0);
    ASSERT_TRUE(recorder.ok);

    AudioEngine engine;
    std::string error;
    AudioSetupSettings settings = micSettings(feed.monitor());
    settings.deviceName = out.name;
    ASSERT_TRUE(engine.initialize(settings, error)) << error;
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(engine.mics[0].deviceReady);
    ASSERT_TRUE(waitFor([&] { return engine.mics[0].readIndex.load() > 9600; })) << "the render reads the mic";
    recorder.clear();
    ASSERT_TRUE(waitFor([&] { return recorder.frames() > 96000; }));
    const std::vector<float> audio = recorder.take();
    // The ring gives silence whenever the capture stream is late, which a slow build on a busy machine
    // makes common: two seconds of windows are judged by their best one. A gap only lowers a window's
    // level and tone share, so that window still shows any fault of gain, pan or routing.
    EXPECT_GT(sentToneShare(audio, 0, audio.size() / 2, 1000.0f, 1.0), 0.6f);
    // 0.25 amplitude at the centre pan: 0.177, about -18 dBFS of sine.
    EXPECT_NEAR(sentLevelDb(audio, 0, audio.size() / 2, 1.0), 20.0f * std::log10(0.25f * 0.70710677f / std::sqrt(2.0f)),
                1.0f);

    // The microphone goes away under a playing song: no crash, no deadlock, the song goes on.
    engine.setCurrent(sineSong(30.0, 440.0f, 0.1f), 0.0, 0.0, -1.0);
    engine.play();
    feed.unload();
    const double before = engine.outputPositionSeconds();
    EXPECT_TRUE(waitFor([&] { return engine.outputPositionSeconds() > before + 0.2; }));
    engine.shutdown();
    EXPECT_FALSE(engine.mics[0].deviceReady || engine.mics[0].contextReady);
}

// ---------------------------------------------------------------------------------------------
// Set-up changes

TEST(ApplySetup, ProcessingChangesInPlaceWithoutABreak) {
    TAVORN_REQUIRE_SOUND_SERVER();
    NullSink feed("tavorn_mic_feed2");
    NullSink out("tavorn_engine_in_place");
    AudioEngine engine;
    std::string error;
    AudioSetupSettings settings = micSettings(feed.monitor());
    settings.deviceName = out.name;
    ASSERT_TRUE(engine.initialize(settings, error)) << error;
    // 28 s left under a 30 s fade: the fade runs at once and lasts longer than any slow set-up change.
    engine.setCurrent(sineSong(30.0, 440.0f, 0.1f), 0.0, 0.0, -1.0);
    engine.setNext(sineSong(2.0, 440.0f, 0.1f), 30000, 0.0, -1.0);
    engine.seekOutputSeconds(2.0);
    engine.play();
    ASSERT_TRUE(waitFor([&] { return engine.consumeTransitionStarted(); }));
    const float gainBefore = underLock(engine, [&] { return engine.currentGain; });

    settings.dsp.limiterCeilingDb = -3.0f;
    settings.dsp.targetRmsDb = -12.0f;
    settings.vocal.microphones[0].gainDb = 6.0f;
    settings.vocal.microphones[0].pan = -0.5f;
    settings.vocal.microphones[0].bassEqDb = 4.0f;
    settings.vocal.reverbLevelDb = -3.0f;
    const double before = engine.outputPositionSeconds();
    ASSERT_TRUE(engine.applySetup(settings, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(engine.setup(), AudioEngine::normalizedSetup(settings));
    struct Slots {
        bool fading;
        float currentGain;
        float nextGain;
    };
    const Slots slots = underLock(engine, [&] { return Slots{engine.fading, engine.currentGain, engine.nextGain}; });
    EXPECT_TRUE(slots.fading) << "the fade goes on";
    EXPECT_NEAR(slots.currentGain, gainBefore * std::pow(10.0f, 6.0f / 20.0f), 1e-4f) << "gains follow at once";
    EXPECT_NEAR(slots.nextGain, slots.currentGain, 1e-6f);
    EXPECT_TRUE(engine.mics[0].deviceReady) << "microphones stay open";
    EXPECT_GE(engine.outputPositionSeconds(), before) << "no rewind";

    // Identical settings, and a buffer size that normalizes to the one in force: in place too.
    AudioSetupSettings same = settings;
    same.bufferFrames = 256;
    EXPECT_TRUE(engine.applySetup(same, error)) << error;
    AudioSetupSettings clamped = settings;
    clamped.bufferFrames = 5000;
    ASSERT_TRUE(engine.applySetup(clamped, error)) << error; // 4096: a reopen
    const double atReopen = engine.outputPositionSeconds();
    clamped.bufferFrames = 9000; // also 4096: in place
    EXPECT_TRUE(engine.applySetup(clamped, error)) << error;
    EXPECT_TRUE(waitFor([&] { return engine.outputPositionSeconds() > atReopen + 0.05; }))
        << "the song continues after the reopen";
    EXPECT_TRUE(engine.deviceReady);
}

TEST(ApplySetup, MicrophoneRoutingReopensOnlyTheMicrophones) {
    TAVORN_REQUIRE_SOUND_SERVER();
    NullSink feed("tavorn_mic_feed3");
    NullSink out("tavorn_engine_mic_routing");
    AudioEngine engine;
    std::string error;
    AudioSetupSettings settings = micSettings(out.monitor());
    settings.deviceName = out.name;
    ASSERT_TRUE(engine.initialize(settings, error)) << error;
    engine.setCurrent(sineSong(30.0, 440.0f, 0.1f), 0.0, 0.0, -1.0); // plays on through every reopening
    engine.play();
    ASSERT_TRUE(waitFor([&] { return engine.outputPositionSeconds() > 0.1; }));

    struct Case {
        const char* what;
        void (*change)(AudioSetupSettings&, const std::string&);
    };
    const Case cases[] = {
        {"new device for Mic 2",
         [](AudioSetupSettings& s, const std::string& monitor) {
             s.vocal.microphones[1].enabled = true;
             s.vocal.microphones[1].backend = AudioBackend::PulseAudio;
             s.vocal.microphones[1].deviceName = monitor;
         }},
        {"new device for a microphone that is off",
         [](AudioSetupSettings& s, const std::string&) {
             s.vocal.microphones[1].enabled = false;
             s.vocal.microphones[1].deviceName = "Somewhere Else";
         }},
    };
    for (const Case& c : cases) {
        c.change(settings, feed.monitor());
        const double before = engine.outputPositionSeconds();
        ASSERT_TRUE(engine.applySetup(settings, error)) << c.what << ": " << error;
        EXPECT_TRUE(engine.mics[0].deviceReady) << c.what;
        EXPECT_EQ(engine.mics[1].deviceReady, settings.vocal.microphones[1].enabled) << c.what;
        EXPECT_TRUE(waitFor([&] { return engine.outputPositionSeconds() > before + 0.05; }))
            << c.what << ": the song plays on";
    }
}

TEST(ApplySetup, FailedChangesRollBack) {
    TAVORN_REQUIRE_SOUND_SERVER();
    NullSink out("tavorn_engine_roll_back");
    AudioEngine engine;
    std::string error;
    AudioSetupSettings previous = sinkSettings();
    previous.deviceName = out.name;
    ASSERT_TRUE(engine.initialize(previous, error)) << error;
    engine.setCurrent(sineSong(30.0, 440.0f, 0.1f), 0.0, 0.0, -1.0); // plays on through every reopening
    engine.play();

    AudioSetupSettings missingOutput = previous;
    missingOutput.deviceName = "No Such Sink";
    EXPECT_FALSE(engine.applySetup(missingOutput, error));
    EXPECT_EQ(error, "The selected audio output device is no longer available: No Such Sink");
    EXPECT_EQ(engine.setup(), previous);
    EXPECT_TRUE(engine.deviceReady);

    // The new output opens, then Mic 1 fails: the new output is closed and the previous one reopened.
    AudioSetupSettings missingMic = previous;
    missingMic.bufferFrames = 512;
    missingMic.vocal.microphones[0].enabled = true;
    missingMic.vocal.microphones[0].backend = AudioBackend::PulseAudio;
    missingMic.vocal.microphones[0].deviceName = "Gone Mic";
    EXPECT_FALSE(engine.applySetup(missingMic, error));
    EXPECT_EQ(error, "Mic 1: Selected microphone is no longer available: Gone Mic");
    EXPECT_EQ(engine.setup(), previous);
    EXPECT_TRUE(engine.deviceReady);
    EXPECT_FALSE(engine.mics[0].deviceReady);
    const double before = engine.outputPositionSeconds();
    EXPECT_TRUE(waitFor([&] { return engine.outputPositionSeconds() > before + 0.05; })) << "sound again";
}

TEST(ApplySetup, LostOutputIsReopenedByTheNextSetup) {
    TAVORN_REQUIRE_SOUND_SERVER();
    NullSink extra("tavorn_extra_out");
    AudioEngine engine;
    std::string error;
    AudioSetupSettings previous = sinkSettings();
    previous.deviceName = extra.name;
    ASSERT_TRUE(engine.initialize(previous, error)) << error;

    // The previous output disappears, then a change to a missing device cannot be rolled back.
    extra.unload();
    AudioSetupSettings missing = previous;
    missing.deviceName = "No Such Sink";
    const std::string lost = "The selected audio output device is no longer available: tavorn_extra_out";
    EXPECT_FALSE(engine.applySetup(missing, error));
    EXPECT_EQ(error,
              "The selected audio output device is no longer available: No Such Sink"
              " Previous audio output could not be restored: " +
                  lost);
    EXPECT_FALSE(engine.deviceReady || engine.contextReady);
    EXPECT_TRUE(engine.initialized) << "the engine still counts as ready";
    EXPECT_EQ(engine.setup(), previous);

    // With no output running, even unchanged output settings try the output again and say so.
    EXPECT_FALSE(engine.applySetup(previous, error));
    EXPECT_EQ(error.rfind(lost, 0), 0u) << error;
    EXPECT_FALSE(engine.deviceReady);
    AudioSetupSettings processingOnly = previous;
    processingOnly.dsp.limiterCeilingDb = -2.0f;
    EXPECT_FALSE(engine.initialize(processingOnly, error)) << "initialize on a ready engine is applySetup";
    EXPECT_FALSE(engine.deviceReady);

    extra.load();
    ASSERT_FALSE(extra.moduleId.empty());
    EXPECT_TRUE(engine.applySetup(previous, error)) << error;
    EXPECT_TRUE(engine.deviceReady);
    engine.setCurrent(sineSong(1.0, 440.0f, 0.1f), 0.0, 0.0, -1.0);
    engine.play();
    EXPECT_TRUE(waitFor([&] { return engine.outputPositionSeconds() > 0.05; }));
}

} // namespace
} // namespace tavorn::audio
