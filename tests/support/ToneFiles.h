// Test fixture: real audio files made at test time (exact PCM WAVs in code; MP3, FLAC and speech through
// Debian's sox, lame, flac and espeak-ng) inside a fresh temporary folder that is removed afterwards.
#pragma once

#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavorn::test {

// Single-quoted for /bin/sh.
inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline bool runQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool toolAvailable(const std::string& tool) { return runQuiet("command -v " + shellQuote(tool)); }

// A 16-bit PCM WAV header for `frames` frames; the data follows it.
inline std::vector<char> wavHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint64_t frames) {
    std::vector<char> out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        out.push_back(char(v));
        out.push_back(char(v >> 8));
    };
    auto putTag = [&](std::string_view tag) {
        for (char c : tag)
            out.push_back(c);
    };
    const std::uint64_t dataBytes64 = frames * channels * 2;
    const std::uint32_t dataBytes = dataBytes64 > 0xFFFFFFF0ULL ? 0xFFFFFFF0U : std::uint32_t(dataBytes64);
    putTag("RIFF");
    put32(36 + dataBytes);
    putTag("WAVEfmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(sampleRate);
    put32(sampleRate * channels * 2);
    put16(std::uint16_t(channels * 2));
    put16(16);
    putTag("data");
    put32(dataBytes);
    return out;
}

// An exact 16-bit PCM WAV; sample(frame, channel) gives a value in -1..1.
inline bool writeWav(const std::filesystem::path& path, std::uint32_t sampleRate, std::uint16_t channels,
                     std::uint64_t frames, const std::function<double(std::uint64_t, int)>& sample) {
    std::ofstream file(path, std::ios::binary);
    const auto header = wavHeader(sampleRate, channels, frames);
    file.write(header.data(), std::streamsize(header.size()));
    std::vector<char> block;
    block.reserve(65536);
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double v = std::clamp(sample(f, c), -1.0, 1.0);
            const auto s = std::int16_t(std::lround(v * 32767.0));
            block.push_back(char(std::uint16_t(s) & 0xFF));
            block.push_back(char(std::uint16_t(s) >> 8));
        }
        if (block.size() >= 65536) {
            file.write(block.data(), std::streamsize(block.size()));
            block.clear();
        }
    }
    file.write(block.data(), std::streamsize(block.size()));
    return bool(file);
}

// A silent WAV of `frames` frames written as a sparse file: long songs without the disk or the time.
inline bool writeSparseSilentWav(const std::filesystem::path& path, std::uint32_t sampleRate, std::uint16_t channels,
                                 std::uint64_t frames) {
    {
        std::ofstream file(path, std::ios::binary);
        const auto header = wavHeader(sampleRate, channels, frames);
        file.write(header.data(), std::streamsize(header.size()));
        if (!file)
            return false;
    }
    std::error_code error;
    std::filesystem::resize_file(path, 44 + frames * channels * 2, error);
    return !error;
}

inline bool writeSineWav(const std::filesystem::path& path, double seconds, double hz, std::uint32_t sampleRate = 44100,
                         std::uint16_t channels = 2, double amplitude = 0.5) {
    const auto frames = std::uint64_t(std::llround(seconds * sampleRate));
    return writeWav(path, sampleRate, channels, frames, [&](std::uint64_t f, int) {
        return amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * double(f) / sampleRate);
    });
}

// An MP3 of a sine tone, encoded by lame from a WAV made here.
inline bool writeSineMp3(const std::filesystem::path& path, double seconds, double hz, std::uint32_t sampleRate = 44100,
                         std::uint16_t channels = 2) {
    const auto wav = std::filesystem::path(path).concat(".src.wav");
    const bool ok = writeSineWav(wav, seconds, hz, sampleRate, channels) &&
        runQuiet("lame --quiet -b 128 " + shellQuote(wav.string()) + " " + shellQuote(path.string()));
    std::filesystem::remove(wav);
    return ok;
}

// A FLAC of a sine tone, encoded by flac from a WAV made here.
inline bool writeSineFlac(const std::filesystem::path& path, double seconds, double hz,
                          std::uint32_t sampleRate = 44100, std::uint16_t channels = 2) {
    const auto wav = std::filesystem::path(path).concat(".src.wav");
    const bool ok = writeSineWav(wav, seconds, hz, sampleRate, channels) &&
        runQuiet("flac --silent --force -o " + shellQuote(path.string()) + " " + shellQuote(wav.string()));
    std::filesystem::remove(wav);
    return ok;
}

// Spoken text as an MP3 (espeak-ng, then lame): music-like material with onsets and pauses.
inline bool writeSpeechMp3(const std::filesystem::path& path, const std::string& text) {
    const auto wav = std::filesystem::path(path).concat(".src.wav");
    const bool ok = runQuiet("espeak-ng -w " + shellQuote(wav.string()) + " " + shellQuote(text)) &&
        runQuiet("lame --quiet " + shellQuote(wav.string()) + " " + shellQuote(path.string()));
    std::filesystem::remove(wav);
    return ok;
}

inline bool writeRandomBytes(const std::filesystem::path& path, std::size_t bytes, std::uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::ofstream file(path, std::ios::binary);
    for (std::size_t i = 0; i < bytes; ++i)
        file.put(char(random() & 0xFF));
    return bool(file);
}

inline bool writeEmptyFile(const std::filesystem::path& path) {
    std::ofstream file(path, std::ios::binary);
    return bool(file);
}

// Cuts a file down to its first `bytes` bytes.
inline bool truncateFile(const std::filesystem::path& path, std::uintmax_t bytes) {
    std::error_code error;
    std::filesystem::resize_file(path, bytes, error);
    return !error;
}

} // namespace tavorn::test
