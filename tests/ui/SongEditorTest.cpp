// The song editor's rules (time text, draft rule, view window, markers, preview times) and its frame as
// the shell drives it: opening makes it active, the next render opens the modal, Escape cancels.
#include "ui/SongEditor.h"

#include "support/HeadlessGui.h"
#include "support/SongEditorTestAccess.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

namespace {

using tavorn::playlist::PerformanceSettings;
using tavorn::ui::SongEditor;
using tavorn::ui::SongEditorTestAccess;
using tavorn::ui::WaveformMarker;

constexpr std::int64_t kMaxUs = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinUs = std::numeric_limits<std::int64_t>::min();

// Builds settings with only START, END and the fade set, leaving pitch, tempo, singer and the fade
// switch at their defaults; the 4000 ms default lies inside the 250 to 15000 ms range, so the
// cases below expect it to come through the rule unchanged.
PerformanceSettings settings(std::int64_t startUs, std::int64_t endUs, std::int32_t fadeMs = 4000) {
    PerformanceSettings s;
    s.startTimeUs = startUs;
    s.endTimeUs = endUs;
    s.fadeDurationMs = fadeMs;
    return s;
}

// Negative times print as zero, and minutes never roll over into hours: 3,600,000,000 µs is 60
// minutes and prints as "60:00.000000". 59,999,999 µs shows all six digits, so nothing is rounded
// up to the next second.
TEST(SongEditorRules, TimeText) {
    struct Case {
        std::int64_t us;
        const char* text;
    };
    const Case cases[] = {
        {-5, "00:00.000000"},         {0, "00:00.000000"},
        {61'500'000, "01:01.500000"}, {3'600'000'000LL, "60:00.000000"},
        {59'999'999, "00:59.999999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavorn::ui::formatTimeUs(c.us), c.text) << c.us;
    }
}

// Each case states the draft after the rule and the end it implies. For example, with a 180 s
// song, START 200,000,000 is pulled back to 179,999,999, one microsecond short of the song's end.
// Its END of 0 then lies before START, so it is moved to the song's end, 180,000,000. END -1 means
// the natural end and is kept as -1; its effective end is the duration, or START + 1 when no
// duration is known.
TEST(SongEditorRules, DraftRuleAndEffectiveEnd) {
    struct Case {
        const char* name;
        std::int64_t durationUs;
        PerformanceSettings in;
        std::int64_t startUs, endUs, effectiveEndUs;
        std::int32_t fadeMs;
    };
    const Case cases[] = {
        {"end before start, no duration", 0, settings(6'000'000, 5'000'000), 6'000'000, 6'000'001, 6'000'001, 4000},
        {"start past the song", 180'000'000, settings(200'000'000, 0), 179'999'999, 180'000'000, 180'000'000, 4000},
        {"end past the song", 180'000'000, settings(0, 250'000'000), 0, 180'000'000, 180'000'000, 4000},
        {"natural end stays", 180'000'000, settings(10, -1), 10, -1, 180'000'000, 4000},
        {"natural end, no duration", 0, settings(10, -1), 10, -1, 11, 4000},
        {"negative start", 0, settings(-7, -1), 0, -1, 1, 4000},
        {"fade too short", 0, settings(0, -1, 20), 0, -1, 1, 250},
        {"fade too long", 0, settings(0, -1, 99'999), 0, -1, 1, 15000},
        {"one microsecond song", 1, settings(5, 3), 5, 6, 1, 4000},
        // Typed times may be any 64-bit integer: the rule saturates and keeps the end after the start.
        {"largest start, natural end, no duration", 0, settings(kMaxUs, -1), kMaxUs - 1, -1, kMaxUs, 4000},
        {"largest start and end, no duration", 0, settings(kMaxUs, kMaxUs), kMaxUs - 1, kMaxUs, kMaxUs, 4000},
        {"largest start, one microsecond song", 1, settings(kMaxUs, 0), kMaxUs - 1, kMaxUs, 1, 4000},
        {"largest start inside a known song", 180'000'000, settings(kMaxUs, kMaxUs), 179'999'999, 180'000'000,
         180'000'000, 4000},
        {"smallest start and end", 0, settings(kMinUs, kMinUs), 0, kMinUs, 1, 4000},
    };
    // Each case copies its input, runs the rule in place on the copy, and reports any mismatch
    // under the case's name.
    for (const Case& c : cases) {
        PerformanceSettings s = c.in;
        tavorn::ui::normalizeSongEditorDraft(s, c.durationUs);
        EXPECT_EQ(s.startTimeUs, c.startUs) << c.name;
        EXPECT_EQ(s.endTimeUs, c.endUs) << c.name;
        EXPECT_EQ(s.fadeDurationMs, c.fadeMs) << c.name;
        EXPECT_EQ(tavorn::ui::songEditorEffectiveEndUs(s, c.durationUs), c.effectiveEndUs) << c.name;
    }
    // Pitch and tempo are clamped as well: 20 semitones becomes 12, and 10 percent becomes the 50
    // percent floor.
    PerformanceSettings s;
    s.pitchSemitones = 20.0;
    s.tempoPercent = 10.0;
    tavorn::ui::normalizeSongEditorDraft(s, 0);
    EXPECT_DOUBLE_EQ(s.pitchSemitones, 12.0);
    EXPECT_DOUBLE_EQ(s.tempoPercent, 50.0);
}

// The cases fit a window of span = duration / zoom, starting at pan × (duration − span). For
// example, zoom 2 and pan 0.5 give a span of 50,000,000 and a start of 0.5 × 50,000,000 =
// 25,000,000. Zoom 4 with pan 3 treats pan as 1, so the start is 100,000,000 − 25,000,000 =
// 75,000,000.
TEST(SongEditorRules, ViewWindow) {
    const std::int64_t d = 100'000'000;
    struct Case {
        const char* name;
        std::int64_t durationUs;
        double zoom, pan, startUs, spanUs;
    };
    const Case cases[] = {
        {"zoom 1 shows the song", d, 1.0, 0.7, 0, 100'000'000},
        {"zoom 2 pan 1 shows the second half", d, 2.0, 1.0, 50'000'000, 50'000'000},
        {"zoom 2 pan 0.5 shows the middle half", d, 2.0, 0.5, 25'000'000, 50'000'000},
        {"zoom below 1 counts as 1", d, 0.5, 0.0, 0, 100'000'000},
        {"pan is clamped", d, 4.0, 3.0, 75'000'000, 25'000'000},
        {"no duration gives one microsecond", 0, 1.0, 0.0, 0, 1},
    };
    for (const Case& c : cases) {
        const tavorn::ui::WaveformView view = tavorn::ui::waveformViewFor(c.durationUs, c.zoom, c.pan);
        EXPECT_DOUBLE_EQ(view.viewStartUs, c.startUs) << c.name;
        EXPECT_DOUBLE_EQ(view.spanUs, c.spanUs) << c.name;
    }
    // This window covers 50 s to 100 s. fractionAt(75 s) is (75 − 50) / 50 = 0.5, and timeAt(0.5)
    // is 50 + 0.5 × 50 = 75 s. A fraction of 2.0 stops at the window's end, 100 s.
    const tavorn::ui::WaveformView half = tavorn::ui::waveformViewFor(d, 2.0, 1.0);
    EXPECT_DOUBLE_EQ(half.fractionAt(75'000'000), 0.5);
    EXPECT_DOUBLE_EQ(half.fractionAt(10'000'000), 0.0) << "times before the window are pinned to the left edge";
    EXPECT_EQ(half.timeAt(0.5), 75'000'000);
    EXPECT_EQ(half.timeAt(2.0), 100'000'000);
    // With no duration the span is one microsecond, so any time from 1 µs onward maps to the right
    // edge.
    const tavorn::ui::WaveformView none = tavorn::ui::waveformViewFor(0, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(none.fractionAt(0), 0.0);
    EXPECT_DOUBLE_EQ(none.fractionAt(6'000'000), 1.0) << "every later time sits at the right edge";
}

// Markers are picked by horizontal pixel distance from the mouse. At 500, START at 400 and END at
// 600 are both 100 px away, and START wins the tie. At 700 with the fade off, FADE is skipped, and
// END at 900 (200 px away) beats START at 100 (600 px away).
TEST(SongEditorRules, MarkerPicking) {
    struct Case {
        const char* name;
        float mouse, start, end, fade;
        bool fadeOn;
        WaveformMarker picked;
    };
    const Case cases[] = {
        {"far from every marker takes the nearest", 10, 100, 900, 700, true, WaveformMarker::Start},
        {"a tie goes to START", 500, 400, 600, 0, false, WaveformMarker::Start},
        {"nearest END", 880, 100, 900, 700, true, WaveformMarker::End},
        {"FADE when it is nearer", 690, 100, 900, 700, true, WaveformMarker::Fade},
        {"FADE cannot be picked while off", 700, 100, 900, 700, false, WaveformMarker::End},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavorn::ui::pickWaveformMarker(c.mouse, c.start, c.end, c.fade, c.fadeOn), c.picked) << c.name;
    }
}

// The fade is END minus the dragged time, in milliseconds, then clamped. Dragging to 58,765,500
// against END 60,000,000 gives 1234.5 ms, which rounds to 1235. Dragging to 70,000,000 gives a
// negative length, which becomes 250. Dragging to 20,000,000 gives 40,000 ms, which becomes 15000.
// With a natural end, the song's end of 180 s stands in for END, so dragging to 176 s gives 4000.
TEST(SongEditorRules, MarkerDragLimits) {
    const std::int64_t d = 180'000'000;
    struct Case {
        const char* name;
        WaveformMarker marker;
        PerformanceSettings in;
        std::int64_t timeUs;
        std::int64_t startUs, endUs;
        std::int32_t fadeMs;
    };
    const Case cases[] = {
        {"START past END stops before it", WaveformMarker::Start, settings(0, 60'000'000), 90'000'000, 59'999'999,
         60'000'000, 4000},
        {"START past the natural end", WaveformMarker::Start, settings(0, -1), 400'000'000, 179'999'999, -1, 4000},
        {"START at the left", WaveformMarker::Start, settings(5, -1), -50, 0, -1, 4000},
        {"END before START stops after it", WaveformMarker::End, settings(30'000'000, -1), 1'000'000, 30'000'000,
         30'000'001, 4000},
        {"END inside the song", WaveformMarker::End, settings(0, -1), 500'000'000, 0, 180'000'000, 4000},
        {"FADE past END gives the minimum", WaveformMarker::Fade, settings(0, 60'000'000), 70'000'000, 0, 60'000'000,
         250},
        {"FADE far left gives the maximum", WaveformMarker::Fade, settings(0, 60'000'000), 20'000'000, 0, 60'000'000,
         15000},
        {"FADE half a millisecond rounds up", WaveformMarker::Fade, settings(0, 60'000'000), 58'765'500, 0, 60'000'000,
         1235},
        {"FADE to the natural end", WaveformMarker::Fade, settings(0, -1), 176'000'000, 0, -1, 4000},
    };
    for (const Case& c : cases) {
        PerformanceSettings s = c.in;
        tavorn::ui::dragWaveformMarker(s, c.marker, c.timeUs, d);
        EXPECT_EQ(s.startTimeUs, c.startUs) << c.name;
        EXPECT_EQ(s.endTimeUs, c.endUs) << c.name;
        EXPECT_EQ(s.fadeDurationMs, c.fadeMs) << c.name;
        EXPECT_FALSE(s.fadeNextSong) << c.name << ": a drag never switches the fade";
    }
    // The duration unknown (or its waveform failed) and the largest START typed: every marker still moves
    // to where it is dragged, with the end after the start.
    const Case unknown[] = {
        {"START dragged", WaveformMarker::Start, settings(kMaxUs - 1, -1), 1, 1, -1, 4000},
        {"END dragged", WaveformMarker::End, settings(kMaxUs - 1, -1), 1, kMaxUs - 1, kMaxUs, 4000},
        {"FADE dragged", WaveformMarker::Fade, settings(kMaxUs - 1, -1), 1, kMaxUs - 1, -1, 15000},
        {"START dragged before the rule ran", WaveformMarker::Start, settings(kMaxUs, -1), 1, 1, -1, 4000},
    };
    // With a duration of 0 there is no song end to limit the drags. END dragged to 1 while START
    // is kMaxUs − 1 lands at START + 1 = kMaxUs. FADE dragged to 1 measures from an effective end
    // of kMaxUs, so the length is far above the range and becomes 15000.
    for (const Case& c : unknown) {
        PerformanceSettings s = c.in;
        tavorn::ui::dragWaveformMarker(s, c.marker, c.timeUs, 0);
        EXPECT_EQ(s.startTimeUs, c.startUs) << c.name;
        EXPECT_EQ(s.endTimeUs, c.endUs) << c.name;
        EXPECT_EQ(s.fadeDurationMs, c.fadeMs) << c.name;
        EXPECT_GT(tavorn::ui::songEditorEffectiveEndUs(s, 0), s.startTimeUs) << c.name;
    }
    // kMaxUs minus 15 s of fade still lies before START at kMaxUs − 1, so FADE is held at START.
    EXPECT_EQ(tavorn::ui::songEditorFadeStartUs(settings(kMaxUs - 1, -1, 15000), 0), kMaxUs - 1);
    // Adding −1 to the smallest time saturates at that time instead of wrapping to the largest.
    EXPECT_EQ(tavorn::ui::saturatingAddUs(kMinUs, -1), kMinUs);

    // END 60 s minus a 5000 ms fade gives 55 s. Moving START to 58 s puts it after that point, so
    // FADE follows START.
    PerformanceSettings s = settings(0, 60'000'000, 5000);
    EXPECT_EQ(tavorn::ui::songEditorFadeStartUs(s, d), 55'000'000);
    s.startTimeUs = 58'000'000;
    EXPECT_EQ(tavorn::ui::songEditorFadeStartUs(s, d), 58'000'000) << "FADE never stands before START";
}

// Song times are divided by tempo / 100 to give times in the prepared audio. At 150 percent, 30 s
// becomes 20 s and 60 s becomes 40 s. A natural end uses the song's length: 90 s at 50 percent
// gives 180 s. The end of -1 for a playback from START means no end.
TEST(SongEditorRules, PreviewTimesFollowThePreparedTempo) {
    PerformanceSettings s = settings(30'000'000, 60'000'000);
    const tavorn::ui::PreviewWindow selection = tavorn::ui::previewWindowFor(s, 180'000'000, 150.0, true);
    EXPECT_DOUBLE_EQ(selection.startSeconds, 20.0);
    EXPECT_DOUBLE_EQ(selection.endSeconds, 40.0);
    const tavorn::ui::PreviewWindow fromStart = tavorn::ui::previewWindowFor(s, 180'000'000, 150.0, false);
    EXPECT_DOUBLE_EQ(fromStart.startSeconds, 20.0) << "both kinds begin at START";
    EXPECT_DOUBLE_EQ(fromStart.endSeconds, -1.0);
    const tavorn::ui::PreviewWindow natural = tavorn::ui::previewWindowFor(settings(0, -1), 90'000'000, 50.0, true);
    EXPECT_DOUBLE_EQ(natural.startSeconds, 0.0);
    EXPECT_DOUBLE_EQ(natural.endSeconds, 180.0) << "the natural end is the decoded length";
}

// A GUI context that renders frames without a window.
class HeadlessGui : public tavorn::test::HeadlessGuiContext {
public:
    // One frame in which the editor renders; returns what render returned.
    bool frame(SongEditor& editor, SongEditor::SaveResult* out = nullptr) {
        // A positive frame time is set before every NewFrame. The result is copied to `out` only
        // when the caller asks for it.
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        SongEditor::SaveResult result;
        const bool saved = editor.render(result);
        ImGui::Render();
        if (out) {
            *out = result;
        }
        return saved;
    }

    // Centre of the last frame's vertices in a colour below a height; false when none was drawn.
    static bool findDrawn(ImU32 colour, float belowY, ImVec2& centre) {
        // The box starts inverted, with low above high, so high.x >= low.x holds only once at
        // least one vertex has matched.
        ImVec2 low(1e9f, 1e9f), high(-1e9f, -1e9f);
        const ImDrawData* data = ImGui::GetDrawData();
        for (const ImDrawList* list : data->CmdLists) {
            for (const ImDrawVert& v : list->VtxBuffer) {
                if (v.col == colour && v.pos.y > belowY) {
                    low = ImVec2(std::min(low.x, v.pos.x), std::min(low.y, v.pos.y));
                    high = ImVec2(std::max(high.x, v.pos.x), std::max(high.y, v.pos.y));
                }
            }
        }
        centre = ImVec2((low.x + high.x) / 2, (low.y + high.y) / 2);
        return high.x >= low.x;
    }

    // Clicks at a point over three frames (move, press, release) and renders one more; returns how many
    // of those frames saved, with the saved result in `saved`.
    int click(SongEditor& editor, ImVec2 at, SongEditor::SaveResult& saved) {
        ImGuiIO& io = ImGui::GetIO();
        int saves = 0;
        // Step 0 moves the pointer, step 1 presses the button and step 2 releases it; step 3
        // renders a frame with no new input. Any of the four frames may report a save.
        for (int step = 0; step < 4; ++step) {
            if (step == 0) {
                io.AddMousePosEvent(at.x, at.y);
            } else if (step < 3) {
                io.AddMouseButtonEvent(ImGuiMouseButton_Left, step == 1);
            }
            SongEditor::SaveResult result;
            if (frame(editor, &result)) {
                ++saves;
                saved = result;
            }
        }
        return saves;
    }

    // The key goes down and comes up in separate frames, so the GUI library sees a full press.
    void pressEscape(SongEditor& editor) {
        ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
        frame(editor);
        ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
        frame(editor);
    }
};

// The song file does not exist, so the waveform fails and the duration stays 0. The 20 ms fade is
// below the 250 ms floor, which lets the first frame's rule show a visible change.
tavorn::playlist::PlaylistEntry entry() {
    tavorn::playlist::PlaylistEntry e;
    e.entryId = "0123456789abcdef-00000001";
    e.song.id = "0123456789abcdef";
    e.song.title = "Title";
    e.song.mp3Path = "/nonexistent/song.mp3";
    e.performance.singer = "Guest";
    e.performance.startTimeUs = 2'000'000;
    e.performance.fadeDurationMs = 20;
    return e;
}

TEST(SongEditor, OpensAsModalAndEscapeCancelsTheEdits) {
    HeadlessGui gui;
    SongEditor editor;
    const std::string& status = editor.previewStatusText();
    // rfind with position 0 checks only whether the status begins with the "unavailable" prefix;
    // the reason after the prefix varies.
    EXPECT_TRUE(status == "Preview audio ready" || status.rfind("Preview audio unavailable: ", 0) == 0) << status;

    EXPECT_FALSE(editor.active());
    EXPECT_FALSE(gui.frame(editor)) << "a closed editor only polls";
    editor.openPerformance(entry());
    EXPECT_TRUE(editor.active()) << "active as soon as an opening is requested";
    // The "stopped" status is expected only when a preview engine exists to stop.
    if (editor.previewIsAvailable()) {
        EXPECT_EQ(editor.previewStatusText(), "Preview stopped") << "every opening stops the preview first";
    }
    EXPECT_EQ(SongEditorTestAccess::draft(editor).fadeDurationMs, 20) << "the opening takes the values as they are";
    EXPECT_FALSE(gui.frame(editor));
    EXPECT_TRUE(editor.active()) << "the modal is open";
    EXPECT_EQ(SongEditorTestAccess::draft(editor).fadeDurationMs, 250) << "the frame runs the draft rule";

    SongEditorTestAccess::mutableDraft(editor).singer = "Someone Else";
    SongEditorTestAccess::mutableDraft(editor).startTimeUs = 9'000'000;
    EXPECT_FALSE(gui.frame(editor));
    // Changes typed into the open modal are discarded by Escape.
    gui.pressEscape(editor);
    EXPECT_FALSE(editor.active()) << "Escape closed it";
    EXPECT_EQ(SongEditorTestAccess::draft(editor).singer, "Guest") << "Cancel returns the draft to the opened values";
    EXPECT_EQ(SongEditorTestAccess::draft(editor).startTimeUs, 2'000'000);
    EXPECT_FALSE(gui.frame(editor)) << "nothing is handed back";

    tavorn::library::Song song = entry().song;
    // Opening a library song with default settings while closed replaces the draft left by the
    // cancelled opening.
    editor.openLibrarySong(song, PerformanceSettings());
    EXPECT_TRUE(editor.active());
    EXPECT_FALSE(gui.frame(editor));
    EXPECT_TRUE(editor.active());
    EXPECT_EQ(SongEditorTestAccess::draft(editor).startTimeUs, 0) << "the new opening replaced the draft";
}

TEST(SongEditor, SaveHandsBackTheNormalisedDraftInExactlyOneFrame) {
    HeadlessGui gui;
    SongEditor editor;
    editor.openPerformance(entry());
    gui.frame(editor);
    SongEditorTestAccess::mutableDraft(editor).singer = "Duet";
    // A tempo of 300 is outside the range and is expected back as 150 after the rule. The
    // opening's 20 ms fade is expected back as 250.
    SongEditorTestAccess::mutableDraft(editor).tempoPercent = 300.0;
    gui.frame(editor);

    // Save is the only control in its colour below the waveform's sliders.
    ImVec2 save;
    // The search tries the first colour and then the second, accepting whichever one the last
    // frame drew below 450 px.
    ASSERT_TRUE(
        HeadlessGui::findDrawn(ImGui::ColorConvertFloat4ToU32(ImVec4(0.02f, 0.38f, 0.80f, 1.0f)), 450.0f, save) ||
        HeadlessGui::findDrawn(ImGui::ColorConvertFloat4ToU32(ImVec4(0.05f, 0.58f, 1.0f, 1.0f)), 450.0f, save));
    SongEditor::SaveResult saved;
    const int saves = gui.click(editor, save, saved);
    // The click spans four frames, yet only one of them may return true.
    EXPECT_EQ(saves, 1) << "Save returns true in exactly one frame";
    EXPECT_FALSE(editor.active());
    EXPECT_EQ(saved.target, SongEditor::Target::PlaylistPerformance);
    EXPECT_EQ(saved.songId, "0123456789abcdef");
    EXPECT_EQ(saved.entryId, "0123456789abcdef-00000001");
    EXPECT_EQ(saved.settings.singer, "Duet");
    EXPECT_DOUBLE_EQ(saved.settings.tempoPercent, 150.0);
    EXPECT_EQ(saved.settings.fadeDurationMs, 250);
    EXPECT_EQ(saved.settings.endTimeUs, -1) << "the natural end is saved as it is";
    EXPECT_EQ(SongEditorTestAccess::base(editor).singer, "Duet") << "the saved values become the base";
}

TEST(SongEditor, MissingSongGivesAWaveformErrorAndKeepsTheDraft) {
    HeadlessGui gui;
    SongEditor editor;
    editor.openPerformance(entry());
    // Frames are rendered until the waveform's failure reaches the editor, with a deadline that
    // only a hang would reach; the short sleep gives the loader time between polls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (SongEditorTestAccess::waveformError(editor).empty() && std::chrono::steady_clock::now() < deadline) {
        gui.frame(editor);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(SongEditorTestAccess::waveformError(editor).empty());
    EXPECT_EQ(SongEditorTestAccess::durationUs(editor), 0);
    EXPECT_TRUE(editor.active()) << "the editor stays open and usable";
    // With the duration still 0, the 2 s START is not limited, and its effective natural end is
    // START + 1 = 2,000,001.
    EXPECT_EQ(SongEditorTestAccess::draft(editor).startTimeUs, 2'000'000) << "no duration, no limit on the start";
    EXPECT_EQ(tavorn::ui::songEditorEffectiveEndUs(SongEditorTestAccess::draft(editor), 0), 2'000'001);
}

} // namespace
