// Helpers for programs that drive real PulseAudio devices: shell commands (pactl) and device lookup by name.
#pragma once

#include <miniaudio.h>

#include <array>
#include <cstdio>
#include <string>

namespace tavorn::testsupport {

// Runs a shell command and returns what it printed, without the trailing newline.
inline std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> chunk{};
        while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr)
            out += chunk.data();
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Finds a playback or capture device of a context by the name the audio library reports for it.
inline bool findDeviceByName(ma_context& context, ma_device_type type, const std::string& name, ma_device_id& id) {
    ma_device_info* playback = nullptr;
    ma_device_info* capture = nullptr;
    ma_uint32 playbackCount = 0;
    ma_uint32 captureCount = 0;
    if (ma_context_get_devices(&context, &playback, &playbackCount, &capture, &captureCount) != MA_SUCCESS)
        return false;
    ma_device_info* infos = type == ma_device_type_playback ? playback : capture;
    const ma_uint32 count = type == ma_device_type_playback ? playbackCount : captureCount;
    for (ma_uint32 i = 0; i < count; ++i) {
        if (name == infos[i].name) {
            id = infos[i].id;
            return true;
        }
    }
    return false;
}

} // namespace tavorn::testsupport
