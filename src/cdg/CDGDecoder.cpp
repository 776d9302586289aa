// CD+G decoder: packet handlers, checkpointed seeking and frame rendering.
#include "cdg/CDGDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVORN_CDG_HAVE_SSSE3 1
#else
#define TAVORN_CDG_HAVE_SSSE3 0
#endif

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
constexpr int kBorderTop = 12; // rows 0-11 and 204-215 are border
constexpr int kBorderLeft = 6; // columns 0-5 and 294-299 are border

// Files beyond this are refused rather than read without end (a device or an endless pipe); it still
// holds many hours of song.
constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;

constexpr std::size_t kPlaneBytes = kFramePixelCount;

using RenderRow = void (*)(const std::uint8_t* indices, const std::array<std::uint32_t, 16>& colors,
                           std::uint32_t* out);

void renderRowPortable(const std::uint8_t* indices, const std::array<std::uint32_t, 16>& colors, std::uint32_t* out) {
    for (int x = 0; x < kScreenWidth; ++x) {
        out[x] = colors[indices[x] & 15];
    }
}

#if TAVORN_CDG_HAVE_SSSE3
// Sixteen pixels per step: the palette's blue, green and red bytes are three 16-entry byte tables,
// looked up with one byte shuffle each and interleaved into 0x00RRGGBB words.
__attribute__((target("ssse3"))) void renderRowSsse3(const std::uint8_t* indices,
                                                     const std::array<std::uint32_t, 16>& colors, std::uint32_t* out) {
    alignas(16) std::uint8_t blue[16];
    alignas(16) std::uint8_t green[16];
    alignas(16) std::uint8_t red[16];
    for (int i = 0; i < 16; ++i) {
        blue[i] = std::uint8_t(colors[i]);
        green[i] = std::uint8_t(colors[i] >> 8);
        red[i] = std::uint8_t(colors[i] >> 16);
    }
    const __m128i blueTable = _mm_load_si128(reinterpret_cast<const __m128i*>(blue));
    const __m128i greenTable = _mm_load_si128(reinterpret_cast<const __m128i*>(green));
    const __m128i redTable = _mm_load_si128(reinterpret_cast<const __m128i*>(red));
    const __m128i low4 = _mm_set1_epi8(15);
    const __m128i zero = _mm_setzero_si128();

    // The last step starts at width - 16 and overlaps pixels already written with the same values.
    constexpr int kSteps = (kScreenWidth + 15) / 16;
    for (int step = 0; step < kSteps; ++step) {
        const int x = std::min(step * 16, kScreenWidth - 16);
        const __m128i index = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + x)), low4);
        const __m128i b = _mm_shuffle_epi8(blueTable, index);
        const __m128i g = _mm_shuffle_epi8(greenTable, index);
        const __m128i r = _mm_shuffle_epi8(redTable, index);
        const __m128i bgLow = _mm_unpacklo_epi8(b, g);
        const __m128i bgHigh = _mm_unpackhi_epi8(b, g);
        const __m128i r0Low = _mm_unpacklo_epi8(r, zero);
        const __m128i r0High = _mm_unpackhi_epi8(r, zero);
        __m128i* target = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(target + 0, _mm_unpacklo_epi16(bgLow, r0Low));
        _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(bgLow, r0Low));
        _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(bgHigh, r0High));
        _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(bgHigh, r0High));
    }
}
#endif

} // namespace

bool CDGDecoder::loadFile(const std::filesystem::path& path, std::string* errorText) {
    auto fail = [errorText](const char* message) {
        if (errorText != nullptr) {
            *errorText = message;
        }
        return false;
    };

#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
    // Only a regular file is read: a named pipe, a device or a folder would block the open or the
    // reads. The open itself does not wait for a pipe's writer.
    std::FILE* file = nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            file = ::fdopen(fd, "rb");
        }
        if (file == nullptr) {
            ::close(fd);
        }
    }
