// Song decoding with pitch and tempo: a song file becomes a prepared, analysed stereo buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavorn::audio {

// A prepared song: interleaved stereo float frames at 48,000 Hz on the stretched time line.
// Made only by AudioProcessor::loadMp3 and never changed afterwards, so any thread may read it.
struct AudioBuffer {
    std::vector<float> samples; // left, right, left, right, ...
    float rmsDb = -120.0f; // RMS of the samples at or above -55 dBFS; -120 when none
    float peakDb = -120.0f; // sample peak, floor 1e-12 (-240 dBFS)
};

inline constexpr std::uint32_t kPreparedSampleRate = 48000;
inline constexpr std::uint32_t kPreparedChannels = 2;
inline constexpr std::uint64_t kMaxStretchFrames = 2147483647ULL;

// Pitch clamped to -12..12 semitones; a value that is not finite counts as 0.
double clampPitchSemitones(double pitchSemitones);
// Tempo clamped to 50..150 percent; a value that is not finite counts as 100.
double clampTempoPercent(double tempoPercent);
// True when the (clamped) settings leave the decoded audio untouched.
bool isNeutralPitchTempo(double pitchSemitones, double tempoPercent);
// Output length of the stretch path: llround(inFrames * 100 / tempo), tempo already clamped.
std::int64_t stretchedFrameCount(std::uint64_t inFrames, double tempoPercent);
// Sets rmsDb and peakDb from the samples. Any thread.
void analyseBuffer(AudioBuffer& buffer);
// True when the path names a regular file (links followed). Song files are decoded only then: a named
// pipe would block the decoder's open and a device or a folder never gives a song. Any thread.
bool isRegularSongFile(const std::filesystem::path& path);

class AudioProcessor {
public:
    // Decodes a whole MP3, WAV or FLAC file to 48 kHz stereo float, shifts its pitch and stretches it
    // to the tempo in one pass, and measures its loudness. Returns null with one error text on failure.
    // Stateless: worker threads may call it at once on the same object; never on the audio thread.
    // May throw std::bad_alloc when the song does not fit in memory.
    std::shared_ptr<AudioBuffer> loadMp3(const std::filesystem::path& path, double pitchSemitones, double tempoPercent,
                                         std::string& error) const;
};

} // namespace tavorn::audio
