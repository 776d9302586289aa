// The song editor's waveform: the view window, collecting the waveform, the canvas and its markers.

#include "ui/SongEditor.h"

#include "ui/NumberFields.h"
#include "ui/WindowRows.h"
#include "ui/text/Localization.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavorn::ui {

namespace {

constexpr float kCanvasHeight = 260.0f;
constexpr float kCanvasMinWidth = 300.0f;
constexpr float kPeakScale = 0.42f;
constexpr float kCanvasRounding = 7.0f;
constexpr float kZoomMin = 1.0f;
constexpr float kZoomMax = 20.0f;
constexpr float kZoomSliderWidth = 180.0f;
constexpr float kPanSliderWidth = 220.0f;
// At zoom 1 the span is the whole song and pan has nothing to move, so the slider is disabled up
// to just above 1.
constexpr double kPanDisabledAtZoom = 1.001;
// The shortest fade a drag can set, equal to the 250 ms floor of the clamp below.
constexpr std::int64_t kDragFadeMinUs = 250'000;
// The distance given to the fade marker while fade is off, so Start or End is picked instead.
constexpr float kUnpickableDistance = 1e9f;

const ImU32 kCanvasBackground = IM_COL32(3, 7, 14, 255);
const ImU32 kCanvasBorder = IM_COL32(34, 76, 116, 220);
const ImU32 kCanvasMiddleLine = IM_COL32(45, 72, 98, 180);
const ImU32 kCanvasPeaks = IM_COL32(93, 177, 232, 220);
const ImU32 kCanvasText = IM_COL32(120, 150, 180, 255);
const ImU32 kFadeBand = IM_COL32(255, 206, 32, 34);
const ImU32 kFadeLine = IM_COL32(255, 210, 35, 255);
const ImU32 kFadeLabel = IM_COL32(255, 218, 70, 255);
const ImU32 kStartLine = IM_COL32(35, 220, 105, 255);
const ImU32 kStartLabel = IM_COL32(70, 240, 125, 255);
const ImU32 kEndLine = IM_COL32(245, 62, 65, 255);
const ImU32 kEndLabel = IM_COL32(255, 90, 90, 255);

} // namespace

// ---- Rules ---------------------------------------------------------------------------------------

double WaveformView::fractionAt(double timeUs) const {
    // The divisor is at least 1, so a zero span cannot divide by zero; times outside the window
    // clamp to 0 or 1, which pins markers to the canvas edges.
    const double divisor = spanUs > 1.0 ? spanUs : 1.0;
    return std::clamp((timeUs - viewStartUs) / divisor, 0.0, 1.0);
}

std::int64_t WaveformView::timeAt(double fraction) const {
    return std::llround(viewStartUs + std::clamp(fraction, 0.0, 1.0) * spanUs);
}

WaveformView waveformViewFor(std::int64_t durationUs, double zoom, double pan) {
    const double length = durationUs > 0 ? static_cast<double>(durationUs) : 1.0;
    WaveformView view;
    // Zoom below 1 counts as 1, and an unknown D counts as 1 us.
    view.spanUs = length / std::max(zoom, 1.0);
    // Pan spreads the view's start over the part not shown; e.g. D = 10,000,000, zoom 4 and pan
    // 0.5 give span 2,500,000 and start 3,750,000.
    view.viewStartUs = std::max(0.0, length - view.spanUs) * std::clamp(pan, 0.0, 1.0);
    return view;
}

std::int64_t songEditorFadeStartUs(const playlist::PerformanceSettings& draft, std::int64_t durationUs) {
    const std::int64_t endUs = songEditorEffectiveEndUs(draft, durationUs);
    const std::int64_t fadeUs = static_cast<std::int64_t>(draft.fadeDurationMs) * 1000;
    // The subtraction saturates, and the fade start never comes before START; e.g. end 60 s and
    // fade 5000 ms give 55,000,000 us.
    return std::max(draft.startTimeUs, saturatingAddUs(endUs, -fadeUs));
}

WaveformMarker pickWaveformMarker(float mouseX, float startX, float endX, float fadeX, bool fadeEnabled) {
    const float startDistance = std::fabs(mouseX - startX);
    const float endDistance = std::fabs(mouseX - endX);
    const float fadeDistance = fadeEnabled ? std::fabs(mouseX - fadeX) : kUnpickableDistance;
    // On equal distances Start wins over End, so two markers pinned to one edge give Start.
    WaveformMarker marker = startDistance <= endDistance ? WaveformMarker::Start : WaveformMarker::End;
    const float chosen = std::min(startDistance, endDistance);
    // Fade is taken only when it is strictly nearer than both.
    if (chosen > fadeDistance) {
        marker = WaveformMarker::Fade;
    }
    return marker;
}

