// The modal song editor: a library song's default performance values or one playlist entry's
// performance, with its own waveform worker, preparation worker and preview audio engine.
#pragma once

#include "audio/AudioEngine.h"
#include "audio/AudioPreparationService.h"
#include "audio/WaveformService.h"
#include "library/LibraryScanner.h"
#include "playlist/Playlist.h"
#include "ui/WindowPlacement.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavorn::ui {

struct SongEditorRequest;

// ---- The editor's rules, computed without a window ----------------------------------------------
// D is the decoded length of the open song in microseconds, 0 while it is not known.

// Microseconds as "MM:SS.uuuuuu", minutes not wrapped into hours; a negative value counts as 0.
std::string formatTimeUs(std::int64_t us);
// a + b, held at the bounds of the 64-bit range instead of overflowing: typed times may be any integer.
std::int64_t saturatingAddUs(std::int64_t a, std::int64_t b);
// The end point as the editor shows and uses it: the typed end held inside D, or D (or start + 1
// while D is 0) for the natural end.
std::int64_t songEditorEffectiveEndUs(const playlist::PerformanceSettings& draft, std::int64_t durationUs);
// The editor's draft rule: fade 250..15000 ms, pitch -12..12, tempo 50..150, start inside the song (below
// the largest time while D < 2), a set end inside the song and after the start; a natural end (negative)
// stays.
void normalizeSongEditorDraft(playlist::PerformanceSettings& draft, std::int64_t durationUs);

enum class WaveformMarker : std::int32_t { None = 0, Start = 1, End = 2, Fade = 3 };

// The part of the song that the canvas shows at a zoom and pan, in microseconds.
struct WaveformView {
    double viewStartUs = 0.0;
    double spanUs = 1.0;
    // Share of the canvas width (0..1) at which a time stands; times outside the window are pinned.
    double fractionAt(double timeUs) const;
    // The time under a share of the canvas width (clamped to 0..1), rounded to the microsecond.
    std::int64_t timeAt(double fraction) const;
};
WaveformView waveformViewFor(std::int64_t durationUs, double zoom, double pan);
// The FADE marker's time: max(start, effective end - fade length).
std::int64_t songEditorFadeStartUs(const playlist::PerformanceSettings& draft, std::int64_t durationUs);
// The marker nearest to the mouse horizontally; FADE only while it is drawn (fade switched on).
WaveformMarker pickWaveformMarker(float mouseX, float startX, float endX, float fadeX, bool fadeEnabled);
// Moves one marker to a time under the mouse (clamped to the song), then runs the draft rule.
void dragWaveformMarker(playlist::PerformanceSettings& draft, WaveformMarker marker, std::int64_t timeUs,
                        std::int64_t durationUs);

// Where a preview plays on the buffer prepared at a tempo (song time divided by the tempo factor):
// from START, to END for a selection or to the buffer's end (-1) otherwise.
struct PreviewWindow {
    double startSeconds = 0.0;
    double endSeconds = -1.0;
};
PreviewWindow previewWindowFor(const playlist::PerformanceSettings& draft, std::int64_t durationUs,
                               double preparedTempoPercent, bool selection);

// Every operation runs on the main thread; the destructor calls no GUI function.
class SongEditor {
public:
    enum class Target : std::int32_t { LibrarySong = 0, PlaylistPerformance = 1 };

    struct SaveResult {
        Target target = Target::PlaylistPerformance;
        std::string songId;
        std::string entryId;
        playlist::PerformanceSettings settings;
    };

    SongEditor();
    ~SongEditor();
    SongEditor(const SongEditor&) = delete;
    SongEditor& operator=(const SongEditor&) = delete;

    // Opens the editor, as a modal from the next render, on a library song's default values.
    void openLibrarySong(const library::Song& song, const playlist::PerformanceSettings& settings);
    // Opens the editor, as a modal from the next render, on one playlist entry.
    void openPerformance(const playlist::PlaylistEntry& entry);
    // True while an open request is pending or the modal is open.
    bool active() const { return openRequested || popupActive; }
    // Once per frame after the toolbar; true in the frame in which the operator saves, with `result` filled.
    bool render(SaveResult& result);

    const std::string& previewStatusText() const { return previewStatus; }
    bool previewIsAvailable() const { return previewAvailable; }

private:
    // Tests reach the editor's state through a struct of their own with this name.
    friend struct SongEditorTestAccess;

    void openCommon(Target target, const library::Song& song, const std::string& entryId,
                    const playlist::PerformanceSettings& settings);
    void normalizeDraft();
    void resetDraft();
    std::int64_t effectiveEndUs() const;
    void renderValueTables();
    void renderPreviewRow();
    bool renderActionRow();

    // Waveform view and markers (SongEditorWaveform.cpp).
    void pollWaveform();
    void renderWaveform();

    // Preview through the editor's own engine (SongEditorPreview.cpp).
    void requestPreview(bool selection);
    void pollPreview();
    void stopPreview();

    audio::WaveformService waveformService;
    std::uint64_t waveformRequestId = 0;
    std::vector<std::pair<float, float>> waveformPeaks;
    std::int64_t waveformDurationUs = 0;
    std::string waveformError;
    audio::AudioPreparationService previewPreparation;
    audio::AudioEngine previewEngine;
    std::shared_ptr<const audio::AudioBuffer> previewBuffer;
    std::uint64_t previewRequestId = 0;
    bool previewAvailable = false;
    bool previewSelection = true;
    std::string previewStatus;
    Target target = Target::PlaylistPerformance;
    std::string songId;
    std::string entryId;
    std::string songLabel; // as the editor shows it: bytes that are not UTF-8 shown as U+FFFD
    std::filesystem::path mp3Path;
    playlist::PerformanceSettings baseSettings;
    playlist::PerformanceSettings draft;
    bool openRequested = false;
    bool popupActive = false;
    // The modal is kept inside the operator window.
    WindowPlacement placement;
    std::int32_t draggedMarker = 0;
    double zoom = 1.0;
    double pan = 0.0;
};

// What the operator interface asks the editor to open.
struct SongEditorRequest {
    SongEditor::Target target = SongEditor::Target::PlaylistPerformance;
    library::Song song;
    std::string entryId;
    playlist::PerformanceSettings settings;
};

} // namespace tavorn::ui
