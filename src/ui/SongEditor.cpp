// The modal song editor: its rules for times and the draft, construction, opening and the modal's frame.

#include "ui/SongEditor.h"

#include "common/PerformanceLimits.h"
#include "ui/NumberFields.h"
#include "ui/LabelFit.h"
#include "ui/WindowRows.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tavorn::ui {

namespace {

// How many waveform points each open asks the waveform service for.
constexpr std::uint64_t kWaveformPoints = 4096;
// The text after ## is ImGui's identifier and is not drawn with the title.
constexpr const char* kEditorTitle = "Edit Song / Performance##TAVORNSongEditor";
const ImVec4 kAccentColour(0.12f, 0.75f, 1.0f, 1.0f);
const ImVec4 kWaveformErrorColour(1.0f, 0.42f, 0.30f, 1.0f);
const ImVec4 kOrderErrorColour(1.0f, 0.35f, 0.25f, 1.0f);
const ImVec4 kSaveColour(0.02f, 0.38f, 0.80f, 1.0f);
const ImVec4 kSaveHoveredColour(0.05f, 0.58f, 1.0f, 1.0f);

// Button sizes, normal and touch.
struct ButtonSize {
    ImVec2 normal;
    ImVec2 touch;
};
constexpr ButtonSize kPlayFromStartSize{{135, 32}, {155, 42}};
constexpr ButtonSize kPreviewSelectionSize{{145, 32}, {165, 42}};
constexpr ButtonSize kStopPreviewSize{{120, 32}, {140, 42}};
constexpr ButtonSize kResetSize{{100, 34}, {120, 44}};
constexpr ButtonSize kSaveSize{{118, 34}, {138, 44}};
constexpr ButtonSize kCancelSize{{100, 34}, {120, 44}};
// The narrowest room beside the preview buttons in which the preview status still wraps, in font sizes.
constexpr float kStatusMinFontSizes = 11.25f;

// The button's size for the interaction style, wider where its label needs more.
ImVec2 buttonSize(const ButtonSize& size, const char* label) {
    // The touch size is taken whenever the style has horizontal touch padding.
    ImVec2 out = ImGui::GetStyle().TouchExtraPadding.x > 0.0f ? size.touch : size.normal;
    out.x = buttonWidthFor(label, out.x);
    return out;
}

// A labelled button sized by buttonSize.
bool sizedButton(const char* label, const ButtonSize& size) { return ImGui::Button(label, buttonSize(size, label)); }

void dimmedCaption(const char* text) { ImGui::TextDisabled("%s", tr(text)); }

} // namespace

// ---- Rules ---------------------------------------------------------------------------------------

std::string formatTimeUs(std::int64_t us) {
    // Negatives are clamped before formatting; e.g. 83,500,000 us gives 01:23.500000, and
    // 3,600,000,000 us gives 60:00.000000.
    const long long value = std::max<std::int64_t>(us, 0);
    char text[64];
    std::snprintf(text, sizeof(text), "%02lld:%02lld.%06lld", value / 60'000'000LL, (value / 1'000'000LL) % 60LL,
                  value % 1'000'000LL);
    return text;
}

std::int64_t saturatingAddUs(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Each bound is tested before adding, so the signed sum itself never overflows; e.g. a = max -
    // 1 and b = 5 return max.
    if (b > 0 && a > kMax - b) {
        return kMax;
    }
    if (b < 0 && a < kMin - b) {
        return kMin;
    }
    return a + b;
}

std::int64_t songEditorEffectiveEndUs(const playlist::PerformanceSettings& draft, std::int64_t durationUs) {
    // A set end is clipped to D only once D is known; before that it stands as typed.
    if (draft.endTimeUs >= 0) {
        return durationUs > 0 ? std::min(draft.endTimeUs, durationUs) : draft.endTimeUs;
    }
    // With D unknown, the natural end sits one microsecond past the start, so start < end still
    // holds.
    return durationUs > 0 ? durationUs : saturatingAddUs(draft.startTimeUs, 1);
}