void dragWaveformMarker(playlist::PerformanceSettings& draft, WaveformMarker marker, std::int64_t timeUs,
                        std::int64_t durationUs) {
    // The time is held to 0..D, or to 0..1 while D is below 2.
    const std::int64_t maxUs = durationUs > 1 ? durationUs : 1;
    const std::int64_t t = std::clamp<std::int64_t>(timeUs, 0, maxUs);
    const std::int64_t endUs = songEditorEffectiveEndUs(draft, durationUs);
    switch (marker) {
    case WaveformMarker::Start:
        // Start stays at least one microsecond before the effective end.
        draft.startTimeUs = std::min(t, saturatingAddUs(endUs, -1));
        break;
    case WaveformMarker::End:
        // End stays at least one microsecond after the start.
        draft.endTimeUs = std::max(t, saturatingAddUs(draft.startTimeUs, 1));
        break;
    case WaveformMarker::Fade: {
        // Divided as a floating value first, so that half milliseconds round up.
        const double fadeUs = static_cast<double>(std::max(saturatingAddUs(endUs, -t), kDragFadeMinUs));
        draft.fadeDurationMs =
            static_cast<std::int32_t>(std::clamp<long long>(std::llround(fadeUs / 1000.0), 250, 15000));
        break;
    }
    case WaveformMarker::None:
        // With no marker, the draft is left as it is, without the draft rule.
        return;
    }
    // The draft rule then clips the moved marker once more against D.
    normalizeSongEditorDraft(draft, durationUs);
}

// ---- Collecting ----------------------------------------------------------------------------------

void SongEditor::pollWaveform() {
    audio::WaveformResult result;
    // Every waiting result is drained; those of earlier requests are skipped.
    while (waveformService.poll(result)) {
        if (result.requestId != waveformRequestId) {
            continue;
        }
        waveformRequestId = 0;
        waveformPeaks = std::move(result.peaks);
        waveformDurationUs = result.durationUs;
        waveformError = std::move(result.error);
        // Now that D is known, a start or end typed before the waveform arrived is pulled inside
        // the song.
        normalizeDraft();
    }
}

// ---- Canvas --------------------------------------------------------------------------------------

