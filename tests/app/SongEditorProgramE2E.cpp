// The song editor in the real program under the test display, driven with real input events: the
// waveform of a song loud in its first half and silent in its second, START and FADE dragged on it,
// the preview heard at the test sink from START, Save reaching the playlist entry; the same editor on
// a scanned library song, whose Save writes the song's defaults that a later Add to Playlist takes;
// and a song whose MP3 cannot be decoded.
#include "app/OperatorChrome.h"
#include "persistence/PlaylistPersistence.h"
#include "persistence/SongDefaultsStore.h"
#include "support/CdgWriter.h"
#include "support/SinkRecording.h"
#include "support/ToneFiles.h"
#include "ui/text/Theme.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include "support/ProgramSession.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tavorn::test;
using tavorn::test::panels::Box;

namespace fs = std::filesystem;

constexpr double kSongSeconds = 8.0; // loud for the first 4 s, silent for the last 4 s
constexpr Rgb kStartLine{35, 220, 105};
constexpr Rgb kEndLine{245, 62, 65};
constexpr Rgb kWaveformError{255, 107, 77};
// The editor's Save button (its kSaveColour and kSaveHoveredColour).
constexpr Rgb kSave = rgbOf(ImVec4(0.02f, 0.38f, 0.80f, 1.0f));
constexpr Rgb kSaveHovered = rgbOf(ImVec4(0.05f, 0.58f, 1.0f, 1.0f));
constexpr Rgb kFadeLine{255, 210, 35};
constexpr Rgb kHeaderAccent{31, 191, 255};
constexpr int kItemSpacingX = 9;
constexpr int kItemSpacingY = 8;

// The column (x) with the most pixels near a colour inside a rectangle, -1 when none; `pixels` gets the count.
int busiestColumn(const Capture& shot, Rgb colour, int tolerance, int x0, int y0, int x1, int y1,
                  int* pixels = nullptr) {
    int best = -1, bestCount = 0;
    for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x) {
        const int n = shot.count(colour, tolerance, x, y0, x + 1, y1);
        if (n > bestCount) {
            best = x;
            bestCount = n;
        }
    }
    if (pixels) {
        *pixels = bestCount;
    }
    return best;
}

// Centre of the bounding box of the pixels near a colour below row y0; false when there is none.
bool findBelow(const Capture& shot, Rgb colour, int tolerance, int y0, int& cx, int& cy) {
    int minX = shot.width, minY = shot.height, maxX = -1, maxY = -1;
    for (int y = std::max(0, y0); y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.count(colour, tolerance, x, y, x + 1, y + 1) > 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    cx = (minX + maxX) / 2;
    cy = (minY + maxY) / 2;
    return maxX >= 0;
}

// A pixel of a peak line: blue over the dark canvas, at any share of the line's anti-aliased width.
bool peakPixel(const Rgb& p) { return p.b >= 50 && p.b > p.r + 20 && p.b >= p.g; }

// How wide a text is in the program's interface font, laid out by the same GUI library and font file.
float interfaceTextWidth(const char* text) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1500.0f, 900.0f);
    tavorn::ui::loadProfessionalUiFont(io);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::NewFrame();
    const float textWidth = ImGui::CalcTextSize(text).x;
    ImGui::EndFrame();
    ImGui::DestroyContext();
    return textWidth;
}

// Where the editor's parts stand in a capture of the operator window.
struct EditorLayout {
    int canvasLeft = 0, canvasRight = 0, canvasTop = 0, canvasBottom = 0;
    int saveX = 0, saveY = 0;
    int contentLeft = 0;
    int previewRowY = 0;

    int canvasX(double fraction) const {
        return canvasLeft + static_cast<int>(std::lround(fraction * (canvasRight - canvasLeft)));
    }
    int canvasMiddle() const { return (canvasTop + canvasBottom) / 2; }
    // The preview buttons: 135, 145 and 120 pixels wide, the status text after them.
    int previewSelectionX() const { return contentLeft + 135 + kItemSpacingX + 72; }
    int statusLeft() const { return contentLeft + 135 + 145 + 120 + 3 * kItemSpacingX; }
};

