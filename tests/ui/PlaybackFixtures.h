// Shared by the playback test programs and the playback benchmark: the controller's private state and
// its frame step (support/OperatorUiTestAccess.h), songs of a tone and a one-colour CD+G (a null sink of
// the test's own and a recorder of its monitor come with support/SinkRecording.h).
#pragma once

#include "display/PublicDisplay.h"
#include "support/CdgWriter.h"
#include "support/OperatorUiTestAccess.h"
#include "support/SinkRecording.h"
#include "support/ToneFiles.h"
#include "ui/OperatorUi.h"

#include <miniaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavorn::test {

// A CD+G stream of `seconds` that fills the screen with one colour (0xRGB) from its first packets.
inline void writeColourCdg(const std::filesystem::path& path, double seconds, std::uint16_t rgb444) {
    CdgWriter writer;
    writer.colorTable(0, {0x000, rgb444, 0, 0, 0, 0, 0, 0});
    writer.memoryPreset(1);
    writer.borderPreset(1);
    const auto packets = static_cast<std::size_t>(seconds * 300.0);
    if (writer.packetCount() < packets) {
        writer.padding(packets - writer.packetCount());
    }
    writer.save(path);
}

inline library::Song makeSong(const std::filesystem::path& folder, const std::string& name) {
    library::Song song;
    song.id = std::string(16 - std::min<std::size_t>(16, name.size()), '0') + name.substr(0, 16);
    song.artist = "Artist";
    song.title = name;
    song.mp3Path = folder / (name + ".mp3");
    song.cdgPath = folder / (name + ".cdg");
    return song;
}

// Polls `condition` every 2 ms, running `step` between polls, until it holds or `limit` passes.
inline bool pollUntil(const std::function<bool()>& condition, const std::function<void()>& step,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace tavorn::test
