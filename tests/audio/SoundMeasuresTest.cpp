// The measures that judge recorded sound, on signals made here: the dropouts a loaded machine puts into
// a recording (silence, a lost stretch, a period played twice) leave a right tone, key, length and
// fade right; a wrong key (a quarter-tone off too), a missing tone, a wrong tempo, a misplaced fade and
// a player that stalls again and again still show.
#include "support/SoundMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tavorn::testsupport;

constexpr double kPi = 3.141592653589793;

std::size_t framesOf(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kSoundRate)); }

// A song as the sink would hear it: a tone from `start` for `seconds`, faded out linearly over its last
// `fadeOut` seconds and in over its first `fadeIn`, added into `stereo`.
void addTone(std::vector<float>& stereo, double start, double seconds, double hz, double fadeIn = 0.0,
             double fadeOut = 0.0, double amplitude = 0.3) {
    const std::size_t first = framesOf(start), count = framesOf(seconds);
    if (stereo.size() < 2 * (first + count)) {
        stereo.resize(2 * (first + count), 0.0f);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSoundRate;
        double gain = 1.0;
        if (fadeIn > 0.0 && t < fadeIn) {
            gain = t / fadeIn;
        }
        if (fadeOut > 0.0 && t > seconds - fadeOut) {
            gain = std::min(gain, (seconds - t) / fadeOut);
        }
        const auto v = static_cast<float>(amplitude * gain * std::sin(2.0 * kPi * hz * t));
        stereo[2 * (first + i)] += v;
        stereo[2 * (first + i) + 1] += v;
    }
}

// What a loaded machine does to a recording at `at` seconds.
using Dropout = std::function<void(std::vector<float>&)>;
Dropout silence(double at, double seconds) {
    return [=](std::vector<float>& s) {
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(2 * framesOf(at)), 2 * framesOf(seconds), 0.0f);
    };
}
Dropout lost(double at, double seconds) {
    return [=](std::vector<float>& s) {
        const auto from = s.begin() + static_cast<std::ptrdiff_t>(2 * framesOf(at));
        s.erase(from, from + static_cast<std::ptrdiff_t>(2 * framesOf(seconds)));
    };
}
// A short gap every `every` seconds over [from, to), after each of which the music goes on `skipped`
// seconds further on: what a busy machine does to a stream that keeps falling behind.
std::vector<Dropout> gapsEvery(double from, double to, double every, double seconds, double skipped) {
    std::vector<Dropout> dropouts;
    for (double at = from; at < to; at += every) {
        dropouts.push_back(silence(at, seconds));
        dropouts.push_back(lost(at + seconds, skipped));
    }
    return dropouts;
}
Dropout periodTwice(double at, std::size_t frames = 1024) {
    return [=](std::vector<float>& s) {
        const auto end = static_cast<std::ptrdiff_t>(2 * framesOf(at));
        const std::vector<float> period(s.begin() + end - static_cast<std::ptrdiff_t>(2 * frames), s.begin() + end);
        s.insert(s.begin() + end, period.begin(), period.end());
    };
}

// A player that stalls: after every `on` seconds of music, `off` seconds of silence, the music going on
// where it stopped.
Dropout stalls(double on, double off) {
    return [=](std::vector<float>& s) {
        std::vector<float> stalled;
        for (std::size_t at = 0; at < s.size(); at += 2 * framesOf(on)) {
            const std::size_t end = std::min(s.size(), at + 2 * framesOf(on));
            stalled.insert(stalled.end(), s.begin() + static_cast<std::ptrdiff_t>(at),
                           s.begin() + static_cast<std::ptrdiff_t>(end));
            stalled.insert(stalled.end(), 2 * framesOf(off), 0.0f);
        }
        s = std::move(stalled);
    };
}

std::vector<float> withDropouts(std::vector<float> stereo, const std::vector<Dropout>& dropouts) {
    for (const Dropout& d : dropouts) {
        d(stereo);
    }
    return stereo;
}

// ------------------------------------------------------------------------------------------------
// A held tone, judged as a program test judges a second of its song: its key's share above 0.5 and in
// key, the original key's below 0.05.

