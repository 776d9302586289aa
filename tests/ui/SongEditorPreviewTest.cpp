// The song editor's preview on its own engine and preparation worker, with real MP3 files: only the
// newest request plays, a selection ends with "Preview complete", Stop never reports completion, and a
// file that cannot be decoded reports the preparation's error. Plays on the shared test sink.
#include "ui/SongEditor.h"

#include "support/SoundServerUse.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tavorn::ui {

struct SongEditorTestAccess {
    static playlist::PerformanceSettings& draft(SongEditor& editor) { return editor.draft; }
    static std::filesystem::path& mp3Path(SongEditor& editor) { return editor.mp3Path; }
    static void request(SongEditor& editor, bool selection) { editor.requestPreview(selection); }
    static void poll(SongEditor& editor) { editor.pollPreview(); }
    static void stop(SongEditor& editor) { editor.stopPreview(); }
    static const std::shared_ptr<const audio::AudioBuffer>& buffer(SongEditor& editor) { return editor.previewBuffer; }
};

} // namespace tavorn::ui

namespace {

using tavorn::ui::SongEditor;
using Access = tavorn::ui::SongEditorTestAccess;

// Polls the preview until `done` holds or a deadline that only a hang reaches.
bool pollUntil(SongEditor& editor, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        Access::poll(editor);
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SongEditorPreview : public ::testing::Test {
protected:
    void SetUp() override {
        tavorn::test::usesSoundServer(); // the preview plays on the default device, the test sink
        ASSERT_TRUE(tavorn::test::writeSineMp3(dir / "tone.mp3", 2.0, 440.0));
        ASSERT_TRUE(editor.previewIsAvailable()) << editor.previewStatusText();
        Access::mp3Path(editor) = dir / "tone.mp3";
    }

    tavorn::test::TempDir dir{"editor-preview"};
    SongEditor editor;
};

TEST_F(SongEditorPreview, OnlyTheNewestRequestPlaysAndASelectionCompletes) {
    const std::string& status = editor.previewStatusText();
    Access::request(editor, false);
    EXPECT_EQ(status, "Preparing preview in background...");
    // A second request at half speed, START 0.5 s and END 1.0 s, before the first has arrived.
    Access::draft(editor).tempoPercent = 50.0;
    Access::draft(editor).startTimeUs = 500'000;
    Access::draft(editor).endTimeUs = 1'000'000;
    Access::request(editor, true);
    ASSERT_TRUE(pollUntil(editor, [&] { return status != "Preparing preview in background..."; })) << status;
    EXPECT_EQ(status, "Previewing Start to End");
    ASSERT_TRUE(Access::buffer(editor));
    const double seconds = double(Access::buffer(editor)->samples.size()) / 2.0 / 48000.0;
    EXPECT_NEAR(seconds, 4.0, 0.3) << "the half-speed preparation of the second request plays";
    // The selection is one second of the stretched buffer; the engine ends it.
    ASSERT_TRUE(pollUntil(editor, [&] { return status == "Preview complete"; })) << status;

    Access::request(editor, false);
    ASSERT_TRUE(pollUntil(editor, [&] { return status != "Preparing preview in background..."; })) << status;
    EXPECT_EQ(status, "Playing from Start") << "the same pitch and tempo come from the cache";
    Access::stop(editor);
    EXPECT_EQ(status, "Preview stopped");
    for (int i = 0; i < 20; ++i) {
        Access::poll(editor);
    }
    EXPECT_EQ(status, "Preview stopped") << "a stopped preview never reports completion";
}

TEST_F(SongEditorPreview, UndecodableFileReportsThePreparationError) {
    ASSERT_TRUE(tavorn::test::writeRandomBytes(dir / "broken.mp3", 64 * 1024));
    Access::mp3Path(editor) = dir / "broken.mp3";
    const std::string& status = editor.previewStatusText();
    Access::request(editor, true);
    ASSERT_TRUE(pollUntil(editor, [&] { return status != "Preparing preview in background..."; })) << status;
    EXPECT_FALSE(Access::buffer(editor));
    EXPECT_NE(status, "Previewing Start to End");
    EXPECT_FALSE(status.empty());
    Access::poll(editor);
    EXPECT_NE(status, "Preview complete") << "nothing played, so nothing completes";
}

} // namespace
