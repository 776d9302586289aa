// CD+G decoder: packet handlers, checkpointed seeking and frame rendering.
#include "cdg/CDGDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tavorn::cdg {

namespace {

constexpr std::uint8_t kCommandMask = 0x3F;
constexpr std::uint8_t kTvGraphicsCommand = 9;

enum Instruction : std::uint8_t {
    kMemoryPreset = 1,
    kBorderPreset = 2,
    kTileNormal = 6,
    kScrollPreset = 20,
    kScrollCopy = 24,
    kDefineTransparent = 28,
    kLoadColorsLow = 30,
    kLoadColorsHigh = 31,
    kTileXor = 38,
};

constexpr int kTileWidth = 6;
constexpr int kTileHeight = 12;
constexpr int kTileRows = 18;
constexpr int kTileColumns = 50;
constexpr int kBorderTop = 12;    // rows 0-11 and 204-215 are border
constexpr int kBorderLeft = 6;    // columns 0-5 and 294-299 are border

// Files beyond this are refused rather than read without end (a device or an endless pipe); it still
// holds many hours of song.
constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;

constexpr std::size_t kPlaneBytes = kFramePixelCount;

} // namespace

bool CDGDecoder::loadFile(const std::filesystem::path& path, std::string* errorText)
{
    auto fail = [errorText](const char* message) {
        if (errorText != nullptr) {
            *errorText = message;
        }
        return false;
    };

#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) {
        return fail("Unable to open CDG file.");
    }
    std::vector<std::uint8_t> loaded;
    std::uint8_t chunk[65536];
    bool readError = false;
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        loaded.insert(loaded.end(), chunk, chunk + got);
        if (loaded.size() > kMaxFileBytes) {
            readError = true;
            break;
        }
        if (got < sizeof chunk) {
            readError = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (readError) {
        return fail("Unable to open CDG file.");
    }
    if (loaded.size() < kPacketSize) {
        return fail("The CDG file is empty or too small.");
    }

    loaded.resize(loaded.size() - loaded.size() % kPacketSize);
    bytes = std::move(loaded);
    resetState();
    buildCheckpoints();
    seekPacket(0);
    return true;
}

void CDGDecoder::clear()
{
    bytes.clear();
    bytes.shrink_to_fit();
    checkpoints.clear();
    checkpoints.shrink_to_fit();
    resetState();
}

void CDGDecoder::seekSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0.0) {
        seekPacket(0);
        return;
    }
    const double packets = seconds * kPacketsPerSecond;
    // Past 2^64 the cast is undefined; any such time is past the end anyway.
    if (packets >= 18446744073709551616.0) {
        seekPacket(UINT64_MAX);
        return;
    }
    seekPacket(static_cast<std::uint64_t>(packets));
}

void CDGDecoder::seekPacket(std::uint64_t packet)
{
    const std::uint64_t target = std::min(packet, packetCount());
    if (target == position) {
        return;
    }
    if (target < position || target - position > kCheckpointInterval) {
        if (checkpoints.empty()) {
            resetState();
        } else {
            // Checkpoints sit at every multiple of the interval, so the one at or below is found directly.
            std::size_t slot = static_cast<std::size_t>(target / kCheckpointInterval);
            slot = std::min(slot, checkpoints.size() - 1);
            while (slot > 0 && checkpoints[slot].packetIndex > target) {
                --slot;
            }
            state = checkpoints[slot].state;
            position = checkpoints[slot].packetIndex;
        }
    }
    while (position < target) {
        decodePacket(position);
        ++position;
    }
}