void SongEditor::renderWaveform() {
    ImGui::PushID("WaveformEditor");

    float zoomValue = static_cast<float>(zoom);
    ImGui::SetNextItemWidth(kZoomSliderWidth);
    if (sliderFloatField("Zoom", zoomValue, kZoomMin, kZoomMax, "%.1fx",
                         ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp)) {
        zoom = zoomValue;
    }
    // Pan stays beside Zoom where the line holds it with its label, else it starts the next line.
    const char* panLabel = tr("Pan");
    // The room asked for is the slider width, the inner spacing and the visible part of the label.
    sameLineIfFits(kPanSliderWidth + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(panLabel, nullptr, true).x);
    float panValue = static_cast<float>(pan);
    ImGui::BeginDisabled(zoom <= kPanDisabledAtZoom);
    ImGui::SetNextItemWidth(kPanSliderWidth);
    if (sliderFloatField(panLabel, panValue, 0.0f, 1.0f, "%.3f")) {
        pan = panValue;
    }
    ImGui::EndDisabled();

    // At least 300 px wide, even where the window is narrower.
    const float width = std::max(ImGui::GetContentRegionAvail().x, kCanvasMinWidth);
    // The invisible button gives the canvas its rectangle and its hover state.
    ImGui::InvisibleButton("##WaveformCanvas", ImVec2(width, kCanvasHeight), ImGuiButtonFlags_MouseButtonLeft);
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 topLeft = ImGui::GetItemRectMin();
    const ImVec2 bottomRight = ImGui::GetItemRectMax();
    const float left = topLeft.x;
    const float right = bottomRight.x;
    const float top = topLeft.y;
    const float bottom = bottomRight.y;
    const float canvasWidth = right - left;
    const float canvasHeight = bottom - top;
    const float middle = top + canvasHeight * 0.5f;

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(topLeft, bottomRight, kCanvasBackground, kCanvasRounding);
    draw->AddRect(topLeft, bottomRight, kCanvasBorder, kCanvasRounding, 0, 1.0f);
    draw->AddLine(ImVec2(left, middle), ImVec2(right, middle), kCanvasMiddleLine, 1.0f);

    const std::int64_t durationUs = waveformDurationUs;
    const WaveformView view = waveformViewFor(durationUs, zoom, pan);
    const double viewEndUs = view.viewStartUs + view.spanUs;
    auto xAt = [&](double timeUs) { return left + static_cast<float>(view.fractionAt(timeUs)) * canvasWidth; };

    if (!waveformPeaks.empty() && durationUs > 0) {
        const std::size_t count = waveformPeaks.size();
        // step is the time between neighbouring points; e.g. D = 240,000,000 with 4096 points
        // gives about 58,608 us.
        const double step = count > 1 ? static_cast<double>(durationUs) / static_cast<double>(count - 1) : 0.0;
        // Only the points inside the window are visited; each still passes the exact time test.
        std::size_t first = 0;
        std::size_t last = count - 1;
        if (step > 0.0) {
            // The index range is widened by one point on each side of the window; the exact time
            // test below drops the extra points.
            first = static_cast<std::size_t>(std::max(0.0, std::floor(view.viewStartUs / step) - 1.0));
            last = std::min(count - 1, static_cast<std::size_t>(std::ceil(viewEndUs / step) + 1.0));
        }
        const float scale = kPeakScale * canvasHeight;
        for (std::size_t i = first; i <= last && i < count; ++i) {
            // Each time is computed from its index rather than summed step by step, so the last
            // point falls exactly on D.
            const double timeUs = count > 1
                ? static_cast<double>(durationUs) * static_cast<double>(i) / static_cast<double>(count - 1)
                : 0.0;
            if (timeUs < view.viewStartUs || timeUs > viewEndUs) {
                continue;
            }
            const float x = xAt(timeUs);
            const auto& [low, high] = waveformPeaks[i];
            // Screen y grows downwards, so a positive peak is drawn above the middle; a peak of 1
            // reaches 42% of the canvas height.
            draw->AddLine(ImVec2(x, middle - low * scale), ImVec2(x, middle - high * scale), kCanvasPeaks, 1.0f);
        }
    } else {
        // Without points to draw, the canvas picks its text by whether an error was reported.
        const char* text = waveformError.empty() ? "Analyzing waveform..." : "Waveform unavailable";
        draw->AddText(ImVec2(left + 14.0f, top + 14.0f), kCanvasText, text);
    }

    const std::int64_t endUs = effectiveEndUs();
    const std::int64_t fadeUs = songEditorFadeStartUs(draft, durationUs);
    const float startX = xAt(static_cast<double>(draft.startTimeUs));
    const float endX = xAt(static_cast<double>(endUs));
    const float fadeX = xAt(static_cast<double>(fadeUs));
    // The band and the FADE marker are drawn only while fade is on, which matches what
    // pickWaveformMarker can pick.
    if (draft.fadeNextSong) {
        draw->AddRectFilled(ImVec2(fadeX, top), ImVec2(endX, bottom), kFadeBand);
        draw->AddLine(ImVec2(fadeX, top), ImVec2(fadeX, bottom), kFadeLine, 3.0f);
        // Labels are held inside the canvas near its edges.
        draw->AddText(ImVec2(std::min(right - 90.0f, fadeX + 5.0f), top + 5.0f), kFadeLabel, "FADE");
    }
    draw->AddLine(ImVec2(startX, top), ImVec2(startX, bottom), kStartLine, 4.0f);
    draw->AddText(ImVec2(std::min(right - 65.0f, startX + 5.0f), bottom - 22.0f), kStartLabel, "START");
    draw->AddLine(ImVec2(endX, top), ImVec2(endX, bottom), kEndLine, 4.0f);
    draw->AddText(ImVec2(std::max(left + 5.0f, endX - 38.0f), bottom - 22.0f), kEndLabel, "END");

    const float mouseX = ImGui::GetIO().MousePos.x;
    // A fresh press on the hovered canvas picks the nearest marker; the stored value is the enum's
    // integer.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left, false)) {
        draggedMarker = static_cast<std::int32_t>(pickWaveformMarker(mouseX, startX, endX, fadeX, draft.fadeNextSong));
    }
    // The drag goes on while the button is held, even off the canvas, because timeAt clamps the
    // fraction to the window.
    if (draggedMarker != 0 && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const double fraction = (mouseX - left) / std::max(canvasWidth, 1.0f);
        dragWaveformMarker(draft, static_cast<WaveformMarker>(draggedMarker), view.timeAt(fraction), durationUs);
    }
    // A release anywhere ends the drag.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        draggedMarker = 0;
    }

    ImGui::PopID();
}

} // namespace tavorn::ui