TEST(HeldTone, DropoutsKeepTheToneAndFaultsShow) {
    const double raised = 440.0 * std::pow(2.0, 2.0 / 12.0);
    std::vector<float> right;
    addTone(right, 0.0, 1.5, raised);
    struct Case {
        const char* what;
        std::vector<float> heard;
        bool held;
    };
    std::vector<float> semitoneOff, quarterSharp, quarterFlat, originalKey, nothing(2 * framesOf(1.0), 0.0f),
        mostlySilence;
    addTone(semitoneOff, 0.0, 1.0, raised * std::pow(2.0, -1.0 / 12.0));
    addTone(quarterSharp, 0.0, 1.0, raised * std::pow(2.0, 0.5 / 12.0));
    addTone(quarterFlat, 0.0, 1.0, raised * std::pow(2.0, -0.5 / 12.0));
    addTone(originalKey, 0.0, 1.0, 440.0);
    addTone(mostlySilence, 0.0, 0.3, raised);
    mostlySilence.resize(2 * framesOf(1.0), 0.0f);
    const Case cases[] = {
        {"the tone", right, true},
        {"20 ms of silence", withDropouts(right, {silence(0.43, 0.02)}), true},
        {"200 ms of silence", withDropouts(right, {silence(0.31, 0.2)}), true},
        {"three gaps", withDropouts(right, {silence(0.12, 0.03), silence(0.47, 0.08), silence(0.71, 0.15)}), true},
        {"7 ms lost", withDropouts(right, {lost(0.5037, 0.007)}), true},
        {"a period twice", withDropouts(right, {periodTwice(0.61)}), true},
        {"a 10 ms gap every 150 ms, 1 ms skipped after each",
         withDropouts(right, gapsEvery(0.07, 1.0, 0.15, 0.01, 0.001)), true},
        {"a 10 ms gap every 70 ms, 1 ms skipped after each: more joins than whole windows between them",
         withDropouts(right, gapsEvery(0.03, 1.0, 0.07, 0.01, 0.001)), true},
        {"a semitone off", semitoneOff, false},
        {"a quarter-tone sharp", quarterSharp, false},
        {"a quarter-tone flat", quarterFlat, false},
        {"the original key", originalKey, false},
        {"no tone", nothing, false},
        {"0.3 s of tone, then silence", mostlySilence, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> music = withoutGaps(c.heard).stereo;
        const HeldTone tone = heldTone(music, 0, framesOf(1.0), raised);
        EXPECT_EQ(tone.share > 0.5 && tone.inKey(), c.held)
            << tone.share << " against " << tone.quarterToneOffShare << " a quarter-tone off, " << tone.account();
        if (c.held) {
            EXPECT_LT(heldTone(music, 0, framesOf(1.0), 440.0).share, 0.05) << "the original key is absent";
            EXPECT_NEAR(tone.levelDb, 20.0 * std::log10(0.3 / std::sqrt(2.0)), 0.5);
        }
    }
    // A dropout is what turned the whole second's single measure into a wrong tone.
    EXPECT_LT(windowedToneShare(withDropouts(right, {silence(0.5, 0.05)}), 0, framesOf(1.0), raised), 0.5);
}

// ------------------------------------------------------------------------------------------------
// A crossfade, judged as the show test judges its first two songs: the first song (4 s at 80 %, three
// semitones up: 5 s of 523.25 Hz) fades over its last 1.5 s into the second (3 s of 660 Hz). The first
// dominates until the middle of the crossfade, 4.25 s after its start; the second from there.

struct Show {
    double firstHz = 523.25;
    double firstSeconds = 5.0;
    double fadeStart = 3.5; // seconds into the first song
    double fadeSeconds = 1.5;
    bool firstPlays = true;
};

std::vector<float> record(const Show& show) {
    std::vector<float> stereo(2 * framesOf(0.3), 0.0f); // the sink before the music
    const double firstEnd = std::min(show.firstSeconds, show.fadeStart + show.fadeSeconds);
    if (show.firstPlays) {
        addTone(stereo, 0.3, firstEnd, show.firstHz, 0.0, firstEnd - show.fadeStart);
    }
    addTone(stereo, 0.3 + show.fadeStart, 3.0, 660.0, show.fadeSeconds);
    stereo.resize(stereo.size() + 2 * framesOf(0.5), 0.0f);
    return stereo;
}

// What the show test finds wrong with a recording; empty when nothing is.
std::vector<std::string> faultsOf(const std::vector<float>& recording) {
    const MusicTimeline music = withoutGaps(recording);
    const Heard first = whereHeard(music.stereo, 523.25);
    const Heard second = whereHeard(music.stereo, 660.0);
    if (!first.heard() || !second.heard()) {
        return {"a song not heard"};
    }
    std::vector<std::string> faults;
    if (whereHeard(music.stereo, 440.0, 0.3).heard()) {
        faults.push_back("heard at its own key");
    }
    if (std::fabs(steadyHz(music, framesOf(first.from + 0.5), framesOf(2.5)) - 523.25) > 2.0) {
        faults.push_back("key");
    }
    if (std::fabs(first.seconds() - 4.25) > 0.15) {
        faults.push_back("first length");
    }
    if (std::fabs(second.from - first.from - 4.25) > 0.15) {
        faults.push_back("crossfade");
    }
    if (std::fabs(second.seconds() - 2.25) > 0.15) {
        faults.push_back("second length");
    }
    return faults;
}

TEST(MusicTimeline, DropoutsKeepLengthsAndTheFadeAndFaultsShow) {
    const std::vector<float> right = record({});
    // Three semitones up from 440 Hz but one short of them; 4 s at 88 % instead of 80 %.
    const Show flat{.firstHz = 440.0 * std::pow(2.0, 2.0 / 12.0)};
    const Show faster{.firstSeconds = 4.0 / 0.88, .fadeStart = 4.0 / 0.88 - 1.5};
    struct Case {
        const char* what;
        std::vector<float> recording;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        {"as played", right, {}},
        {"20 ms of silence", withDropouts(right, {silence(1.37, 0.02)}), {}},
        {"200 ms of silence in the crossfade", withDropouts(right, {silence(4.4, 0.2)}), {}},
        {"a gap in each song and one in the fade",
         withDropouts(right, {silence(1.1, 0.05), silence(4.1, 0.12), silence(6.2, 0.2)}),
         {}},
        {"7 ms lost", withDropouts(right, {lost(2.2031, 0.007)}), {}},
        {"a period twice", withDropouts(right, {periodTwice(2.9)}), {}},
        {"a 10 ms gap every 150 ms, 1 ms skipped after each",
         withDropouts(right, gapsEvery(0.4, 7.0, 0.15, 0.01, 0.001)),
         {}},
        {"a semitone off", record(flat), {"a song not heard"}},
        {"the first song missing", record({.firstPlays = false}), {"a song not heard"}},
        {"tempo 10 % off", record(faster), {"first length", "crossfade"}},
        {"the fade 1 s early", record({.fadeStart = 2.5}), {"first length", "crossfade"}},
        {"the fade 1 s early, with gaps",
         withDropouts(record({.fadeStart = 2.5}), {silence(1.0, 0.1)}),
         {"first length", "crossfade"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(faultsOf(c.recording), c.faults);
    }
}

// The time line cuts the machine's gaps, keeps the program's silences (before the music, after it,
// and longer than half a second) and maps its time back to the recording's.
TEST(MusicTimeline, CutsOnlyTheMachinesGapsAndMapsBack) {
    std::vector<float> recording;
    addTone(recording, 0.5, 1.0, 440.0);
    addTone(recording, 2.5, 1.0, 440.0); // after 1 s of the program's silence
    recording.resize(recording.size() + 2 * framesOf(0.5), 0.0f);
    const std::vector<float> dropped = withDropouts(recording, {silence(1.0013, 0.1), silence(3.0071, 0.2)});
    const MusicTimeline music = withoutGaps(dropped);
    EXPECT_NEAR(static_cast<double>(music.stereo.size()), static_cast<double>(recording.size()), 8.0);
    EXPECT_NEAR(music.cutSeconds(), 0.3, 1e-3);
    EXPECT_NEAR(music.recordedSeconds(0.9), 0.9, 1e-3) << "before the first gap";
    EXPECT_NEAR(music.recordedSeconds(1.2), 1.3, 1e-3) << "after it";
    EXPECT_NEAR(music.recordedSeconds(3.2), 3.5, 1e-3) << "after both";
}

// A song of 10 s as the program tests judge it: what the time line cut within its bounds, and the tone
// held from the first sound to the last. A loaded machine's dropouts pass; a player that stalls fails,
// by the cut when its stalls are as short as the machine's gaps, by the silence a held tone has not when
// they are longer.
TEST(MusicTimeline, APlayerThatStallsFailsAndTheMachinesDropoutsPass) {
    std::vector<float> song(2 * framesOf(0.3), 0.0f);
    addTone(song, 0.3, 10.0, 494.0);
    song.resize(song.size() + 2 * framesOf(0.5), 0.0f);
    struct Case {
        const char* what;
        std::vector<float> recording;
        bool cutWithin;
        bool held;
    };
    const Case cases[] = {
        {"as played", song, true, true},
        {"dropouts of 20 to 300 ms",
         withDropouts(song, {silence(1.3, 0.02), silence(3.1, 0.3), silence(5.7, 0.12), silence(8.2, 0.05)}), true,
         true},
        {"a 10 ms gap every 150 ms, 1 ms skipped after each",
         withDropouts(song, gapsEvery(0.4, 10.0, 0.15, 0.01, 0.001)), true, true},
        {"stalls of 400 ms after every 100 ms", withDropouts(song, {stalls(0.1, 0.4)}), false, true},
        {"stalls of 100 ms after every 100 ms", withDropouts(song, {stalls(0.1, 0.1)}), false, true},
        {"stalls of 2 ms after every 20 ms", withDropouts(song, {stalls(0.02, 0.002)}), false, true},
        {"stalls of 900 ms after every 100 ms", withDropouts(song, {stalls(0.1, 0.9)}), true, false},
        {"stalls of 600 ms after every second", withDropouts(song, {stalls(1.0, 0.6)}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MusicTimeline music = withoutGaps(c.recording);
        const ::testing::AssertionResult cut = cutWithinBounds(music);
        EXPECT_EQ(static_cast<bool>(cut), c.cutWithin) << cut.message();
        std::size_t onset = 0;
        while (onset < music.stereo.size() / 2 && quietFrame(music.stereo, onset)) {
            ++onset;
        }
        const HeldTone tone = heldTone(music.stereo, onset, framesOf(music.musicSeconds()), 494.0);
        EXPECT_EQ(tone.share > 0.5 && tone.inKey(), c.held) << tone.share << ", " << tone.account();
    }
    // The account names what was cut against the bounds.
    const std::string account = cutWithinBounds(withoutGaps(withDropouts(song, {stalls(0.1, 0.4)}))).message();
    EXPECT_EQ(account, "99 gaps, 39.600 s, cut from 10.000 s of music (bounds: 253 gaps, 6.000 s)");
}

} // namespace
