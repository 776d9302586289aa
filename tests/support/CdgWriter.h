// Builds CD+G subcode streams packet by packet for tests and benchmarks: every TV graphics instruction,
// raw packets and padding, written to a file on demand.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <vector>

namespace tavorn::test {

class CdgWriter {
public:
    static constexpr std::uint8_t kTvGraphics = 9;
    static constexpr std::size_t kPacketSize = 24;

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

    // Horizontal and vertical scroll commands.
    enum ScrollCommand : std::uint8_t { kStay = 0, kForward = 1, kBackward = 2, kNoMove = 3 };

    using Data = std::array<std::uint8_t, 16>;

    // Any packet: command and instruction bytes as given, parity bytes zero.
    CdgWriter& raw(std::uint8_t command, std::uint8_t instruction, const Data& data = {}) {
        // Filled in place: GCC 12 wrongly warns (-Wstringop-overflow) when a packet is inserted at the end.
        const std::size_t at = bytes.size();
        bytes.resize(at + kPacketSize);
        bytes[at] = command;
        bytes[at + 1] = instruction;
        for (std::size_t i = 0; i < data.size(); ++i) {
            bytes[at + 4 + i] = data[i];
        }
        return *this;
    }

    // Packets that change nothing (command 0), as a real stream carries between graphics packets.
    CdgWriter& padding(std::size_t count = 1) {
        for (std::size_t i = 0; i < count; ++i) {
            raw(0, 0);
        }
        return *this;
    }

    CdgWriter& memoryPreset(std::uint8_t color, std::uint8_t repeat = 0) {
        return graphics(kMemoryPreset, {color, repeat});
    }

    CdgWriter& borderPreset(std::uint8_t color) { return graphics(kBorderPreset, {color}); }

    // A 6 x 12 tile at tile row/column; lines[k] bits 5..0 are pixels left to right, set bits colour1.
    CdgWriter& tile(std::uint8_t color0, std::uint8_t color1, std::uint8_t row, std::uint8_t column,
                    const std::array<std::uint8_t, 12>& lines, bool xorMode = false) {
        Data data{};
        data[0] = color0;
        data[1] = color1;
        data[2] = row;
        data[3] = column;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            data[4 + k] = lines[k];
        }
        return raw(kTvGraphics, xorMode ? kTileXor : kTileNormal, data);
    }

    // A tile of one colour pattern on every line.
    CdgWriter& solidTile(std::uint8_t color0, std::uint8_t color1, std::uint8_t row, std::uint8_t column,
                         std::uint8_t lineBits = 0x3F, bool xorMode = false) {
        std::array<std::uint8_t, 12> lines;
        lines.fill(lineBits);
        return tile(color0, color1, row, column, lines, xorMode);
    }

    CdgWriter& scroll(bool copy, std::uint8_t fill, std::uint8_t hCommand, std::uint8_t hOffset, std::uint8_t vCommand,
                      std::uint8_t vOffset) {
        return graphics(copy ? kScrollCopy : kScrollPreset,
                        {fill, std::uint8_t((hCommand & 3) << 4 | (hOffset & 7)),
                         std::uint8_t((vCommand & 3) << 4 | (vOffset & 15))});
    }

    CdgWriter& transparentColor(std::uint8_t index) { return graphics(kDefineTransparent, {index}); }

    // Eight palette entries from firstIndex (0 or 8), each given as 12-bit 0xRGB.
    CdgWriter& colorTable(std::uint8_t firstIndex, const std::array<std::uint16_t, 8>& rgb444) {
        Data data{};
        for (std::size_t j = 0; j < 8; ++j) {
            const std::uint16_t red = (rgb444[j] >> 8) & 15;
            const std::uint16_t green = (rgb444[j] >> 4) & 15;
            const std::uint16_t blue = rgb444[j] & 15;
            data[2 * j] = std::uint8_t(red << 2 | green >> 2);
            data[2 * j + 1] = std::uint8_t((green & 3) << 4 | blue);
        }
        return raw(kTvGraphics, firstIndex >= 8 ? kLoadColorsHigh : kLoadColorsLow, data);
    }

