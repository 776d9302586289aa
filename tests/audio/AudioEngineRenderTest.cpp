// The track player and the render, driven block by block without a device, and through miniaudio's
// null back end on a real device thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"

namespace tavorn::audio {
namespace {

// Saturated result for frame counts too large for 64 bits.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A prepared song whose every frame is (left, right).
std::shared_ptr<const AudioBuffer> constantSong(std::size_t frames, float left, float right, float rmsDb = -120.0f) {
    // Samples are interleaved, left at 2i and right at 2i + 1; rmsDb is stored as the song's
    // measured level, which the automatic level reads when it is enabled.
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        buffer->samples[2 * i] = left;
        buffer->samples[2 * i + 1] = right;
    }
    buffer->rmsDb = rmsDb;
    return buffer;
}

// A prepared song whose frame i carries (i + 1) / scale on both sides, so the output names the frame.
std::shared_ptr<const AudioBuffer> countingSong(std::size_t frames, float scale = 1.0e6f) {
    // Frame i carries i + 1, so even frame 0 differs from silence; with the default scale frame 99
    // gives 1.0e-4, and a song built with scale 1.0e3 is a thousand times louder, which tells two
    // songs apart.
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        buffer->samples[2 * i] = static_cast<float>(i + 1) / scale;
        buffer->samples[2 * i + 1] = static_cast<float>(i + 1) / scale;
    }
    return buffer;
}

// Settings under which the output equals the music plus the dry microphones exactly.
AudioSetupSettings transparentSettings() {
    AudioSetupSettings settings;
    settings.dsp.limiterEnabled = false;
    settings.dsp.autoLevelEnabled = false;
    settings.vocal.reverb.enabled = false;
    return settings;
}

// Takes the settings over without any device: an ASIO output is refused before anything opens, and
// the engine keeps the settings it was given.
void takeSettingsWithoutDevice(AudioEngine& engine, AudioSetupSettings settings) {
    // Whatever backend the caller chose is replaced, so the settings' own backend never reaches
    // initialize.
    settings.backend = AudioBackend::Asio;
    std::string error;
    ASSERT_FALSE(engine.initialize(settings, error));
    ASSERT_EQ(error,
              "ASIO is not available in this commercial build yet. A proprietary Steinberg ASIO "
              "SDK-enabled build is required.");
}

std::vector<float> render(AudioEngine& engine, unsigned frames) {
    // Filled with -99 so that any sample renderAudio leaves unwritten stands out instead of
    // passing for silence.
    std::vector<float> out(frames * 2, -99.0f);
    engine.renderAudio(out.data(), frames);
    return out;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { takeSettingsWithoutDevice(engine, transparentSettings()); }
    AudioEngine engine;
};

// ---------------------------------------------------------------------------------------------
// Frame arithmetic

TEST(FrameArithmetic, SecondsToFrame) {
    struct Case {
        const char* what;
        double seconds;
        std::uint64_t frame;
    };
    // At 48000 frames a second with halves rounded up, 1/256 s is 187.5 frames and gives 188.
    // 1.0e14 s is 4.8e18 frames, below 2^64 (about 1.8e19), while 1.0e15 s is 4.8e19 frames and
    // saturates. Not-a-number, infinite and negative times all give frame 0.
    const Case cases[] = {
        {"not a number", std::nan(""), 0},
        {"infinite", std::numeric_limits<double>::infinity(), 0},
        {"negative", -1.0, 0},
        {"zero", 0.0, 0},
        {"below half a frame", 1.0e-6, 0},
        {"exact half rounds up", 1.0 / 256.0, 188}, // 187.5 frames
        {"exact half rounds up again", 3.0 / 256.0, 563}, // 562.5 frames
        {"one second", 1.0, 48000},
        {"overflow", 1.0e300, kMax},
        {"past 2^64 frames", 1.0e15, kMax},
        {"large but below 2^64 frames", 1.0e14, 4800000000000000000ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioEngine::secondsToFrame(c.seconds), c.frame) << c.what;
    }
}