class SongEditorProgram : public tavorn::test::ProgramSession {
protected:
    SongEditorProgram() : ProgramSession("editor-program", {.soundServer = true, .nativeDialogs = true}) {}

    // A song loud (a half-scale 440 Hz tone) for its first half and silent for its second.
    void writeHalfLoudMp3(const fs::path& mp3) {
        const fs::path wav = fs::path(mp3).replace_extension(".wav");
        const auto frames = static_cast<std::uint64_t>(kSongSeconds * 44100);
        ASSERT_TRUE(tavorn::test::writeWav(wav, 44100, 2, frames, [](std::uint64_t f, int) {
            const double t = double(f) / 44100.0;
            return t < kSongSeconds / 2 ? 0.5 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * t) : 0.0;
        }));
        ASSERT_TRUE(tavorn::test::runQuiet("lame --quiet -b 128 " + tavorn::test::shellQuote(wav.string()) + " " +
                                           tavorn::test::shellQuote(mp3.string())));
        fs::remove(wav);
    }

    // A playlist file of one entry on `mp3`, fading into the next entry with a 250 ms fade.
    fs::path writeShow(const std::string& name, const fs::path& mp3) {
        tavorn::playlist::Playlist show;
        tavorn::library::Song song;
        song.id = "00000000000000e1";
        song.artist = "Band";
        song.title = name;
        song.mp3Path = mp3;
        song.cdgPath = fs::path(mp3).replace_extension(".cdg");
        tavorn::playlist::PerformanceSettings performance;
        performance.singer = "Guest";
        performance.fadeNextSong = true;
        performance.fadeDurationMs = 250;
        show.add(song, performance);
        const fs::path path = work / (name + ".json");
        std::string error;
        EXPECT_TRUE(tavorn::persistence::PlaylistPersistence().saveJson(show, path, error)) << error;
        return path;
    }

    // Loads a show (its first entry becomes the selected row) and opens the editor on it with Edit.
    void openEditorOn(const fs::path& show) {
        clickToolbar(tavorn::app::ToolbarButton::Load);
        ASSERT_NO_FATAL_FAILURE(answerFileDialog(show, "ctrl+l"));
        settle();
        const Capture idle = capture();
        clickToolbar(tavorn::app::ToolbarButton::Edit);
        ASSERT_TRUE(
            waitFor([&] { return capture().differences(idle, 0, 0, idle.width, idle.height) > 50000; }, 10s))
            << "the song editor opened";
    }

    // Finds the canvas by its START and END lines and the action row by the Save button.
    bool findLayout(const Capture& shot, EditorLayout& layout) {
        int startPixels = 0, endPixels = 0;
        layout.canvasLeft = busiestColumn(shot, kStartLine, 12, 0, 0, shot.width, shot.height, &startPixels);
        layout.canvasRight = busiestColumn(shot, kEndLine, 12, 0, 0, shot.width, shot.height, &endPixels);
        if (startPixels < 200 || endPixels < 200 || layout.canvasRight <= layout.canvasLeft) {
            return false;
        }
        int top = shot.height, bottom = 0;
        for (int y = 0; y < shot.height; ++y) {
            if (shot.count(kStartLine, 12, layout.canvasLeft, y, layout.canvasLeft + 1, y + 1) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        layout.canvasTop = top;
        layout.canvasBottom = bottom;
        int saveX = 0, saveY = 0;
        // The sliders above the canvas share the button colour; Save is the only one below it.
        if (!findBelow(shot, kSave, 6, bottom + 1, saveX, saveY) &&
            !findBelow(shot, kSaveHovered, 6, bottom + 1, saveX, saveY)) {
            return false;
        }
        layout.saveX = saveX;
        layout.saveY = saveY;
        // Reset (100 wide) stands before Save (118 wide); the preview row (32 high) above the action
        // row (34 high), a spacing between them.
        layout.contentLeft = saveX - 59 - kItemSpacingX - 100;
        layout.previewRowY = saveY - 17 - 2 * kItemSpacingY - 16;
        return true;
    }

    // The editor is gone when its canvas's START and END lines are: the player panel's position bar
    // holds a few pixels of the Save button's colour, so that colour cannot tell.
    bool editorClosed() {
        EditorLayout gone;
        return !findLayout(capture(), gone);
    }

    // Presses the left button at one x of the canvas's middle, moves in steps to another and releases.
    void drag(const EditorLayout& layout, int fromX, int toX) {
        const int y = oy + layout.canvasMiddle();
        std::string command = "xdotool mousemove " + std::to_string(ox + fromX + 2) + " " + std::to_string(y) +
            " sleep 0.1 mousemove " + std::to_string(ox + fromX) + " " + std::to_string(y) +
            " sleep 0.15 mousedown 1 sleep 0.15";
        for (int step = 1; step <= 4; ++step) {
            command += " mousemove " + std::to_string(ox + fromX + (toX - fromX) * step / 4) + " " + std::to_string(y) +
                " sleep 0.1";
        }
        command += " sleep 0.15 mouseup 1 sleep 0.05";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Waits until the editor's canvas shows the waveform's peaks, the loud first half at its full height
    // (a capture can catch a frame still being drawn); `layout` and `shot` get the last look.
    bool waitForWaveform(EditorLayout& layout, Capture& shot) {
        return waitFor(
            [&] {
                shot = capture();
                if (!findLayout(shot, layout)) {
                    return false;
                }
                int peaks = 0;
                for (int y = layout.canvasTop; y < layout.canvasMiddle() - 2; ++y) {
                    for (int x = layout.canvasLeft + 5; x < layout.canvasRight - 5; ++x) {
                        peaks += peakPixel(shot.at(x, y)) ? 1 : 0;
                    }
                }
                const int height = layout.canvasBottom - layout.canvasTop;
                return peaks > 300 && peakRows(layout, shot, 0.05, 0.45) > static_cast<int>(0.84 * 0.5 * height * 0.8);
            },
            30s);
    }

    // How tall the waveform stands over a part of the canvas: the rows that hold peak pixels there.
    // The middle line's own rows do not count.
    static int peakRows(const EditorLayout& layout, const Capture& image, double from, double to) {
        int rows = 0;
        for (int y = layout.canvasTop + 2; y < layout.canvasBottom - 1; ++y) {
            if (std::abs(y - layout.canvasMiddle()) <= 1) {
                continue;
            }
            bool any = false;
            for (int x = layout.canvasX(from); x < layout.canvasX(to) && !any; ++x) {
                any = peakPixel(image.at(x, y));
            }
            rows += any ? 1 : 0;
        }
        return rows;
    }

    // Tall peaks over the loud first half, a flat line over the silent second half.
    void expectHalfLoudWaveform(const EditorLayout& layout, const Capture& shot) {
        const int height = layout.canvasBottom - layout.canvasTop;
        const int loudRows = peakRows(layout, shot, 0.05, 0.45);
        const int silentRows = peakRows(layout, shot, 0.55, 0.90);
        std::printf("canvas %d x %d px; waveform %d px tall where loud, %d where silent\n",
                    layout.canvasRight - layout.canvasLeft, height, loudRows, silentRows);
        EXPECT_GT(loudRows, static_cast<int>(0.84 * 0.5 * height * 0.8))
            << "a half-scale tone reaches 0.42 x 0.5 each way";
        EXPECT_LE(silentRows, 3) << "the silent half is a flat line";
    }

    // The x where a marker's line stands on the canvas, -1 when it is not drawn.
    static int markerColumn(const EditorLayout& layout, const Capture& image, Rgb colour) {
        int pixels = 0;
        const int x = busiestColumn(image, colour, 12, layout.canvasLeft - 3, layout.canvasTop, layout.canvasRight + 4,
                                    layout.canvasBottom, &pixels);
        return pixels > (layout.canvasBottom - layout.canvasTop) / 2 ? x : -1;
    }

    // Escape closes an editor or popup still open, the pointer rests off the controls, then the exit.
    void confirmExitAndExpectCleanEnd() {
        ASSERT_TRUE(tavorn::test::keyAt(ox + 700, oy + 500, "Escape"));
        parkPointer();
        confirmExit();
    }
};

TEST_F(SongEditorProgram, WaveformMarkersPreviewAndSaveOnAPlaylistEntry) {
    const fs::path mp3 = root / "half-loud.mp3";
    ASSERT_NO_FATAL_FAILURE(writeHalfLoudMp3(mp3));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openEditorOn(writeShow("half-loud", mp3)));

    // The waveform arrives: tall peaks over the first half, a flat line over the second.
    EditorLayout layout;
    Capture shot;
    ASSERT_TRUE(waitForWaveform(layout, shot)) << "the waveform was drawn" << keepPicture(shot, "editor-waveform");
    const int width = layout.canvasRight - layout.canvasLeft;
    expectHalfLoudWaveform(layout, shot);

    // START to a quarter of the song: a click takes the nearest marker and moves it to the mouse.
    clickAt(layout.canvasX(0.25), layout.canvasMiddle());
    // FADE (250 ms before END) to 90 %: nearer to FADE than to END.
    clickAt(layout.canvasX(0.90), layout.canvasMiddle());
    ASSERT_TRUE(waitFor(
        [&] {
            const Capture image = capture();
            return std::abs(
                       busiestColumn(image, kStartLine, 12, 0, layout.canvasTop, image.width, layout.canvasBottom) -
                       layout.canvasX(0.25)) <= 3;
        },
        10s))
        << "START follows the click";

    // "Preview selection": the sink hears the loud part from START (about 2 s of it, not 4 s), and the
    // status turns once the selection reaches END, 6 s after START.
    const int statusTop = layout.previewRowY - 12, statusBottom = layout.previewRowY + 12;
    const int statusLeft = layout.statusLeft(), statusRight = layout.statusLeft() + 420;
    const Capture stopped = capture();
    // The test sink's monitor, judged in blocks of 20 ms.
    tavorn::testsupport::PulseStream recording(ma_device_type_capture, "Monitor of tavorn_test_sink", 120.0);
    constexpr std::size_t kBlockFrames = 960;
    constexpr double kBlockSeconds = 0.02;
    ASSERT_TRUE(recording.ok);
    std::this_thread::sleep_for(300ms); // the recorder's stream is connected before the preview starts
    const auto clicked = std::chrono::steady_clock::now();
    clickAt(layout.previewSelectionX(), layout.previewRowY);
    // Counted on the music's own time line, so that a block a dropout cuts in two counts once.
    auto loudBlocks = [&] {
        int n = 0;
        for (double rms :
             tavorn::testsupport::blockRms(tavorn::testsupport::withoutGaps(recording.take()).stereo, kBlockFrames)) {
            n += rms > 0.05 ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return loudBlocks() > 5; }, 30s))
        << "the preview is heard at the sink" << keepPicture(capture(), "editor-preview");
    const auto heard = std::chrono::steady_clock::now();
    const Capture previewing = capture();
    EXPECT_GT(previewing.differences(stopped, statusLeft, statusTop, statusRight, statusBottom), 30)
        << "the status names the running preview";
    std::chrono::steady_clock::time_point turned;
    ASSERT_TRUE(waitFor(
        [&] {
            const Capture image = capture();
            turned = std::chrono::steady_clock::now();
            return image.differences(previewing, statusLeft, statusTop, statusRight, statusBottom) > 30 &&
                image.differences(stopped, statusLeft, statusTop, statusRight, statusBottom) > 30;
        },
        30s))
        << "the status turns to the completion";
    const double loudSeconds = loudBlocks() * kBlockSeconds;
    const double completeAfter = std::chrono::duration<double>(turned - heard).count();
    std::printf("preview: heard %.0f ms after the click, loud for %.2f s, complete %.2f s after the sound\n",
                std::chrono::duration<double, std::milli>(heard - clicked).count(), loudSeconds, completeAfter);
    EXPECT_NEAR(loudSeconds, kSongSeconds / 4, 0.4) << "from START (a quarter in) to the end of the loud half";
    EXPECT_GT(completeAfter, 5.0) << "complete at END, after the silent half, not when the sound stops";
    const ::testing::AssertionResult cut =
        tavorn::testsupport::cutWithinBounds(tavorn::testsupport::withoutGaps(recording.take()));
    std::printf("the machine's gaps: %s\n", cut.message());
    EXPECT_TRUE(cut) << "the preview plays without stalling";

    // Save: the entry takes the new start and fade; the playlist file saved afterwards holds them.
    clickAt(layout.saveX, layout.saveY);
    ASSERT_TRUE(waitFor([&] { return editorClosed(); }, 10s)) << "Save closed the editor";
    tavorn::playlist::Playlist back;
    ASSERT_NO_FATAL_FAILURE(savePlaylist(work / "after", back));
    ASSERT_EQ(back.entries.size(), 1u);
    const auto& performance = back.entries[0].performance;
    const double pixelUs = 8.0e6 / width;
    EXPECT_NEAR(performance.startTimeUs, 0.25 * 8'071'854, 3 * pixelUs) << "START at a quarter of the decoded song";
    EXPECT_NEAR(performance.fadeDurationMs, 0.10 * 8'071.854, 3 * pixelUs / 1000) << "FADE at 90 %";
    EXPECT_TRUE(performance.fadeNextSong);
    EXPECT_EQ(performance.endTimeUs, -1) << "the natural end stays";
    EXPECT_EQ(performance.singer, "Guest");
    ASSERT_NO_FATAL_FAILURE(confirmExitAndExpectCleanEnd());
}

TEST_F(SongEditorProgram, LibrarySongDefaultsSavedAndTakenByAddToPlaylist) {
    // One song scanned from a music folder: its MP3 and a CD+G stream as long as it.
    const fs::path music = root / "music";
    fs::create_directories(music);
    const fs::path mp3 = music / "Band - Half Loud.mp3";
    ASSERT_NO_FATAL_FAILURE(writeHalfLoudMp3(mp3));
    tavorn::test::CdgWriter cdg;
    cdg.colorTable(0, {0x000, 0xF00, 0, 0, 0, 0, 0, 0});
    cdg.memoryPreset(1);
    cdg.borderPreset(1);
    cdg.padding(static_cast<std::size_t>(kSongSeconds * 300.0) - cdg.packetCount());
    cdg.save(fs::path(mp3).replace_extension(".cdg"));
    ASSERT_NO_FATAL_FAILURE(start());
    parkPointer();
    settle();
    tavorn::test::panels::LibraryControls library;
    Capture shot = capture();
    ASSERT_TRUE(tavorn::test::panels::findLibraryControls(shot, library))
        << "the music folder field and its buttons" << keepPicture(shot, "library-start");
    ASSERT_TRUE(hands().typeIntoField(library.folderField, music.string()))
        << "the field's text could not be selected" << keepPicture(capture(), "library-folder");
    xdotool(at(library.scanButton.cx(), library.scanButton.cy()) + "click 1");
    parkPointer();
    ASSERT_TRUE(waitFor(
        [&] {
            shot = capture();
            return tavorn::test::panels::findLibraryControls(shot, library) &&
                tavorn::test::panels::firstRowSelected(shot, library);
        },
        30s))
        << "the scanned song is listed and selected" << keepPicture(shot, "library-scanned");

    // "Edit Song..." under the list opens the editor on the selected song's library defaults.
    Box addToPlaylist, editSong;
    ASSERT_TRUE(waitFor(
        [&] { return tavorn::test::panels::findLibraryActionButtons(capture(), addToPlaylist, editSong); },
        10s))
        << "Add to Playlist and Edit Song... under the list" << keepPicture(capture(), "library-buttons");
    clickAt(editSong.cx(), editSong.cy());
    EditorLayout layout;
    ASSERT_TRUE(waitForWaveform(layout, shot))
        << "the editor opened with the waveform" << keepPicture(shot, "library-editor");
    expectHalfLoudWaveform(layout, shot);

    // The header's caption beside the accent-coloured "TAVORN SONG EDITOR": measured by its ink, it is as
    // wide as "Library defaults - non-destructive" in the interface font, not as the queue's caption.
    {
        Box accent;
        const auto accents =
            tavorn::test::panels::stackedBlobs(shot, kHeaderAccent, 30, layout.canvasLeft - 20, layout.canvasRight, 2);
        // The title starts at the content's left edge, where the canvas does; the operator window's own
        // accent-coloured header shows behind the modal elsewhere.
        for (const Box& blob : accents) {
            if (blob.x0 >= layout.canvasLeft - 6 && blob.x0 <= layout.canvasLeft + 12 && blob.y0 < layout.canvasTop) {
                accent = blob;
                break;
            }
        }
        ASSERT_GE(accent.x1, 0) << "the editor's accent title" << keepPicture(shot, "library-header");
        // Its capitals' top; the caption's letters stand on the same line, about 12 pixels tall.
        accent.y1 = accent.y0 + 12;
        // The caption's ink: from the first lit column after the title to the last one before a gap wider
        // than any space between its words.
        const Rgb background = shot.at(accent.x1 + 4, accent.y0 - 3);
        int inkLeft = -1, inkRight = -1;
        for (int x = accent.x1 + 3; x < layout.canvasRight && (inkRight < 0 || x - inkRight < 20); ++x) {
            for (int y = accent.y0 - 3; y <= accent.y1 + 1; ++y) {
                const Rgb& p = shot.at(x, y);
                if (p.r + p.g + p.b - background.r - background.g - background.b > 90) {
                    inkLeft = inkLeft < 0 ? x : inkLeft;
                    inkRight = x;
                }
            }
        }
        const float libraryCaption = interfaceTextWidth("Library defaults - non-destructive");
        const float queueCaption = interfaceTextWidth("Singer Queue performance - non-destructive");
        const int ink = inkRight - inkLeft + 1;
        std::printf("header caption: %d px of ink; library caption %.0f px, queue caption %.0f px\n", ink,
                    libraryCaption, queueCaption);
        EXPECT_NEAR(ink, libraryCaption, 6.0) << "the library caption" << keepPicture(shot, "library-header");
        EXPECT_GT(std::abs(ink - queueCaption), 20.0f);
    }

    // START dragged from the canvas's left edge to a quarter of the song.
    ASSERT_NO_FATAL_FAILURE(drag(layout, layout.canvasX(0.0) + 4, layout.canvasX(0.25)));
    ASSERT_TRUE(waitFor(
        [&] { return std::abs(markerColumn(layout, capture(), kStartLine) - layout.canvasX(0.25)) <= 3; },
        10s))
        << "START follows the drag" << keepPicture(capture(), "library-start-dragged");
    // Library defaults start with the fade off: no FADE line to pick until "Fade Next Song" is ticked.
    shot = capture();
    EXPECT_EQ(markerColumn(layout, shot, kFadeLine), -1) << "no FADE line while the fade is off";
    // The checkbox is the one square field below the canvas in the right-hand column: a run of the field
    // colour 20 to 32 pixels long that stands the same for 20 rows (a gap in a field's text does not).
    Box fadeBox;
    auto sameRunAt = [&](const Box& run, int y) {
        for (const Box& other :
             tavorn::test::panels::runsOnRow(shot, kFrameBg, 2, y, layout.canvasX(0.6), layout.canvasRight, 20)) {
            if (std::abs(other.x0 - run.x0) <= 1 && std::abs(other.x1 - run.x1) <= 1) {
                return true;
            }
        }
        return false;
    };
    for (int y = layout.canvasBottom + 4; y < layout.saveY && fadeBox.x1 < 0; ++y) {
        for (const Box& runOnRow :
             tavorn::test::panels::runsOnRow(shot, kFrameBg, 2, y, layout.canvasX(0.6), layout.canvasRight, 20)) {
            if (runOnRow.x1 - runOnRow.x0 + 1 <= 32 && sameRunAt(runOnRow, y + 10) && sameRunAt(runOnRow, y + 20)) {
                fadeBox = {runOnRow.x0, y, runOnRow.x1, y + 24};
                break;
            }
        }
    }
    ASSERT_GE(fadeBox.x1, 0) << "the Fade Next Song checkbox" << keepPicture(shot, "library-checkbox");
    clickAt(fadeBox.cx(), fadeBox.cy());
    // The default 4 s fade ends at END: its line stands about half-way, nearer than START or END to it.
    int fadeX = -1;
    ASSERT_TRUE(waitFor([&] { return (fadeX = markerColumn(layout, capture(), kFadeLine)) >= 0; }, 10s))
        << "the FADE line appears once the fade is on" << keepPicture(capture(), "library-fade-on");
    EXPECT_NEAR(fadeX, layout.canvasX(1.0 - 4.0 / 8.071854), 4) << "a 4 s fade before the end";
    ASSERT_NO_FATAL_FAILURE(drag(layout, fadeX, layout.canvasX(0.90)));
    ASSERT_TRUE(waitFor(
        [&] { return std::abs(markerColumn(layout, capture(), kFadeLine) - layout.canvasX(0.90)) <= 3; },
        10s))
        << "FADE follows the drag" << keepPicture(capture(), "library-fade-dragged");
    EXPECT_NEAR(markerColumn(layout, capture(), kEndLine), layout.canvasRight, 3) << "END stays";

    // Save writes the song's defaults to the per-user folder and closes the editor.
    const fs::path defaultsFile = home / ".local" / "share" / "TAVORN" / "CDGLirovo" / "song-defaults.json";
    clickAt(layout.saveX, layout.saveY);
    ASSERT_TRUE(waitFor([&] { return fs::exists(defaultsFile); }, 10s)) << run->stderrText();
    ASSERT_TRUE(waitFor([&] { return editorClosed(); }, 10s))
        << "Save closed the editor" << keepPicture(capture(), "library-saved");
    const double pixelUs = kSongSeconds * 1e6 / (layout.canvasRight - layout.canvasLeft);
    auto expectTakenDefaults = [&](const tavorn::playlist::PerformanceSettings& settings) {
        EXPECT_NEAR(settings.startTimeUs, 0.25 * 8'071'854, 3 * pixelUs) << "START at a quarter of the song";
        EXPECT_TRUE(settings.fadeNextSong);
        EXPECT_NEAR(settings.fadeDurationMs, 0.10 * 8'071.854, 3 * pixelUs / 1000) << "FADE at 90 %";
        EXPECT_EQ(settings.endTimeUs, -1) << "the natural end stays";
    };
    std::string songId;
    {
        std::ifstream in(defaultsFile);
        const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(document.is_object() && document.contains("songs") && document["songs"].is_object());
        ASSERT_EQ(document["songs"].size(), 1u) << document.dump();
        songId = document["songs"].begin().key();
        tavorn::persistence::SongDefaultsStore store;
        std::string error;
        ASSERT_TRUE(store.load(defaultsFile, error)) << error;
        ASSERT_TRUE(store.contains(songId));
        SCOPED_TRACE("song-defaults.json");
        expectTakenDefaults(store.get(songId, ""));
    }

    // Add to Playlist: the new queue entry takes the defaults; the playlist saved afterwards holds them.
    parkPointer();
    ASSERT_TRUE(waitFor(
        [&] { return tavorn::test::panels::findLibraryActionButtons(capture(), addToPlaylist, editSong); },
        10s));
    clickAt(addToPlaylist.cx(), addToPlaylist.cy());
    parkPointer();
    ASSERT_TRUE(waitFor(
        [&] {
            const Capture image = capture();
            return tavorn::test::panels::queueRows(image).size() == 1;
        },
        10s))
        << "one queue entry" << keepPicture(capture(), "library-added");
    tavorn::playlist::Playlist back;
    ASSERT_NO_FATAL_FAILURE(savePlaylist(work / "after", back));
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].song.id, songId);
    EXPECT_EQ(back.entries[0].song.mp3Path, mp3);
    {
        SCOPED_TRACE("the saved playlist entry");
        expectTakenDefaults(back.entries[0].performance);
    }
    ASSERT_NO_FATAL_FAILURE(confirmExitAndExpectCleanEnd());
}