#endif
    if (file == nullptr) {
        return fail("Unable to open CDG file.");
    }
    // Read straight into the vector, sized from the file's length when it has one; the loop also
    // serves files whose length is unknown up front.
    std::vector<std::uint8_t> loaded;
    std::error_code sizeError;
    const std::uintmax_t sizeHint = std::filesystem::file_size(path, sizeError);
    if (!sizeError && sizeHint > kMaxFileBytes) {
        std::fclose(file);
        return fail("Unable to open CDG file.");
    }
    std::size_t chunk = sizeError ? std::size_t(65536) : std::size_t(sizeHint) + 1;
    bool readError = false;
    for (;;) {
        const std::size_t used = loaded.size();
        loaded.resize(used + chunk);
        const std::size_t got = std::fread(loaded.data() + used, 1, chunk, file);
        loaded.resize(used + got);
        if (loaded.size() > kMaxFileBytes) {
            readError = true;
            break;
        }
        if (got < chunk) {
            readError = std::ferror(file) != 0;
            break;
        }
        chunk = 65536;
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

void CDGDecoder::clear() {
    bytes.clear();
    bytes.shrink_to_fit();
    checkpoints.clear();
    checkpoints.shrink_to_fit();
    resetState();
}

void CDGDecoder::seekSeconds(double seconds) {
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

void CDGDecoder::seekPacket(std::uint64_t packet) {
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

void CDGDecoder::renderRGB32(std::vector<std::uint32_t>& frame) const {
    frame.resize(kFramePixelCount);

    std::array<std::uint32_t, 16> colors;
    for (int i = 0; i < 16; ++i) {
        colors[i] = (i == state.transparentIndex) ? 0u : state.palette[i];
    }
#if TAVORN_CDG_HAVE_SSSE3
    static const bool haveSsse3 = __builtin_cpu_supports("ssse3");
    const RenderRow renderRow = haveSsse3 ? renderRowSsse3 : renderRowPortable;
#else
    const RenderRow renderRow = renderRowPortable;
#endif

    std::uint32_t* out = frame.data();
    std::uint8_t rotated[kScreenWidth];
    const int rowShift = state.vOffset + state.rowOrigin;
    const int h = (state.hOffset + state.columnOrigin) % kScreenWidth;
    for (int y = 0; y < kScreenHeight; ++y) {
        const std::uint8_t* source = state.pixels[(y + rowShift) % kScreenHeight].data();
        if (h != 0) {
            std::memcpy(rotated, source + h, std::size_t(kScreenWidth - h));
            std::memcpy(rotated + (kScreenWidth - h), source, std::size_t(h));
            source = rotated;
        }
        renderRow(source, colors, out);
        out += kScreenWidth;
    }
}

void CDGDecoder::resetState() {
    state = State{};
    position = 0;
}

void CDGDecoder::decodePacket(std::uint64_t packetIndex) {
    if (packetIndex >= packetCount()) {
        return;
    }
    const std::uint8_t* packet = bytes.data() + packetIndex * kPacketSize;
    if ((packet[0] & kCommandMask) != kTvGraphicsCommand) {
        return;
    }
    const std::uint8_t* data = packet + 4;
    switch (packet[1] & kCommandMask) {
    case kMemoryPreset:
        applyMemoryPreset(data);
        break;
    case kBorderPreset:
        applyBorderPreset(data);
        break;
    case kTileNormal:
        applyTile(data, false);
        break;
    case kScrollPreset:
        applyScroll(data, false);
        break;
    case kScrollCopy:
        applyScroll(data, true);
        break;
    case kDefineTransparent:
        applyTransparentColor(data);
        break;
    case kLoadColorsLow:
        applyColorTable(data, 0);
        break;
    case kLoadColorsHigh:
        applyColorTable(data, 8);
        break;
    case kTileXor:
        applyTile(data, true);
        break;
    default:
        break;
    }
}

void CDGDecoder::buildCheckpoints() {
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

void CDGDecoder::applyMemoryPreset(const std::uint8_t* data) {
    if ((data[1] & 15) != 0) {
        return; // a repeat of an earlier preset
    }
    std::memset(state.pixels.data(), data[0] & 15, kPlaneBytes);
    state.rowOrigin = 0; // a uniform plane looks the same from any origin
    state.columnOrigin = 0;
}

void CDGDecoder::applyBorderPreset(const std::uint8_t* data) {
    const std::uint8_t color = data[0] & 15;
    state.borderColor = color;
    const int leftColumn = state.columnOrigin;
    const int rightColumn = (kScreenWidth - kBorderLeft + state.columnOrigin) % kScreenWidth;
    for (int y = 0; y < kScreenHeight; ++y) {
        std::uint8_t* row = state.pixels[(y + state.rowOrigin) % kScreenHeight].data();
        if (y < kBorderTop || y >= kScreenHeight - kBorderTop) {
            std::memset(row, color, kScreenWidth);
        } else {
            std::memset(row + leftColumn, color, kBorderLeft);
            std::memset(row + rightColumn, color, kBorderLeft);
        }
    }
}

void CDGDecoder::applyTile(const std::uint8_t* data, bool xorMode) {
    const std::uint8_t color0 = data[0] & 15;
    const std::uint8_t color1 = data[1] & 15;
    const int row = data[2] & 31;
    const int column = data[3] & 63;
    if (row >= kTileRows || column >= kTileColumns) {
        return;
    }
    // Each line's six bits select, byte by byte, colour1 (0xFF in the mask) or colour0.
    // Masks are kept as bytes and moved through memcpy, so the byte order of the machine does not matter.
    static constexpr auto kLineMasks = [] {
        std::array<std::array<std::uint8_t, 8>, 64> masks{};
        for (int bits = 0; bits < 64; ++bits) {
            for (int i = 0; i < kTileWidth; ++i) {
                masks[bits][i] = (bits & (0x20 >> i)) ? 0xFF : 0x00;
            }
        }
        return masks;
    }();
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
    const std::uint64_t fill0 = color0 * kEveryByte;
    const std::uint64_t fill1 = color1 * kEveryByte;

    // The origins are multiples of the tile size, so a tile never straddles the plane's seam.
    const int left = (column * kTileWidth + state.columnOrigin) % kScreenWidth;
    const int top = (row * kTileHeight + state.rowOrigin) % kScreenHeight;
    for (int line = 0; line < kTileHeight; ++line) {
        std::uint64_t mask;
        std::memcpy(&mask, kLineMasks[data[4 + line] & 0x3F].data(), sizeof mask);
        std::uint64_t colors = (fill1 & mask) | (fill0 & ~mask);
        std::uint8_t* pixel = state.pixels[top + line].data() + left;
        if (xorMode) {
            std::uint64_t current = 0;
            std::memcpy(&current, pixel, kTileWidth);
            colors ^= current; // both sides hold values 0-15 per byte, so the result stays within 4 bits
        }
        std::memcpy(pixel, &colors, kTileWidth);
    }
}

void CDGDecoder::applyScroll(const std::uint8_t* data, bool copy) {
    state.hOffset = data[1] & 7;
    state.vOffset = data[2] & 15;
    const int hCommand = (data[1] >> 4) & 3;
    const int vCommand = (data[2] >> 4) & 3;
    const int dx = hCommand == 1 ? kTileWidth : hCommand == 2 ? -kTileWidth : 0;
    const int dy = vCommand == 1 ? kTileHeight : vCommand == 2 ? -kTileHeight : 0;
    if (dx == 0 && dy == 0) {
        return;
    }
    // new[y][x] = old[y - dy][x - dx]: turning the ring moves the picture and wraps what leaves one
    // edge in at the other, which is Scroll Copy.
    state.rowOrigin = std::uint8_t((state.rowOrigin - dy + kScreenHeight) % kScreenHeight);
    state.columnOrigin = std::uint16_t((state.columnOrigin - dx + kScreenWidth) % kScreenWidth);
    if (copy) {
        return;
    }
    // Scroll Preset: the band that came in at the edge takes the fill colour instead.
    const std::uint8_t fill = data[0] & 15;
    if (dy != 0) {
        const int firstRow = dy > 0 ? 0 : kScreenHeight - kTileHeight;
        std::memset(state.pixels[(firstRow + state.rowOrigin) % kScreenHeight].data(), fill,
                    std::size_t(kTileHeight) * kScreenWidth);
    }
    if (dx != 0) {
        const int firstColumn = ((dx > 0 ? 0 : kScreenWidth - kTileWidth) + state.columnOrigin) % kScreenWidth;
        for (auto& row : state.pixels) {
            std::memset(row.data() + firstColumn, fill, kTileWidth);
        }
    }
}

void CDGDecoder::applyColorTable(const std::uint8_t* data, int firstIndex) {
    for (int j = 0; j < 8; ++j) {
        const std::uint32_t hi = data[2 * j] & 0x3F;
        const std::uint32_t lo = data[2 * j + 1] & 0x3F;
        const std::uint32_t red = (hi >> 2) & 15;
        const std::uint32_t green = ((hi & 3) << 2) | ((lo >> 4) & 3);
        const std::uint32_t blue = lo & 15;
        state.palette[firstIndex + j] = (red * 17) << 16 | (green * 17) << 8 | (blue * 17);
    }
}

void CDGDecoder::applyTransparentColor(const std::uint8_t* data) { state.transparentIndex = data[0] & 15; }

} // namespace tavorn::cdg
