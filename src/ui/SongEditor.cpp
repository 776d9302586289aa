// The modal song editor: construction, opening, the per-frame poll and the modal's frame.

#include "ui/SongEditor.h"

#include "ui/text/Localization.h"

#include <imgui.h>

#include <algorithm>

namespace tavorn::ui {

namespace {

constexpr std::size_t kWaveformPoints = 4096;
constexpr const char* kEditorTitle = "Edit Song / Performance##TAVORNSongEditor";

} // namespace

SongEditor::SongEditor()
{
    waveformService.start();
    std::string error;
    previewAvailable = previewEngine.initialize(error);
    if (previewAvailable) {
        previewPreparation.start(1);
        previewStatus = "Preview audio ready";
    } else {
        previewStatus = "Preview audio unavailable: " + error;
    }
}

SongEditor::~SongEditor()
{
    stopPreview();
    previewPreparation.stop();
    previewEngine.shutdown();
    waveformService.stop();
}

void SongEditor::openLibrarySong(const library::Song& song, const playlist::PerformanceSettings& settings)
{
    openCommon(Target::LibrarySong, song, std::string(), settings);
}

void SongEditor::openPerformance(const playlist::PlaylistEntry& entry)
{
    openCommon(Target::PlaylistPerformance, entry.song, entry.entryId, entry.performance);
}

void SongEditor::openCommon(Target newTarget, const library::Song& song, const std::string& newEntryId,
                            const playlist::PerformanceSettings& settings)
{
    stopPreview();
    target = newTarget;
    songId = song.id;
    entryId = newEntryId;
    songLabel = library::songLabel(song);
    mp3Path = song.mp3Path;
    baseSettings = settings;
    draft = settings;
    waveformPeaks.clear();
    waveformError.clear();
    waveformDurationUs = 0;
    draggedMarker = 0;
    zoom = 1.0;
    pan = 0.0;
    waveformRequestId = waveformService.request(mp3Path, kWaveformPoints);
    openRequested = true;
}

void SongEditor::pollWaveform()
{
    audio::WaveformResult result;
    while (waveformService.poll(result)) {
        if (result.requestId != waveformRequestId) {
            continue;
        }
        waveformPeaks = std::move(result.peaks);
        waveformDurationUs = result.durationUs;
        waveformError = result.error;
        waveformRequestId = 0;
    }
}

void SongEditor::pollPreview()
{
    // No preview is requested yet; results of a request that is no longer awaited are dropped.
    audio::AudioPreparationResult result;
    while (previewPreparation.poll(result)) {
        result = audio::AudioPreparationResult();
    }
}

void SongEditor::stopPreview()
{
    previewRequestId = 0;
    previewBuffer.reset();
    if (previewAvailable) {
        previewPreparation.clearPending();
        previewEngine.stop();
        previewStatus = "Preview stopped";
    }
}

bool SongEditor::render(SaveResult& /*result*/)
{
    pollWaveform();
    pollPreview();

    const char* title = tr(kEditorTitle);
    if (openRequested) {
        ImGui::OpenPopup(title);
        openRequested = false;
        popupActive = true;
    } else if (!popupActive) {
        return false;
    }

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float workW = viewport->WorkSize.x;
    const float workH = viewport->WorkSize.y;
    float width = 0.94f * workW;
    width = width > 640.0f ? std::min(width, 1500.0f) : 640.0f;
    width = std::min(width, 0.98f * workW);
    float height = 0.90f * workH;
    height = height > 560.0f ? std::min(height, 1040.0f) : 560.0f;
    height = std::min(height, 0.96f * workH);
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));

    bool open = true;
    if (!ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_NoSavedSettings)) {
        if (!open) {
            stopPreview();
        }
        popupActive = false;
        return false;
    }
    ImGui::TextUnformatted(songLabel.c_str());
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
        stopPreview();
        popupActive = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    return false;
}

} // namespace tavorn::ui
