// The settings snapshot's comparison and the autosave: what counts as a change, a write only on a
// change, a device name of any bytes written once, and a failing write that warns and is tried again.
#include "app/SettingsSnapshot.h"

#include "display/PublicDisplay.h"
#include "ui/OperatorUi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <unistd.h>

namespace tavorn::ui {

// Hands a test a reference to OperatorUi's audioSetup, so values that no control would produce can
// be written straight into it.
struct OperatorUiTestAccess {
    static audio::AudioSetupSettings& workingCopy(OperatorUi& ui) { return ui.audioSetup; }
};

} // namespace tavorn::ui

namespace {

namespace fs = std::filesystem;
using tavorn::persistence::UserSettings;

// Each case changes one field away from its default, and settingsChanged must notice every one,
// including the nested audio settings and the reverb list.
TEST(SettingsSnapshot, EveryKeptFieldCountsAsAChange) {
    struct Case {
        const char* name;
        std::function<void(UserSettings&)> change;
    };
    const Case cases[] = {
        {"audienceStretch", [](UserSettings& s) { s.audienceStretch = true; }},
        {"audienceFullscreen", [](UserSettings& s) { s.audienceFullscreen = true; }},
        {"audienceDisplayIndex", [](UserSettings& s) { s.audienceDisplayIndex = 1; }},
        {"operatorFullscreen", [](UserSettings& s) { s.operatorFullscreen = true; }},
        {"touchMode", [](UserSettings& s) { s.touchMode = true; }},
        {"collapsiblePanels", [](UserSettings& s) { s.collapsiblePanels = true; }},
        {"libraryDrawerOpen", [](UserSettings& s) { s.libraryDrawerOpen = false; }},
        {"playerDrawerOpen", [](UserSettings& s) { s.playerDrawerOpen = false; }},
        {"language", [](UserSettings& s) { s.language = "fr"; }},
        {"audio level", [](UserSettings& s) { s.audio.vocal.trackLevelDb = -3.0f; }},
        {"audio device", [](UserSettings& s) { s.audio.deviceName = "Speakers"; }},
        {"reverb preset list", [](UserSettings& s) { s.audio.vocal.reverbPresets.pop_back(); }},
    };
    const UserSettings base;
    // Two settings made by default compare equal, so the changes below are the only differences.
    EXPECT_FALSE(tavorn::app::settingsChanged(base, UserSettings()));
    for (const Case& c : cases) {
        UserSettings changed;
        c.change(changed);
        EXPECT_TRUE(tavorn::app::settingsChanged(changed, base)) << c.name;
    }
}

// With no engine open the snapshot holds the working copy; a NaN there must neither reach the file nor,
// never equal to itself, make every frame's snapshot a change.
TEST(SettingsSnapshot, NonFiniteWorkingCopyGivesOneSteadyFiniteSnapshot) {
    tavorn::display::PublicDisplay audience;
    tavorn::ui::OperatorUi ui;
    tavorn::audio::AudioSetupSettings& working = tavorn::ui::OperatorUiTestAccess::workingCopy(ui);
    // A NaN level and an infinite limiter release are put straight into the working copy.
    working.vocal.trackLevelDb = std::numeric_limits<float>::quiet_NaN();
    working.dsp.limiterReleaseMs = std::numeric_limits<float>::infinity();
    // Both captures take the same arguments, so only the NaN and the infinity could make them
    // differ.
    const UserSettings first = tavorn::app::captureSettings(audience, false, ui);
    EXPECT_FALSE(tavorn::app::settingsChanged(tavorn::app::captureSettings(audience, false, ui), first));
    // The non-finite values come out as 0 dB and 1000 ms, so the snapshot is finite and equal to
    // itself.
    EXPECT_EQ(first.audio.vocal.trackLevelDb, 0.0f);
    EXPECT_EQ(first.audio.dsp.limiterReleaseMs, 1000.0f);
}

class Autosave : public ::testing::Test {
protected:
    void SetUp() override {
        // Each process gets its own folder under the test temporary root, cleared before and
        // after, so parallel runs do not see each other's files.
        dir = fs::path(TAVORN_TEST_TMP) / ("autosave-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    const tavorn::persistence::UserSettingsStore store{};
};

TEST_F(Autosave, WritesOnlyWhenTheSnapshotChanged) {
    const fs::path path = dir / "settings.json";
    UserSettings lastSaved;
    UserSettings snapshot;
    // The snapshot matches lastSaved, so nothing is written and the file is not even created.
    EXPECT_FALSE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved));
    EXPECT_FALSE(fs::exists(path)) << "an unchanged snapshot writes nothing";

    snapshot.audienceStretch = true;
    // A true return means a write happened; lastSaved then takes the snapshot, so the same
    // snapshot on the next call is no change.
    EXPECT_TRUE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved));
    EXPECT_TRUE(lastSaved.audienceStretch);
    EXPECT_FALSE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved)) << "written once";

    snapshot.audienceStretch = false;
    // The snapshot is compared with lastSaved, not with the first state, so going back to the
    // default is a change too.
    EXPECT_TRUE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved)) << "toggling back writes again";
    UserSettings back;
    std::string error;
    ASSERT_TRUE(store.load(path, back, error)) << error;
    EXPECT_FALSE(back.audienceStretch);
}

// A device name from the sound system that is not UTF-8 is written once, not warned about and tried
// again every frame.
TEST_F(Autosave, ADeviceNameOfAnyBytesIsWrittenOnce) {
    const fs::path path = dir / "settings.json";
    UserSettings lastSaved;
    UserSettings snapshot;
    // The device name holds a byte that is not valid UTF-8.
    snapshot.audio.deviceName = "Haut-parleurs \xE9";
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved));
    EXPECT_FALSE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved)) << "written once";
    // Nothing is printed to stderr, so the name is not warned about.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    UserSettings back;
    std::string error;
    ASSERT_TRUE(store.load(path, back, error)) << error;
    // The name comes back byte for byte.
    EXPECT_EQ(back.audio.deviceName, snapshot.audio.deviceName);
}

TEST_F(Autosave, FailedWriteWarnsAndIsTriedAgain) {
    // A file where the settings folder should be: the folder cannot be made, whoever runs the test.
    std::ofstream(dir / "blocked") << "x";
    const fs::path path = dir / "blocked" / "settings.json";
    UserSettings lastSaved;
    UserSettings snapshot;
    snapshot.language = "fr";

    ::testing::internal::CaptureStderr();
    // Both attempts fail and leave lastSaved alone, so each following call tries the write again.
    EXPECT_FALSE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved));
    EXPECT_FALSE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lastSaved.language, "en") << "the last saved record stays";
    // The first warning starts the output, and the next check finds a second one after it: one
    // warning per failed attempt.
    EXPECT_EQ(errors.find("Unable to save user settings: "), 0u) << errors;
    EXPECT_NE(errors.find("Unable to save user settings: ", 1), std::string::npos) << "once per frame: " << errors;

    // With the blocking file gone the folder can be made, and the same snapshot is written and
    // recorded.
    fs::remove(dir / "blocked");
    EXPECT_TRUE(tavorn::app::autosaveSettings(store, path, snapshot, lastSaved)) << "the next frame succeeds";
    EXPECT_EQ(lastSaved.language, "fr");
}

} // namespace
