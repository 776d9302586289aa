// Texts of any bytes as the operator window draws them.
#include "ui/text/ShownText.h"

#include "common/Utf8Text.h"

#include <imgui_internal.h>

#include <algorithm>

namespace tavorn::ui {

std::string shownText(std::string_view text) {
    return common::isValidUtf8(text) ? std::string(text) : common::withReplacementCharacters(text);
}

namespace {

// Draws `shown` (`textSize` big) at `at`: placed by `align` in the room up to `right` where it fits,
// else cut short with an ellipsis at `right`. True when cut.
bool drawUpTo(ImDrawList* drawList, const ImVec2& at, float right, float height, const std::string& shown,
              const ImVec2& textSize, const ImVec2& align, const ImRect* clip) {
    const char* end = shown.c_str() + shown.size();
    const ImVec2 boxEnd(right, at.y + height);
    if (at.x + textSize.x <= right) {
        ImGui::RenderTextClippedEx(drawList, at, boxEnd, shown.c_str(), end, &textSize, align, clip);
        return false;
    }
    ImGui::RenderTextEllipsis(drawList, at, boxEnd, right, shown.c_str(), end, &textSize);
    return true;
}

// The whole text as the tooltip while the pointer rests on the last item between `left` and `right`.
void tooltipOverCut(float left, float right, const std::string& shown) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip) &&
        ImGui::IsMouseHoveringRect(ImVec2(left, ImGui::GetItemRectMin().y), ImVec2(right, ImGui::GetItemRectMax().y))) {
        ImGui::SetTooltip("%s", shown.c_str());
    }
}

} // namespace

bool selectableShowing(std::string_view text, bool selected, ImGuiSelectableFlags flags, const ImVec2& size) {
    // The line's text baseline and the work rectangle's right edge have no public call.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const std::string shown = shownText(text);
    const ImVec2 textSize = ImGui::CalcTextSize(shown.c_str(), shown.c_str() + shown.size());
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 at(cursor.x, cursor.y + window->DC.CurrLineTextBaseOffset);
    // Laid out as wide and as tall as its text, like a selectable with that label, and as that one spans
    // the free width where no width is given.
    const ImVec2 layoutSize(size.x != 0.0f ? size.x : textSize.x, size.y != 0.0f ? size.y : textSize.y);
    const ImGuiSelectableFlags spanFlags = size.x == 0.0f ? ImGuiSelectableFlags_SpanAvailWidth : 0;
    const bool pressed = ImGui::Selectable("##shown", selected, flags | spanFlags, layoutSize);
    if (ImGui::IsItemVisible()) {
        const ImRect item(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        const float right = size.x != 0.0f ? std::min(at.x + size.x, window->WorkRect.Max.x) : window->WorkRect.Max.x;
        if (drawUpTo(ImGui::GetWindowDrawList(), at, right, layoutSize.y, shown, textSize, ImGui::GetStyle().SelectableTextAlign,
                     &item)) {
            tooltipOverCut(at.x, right, shown);
        }
    }
    return pressed;
}

bool beginComboShowing(const char* label, std::string_view preview, ImGuiComboFlags flags) {
    // Drawn into the box's own window, which stays the one below when the list is open.
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // The combo box records where its preview goes (a record with no public call), and draws none of its own.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.ComboPreviewData.PreviewRect = ImRect();
    const bool open = ImGui::BeginCombo(label, nullptr, flags | ImGuiComboFlags_CustomPreview);
    const ImRect area = g.ComboPreviewData.PreviewRect;
    if (area.GetWidth() > 0.0f) {
        const std::string shown = shownText(preview);
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        ImGui::RenderTextClippedEx(drawList, ImVec2(area.Min.x + padding.x, area.Min.y + padding.y),
                                   area.Max, shown.c_str(), shown.c_str() + shown.size(), nullptr);
    }
    return open;
}

void cellText(std::string_view text) {
    // Whether the window lays items out, the line's text baseline, the work rectangle's right edge and
    // an item laid out on that baseline have no public call.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    const std::string shown = shownText(text);
    const ImVec2 textSize = ImGui::CalcTextSize(shown.c_str(), shown.c_str() + shown.size());
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 at(cursor.x, cursor.y + window->DC.CurrLineTextBaseOffset);
    const float right = std::max(at.x, window->WorkRect.Max.x);
    // Laid out no wider than the cell, so that a long text claims no more than the cell's width.
    const ImVec2 layoutSize(std::min(textSize.x, right - at.x), textSize.y);
    ImGui::ItemSize(layoutSize, 0.0f);
    if (!ImGui::ItemAdd(ImRect(at, ImVec2(at.x + layoutSize.x, at.y + layoutSize.y)), 0)) {
        return;
    }
    if (drawUpTo(ImGui::GetWindowDrawList(), at, right, textSize.y, shown, textSize, ImVec2(0.0f, 0.0f), nullptr)) {
        tooltipOverCut(at.x, right, shown);
    }
}

std::string shownWithin(std::string_view text, float width, bool& cut) {
    std::string shown = shownText(text);
    // A line break or tab in a name from outside would take the line onto another.
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    cut = ImGui::CalcTextSize(shown.c_str(), shown.c_str() + shown.size()).x > width;
    if (!cut) {
        return shown;
    }
    const char* ellipsis = ImGui::GetFont()->IsGlyphInFont(0x2026) ? "\xE2\x80\xA6" : "...";
    const float room = std::max(0.0f, width - ImGui::CalcTextSize(ellipsis).x);
    // The font stops measuring before the first character that would pass the room, never inside one.
    const char* end = shown.c_str();
    ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, shown.c_str(), shown.c_str() + shown.size(),
                                    &end);
    std::size_t keep = static_cast<std::size_t>(end - shown.c_str());
    while (keep > 0 && shown[keep - 1] == ' ') {
        --keep;
    }
    shown.resize(keep);
    shown += ellipsis;
    return shown;
}

void textLineShowing(std::string_view text) {
    bool cut = false;
    const std::string shown = shownWithin(text, ImGui::GetContentRegionAvail().x, cut);
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    if (cut && ImGui::IsItemHovered()) {
        const std::string whole = shownText(text);
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        ImGui::TextUnformatted(whole.c_str(), whole.c_str() + whole.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

} // namespace tavorn::ui
