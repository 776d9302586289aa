// The modal song editor: a library song's default performance values or one playlist entry's
// performance, with its own waveform worker, preparation worker and preview audio engine.
#pragma once

#include "audio/AudioEngine.h"
#include "audio/AudioPreparationService.h"
#include "audio/WaveformService.h"
#include "library/LibraryScanner.h"
#include "playlist/Playlist.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavorn::ui {

struct SongEditorRequest;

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
    void openCommon(Target target, const library::Song& song, const std::string& entryId,
                    const playlist::PerformanceSettings& settings);
    void pollWaveform();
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
    std::string songLabel;
    std::filesystem::path mp3Path;
    playlist::PerformanceSettings baseSettings;
    playlist::PerformanceSettings draft;
    bool openRequested = false;
    bool popupActive = false;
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
