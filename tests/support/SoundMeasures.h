// Measures of recorded sound (stereo float frames at 48,000 Hz) that tell a loaded machine's dropouts
// from the program's faults. When a stream falls behind, the sink records silence until the stream
// catches up, and the music goes on where it stopped or a little further on, at another phase; a
// recorder may also lose or repeat a period. So lengths and positions are measured on the music's own
// time line, with the machine's short silent gaps cut out, and a tone is judged by the median of short
// windows of it, each measured on its own, with those that straddle a break set aside. What a measure
// sets aside is bounded: a player that stalls again and again leaves far more gaps and silence than a
// loaded machine does, and fails with an account of what was set aside.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace tavorn::testsupport {

constexpr double kSoundRate = 48000.0;

// Level in dBFS of the left channel over frames [first, first + count).
inline double levelDb(const std::vector<float>& stereo, std::size_t first, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = first; i < first + count && 2 * i < stereo.size(); ++i) {
        sum += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
    }
    return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-30);
}

// The share of the left channel's power over the same frames that is at one frequency (Goertzel), 0..1.
// Exact for stretches of whole cycles.
inline double toneShare(const std::vector<float>& stereo, std::size_t first, std::size_t count, double hz) {
    const double w = 2.0 * 3.141592653589793 * hz / kSoundRate;
    double s1 = 0.0, s2 = 0.0, energy = 0.0;
    for (std::size_t i = first; i < first + count && 2 * i < stereo.size(); ++i) {
        const double x = stereo[2 * i];
        energy += x * x;
        const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return energy > 0.0 ? 2.0 * power / (static_cast<double>(count) * energy) : 0.0;
}

// The same through a Hann window: near 1 for a pure tone at that frequency whatever the stretch's
// length, near 0 for tones more than two bins (2 * 48,000 / count Hz) away.
inline double windowedToneShare(const std::vector<float>& stereo, std::size_t first, std::size_t count, double hz) {
    constexpr double kPi = 3.141592653589793;
    const double coeff = 2.0 * std::cos(2.0 * kPi * hz / kSoundRate);
    double s1 = 0.0, s2 = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < count && 2 * (first + i) < stereo.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(count));
        const double x = stereo[2 * (first + i)] * hann;
        const double s = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return energy > 0.0 ? power / (energy * static_cast<double>(count) / 3.0) : 0.0;
}

// RMS of each whole block of `framesPerBlock` stereo frames, both channels together.
inline std::vector<double> blockRms(const std::vector<float>& stereo, std::size_t framesPerBlock) {
    std::vector<double> blocks;
    const std::size_t samples = framesPerBlock * 2;
    for (std::size_t start = 0; start + samples <= stereo.size(); start += samples) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + samples; ++i) {
            sum += static_cast<double>(stereo[i]) * stereo[i];
        }
        blocks.push_back(std::sqrt(sum / static_cast<double>(samples)));
    }
    return blocks;
}

// The value at quantile q (0..1) of `values`; 0 for none.
inline double quantileOf(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0.0;
    }
    const std::size_t at =
        std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// ------------------------------------------------------------------------------------------------
// Breaks and gaps

// A gap's silence: the null sink records exact zeros, far below any tone a test plays. A run of at
// least 1 ms of it is a gap; one longer than half a second is the program's own silence.
constexpr float kGapSample = 1e-4f;
constexpr std::size_t kMinGapFrames = 48;
constexpr std::size_t kMaxGapFrames = 24000;

inline bool quietFrame(const std::vector<float>& stereo, std::size_t frame) {
    return std::fabs(stereo[2 * frame]) < kGapSample && std::fabs(stereo[2 * frame + 1]) < kGapSample;
}

// Where frames [first, first + count) hold a break, the frame that shows it, else kNoBreak: a run of at
// least 1 ms of silence (its 48th frame), or a step that no tone below 2 kHz makes (a second difference
// above a tenth of the stretch's peak: a tone of amplitude a at w radians a frame gives at most a * w * w,
// 0.07 a at 2 kHz).
constexpr std::size_t kNoBreak = static_cast<std::size_t>(-1);
inline std::size_t breakAt(const std::vector<float>& stereo, std::size_t first, std::size_t count) {
    const std::size_t end = std::min(first + count, stereo.size() / 2);
    float peak = 0.0f;
    std::size_t quietRun = 0;
    for (std::size_t i = first; i < end; ++i) {
        peak = std::max(peak, std::fabs(stereo[2 * i]));
        quietRun = quietFrame(stereo, i) ? quietRun + 1 : 0;
        if (quietRun >= kMinGapFrames) {
            return i;
        }
    }
    for (std::size_t i = first + 2; i < end; ++i) {
        const float step = stereo[2 * i] - 2.0f * stereo[2 * (i - 1)] + stereo[2 * (i - 2)];
        if (std::fabs(step) > 0.1f * peak) {
            return i;
        }
    }
    return kNoBreak;
}

inline bool holdsBreak(const std::vector<float>& stereo, std::size_t first, std::size_t count) {
    return breakAt(stereo, first, count) != kNoBreak;
}