void CDGDecoder::renderRGB32(std::vector<std::uint32_t>& frame) const
{
    frame.resize(kFramePixelCount);

    std::array<std::uint32_t, 16> colors;
    for (int i = 0; i < 16; ++i) {
        colors[i] = (i == state.transparentIndex) ? 0u : state.palette[i];
    }

    std::uint32_t* out = frame.data();
    if constexpr (std::endian::native == std::endian::little) {
        // Two pixels per lookup: the table maps a pair of indices to both output words.
        std::array<std::uint64_t, 256> pairs;
        for (int second = 0; second < 16; ++second) {
            for (int first = 0; first < 16; ++first) {
                pairs[first | (second << 4)] = std::uint64_t(colors[first]) | (std::uint64_t(colors[second]) << 32);
            }
        }
        std::uint8_t rotated[kScreenWidth];
        for (int y = 0; y < kScreenHeight; ++y) {
            const std::uint8_t* source = state.pixels[(y + state.vOffset) % kScreenHeight].data();
            if (state.hOffset != 0) {
                const int h = state.hOffset;
                std::memcpy(rotated, source + h, std::size_t(kScreenWidth - h));
                std::memcpy(rotated + (kScreenWidth - h), source, std::size_t(h));
                source = rotated;
            }
            for (int x = 0; x < kScreenWidth; x += 2) {
                const std::uint64_t both = pairs[(source[x] & 15) | ((source[x + 1] & 15) << 4)];
                std::memcpy(out + x, &both, sizeof both);
            }
            out += kScreenWidth;
        }
    } else {
        for (int y = 0; y < kScreenHeight; ++y) {
            const auto& row = state.pixels[(y + state.vOffset) % kScreenHeight];
            for (int x = 0; x < kScreenWidth; ++x) {
                out[x] = colors[row[(x + state.hOffset) % kScreenWidth] & 15];
            }
            out += kScreenWidth;
        }
    }
}

void CDGDecoder::resetState()
{
    state = State{};
    position = 0;
}

void CDGDecoder::decodePacket(std::uint64_t packetIndex)
{
    if (packetIndex >= packetCount()) {
        return;
    }
    const std::uint8_t* packet = bytes.data() + packetIndex * kPacketSize;
    if ((packet[0] & kCommandMask) != kTvGraphicsCommand) {
        return;
    }
    const std::uint8_t* data = packet + 4;
    switch (packet[1] & kCommandMask) {
    case kMemoryPreset: applyMemoryPreset(data); break;
    case kBorderPreset: applyBorderPreset(data); break;
    case kTileNormal: applyTile(data, false); break;
    case kScrollPreset: applyScroll(data, false); break;
    case kScrollCopy: applyScroll(data, true); break;
    case kDefineTransparent: applyTransparentColor(data); break;
    case kLoadColorsLow: applyColorTable(data, 0); break;
    case kLoadColorsHigh: applyColorTable(data, 8); break;
    case kTileXor: applyTile(data, true); break;
    default: break;
    }
}

void CDGDecoder::buildCheckpoints()
{
    checkpoints.clear();
    resetState();
    const std::uint64_t count = packetCount();
    checkpoints.reserve(static_cast<std::size_t>(count / kCheckpointInterval) + 1);
    checkpoints.push_back(Checkpoint{0, state});
    while (position < count) {
        decodePacket(position);
        ++position;
        if (position % kCheckpointInterval == 0) {
            checkpoints.push_back(Checkpoint{position, state});
        }
    }
    resetState();
}

void CDGDecoder::applyMemoryPreset(const std::uint8_t* data)
{
    if ((data[1] & 15) != 0) {
        return; // a repeat of an earlier preset
    }
    std::memset(state.pixels.data(), data[0] & 15, kPlaneBytes);
}

void CDGDecoder::applyBorderPreset(const std::uint8_t* data)
{
    const std::uint8_t color = data[0] & 15;
    state.borderColor = color;
    for (int y = 0; y < kScreenHeight; ++y) {
        std::uint8_t* row = state.pixels[y].data();
        if (y < kBorderTop || y >= kScreenHeight - kBorderTop) {
            std::memset(row, color, kScreenWidth);
        } else {
            std::memset(row, color, kBorderLeft);
            std::memset(row + kScreenWidth - kBorderLeft, color, kBorderLeft);
        }
    }
}