    // The 8-bit value a 4-bit channel becomes.
    static constexpr std::uint32_t expand(std::uint32_t rgb444) {
        return ((rgb444 >> 8) & 15) * 17 << 16 | ((rgb444 >> 4) & 15) * 17 << 8 | (rgb444 & 15) * 17;
    }

    std::size_t packetCount() const { return bytes.size() / kPacketSize; }

    // Writes the stream, plus `extraBytes` trailing bytes of a partial packet.
    void save(const std::filesystem::path& path, std::size_t extraBytes = 0) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        for (std::size_t i = 0; i < extraBytes; ++i) {
            out.put('\x09');
        }
    }

    std::vector<std::uint8_t> bytes;

private:
    CdgWriter& graphics(std::uint8_t instruction, std::initializer_list<std::uint8_t> head) {
        Data data{};
        std::size_t i = 0;
        for (std::uint8_t value : head) {
            data[i++] = value;
        }
        return raw(kTvGraphics, instruction, data);
    }
};

// A varied stream that uses every instruction: palettes, presets, tiles in both modes, scrolls of every
// direction in both modes, transparency changes and ignored packets, in a pseudo-random order.
inline CdgWriter makeShowcaseStream(std::size_t packetCount, std::uint32_t seed = 12345) {
    CdgWriter writer;
    std::uint32_t state = seed ? seed : 1;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    writer.colorTable(0, {0x000, 0xF00, 0x0F0, 0x00F, 0xFF0, 0x0FF, 0xF0F, 0xFFF});
    writer.colorTable(8, {0x888, 0x800, 0x080, 0x008, 0x880, 0x088, 0x808, 0x444});
    writer.memoryPreset(1);
    writer.borderPreset(2);
    while (writer.packetCount() < packetCount) {
        const std::uint32_t r = next();
        const std::uint8_t a = std::uint8_t(r >> 8);
        const std::uint8_t b = std::uint8_t(r >> 16);
        const std::uint8_t c = std::uint8_t(r >> 24);
        switch (r % 64) {
        case 0:
            writer.memoryPreset(a & 15, (b % 4 == 0) ? 0 : b & 15);
            break;
        case 1:
            writer.borderPreset(a & 15);
            break;
        case 2:
        case 3:
            writer.scroll(true, a & 15, b % 4, b >> 4, c % 4, c >> 4);
            break;
        case 4:
        case 5:
            writer.scroll(false, a & 15, b % 4, b >> 4, c % 4, c >> 4);
            break;
        case 6:
            writer.transparentColor((a % 3 == 0) ? (b & 15) : 0);
            break;
        case 7: {
            std::array<std::uint16_t, 8> colors;
            for (auto& color : colors) {
                color = std::uint16_t(next() & 0xFFF);
            }
            writer.colorTable((a & 1) ? 8 : 0, colors);
            break;
        }
        case 8:
            writer.raw(std::uint8_t(a & 0x3F), std::uint8_t(b));
            break; // mostly other commands
        case 9:
            writer.raw(9, std::uint8_t(b % 64));
            break; // any instruction
        default: {
            if (r % 4 == 0) {
                writer.padding(c % 4 + 1);
                break;
            }
            std::array<std::uint8_t, 12> lines;
            for (auto& line : lines) {
                line = std::uint8_t(next());
            }
            // Mostly inside the 18 x 50 grid, now and then outside it.
            const std::uint8_t row = std::uint8_t(a % 20);
            const std::uint8_t column = std::uint8_t(b % 52);
            writer.tile(c & 15, (c >> 4) & 15, row, column, lines, (r & 0x100) != 0);
            break;
        }
        }
    }
    writer.bytes.resize(packetCount * CdgWriter::kPacketSize);
    return writer;
}

} // namespace tavorn::test