// ------------------------------------------------------------------------------------------------
// A held tone

// 50 ms: a tone a semitone away from the one measured keeps at most a tenth of the share from 440 Hz
// up, a third at 300 Hz; a tone a quarter-tone away about half of it at 500 Hz.
constexpr std::size_t kToneWindowFrames = 2400;
constexpr double kSilentWindowDb = -60.0;

struct HeldTone {
    double share = 0.0; // the median of the judged windows' shares; 0 past the bounds below
    double quarterToneOffShare = 0.0; // the median of the larger share a quarter-tone above or below
    double levelDb = -200.0; // the median of the judged windows' levels; -200 likewise
    std::size_t windows = 0; // whole windows the stretch holds
    std::size_t judged = 0; // neither silent nor broken
    std::size_t silent = 0;

    // Nearer `hz` than a quarter-tone either way: a tone an eighth-tone off reads the same share at
    // `hz` and a quarter-tone beyond it, one in tune half as much a quarter-tone away from 500 Hz up.
    bool inKey() const { return share > quarterToneOffShare + 0.1; }
    std::string account() const {
        return std::to_string(judged) + " of " + std::to_string(windows) + " windows judged, " +
            std::to_string(silent) + " silent, the rest set aside at breaks";
    }
};

// The tone at `hz` over frames [first, first + count) of a time line (see withoutGaps), judged window
// by window. A window that holds a break (a join of the time line) is set aside and the next one starts
// just after the break, so that a join costs only the frames before it; what is set aside so may come
// to half of the stretch, silent windows to a tenth of its windows: on the time line a silent window is
// a silence longer than the machine's gaps, which a held tone does not have.
inline HeldTone heldTone(const std::vector<float>& stereo, std::size_t first, std::size_t count, double hz) {
    HeldTone tone;
    const double quarterTone = std::pow(2.0, 0.5 / 12.0);
    const std::size_t end = std::min(first + count, stereo.size() / 2);
    tone.windows = end > first ? (end - first) / kToneWindowFrames : 0;
    std::vector<double> shares, offShares, levels;
    for (std::size_t at = first; at + kToneWindowFrames <= end;) {
        const double level = levelDb(stereo, at, kToneWindowFrames);
        if (level < kSilentWindowDb) {
            ++tone.silent;
            at += kToneWindowFrames;
            continue;
        }
        const std::size_t broken = breakAt(stereo, at, kToneWindowFrames);
        if (broken != kNoBreak) {
            at = broken + 1;
            continue;
        }
        shares.push_back(windowedToneShare(stereo, at, kToneWindowFrames, hz));
        offShares.push_back(std::max(windowedToneShare(stereo, at, kToneWindowFrames, hz * quarterTone),
                                     windowedToneShare(stereo, at, kToneWindowFrames, hz / quarterTone)));
        levels.push_back(level);
        at += kToneWindowFrames;
    }
    tone.judged = shares.size();
    if (tone.judged > 0 && 2 * tone.judged >= tone.windows && 10 * tone.silent <= tone.windows) {
        tone.share = quantileOf(shares, 0.5);
        tone.quarterToneOffShare = quantileOf(offShares, 0.5);
        tone.levelDb = quantileOf(levels, 0.5);
    }
    return tone;
}

// ------------------------------------------------------------------------------------------------
// The music's own time line

// A recording with the machine's gaps cut out: silent runs of 1 ms to half a second between sounds.
// Silence before the first sound, after the last, and longer silences stay.
struct MusicTimeline {
    struct Cut {
        std::size_t musicFrame; // where on the time line the cut was made
        std::size_t frames; // how much of the recording it took out
    };
    std::vector<float> stereo;
    std::vector<Cut> cuts;

    // Seconds of the recording at `musicSeconds` of the time line.
    double recordedSeconds(double musicSeconds) const {
        const double frame = std::max(0.0, musicSeconds) * kSoundRate;
        double cut = 0.0;
        for (const Cut& c : cuts) {
            if (static_cast<double>(c.musicFrame) <= frame) {
                cut += static_cast<double>(c.frames);
            }
        }
        return (frame + cut) / kSoundRate;
    }
    double cutSeconds() const {
        std::size_t frames = 0;
        for (const Cut& c : cuts) {
            frames += c.frames;
        }
        return static_cast<double>(frames) / kSoundRate;
    }
    // Seconds of the time line from its first sound to its last.
    double musicSeconds() const {
        const std::size_t frames = stereo.size() / 2;
        std::size_t from = 0, to = frames;
        while (from < frames && quietFrame(stereo, from)) {
            ++from;
        }
        while (to > from && quietFrame(stereo, to - 1)) {
            --to;
        }
        return static_cast<double>(to - from) / kSoundRate;
    }
};