void normalizeSongEditorDraft(playlist::PerformanceSettings& draft, std::int64_t durationUs) {
    draft.fadeDurationMs = std::clamp(draft.fadeDurationMs, common::kMinFadeDurationMs, common::kMaxFadeDurationMs);
    draft.pitchSemitones = std::clamp(draft.pitchSemitones, common::kMinPitchSemitones, common::kMaxPitchSemitones);
    draft.tempoPercent = std::clamp(draft.tempoPercent, common::kMinTempoPercent, common::kMaxTempoPercent);
    // Start is settled before end, because the end is then pushed past the start.
    draft.startTimeUs = std::max<std::int64_t>(0, draft.startTimeUs);
    if (durationUs >= 2) {
        // E.g. D = 5,000,000 and a typed start of 7,000,000 gives 4,999,999.
        draft.startTimeUs = std::min(draft.startTimeUs, durationUs - 1);
    } else {
        // However large a typed start, a later microsecond is left for the end.
        draft.startTimeUs = std::min(draft.startTimeUs, std::numeric_limits<std::int64_t>::max() - 1);
    }
    if (draft.endTimeUs >= 0) {
        if (durationUs >= 1) {
            draft.endTimeUs = std::min(draft.endTimeUs, durationUs);
        }
        // Here start + 1 cannot overflow, as start is at most max - 1; e.g. D = 5,000,000, end
        // 3,000,000 and start 4,999,999 give end 5,000,000.
        draft.endTimeUs = std::max(draft.endTimeUs, draft.startTimeUs + 1);
    }
}

// ---- Lifetime and opening ------------------------------------------------------------------------

SongEditor::SongEditor() {
    // The waveform worker always starts; the preparation worker starts only where the preview
    // engine initialized, and previewAvailable then gates the preview paths.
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

SongEditor::~SongEditor() {
    // Preview is stopped first, because stopPreview still clears the preparation queue and stops
    // the engine before both are shut down.
    stopPreview();
    previewPreparation.stop();
    previewEngine.shutdown();
    waveformService.stop();
}

void SongEditor::openLibrarySong(const library::Song& song, const playlist::PerformanceSettings& settings) {
    // A library song carries no playlist entry, so its entry id is empty.
    openCommon(Target::LibrarySong, song, std::string(), settings);
}

void SongEditor::openPerformance(const playlist::PlaylistEntry& entry) {
    openCommon(Target::PlaylistPerformance, entry.song, entry.entryId, entry.performance);
}

void SongEditor::openCommon(Target newTarget, const library::Song& song, const std::string& newEntryId,
                            const playlist::PerformanceSettings& settings) {
    // Any preview of the previous song is stopped before its path is replaced.
    stopPreview();
    target = newTarget;
    songId = song.id;
    entryId = newEntryId;
    songLabel = shownText(library::songLabel(song));
    mp3Path = song.mp3Path;
    baseSettings = settings;
    draft = settings;
    // The previous song's waveform and view are dropped; until the new waveform arrives, D is 0
    // for the draft rule.
    waveformPeaks.clear();
    waveformError.clear();
    waveformDurationUs = 0;
    draggedMarker = 0;
    zoom = 1.0;
    pan = 0.0;
    // pollWaveform takes only a result with this id; results of earlier opens are dropped.
    waveformRequestId = waveformService.request(mp3Path, kWaveformPoints);
    // The next render opens the popup itself.
    openRequested = true;
}

void SongEditor::normalizeDraft() { normalizeSongEditorDraft(draft, waveformDurationUs); }

void SongEditor::resetDraft() {
    // The draft returns to the last saved or opened values and is normalized against the current
    // D.
    draft = baseSettings;
    draggedMarker = 0;
    zoom = 1.0;
    pan = 0.0;
    normalizeDraft();
}

std::int64_t SongEditor::effectiveEndUs() const { return songEditorEffectiveEndUs(draft, waveformDurationUs); }

// ---- Frame ---------------------------------------------------------------------------------------

bool SongEditor::render(SaveResult& result) {
    // Workers are polled before drawing, so a waveform or preview result is shown in the frame it
    // arrives.
    pollWaveform();
    pollPreview();

    const char* title = tr(kEditorTitle);
    // OpenPopup is called once per request; popupActive keeps later frames rendering the modal.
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
    // Width is 94% of the work area, held to 640..1500, then capped at 98%; e.g. a work area 600
    // wide gives 564, which is raised to 640 and then cut to 588.
    width = width > 640.0f ? std::min(width, 1500.0f) : 640.0f;
    width = std::min(width, 0.98f * workW);
    float height = 0.90f * workH;
    // Height follows the same rule: 90%, held to 560..1040, capped at 96%.
    height = height > 560.0f ? std::min(height, 1040.0f) : 560.0f;
    height = std::min(height, 0.96f * workH);
    placement.placeNextCentred(title, ImVec2(width, height));

    bool open = true;
    // open turns false when the modal's close button is used; NoSavedSettings keeps the modal out
    // of ImGui's saved settings.
    if (!ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_NoSavedSettings)) {
        if (!open) {
            stopPreview();
            popupActive = false;
        } else if (!ImGui::IsPopupOpen(title)) {
            // Closed from elsewhere: nothing is left to draw it, so the editor is idle again.
            stopPreview();
            popupActive = false;
        }
        return false;
    }

    ImGui::PushStyleColor(ImGuiCol_Text, kAccentColour);
    ImGui::TextUnformatted(tr("TAVORN SONG EDITOR"));
    ImGui::PopStyleColor();
    const char* kind = tr(target == Target::LibrarySong ? "Library defaults - non-destructive"
                                                        : "Singer Queue performance - non-destructive");
    sameLineIfFits(ImGui::CalcTextSize(kind).x);
    dimmedWrapped(kind);
    ImGui::Separator();
    ImGui::TextWrapped("%s", songLabel.c_str());
    if (!mp3Path.empty()) {
        dimmedWrapped(shownText(mp3Path.generic_string()).c_str());
    }

    if (!waveformError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kWaveformErrorColour);
        ImGui::TextWrapped(tr("Waveform: %s"), waveformError.c_str());
        ImGui::PopStyleColor();
    } else if (waveformPeaks.empty()) {
        dimmedCaption("Analyzing MP3 waveform in background...");
    } else {
        ImGui::TextDisabled(tr("Duration %s | %zu waveform points"), formatTimeUs(waveformDurationUs).c_str(),
                            waveformPeaks.size());
    }

    ImGui::Spacing();
    renderWaveform();
    ImGui::Spacing();
    renderValueTables();

    // Normalized every frame, after all of this frame's edits, so the order check and Save see the
    // clamped draft.
    normalizeDraft();
    if (effectiveEndUs() <= draft.startTimeUs) {
        ImGui::TextColored(kOrderErrorColour, "%s", tr("Start must be before End."));
    }

    ImGui::Spacing();
    renderPreviewRow();
    ImGui::Spacing();
    const bool saved = renderActionRow();
    // result is written only in the frame of a save.
    if (saved) {
        result.target = target;
        result.songId = songId;
        result.entryId = entryId;
        result.settings = draft;
    }
    // EndPopup pairs only with a BeginPopupModal that returned true, so the early return above
    // skips it.
    ImGui::EndPopup();
    return saved;
}