TEST_F(SongEditorProgram, UndecodableSongShowsWaveformUnavailableAndAPreviewError) {
    const fs::path mp3 = root / "broken.mp3";
    {
        // Text without a single frame sync: no decoder takes it.
        std::ofstream out(mp3, std::ios::binary);
        for (int i = 0; i < 4096; ++i) {
            out << "not audio at all ";
        }
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openEditorOn(writeShow("broken", mp3)));

    // The waveform line turns to the error colour; the canvas says "Waveform unavailable".
    EditorLayout layout;
    Capture shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = capture();
            return findLayout(shot, layout) && shot.count(kWaveformError, 10, 0, 0, shot.width, layout.canvasTop) > 40;
        },
        30s))
        << "the waveform line shows the error";
    // Anti-aliased text in the canvas text colour (120, 150, 180) at its top left corner.
    int textPixels = 0;
    for (int y = layout.canvasTop + 8; y < layout.canvasTop + 36; ++y) {
        for (int x = layout.canvasLeft + 10; x < layout.canvasLeft + 220; ++x) {
            const Rgb& p = shot.at(x, y);
            textPixels += (p.r > 50 && p.b > p.r + 20 && p.g > p.r) ? 1 : 0;
        }
    }
    EXPECT_GT(textPixels, 25) << "the canvas shows its failure text";

    // "Preview selection": the status changes from "Preview stopped" to the preparation's error and stays.
    const int statusTop = layout.previewRowY - 12, statusBottom = layout.previewRowY + 12;
    const int statusLeft = layout.statusLeft(), statusRight = shot.width - 60;
    clickAt(layout.previewSelectionX(), layout.previewRowY);
    // The status text's right end: the error names the file, so it reaches further than any of the
    // preview's own states ("Preparing preview in background..." among them).
    auto statusExtent = [&](const Capture& image) {
        int rightmost = statusLeft;
        for (int x = statusLeft; x < statusRight; ++x) {
            if (image.differences(shot, x, statusTop, x + 1, statusBottom) > 0) {
                rightmost = x;
            }
        }
        return rightmost - statusLeft;
    };
    Capture failed;
    ASSERT_TRUE(waitFor(
        [&] {
            failed = capture();
            return statusExtent(failed) > 400;
        },
        30s))
        << "the status reports the failed preparation with the file";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(capture().differences(failed, statusLeft, statusTop, statusRight, statusBottom), 0)
        << "the error stays";

    // The editor and the program go on: Escape closes the editor and the program exits cleanly.
    ASSERT_TRUE(tavorn::test::keyAt(ox + 700, oy + 500, "Escape"));
    EXPECT_TRUE(waitFor([&] { return editorClosed(); }, 10s)) << "Escape closed the editor";
    EXPECT_TRUE(run->running());
    ASSERT_NO_FATAL_FAILURE(confirmExitAndExpectCleanEnd());
}

} // namespace