void CDGDecoder::applyTile(const std::uint8_t* data, bool xorMode)
{
    const std::uint8_t color0 = data[0] & 15;
    const std::uint8_t color1 = data[1] & 15;
    const int row = data[2] & 31;
    const int column = data[3] & 63;
    if (row >= kTileRows || column >= kTileColumns) {
        return;
    }
    const int left = column * kTileWidth;
    const int top = row * kTileHeight;
    for (int line = 0; line < kTileHeight; ++line) {
        const std::uint8_t bits = data[4 + line];
        std::uint8_t* pixel = state.pixels[top + line].data() + left;
        for (int i = 0; i < kTileWidth; ++i) {
            const std::uint8_t color = (bits & (0x20 >> i)) ? color1 : color0;
            pixel[i] = xorMode ? std::uint8_t((pixel[i] ^ color) & 15) : color;
        }
    }
}

void CDGDecoder::applyScroll(const std::uint8_t* data, bool copy)
{
    state.hOffset = data[1] & 7;
    state.vOffset = data[2] & 15;
    const int hCommand = (data[1] >> 4) & 3;
    const int vCommand = (data[2] >> 4) & 3;
    const int dx = hCommand == 1 ? kTileWidth : hCommand == 2 ? -kTileWidth : 0;
    const int dy = vCommand == 1 ? kTileHeight : vCommand == 2 ? -kTileHeight : 0;
    if (dx == 0 && dy == 0) {
        return;
    }
    const std::uint8_t fill = data[0] & 15;

    // new[y][x] = old[y - dy][x - dx], from one copy of the plane.
    std::array<std::array<std::uint8_t, kScreenWidth>, kScreenHeight> old;
    std::memcpy(old.data(), state.pixels.data(), kPlaneBytes);
    const int shift = dx < 0 ? -dx : dx;
    for (int y = 0; y < kScreenHeight; ++y) {
        std::uint8_t* target = state.pixels[y].data();
        int sourceY = y - dy;
        if (sourceY < 0 || sourceY >= kScreenHeight) {
            if (!copy) {
                std::memset(target, fill, kScreenWidth);
                continue;
            }
            sourceY = (sourceY + kScreenHeight) % kScreenHeight;
        }
        const std::uint8_t* source = old[sourceY].data();
        if (dx == 0) {
            std::memcpy(target, source, kScreenWidth);
        } else if (dx > 0) {
            std::memcpy(target + shift, source, std::size_t(kScreenWidth - shift));
            if (copy) {
                std::memcpy(target, source + kScreenWidth - shift, std::size_t(shift));
            } else {
                std::memset(target, fill, std::size_t(shift));
            }
        } else {
            std::memcpy(target, source + shift, std::size_t(kScreenWidth - shift));
            if (copy) {
                std::memcpy(target + kScreenWidth - shift, source, std::size_t(shift));
            } else {
                std::memset(target + kScreenWidth - shift, fill, std::size_t(shift));
            }
        }
    }
}

void CDGDecoder::applyColorTable(const std::uint8_t* data, int firstIndex)
{
    for (int j = 0; j < 8; ++j) {
        const std::uint32_t hi = data[2 * j] & 0x3F;
        const std::uint32_t lo = data[2 * j + 1] & 0x3F;
        const std::uint32_t red = (hi >> 2) & 15;
        const std::uint32_t green = ((hi & 3) << 2) | ((lo >> 4) & 3);
        const std::uint32_t blue = lo & 15;
        state.palette[firstIndex + j] = (red * 17) << 16 | (green * 17) << 8 | (blue * 17);
    }
}

void CDGDecoder::applyTransparentColor(const std::uint8_t* data)
{
    state.transparentIndex = data[0] & 15;
}

} // namespace tavorn::cdg
