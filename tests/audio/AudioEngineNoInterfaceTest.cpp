// Device lists and opening on a machine without any working audio interface: no PulseAudio server to
// reach, an ALSA configuration that names no device, no JACK server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "audio/AudioEngine.h"

namespace tavorn::audio {
namespace {

// Each test gets its own folder under TAVORN_TEST_TMP, holding an ALSA configuration of a single
// newline, and PULSE_SERVER points at a socket path in that folder that nothing ever creates;
// TearDown unsets both variables and deletes the folder.
class NoInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps separate test processes that share TAVORN_TEST_TMP out
        // of each other's folder.
        folder = std::filesystem::path(TAVORN_TEST_TMP) / ("no-interface-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The file exists but holds nothing except a newline, so it defines no device.
        std::ofstream(folder / "asound.conf").put('\n');
        setenv("PULSE_SERVER", ("unix:" + (folder / "no-such-socket").string()).c_str(), 1);
        setenv("ALSA_CONFIG_PATH", (folder / "asound.conf").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PULSE_SERVER");
        unsetenv("ALSA_CONFIG_PATH");
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(NoInterfaceTest, ListsHoldOnlyTheTwoFixedEntries) {
    // Both enumerators are static and return the same device type. Each is called with an error
    // string that already holds text, to check that the call clears it even when it finds nothing.
    for (auto list : {&AudioEngine::enumerateOutputDevices, &AudioEngine::enumerateInputDevices}) {
        std::string error = "stale";
        const std::vector<AudioOutputDevice> devices = list(error);
        EXPECT_TRUE(error.empty());
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[0].name, "System Default");
        EXPECT_EQ(devices[0].backend, AudioBackend::Default);
        EXPECT_EQ(devices[1].name, "ASIO");
        EXPECT_FALSE(devices[1].available);
    }
}

TEST_F(NoInterfaceTest, OpeningFailsWithTheInterfaceTexts) {
    struct Case {
        const char* what;
        AudioBackend backend;
        const char* deviceName;
        const char* error;
    };
    const Case cases[] = {
        {"no PulseAudio server", AudioBackend::PulseAudio, "", "Unable to initialize audio backend PulseAudio."},
        {"no JACK server", AudioBackend::Jack, "", "Unable to initialize audio backend JACK."},
        {"the library's own order reaches ALSA, whose default opens nothing", AudioBackend::Default, "",
         "Unable to initialize the selected audio output device."},
        {"ALSA without devices", AudioBackend::Alsa, "Speakers",
         "The selected audio output device is no longer available: Speakers"},
    };
    for (const Case& c : cases) {
        AudioSetupSettings settings;
        settings.backend = c.backend;
        settings.deviceName = c.deviceName;
        // A one-frame buffer is raised to 32 during initialize; the last check shows the engine
        // keeps these normalized settings even after opening fails.
        settings.bufferFrames = 1;
        AudioEngine engine;
        std::string error;
        EXPECT_FALSE(engine.initialize(settings, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // A failed open leaves none of the three readiness flags set, whichever stage failed.
        EXPECT_FALSE(engine.initialized || engine.contextReady || engine.deviceReady) << c.what;
        EXPECT_EQ(engine.setup().bufferFrames, 32) << c.what << ": the normalized settings that failed stay";
    }
}

} // namespace
} // namespace tavorn::audio