TEST(FrameArithmetic, ClampEndFrame) {
    const auto song = constantSong(48000, 0.0f, 0.0f);
    struct Case {
        const char* what;
        double endSeconds;
        std::uint64_t frame;
    };
    // For a 48000-frame song, a negative, not-a-number or overflowing end stands for the song's
    // last frame, an end past the song is clamped to it, and an end of zero is kept, leaving
    // nothing to play.
    const Case cases[] = {
        {"negative means the end", -1.0, 48000},
        {"not a number means the end", std::nan(""), 48000},
        {"overflow means the end", 1.0e300, 48000},
        {"zero is an empty range", 0.0, 0},
        {"inside", 0.5, 24000},
        {"past the end", 2.0, 48000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioEngine::clampEndFrame(song, c.endSeconds), c.frame) << c.what;
    }
    // Without a song there is nothing to clamp to, so any end gives 0.
    EXPECT_EQ(AudioEngine::clampEndFrame(nullptr, 1.0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Play ranges

TEST_F(RenderTest, SetCurrentBringsTimesIntoTheRange) {
    const auto song = constantSong(48000, 0.5f, 0.5f);
    struct Case {
        const char* what;
        double position, start, end;
        std::uint64_t startFrame, frame, endFrame;
    };
    // Each time becomes a frame, then the start is held at or below the end and the position is
    // held inside the range. Worked case: a start of 0.9 s is frame 43200 and an end of 0.5 s is
    // frame 24000, so the start drops to 24000 and position 0 rises to it. Non-finite times fall
    // back to the song's start and end.
    const Case cases[] = {
        {"whole song", 0.0, 0.0, -1.0, 0, 0, 48000},
        {"position before the start", 0.1, 0.25, -1.0, 12000, 12000, 48000},
        {"position inside", 0.5, 0.25, 0.75, 12000, 24000, 36000},
        {"position past the end", 0.9, 0.25, 0.75, 12000, 36000, 36000},
        {"start past the end", 0.0, 0.9, 0.5, 24000, 24000, 24000},
        {"non-finite times", std::nan(""), -std::numeric_limits<double>::infinity(), std::nan(""), 0, 0, 48000},
    };
    for (const Case& c : cases) {
        engine.setCurrent(song, c.position, c.start, c.end);
        EXPECT_EQ(engine.currentStartFrame, c.startFrame) << c.what;
        EXPECT_EQ(engine.currentFrame, c.frame) << c.what;
        EXPECT_EQ(engine.currentEndFrame, c.endFrame) << c.what;
        EXPECT_DOUBLE_EQ(engine.outputPositionSeconds(), static_cast<double>(c.frame) / 48000.0) << c.what;
    }
    engine.setCurrent(nullptr, 1.0, 1.0, 1.0);
    EXPECT_EQ(engine.currentEndFrame, 0u);
    EXPECT_EQ(engine.currentFrame, 0u);
}

TEST_F(RenderTest, EmptyRangeEndsInTheNextBlock) {
    // Start and end are both frame 0, so the range is empty from the outset.
    engine.setCurrent(constantSong(4800, 0.5f, 0.5f), 0.0, 0.0, 0.0);
    engine.play();
    // One 64-frame block is enough for the engine to notice the empty range, raise the track-ended
    // event, drop playing and output silence.
    const auto out = render(engine, 64);
    EXPECT_TRUE(engine.consumeTrackEnded());
    EXPECT_FALSE(engine.consumeTrackEnded()) << "consuming clears the event";
    EXPECT_FALSE(engine.playing.load());
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(RenderTest, SongPlaysToItsEndThenStops) {
    engine.setCurrent(countingSong(100), 0.0, 0.0, -1.0);
    // Before play the song is loaded, but the engine writes zeros rather than leaving the -99
    // filler.
    EXPECT_TRUE(render(engine, 8)[0] == 0.0f) << "stopped engine renders no music";
    engine.play();
    // The 100-frame song fits in one 128-frame block: frames 0 to 99 carry it, the last 28 frames
    // are zeros, and the end is reported within this same block.
    const auto out = render(engine, 128);
    for (unsigned i = 0; i < 100; ++i) {
        ASSERT_FLOAT_EQ(out[2 * i], static_cast<float>(i + 1) / 1.0e6f) << i;
        ASSERT_EQ(out[2 * i], out[2 * i + 1]);
    }
    for (unsigned i = 100; i < 128; ++i) {
        ASSERT_EQ(out[2 * i], 0.0f) << i;
    }
    EXPECT_TRUE(engine.consumeTrackEnded());
    EXPECT_FALSE(engine.playing.load());
    // The position stops at the range end, 100 frames, not at the 128 frames rendered.
    EXPECT_DOUBLE_EQ(engine.outputPositionSeconds(), 100.0 / 48000.0);
}

TEST(AutomaticLevel, SongGainFollowsItsMeasuredLevel) {
    AudioSetupSettings settings = transparentSettings();
    settings.dsp.autoLevelEnabled = true; // target -18, boost and cut 12 dB
    AudioEngine engine;
    takeSettingsWithoutDevice(engine, settings);
    struct Case {
        const char* what;
        float rmsDb;
        float gainDb;
    };
    // Gain is the target minus the measured level, held within 12 dB: -40 would need +22 and gets
    // +12, -10 gets -8, and -60 lies below the floor, so no gain is applied.
    const Case cases[] = {{"quiet song is raised by the most", -40.0f, 12.0f},
                          {"loud song is cut", -10.0f, -8.0f},
                          {"below the analysis floor", -60.0f, 0.0f}};
    for (const Case& c : cases) {
        // The same engine serves every case; each setCurrent replaces the song, so the gain
        // follows the newest song's rmsDb.
        engine.setCurrent(constantSong(4800, 0.01f, 0.01f, c.rmsDb), 0.0, 0.0, -1.0);
        engine.play();
        const auto out = render(engine, 16);
        // out[10] is the left sample of frame 5. A gain of -8 dB is a factor of 10^(-8/20), about
        // 0.398.
        EXPECT_NEAR(out[10], 0.01f * std::pow(10.0f, c.gainDb / 20.0f), 1e-6f) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Crossfade and hand-over

// Renders one frame at a time and records the frames at which the events came.
struct EventTrace {
    // Each index is the first frame after whose render the event was pending; -1 means the event
    // never came.
    long started = -1;
    long completed = -1;
    long ended = -1;
    std::vector<float> left, right;
    std::vector<double> position;
};

// Rendering one frame per call pins each event to a single frame; later repeats of an event are
// drained but not recorded.
EventTrace traceFrames(AudioEngine& engine, unsigned frames) {
    EventTrace trace;
    for (unsigned i = 0; i < frames; ++i) {
        float frame[2];
        engine.renderAudio(frame, 1);
        trace.left.push_back(frame[0]);
        trace.right.push_back(frame[1]);
        trace.position.push_back(engine.outputPositionSeconds());
        if (engine.consumeTransitionStarted() && trace.started < 0)
            trace.started = i;
        if (engine.consumeTransitionCompleted() && trace.completed < 0)
            trace.completed = i;
        if (engine.consumeTrackEnded() && trace.ended < 0)
            trace.ended = i;
    }
    return trace;
}

TEST_F(RenderTest, CrossfadeIsLinearAndHandsOverAtTheEnd) {
    // Current song on the left, next song on the right: each side shows one song's weight.
    engine.setCurrent(constantSong(48000, 1.0f, 0.0f), 47000.0 / 48000.0, 0.0, -1.0);
    engine.setNext(constantSong(48000, 0.0f, 1.0f), 10, 0.25, -1.0); // 480 frames from frame 12000
    engine.play();
    // 1100 frames cover the 520 frames before the fade, the 480-frame fade and 100 frames of the
    // next song alone.
    const EventTrace trace = traceFrames(engine, 1100);

    // 1000 frames remain; the fade starts when 480 remain.
    ASSERT_EQ(trace.started, 520);
    // On the first faded frame the incoming weight is 0, so the outgoing song still plays at full
    // level.
    EXPECT_FLOAT_EQ(trace.left[520], 1.0f);
    EXPECT_FLOAT_EQ(trace.right[520], 0.0f);
    // The incoming weight grows by 1/480 per frame. 240 frames in it is 0.5, and on the last faded
    // frame, index 999, it is 479/480, with the two weights summing to 1.
    EXPECT_FLOAT_EQ(trace.right[520 + 240], 0.5f);
    EXPECT_NEAR(trace.right[999], 1.0f - 1.0f / 480.0f, 1e-6f);
    EXPECT_NEAR(trace.left[999] + trace.right[999], 1.0f, 1e-6f);
    EXPECT_DOUBLE_EQ(trace.position[999], 1.0) << "during the fade the position is the outgoing song's";

    // Index 1000 is the hand-over. The outgoing song is used up and the next song plays alone at
    // full weight. Its position counts from frame 12000, plus the 480 frames it played during the
    // fade, plus this one.
    ASSERT_EQ(trace.completed, 1000);
    EXPECT_EQ(trace.left[1000], 0.0f);
    EXPECT_EQ(trace.right[1000], 1.0f);
    EXPECT_DOUBLE_EQ(trace.position[1000], (12000.0 + 480.0 + 1.0) / 48000.0);
    // A hand-over is not a track end: playing stays on, and the next slot and the fade length are
    // cleared.
    EXPECT_EQ(trace.ended, -1);
    EXPECT_TRUE(engine.playing.load());
    EXPECT_EQ(engine.nextTrack, nullptr);
    EXPECT_EQ(engine.fadeFrames, 0u);
}

TEST_F(RenderTest, GaplessHandOverFollowsTheLastFrame) {
    engine.setCurrent(countingSong(10), 0.0, 0.0, -1.0);
    engine.setNext(countingSong(10, 1.0e3f), 0, 0.0, -1.0);
    engine.play();
    const EventTrace trace = traceFrames(engine, 12);
    EXPECT_FLOAT_EQ(trace.left[9], 10.0f / 1.0e6f);
    EXPECT_FLOAT_EQ(trace.left[10], 1.0f / 1.0e3f) << "the next song's first frame comes next";
    // With no fade there is no transition-started event. Completion is reported on the frame that
    // plays the next song's first sample.
    EXPECT_EQ(trace.completed, 10);
    EXPECT_EQ(trace.started, -1);
}

TEST_F(RenderTest, FadeLongerThanWhatRemainsStartsPartlyFadedIn) {
    // 10 frames remain; two are rendered before the next song is set, which leaves 8.
    engine.setCurrent(constantSong(48000, 1.0f, 0.0f), 47990.0 / 48000.0, 0.0, -1.0);
    engine.play();
    render(engine, 2);
    // 4000 ms is 192000 frames, far more than the 8 left, so the fade begins at once as if 191992
    // of its frames had already passed, giving an incoming weight of 1 - 8/192000.
    engine.setNext(constantSong(48000, 0.0f, 1.0f), 4000, 0.0, -1.0);
    const EventTrace trace = traceFrames(engine, 9);
    EXPECT_EQ(trace.started, 0);
    EXPECT_NEAR(trace.right[0], 1.0f - 8.0f / 192000.0f, 1e-6f);
}

TEST_F(RenderTest, NewNextSongDuringTheFadeEntersAtTheCurrentWeight) {
    engine.setCurrent(constantSong(48000, 1.0f, 0.0f), 47000.0 / 48000.0, 0.0, -1.0);
    engine.setNext(constantSong(48000, 0.0f, 0.25f), 10, 0.0, -1.0);
    engine.play();
    EventTrace first = traceFrames(engine, 760); // 240 frames remain, halfway through the fade
    ASSERT_EQ(first.started, 520);
    // The replacement arrives with 240 frames left and weight 0.5. It counts frames at scale 1e3,
    // and because the current song is silent on the right, the right side shows this song alone,
    // times its weight; the fade then finishes over those 240 frames rather than a fresh 480.
    engine.setNext(countingSong(48000, 1.0e3f), 10, 0.0, -1.0);
    const EventTrace second = traceFrames(engine, 241);
    EXPECT_EQ(second.started, 0) << "the fade starts again with the new song";
    EXPECT_NEAR(second.right[0], 0.5f * (1.0f / 1.0e3f), 1e-7f) << "its own first frame, at weight 0.5";
    EXPECT_EQ(second.completed, 240);
    EXPECT_FLOAT_EQ(second.right[240], 241.0f / 1.0e3f) << "after 240 faded frames it goes on alone";
}

TEST_F(RenderTest, NextSongShorterThanTheFadeEndsInsteadOfHandingOver) {
    // Exactly 480 frames remain, the whole 10 ms fade, so the fade starts on the first frame and
    // the next song's 100 frames run out long before it ends.
    engine.setCurrent(constantSong(48000, 1.0f, 0.0f), 47520.0 / 48000.0, 0.0, -1.0);
    engine.setNext(constantSong(100, 0.0f, 1.0f), 10, 0.0, -1.0);
    engine.play();
    const EventTrace trace = traceFrames(engine, 500);
    EXPECT_EQ(trace.started, 0);
    EXPECT_GT(trace.right[99], 0.0f);
    EXPECT_EQ(trace.right[100], 0.0f) << "silent once its range is used up";
    // With the next song used up, reaching the current song's end counts as a track end at index
    // 480, not a hand-over, and playing stops.
    EXPECT_EQ(trace.ended, 480);
    EXPECT_EQ(trace.completed, -1);
    EXPECT_FALSE(engine.playing.load());
}

TEST_F(RenderTest, PauseHoldsBothSongsDuringTheFade) {
    engine.setCurrent(constantSong(48000, 1.0f, 0.0f), 47000.0 / 48000.0, 0.0, -1.0);
    engine.setNext(constantSong(48000, 0.0f, 1.0f), 10, 0.0, -1.0);
    engine.play();
    // 700 frames in, the fade that began at 520 stands at 180 of its 480 frames.
    traceFrames(engine, 700);
    const std::uint64_t current = engine.currentFrame;
    const std::uint64_t next = engine.nextFrame;
    engine.pause();
    const auto silent = render(engine, 256);
    EXPECT_EQ(silent[100], 0.0f);
    EXPECT_EQ(engine.currentFrame, current);
    EXPECT_EQ(engine.nextFrame, next);
    engine.play();
    const EventTrace resumed = traceFrames(engine, 1);
    // The resumed frame has weight 180/480, written as 1 - 300/480 for the 300 fade frames still
    // to come.
    EXPECT_NEAR(resumed.right[0], 1.0f - 300.0f / 480.0f, 1e-6f) << "the fade goes on where it stood";
}

TEST_F(RenderTest, StopAndSeekRewindAndCancelTheFade) {
    // The range starts at 0.25 s (frame 12000); the next song's range starts at 0.5 s (frame
    // 24000), with a 480-frame fade.
    engine.setCurrent(constantSong(48000, 1.0f, 0.0f), 0.5, 0.25, -1.0);
    engine.setNext(constantSong(48000, 0.0f, 1.0f), 10, 0.5, -1.0);
    // Seeking to frame 47000 leaves 1000 frames, as in the crossfade test, so the fade starts
    // after 520 frames.
    engine.seekOutputSeconds(47000.0 / 48000.0);
    engine.play();
    traceFrames(engine, 600);
    ASSERT_TRUE(engine.fading);

    // A seek during the fade cancels it and puts the next song back at its range start.
    engine.seekOutputSeconds(47000.0 / 48000.0);
    EXPECT_FALSE(engine.fading);
    EXPECT_EQ(engine.nextFrame, 24000u);
    EXPECT_TRUE(engine.playing.load()) << "seek keeps the transport";
    const EventTrace again = traceFrames(engine, 600);
    EXPECT_EQ(again.started, 520) << "the fade comes again at the same point";

    // Stop returns the current song to its range start, 12000, keeps the armed next song at 24000,
    // and reports a position of 0.25 s.
    engine.stop();
    EXPECT_FALSE(engine.playing.load());
    EXPECT_EQ(engine.currentFrame, 12000u);
    EXPECT_EQ(engine.nextFrame, 24000u);
    EXPECT_NE(engine.nextTrack, nullptr) << "the next song stays armed";
    EXPECT_DOUBLE_EQ(engine.outputPositionSeconds(), 0.25);
    EXPECT_FALSE(engine.consumeTransitionStarted());

    struct Case {
        const char* what;
        double seconds;
        std::uint64_t frame;
    };
    // Seeks are clamped to the current range, 12000 to 48000: a non-finite time goes to the range
    // start and an overflowing one to the range end.
    const Case seeks[] = {{"not finite", std::nan(""), 12000},
                          {"before the start", 0.1, 12000},
                          {"inside", 0.5, 24000},
                          {"past the end", 5.0, 48000},
                          {"overflow", 1.0e300, 48000}};
    for (const Case& c : seeks) {
        engine.seekOutputSeconds(c.seconds);
        EXPECT_EQ(engine.currentFrame, c.frame) << c.what;
    }

    AudioEngine empty;
    empty.seekOutputSeconds(3.0);
    EXPECT_EQ(empty.currentFrame, 0u);
    EXPECT_EQ(empty.outputPositionSeconds(), 0.0);
}

TEST_F(RenderTest, ClearNextLeavesTheCurrentSongPlaying) {
    engine.setCurrent(constantSong(1000, 1.0f, 0.0f), 0.0, 0.0, -1.0);
    // 100 ms is 4800 frames, more than the song's 1000, so the fade runs from the first frame.
    engine.setNext(constantSong(1000, 0.0f, 1.0f), 100, 0.0, -1.0);
    engine.play();
    traceFrames(engine, 950);
    // Removing the next song mid-fade also ends the fade, so the current song jumps back to full
    // weight instead of finishing its fade-out.
    engine.clearNext();
    EXPECT_FALSE(engine.fading);
    EXPECT_EQ(engine.nextGain, 1.0f);
    const EventTrace trace = traceFrames(engine, 60);
    EXPECT_EQ(trace.right[0], 0.0f);
    EXPECT_EQ(trace.left[0], 1.0f);
    // The 50 remaining frames play, and the end is reported at index 50, the first frame with
    // nothing left.
    EXPECT_EQ(trace.ended, 50);
}

// ---------------------------------------------------------------------------------------------
// Microphones

TEST(MicrophoneRing, WriterAndReader) {
    auto mic = std::make_unique<AudioEngine::MicRuntime>();
    EXPECT_EQ(AudioEngine::readMicSample(*mic), 0.0f) << "empty ring gives silence";
    EXPECT_EQ(mic->readIndex.load(), 0u);

    const float three[] = {0.1f, 0.2f, 0.3f};
    AudioEngine::writeMicSamples(*mic, three, 3);
    EXPECT_EQ(AudioEngine::readMicSample(*mic), 0.1f);
    EXPECT_EQ(AudioEngine::readMicSample(*mic), 0.2f);
    EXPECT_EQ(AudioEngine::readMicSample(*mic), 0.3f);
    EXPECT_EQ(AudioEngine::readMicSample(*mic), 0.0f);

    // Over-filling drops the rest of the block.
    std::vector<float> many(20000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<float>(i);
    // Three samples were written and read, so both indices are at 3. The ring takes 16384 of the
    // 20000 samples and the write index ends at 16387; the other 3616 samples are dropped.
    AudioEngine::writeMicSamples(*mic, many.data(), static_cast<unsigned>(many.size()));
    EXPECT_EQ(mic->writeIndex.load(), 3u + 16384u);

    // A backlog beyond 2048 samples jumps to 256 samples of lag.
    EXPECT_EQ(AudioEngine::readMicSample(*mic), static_cast<float>(16384 - 256));
    // The backlog was 16384, more than 2048, so the read index jumped to 16387 - 256 = 16131,
    // which holds many[16128]; reading that sample leaves 255 behind.
    EXPECT_EQ(mic->writeIndex.load() - mic->readIndex.load(), 255u);
    // Within 2048 samples nothing is dropped.
    const float more[] = {7.0f};
    AudioEngine::writeMicSamples(*mic, more, 1);
    // After the new sample the backlog is 256, within 2048, so the read just takes the next sample
    // in order, many[16129].
    EXPECT_EQ(AudioEngine::readMicSample(*mic), static_cast<float>(16384 - 255));
}

// Only microphone 0 is enabled; its 20 Hz high-pass is what the mix test models.
AudioSetupSettings oneMicSettings(float pan, bool mute) {
    AudioSetupSettings settings = transparentSettings();
    MicInputSettings& mic = settings.vocal.microphones[0];
    mic.enabled = true;
    mic.pan = pan;
    mic.mute = mute;
    mic.highPassHz = 20.0f;
    return settings;
}

TEST(MicrophoneMix, PanGainAndHighPass) {
    struct Case {
        const char* what;
        float pan;
        float leftShare, rightShare;
    };
    // At the centre each side gets √½, the equal-power share; at either side everything goes one
    // way, and a pan of 3 acts as 1.
    const Case cases[] = {{"centre", 0.0f, 0.70710677f, 0.70710677f},
                          {"left", -1.0f, 1.0f, 0.0f},
                          {"right", 1.0f, 0.0f, 1.0f},
                          {"beyond right is right", 3.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        AudioEngine engine;
        takeSettingsWithoutDevice(engine, oneMicSettings(c.pan, false));
        const float impulse[] = {1.0f};
        // No song is set and play is never called, yet the microphone is still mixed into the
        // output.
        AudioEngine::writeMicSamples(engine.mics[0], impulse, 1);
        const auto out = render(engine, 2);
        // First sample through the 20 Hz high-pass: x * rc / (dt + rc).
        const float rc = 1.0f / (20.0f * 6.2831855f);
        // rc = 1/(2π·20) ≈ 0.0079577 s and dt = 1/48000 ≈ 2.0833e-5 s, so a unit impulse gives y ≈
        // 0.99739.
        const float y = rc / (2.0833333e-5f + rc);
        EXPECT_NEAR(out[0], y * c.leftShare, 1e-6f) << c.what;
        EXPECT_NEAR(out[1], y * c.rightShare, 1e-6f) << c.what;
        EXPECT_LT(out[2] + out[3], 0.0f) << c.what << ": the high-pass swings back after the impulse";
    }
}

TEST(MicrophoneMix, MutedMicrophoneDrainsItsRing) {
    AudioEngine engine;
    takeSettingsWithoutDevice(engine, oneMicSettings(0.0f, true));
    std::vector<float> tone(512, 0.5f);
    AudioEngine::writeMicSamples(engine.mics[0], tone.data(), 512);
    // One sample is read per frame even while muted, so 512 frames leave the read index at 512.
    const auto out = render(engine, 512);
    for (float sample : out) {
        ASSERT_EQ(sample, 0.0f);
    }
    EXPECT_EQ(engine.mics[0].readIndex.load(), 512u) << "a muted microphone keeps its ring drained";
}

TEST(MicrophoneMix, DisabledMicrophoneIsNotRead) {
    AudioEngine engine;
    takeSettingsWithoutDevice(engine, transparentSettings());
    const float sample[] = {0.5f};
    // Microphone 1 stays disabled under transparent settings, so the sample written to it is never
    // read.
    AudioEngine::writeMicSamples(engine.mics[1], sample, 1);
    EXPECT_EQ(render(engine, 1)[0], 0.0f);
    EXPECT_EQ(engine.mics[1].readIndex.load(), 0u);
}

TEST(MonoOutput, BothSidesEqualAfterTheLimiter) {
    // A voice panned hard left and a song with unequal sides would give different sides without
    // the mono step.
    AudioSetupSettings settings = oneMicSettings(-1.0f, false);
    settings.vocal.monoOutput = true;
    settings.dsp.limiterEnabled = true;
    AudioEngine engine;
    takeSettingsWithoutDevice(engine, settings);
    engine.setCurrent(constantSong(4800, 0.9f, -0.3f), 0.0, 0.0, -1.0);
    engine.play();
    std::vector<float> voice(256, 0.4f);
    AudioEngine::writeMicSamples(engine.mics[0], voice.data(), 256);
    const auto out = render(engine, 256);
    for (unsigned i = 0; i < 256; ++i) {
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
    }
    EXPECT_GT(out[2], 0.0f);
}

// ---------------------------------------------------------------------------------------------
// On a device thread: miniaudio's null back end calls the engine's playback callback.

class NullDevice {
public:
    explicit NullDevice(AudioEngine& engine) {
        const ma_backend backend = ma_backend_null;
        ok = ma_context_init(&backend, 1, nullptr, &context) == MA_SUCCESS;
        if (!ok)
            return;
        ma_device_config config = ma_device_config_init(ma_device_type_playback);
        config.playback.format = ma_format_f32;
        config.playback.channels = 2;
        config.sampleRate = 48000;
        config.periodSizeInFrames = 256;
        config.dataCallback = &AudioEngine::dataCallback;
        config.pUserData = &engine;
        ok = ma_device_init(&context, &config, &device) == MA_SUCCESS && ma_device_start(&device) == MA_SUCCESS;
    }
    ~NullDevice() {
        ma_device_uninit(&device);
        ma_context_uninit(&context);
    }
    bool ok = false;

private:
    ma_context context{};
    ma_device device{};
};

// Polls until the condition holds; the limit is only reached by a hang, never by a slow machine.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
    // The condition is checked before the first sleep, so one that already holds returns at once;
    // otherwise it is polled every 2 ms until the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(NullBackEnd, TransportAndSongOperationsWhileTheDeviceRenders) {
    AudioEngine engine;
    takeSettingsWithoutDevice(engine, AudioSetupSettings{});
    NullDevice device(engine);
    ASSERT_TRUE(device.ok);

    engine.setCurrent(constantSong(48000 * 4, 0.1f, 0.1f, -30.0f), 0.0, 0.0, -1.0);
    engine.play();
    ASSERT_TRUE(waitFor([&] { return engine.outputPositionSeconds() > 0.02; })) << "the device renders";

    // Owner-thread operations racing the render: none may deadlock or break the invariants.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int round = 0;
    while (std::chrono::steady_clock::now() < until) {
        // Five operations in rotation, roughly one per millisecond, each issued from this thread
        // while the device thread renders.
        switch (round++ % 5) {
        case 0:
            engine.setNext(constantSong(4800, 0.2f, 0.2f), 4000, 0.0, -1.0);
            break;
        case 1:
            // 3.99 s lies 480 frames before the end of the 192000-frame song, so if a next song is
            // armed its 4000 ms fade is already under way.
            engine.seekOutputSeconds(3.99);
            break;
        case 2:
            engine.pause();
            engine.play();
            break;
        case 3:
            engine.clearNext();
            break;
        case 4:
            (void)engine.setup();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine.stop();
    EXPECT_EQ(engine.outputPositionSeconds(), 0.0);

    // A short song ends on its own, on the device thread.
    engine.setCurrent(constantSong(2400, 0.1f, 0.1f), 0.0, 0.0, -1.0);
    engine.play();
    EXPECT_TRUE(waitFor([&] { return engine.consumeTrackEnded(); }));
    EXPECT_FALSE(engine.playing.load());
}

} // namespace
} // namespace tavorn::audio