void SongEditor::renderValueTables() {
    if (ImGui::BeginTable("EditorValues", 3, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextRow();

        ImGui::TableSetColumnIndex(0);
        dimmedCaption("START - GREEN");
        // A local copy leaves the draft untouched unless the field reports an edit.
        std::int64_t startUs = draft.startTimeUs;
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::InputScalar("##StartUs", ImGuiDataType_S64, &startUs)) {
            draft.startTimeUs = startUs;
            normalizeDraft();
        }
        ImGui::TextUnformatted(formatTimeUs(draft.startTimeUs).c_str());

        ImGui::TableSetColumnIndex(1);
        dimmedCaption("END - RED");
        // The field shows the effective end, so any edit turns a natural end into a set one.
        std::int64_t endUs = effectiveEndUs();
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::InputScalar("##EndUs", ImGuiDataType_S64, &endUs)) {
            draft.endTimeUs = endUs;
            normalizeDraft();
        }
        ImGui::TextUnformatted(formatTimeUs(effectiveEndUs()).c_str());

        ImGui::TableSetColumnIndex(2);
        dimmedCaption("FADE - YELLOW");
        std::int32_t fadeMs = draft.fadeDurationMs;
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (dragIntField("##FadeDuration", fadeMs, 25.0f, common::kMinFadeDurationMs, common::kMaxFadeDurationMs,
                         "%.0f ms")) {
            draft.fadeDurationMs = fadeMs;
            // Changing the fade length also switches the fade on.
            draft.fadeNextSong = true;
            normalizeDraft();
        }
        wrappingCheckbox(tr("Fade Next Song"), &draft.fadeNextSong);
        ImGui::EndTable();
    }

    ImGui::Separator();
    if (ImGui::BeginTable("PerformanceValues", 3, ImGuiTableFlags_SizingStretchSame)) {
        // The captions have a row of their own: a caption after a field in the same row would be moved
        // down to the field's text line.
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        dimmedCaption("Singer(s)");
        ImGui::TableSetColumnIndex(1);
        dimmedCaption("Pitch");
        ImGui::TableSetColumnIndex(2);
        ImGui::TextDisabled("Tempo");
        ImGui::TableNextRow();

        ImGui::TableSetColumnIndex(0);
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputTextWithHint("##EditorSinger", "Singer name(s)", &draft.singer);

        ImGui::TableSetColumnIndex(1);
        // Pitch and tempo are not normalized here; the normalizeDraft that render runs each frame
        // clamps them.
        float pitch = static_cast<float>(draft.pitchSemitones);
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (dragFloatField("##EditorPitch", pitch, 0.1f, static_cast<float>(common::kMinPitchSemitones),
                           static_cast<float>(common::kMaxPitchSemitones), "%+.1f st")) {
            draft.pitchSemitones = pitch;
        }

        ImGui::TableSetColumnIndex(2);
        float tempo = static_cast<float>(draft.tempoPercent);
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (dragFloatField("##EditorTempo", tempo, 0.5f, static_cast<float>(common::kMinTempoPercent),
                           static_cast<float>(common::kMaxTempoPercent), "%.1f%%")) {
            draft.tempoPercent = tempo;
        }
        ImGui::EndTable();
    }
}

