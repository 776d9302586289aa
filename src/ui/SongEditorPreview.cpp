// The song editor's preview: the draft prepared on the editor's own worker and played on its own engine.

#include "ui/SongEditor.h"

#include <algorithm>

namespace tavorn::ui {

namespace {

constexpr const char* kPreviewEntryId = "tavorn-editor-preview";
constexpr const char* kPreviewingSelection = "Previewing Start to End";
constexpr const char* kPlayingFromStart = "Playing from Start";

} // namespace

PreviewWindow previewWindowFor(const playlist::PerformanceSettings& draft, std::int64_t durationUs,
                               double preparedTempoPercent, bool selection) {
    // The prepared audio runs on a time line stretched by the tempo: song time / factor is buffer time.
    const double factor = std::max(preparedTempoPercent / 100.0, 0.01);
    PreviewWindow window;
    window.startSeconds = static_cast<double>(draft.startTimeUs) / 1'000'000.0 / factor;
    if (selection) {
        window.endSeconds = static_cast<double>(songEditorEffectiveEndUs(draft, durationUs)) / 1'000'000.0 / factor;
        if (window.endSeconds < 0.0) {
            window.endSeconds = -1.0;
        }
    }
    return window;
}

void SongEditor::requestPreview(bool selection) {
    if (!previewAvailable || mp3Path.empty()) {
        return;
    }
    stopPreview();
    previewSelection = selection;
    previewRequestId = previewPreparation.request(audio::AudioPreparationPurpose::Current, kPreviewEntryId, mp3Path,
                                                  draft.pitchSemitones, draft.tempoPercent);
    previewStatus = "Preparing preview in background...";
}

void SongEditor::pollPreview() {
    if (!previewAvailable) {
        return;
    }
    audio::AudioPreparationResult result;
    while (previewPreparation.poll(result)) {
        if (result.requestId != previewRequestId) {
            continue;
        }
        previewRequestId = 0;
        if (!result.buffer) {
            previewBuffer.reset();
            previewStatus = result.error.empty() ? "Preview preparation failed" : result.error;
            continue;
        }
        previewBuffer = std::move(result.buffer);
        // Start and end are read now, so a marker moved while the audio was prepared counts.
        const PreviewWindow window = previewWindowFor(draft, waveformDurationUs, result.tempoPercent, previewSelection);
        previewEngine.setCurrent(previewBuffer, window.startSeconds, window.startSeconds, window.endSeconds);
        previewEngine.play();
        previewStatus = previewSelection ? kPreviewingSelection : kPlayingFromStart;
    }
    if (!previewEngine.playing.load() && previewBuffer && previewRequestId == 0 &&
        (previewStatus == kPreviewingSelection || previewStatus == kPlayingFromStart)) {
        previewStatus = "Preview complete";
    }
}

void SongEditor::stopPreview() {
    previewRequestId = 0;
    previewBuffer.reset();
    if (previewAvailable) {
        previewPreparation.clearPending();
        previewEngine.stop();
        previewStatus = "Preview stopped";
    }
}

} // namespace tavorn::ui
