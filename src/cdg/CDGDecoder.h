// CD+G subcode decoder: holds one CDG file, seeks through checkpoints and renders RGB frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavorn::cdg {

// A CD+G frame is kFramePixelCount words, row by row from the top-left corner, each 0x00RRGGBB;
// a pixel of the transparent colour index is 0. It covers the whole screen, border area included.
inline constexpr int kScreenWidth = 300;
inline constexpr int kScreenHeight = 216;
inline constexpr std::size_t kFramePixelCount = std::size_t(kScreenWidth) * kScreenHeight;
inline constexpr std::size_t kPacketSize = 24;
inline constexpr double kPacketsPerSecond = 300.0;
inline constexpr std::uint64_t kCheckpointInterval = 900;

// Plain value class, main thread only; no lock, nothing thrown.
class CDGDecoder {
public:
    struct State {
        std::array<std::array<std::uint8_t, kScreenWidth>, kScreenHeight>
            pixels{}; // palette indices 0-15, turned by the origins
        std::array<std::uint32_t, 16> palette{}; // 0x00RRGGBB
        std::uint8_t transparentIndex = 255; // 255: none
        std::uint8_t borderColor = 0;
        std::uint8_t hOffset = 0; // 0-7
        std::uint8_t vOffset = 0; // 0-15
        // Where screen row 0 and column 0 lie in `pixels`: a scroll turns the plane like a ring by moving
        // these (multiples of 12 and 6) instead of moving every pixel.
        std::uint8_t rowOrigin = 0; // 0-215
        std::uint16_t columnOrigin = 0; // 0-299
    };

    struct Checkpoint {
        std::uint64_t packetIndex = 0; // packets applied, a multiple of kCheckpointInterval
        State state;
    };

    // Reads the whole file and positions at packet 0. On failure returns false, writes the message into
    // `errorText` when it is not null, and leaves the decoder as it was.
    bool loadFile(const std::filesystem::path& path, std::string* errorText = nullptr);

    // Drops the file and the checkpoints; packetCount() is then 0.
    void clear();

    // Brings the picture to the song time: packets 0 to floor(300 s) - 1 applied. Non-finite or
    // non-positive times mean packet 0.
    void seekSeconds(double seconds);

    // Brings the picture to the state after the first `packet` packets, capped at the packet count.
    void seekPacket(std::uint64_t packet);

    // Resizes `frame` to kFramePixelCount and writes the current picture into it.
    void renderRGB32(std::vector<std::uint32_t>& frame) const;

    // Whole packets loaded; 0 means no file.
    std::uint64_t packetCount() const { return bytes.size() / kPacketSize; }

    // Packets applied to the current picture.
    std::uint64_t packetPosition() const { return position; }

private:
    void resetState();
    void decodePacket(std::uint64_t packetIndex);
    void buildCheckpoints();

    void applyMemoryPreset(const std::uint8_t* data);
    void applyBorderPreset(const std::uint8_t* data);
    void applyTile(const std::uint8_t* data, bool xorMode);
    void applyScroll(const std::uint8_t* data, bool copy);
    void applyColorTable(const std::uint8_t* data, int firstIndex);
    void applyTransparentColor(const std::uint8_t* data);

    std::vector<std::uint8_t> bytes;
    State state;
    std::uint64_t position = 0;
    std::vector<Checkpoint> checkpoints;
};

} // namespace tavorn::cdg