inline MusicTimeline withoutGaps(const std::vector<float>& stereo) {
    MusicTimeline line;
    line.stereo.reserve(stereo.size());
    const std::size_t frames = stereo.size() / 2;
    bool heardBefore = false;
    for (std::size_t i = 0; i < frames;) {
        if (!quietFrame(stereo, i)) {
            heardBefore = true;
            line.stereo.push_back(stereo[2 * i]);
            line.stereo.push_back(stereo[2 * i + 1]);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < frames && quietFrame(stereo, end)) {
            ++end;
        }
        const std::size_t run = end - i;
        if (heardBefore && end < frames && run >= kMinGapFrames && run <= kMaxGapFrames) {
            line.cuts.push_back({line.stereo.size() / 2, run});
        } else {
            line.stereo.insert(line.stereo.end(), stereo.begin() + static_cast<std::ptrdiff_t>(2 * i),
                               stereo.begin() + static_cast<std::ptrdiff_t>(2 * end));
        }
        i = end;
    }
    return line;
}

// What the time line may cut: a loaded machine's dropouts take up to about a third of the music (a
// six-song show at a load of 24-38 lost 1.7 s in 152 runs; the show test lost 1.3 s of 8.9 s in 95 runs
// at a load of 25, and 2.8 s in 101 runs at a load of 33; a busy thread checker's run one run every
// 150 ms), a player that stalls again and again as much as it plays or more, or in many more runs.
// Short recordings have an allowance of their own, for one long dropout (0.4 s of a 1.7 s recording at
// a load of 27).
constexpr double kMaxCutShare = 0.5; // of the music's length
constexpr double kCutAllowanceSeconds = 1.0;
constexpr double kMaxGapsPerSecond = 25.0; // of music
constexpr std::size_t kGapAllowance = 3;

// Whether the time line cut no more than those bounds; the message says what it cut against them.
inline ::testing::AssertionResult cutWithinBounds(const MusicTimeline& music) {
    const double seconds = music.musicSeconds();
    const double cutBound = kCutAllowanceSeconds + kMaxCutShare * seconds;
    const double gapBound = static_cast<double>(kGapAllowance) + kMaxGapsPerSecond * seconds;
    char text[200];
    std::snprintf(text, sizeof text, "%zu gaps, %.3f s, cut from %.3f s of music (bounds: %.0f gaps, %.3f s)",
                  music.cuts.size(), music.cutSeconds(), seconds, gapBound, cutBound);
    const bool within = music.cutSeconds() <= cutBound && static_cast<double>(music.cuts.size()) <= gapBound;
    return (within ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << text;
}

// Where a tone is heard: the first and last 20 ms windows in which it carries more than `share` of the
// power, in seconds.
struct Heard {
    double from = -1.0, to = -1.0;
    bool heard() const { return from >= 0.0; }
    double seconds() const { return to - from; }
};

inline Heard whereHeard(const std::vector<float>& stereo, double hz, double share = 0.5) {
    constexpr std::size_t kWindow = 960;
    Heard heard;
    for (std::size_t at = 0; 2 * (at + kWindow) <= stereo.size(); at += kWindow) {
        if (levelDb(stereo, at, kWindow) > -45.0 && toneShare(stereo, at, kWindow, hz) > share) {
            const double t = static_cast<double>(at) / kSoundRate;
            if (heard.from < 0.0) {
                heard.from = t;
            }
            heard.to = t + static_cast<double>(kWindow) / kSoundRate;
        }
    }
    return heard;
}

// The frequency of the left channel over frames [first, first + count) of the time line, from its
// upward zero crossings counted within each stretch that runs unbroken: a join where a gap was cut, or
// a step no tone makes (see holdsBreak), ends one stretch and starts the next, so that no join's phase
// jump counts. 0 when the stretches measured span less than half of the frames.
inline double steadyHz(const MusicTimeline& music, std::size_t first, std::size_t count) {
    const std::vector<float>& x = music.stereo;
    const std::size_t end = std::min(first + count, x.size() / 2);
    float peak = 0.0f;
    for (std::size_t i = first; i < end; ++i) {
        peak = std::max(peak, std::fabs(x[2 * i]));
    }
    std::size_t cut = 0;
    while (cut < music.cuts.size() && music.cuts[cut].musicFrame <= first) {
        ++cut;
    }
    std::size_t cycles = 0, spanned = 0;
    std::size_t firstUp = 0, lastUp = 0, ups = 0;
    auto close = [&] {
        if (ups > 1) {
            cycles += ups - 1;
            spanned += lastUp - firstUp;
        }
        ups = 0;
    };
    for (std::size_t i = first + 2; i < end; ++i) {
        const bool joined = cut < music.cuts.size() && music.cuts[cut].musicFrame == i;
        cut += joined ? 1 : 0;
        if (joined || std::fabs(x[2 * i] - 2.0f * x[2 * (i - 1)] + x[2 * (i - 2)]) > 0.1f * peak) {
            close();
            continue;
        }
        if (x[2 * (i - 1)] < 0.0f && x[2 * i] >= 0.0f) {
            firstUp = ups == 0 ? i : firstUp;
            lastUp = i;
            ++ups;
        }
    }
    close();
    return 2 * spanned >= end - std::min(end, first) && spanned > 0
        ? kSoundRate * static_cast<double>(cycles) / static_cast<double>(spanned)
        : 0.0;
}

} // namespace tavorn::testsupport