void SongEditor::renderPreviewRow() {
    // The whole row, Stop included, is disabled without an engine or an MP3 path.
    ImGui::BeginDisabled(!previewAvailable || mp3Path.empty());
    if (sizedButton(tr("Play from Start"), kPlayFromStartSize)) {
        requestPreview(false);
    }
    // Each wrap test uses the same size that the next button is drawn with.
    sameLineIfFits(buttonSize(kPreviewSelectionSize, tr("Preview selection")).x);
    if (sizedButton(tr("Preview selection"), kPreviewSelectionSize)) {
        requestPreview(true);
    }
    sameLineIfFits(buttonSize(kStopPreviewSize, tr("Stop Preview")).x);
    if (sizedButton(tr("Stop Preview"), kStopPreviewSize)) {
        stopPreview();
    }
    // The status wraps beside the buttons, or below them where little of the line is left.
    const char* shownStatus = tr(previewStatus.c_str());
    // The status asks only for the smaller of its own width and 11.25 font sizes; e.g. at a 16 px
    // font, a long status stays beside the buttons wherever 180 px remain, and wraps there.
    sameLineIfFits(std::min(ImGui::CalcTextSize(shownStatus).x, kStatusMinFontSizes * ImGui::GetFontSize()));
    dimmedWrapped(shownStatus);
    ImGui::EndDisabled();
}

bool SongEditor::renderActionRow() {
    if (sizedButton(tr("Reset"), kResetSize)) {
        stopPreview();
        // Preview stops before the reset, since it was prepared from the draft being discarded.
        resetDraft();
    }
    sameLineIfFits(buttonSize(kSaveSize, tr("Save")).x);
    bool saved = false;
    // Save uses the same order test as the error line in render.
    ImGui::BeginDisabled(effectiveEndUs() <= draft.startTimeUs);
    ImGui::PushStyleColor(ImGuiCol_Button, kSaveColour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kSaveHoveredColour);
    if (sizedButton(tr("Save"), kSaveSize)) {
        stopPreview();
        normalizeDraft();
        // baseSettings becomes the saved draft, so a later Reset or Cancel returns to it.
        baseSettings = draft;
        popupActive = false;
        ImGui::CloseCurrentPopup();
        saved = true;
    }
    ImGui::PopStyleColor(2);
    ImGui::EndDisabled();
    sameLineIfFits(buttonSize(kCancelSize, tr("Cancel")).x);
    // Escape counts as Cancel; the !saved test keeps a save in this frame from also being handled
    // as a cancel.
    const bool cancelled = sizedButton(tr("Cancel"), kCancelSize) || ImGui::IsKeyPressed(ImGuiKey_Escape);
    if (cancelled && !saved) {
        stopPreview();
        // Cancel drops the edits by restoring the last saved or opened values.
        draft = baseSettings;
        popupActive = false;
        ImGui::CloseCurrentPopup();
    }
    return saved;
}

} // namespace tavorn::ui
