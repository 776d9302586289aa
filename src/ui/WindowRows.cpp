// Rows of the operator's own windows that give way on a narrow operator window.
#include "ui/WindowRows.h"

#include <imgui.h>

#include <algorithm>

namespace tavorn::ui {

// Scales with the font: at a 16-pixel font this is 160 pixels.
float labelledFieldMinWidth() { return 10.0f * ImGui::GetFontSize(); }

void fitNextLabelledField(const char* label, float trailing) {
    const float labelWidth = ImGui::CalcTextSize(label, nullptr, true).x;
    // A label hidden with "##" measures 0 wide and claims no spacing.
    const float labelRoom = labelWidth > 0.0f ? labelWidth + ImGui::GetStyle().ItemInnerSpacing.x : 0.0f;
    const float room = ImGui::GetContentRegionAvail().x - labelRoom - trailing;
    // With 300 pixels free, a 60-pixel label and 7-pixel spacing, the room is 233, so a default
    // width of 250 becomes 233; room below the minimum still gives the minimum, and the label may
    // then pass the edge.
    ImGui::SetNextItemWidth(std::max(labelledFieldMinWidth(), std::min(ImGui::CalcItemWidth(), room)));
}

void sameLineIfFits(float width) {
    ImGui::SameLine();
    // Measured after SameLine, so the check uses the room left beside the previous item.
    if (ImGui::GetContentRegionAvail().x < width) {
        ImGui::NewLine();
    }
}

void dimmedWrapped(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

bool wrappingCheckbox(const char* label, bool* value) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float labelWidth = ImGui::CalcTextSize(label, nullptr, true).x;
    // The box is a frame-height square, then inner spacing, then the label.
    if (ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + labelWidth <= ImGui::GetContentRegionAvail().x) {
        return ImGui::Checkbox(label, value);
    }
    // Scopes the shared "##Box" ID under the label, so that two such check boxes in a window keep
    // distinct IDs.
    ImGui::PushID(label);
    bool changed = ImGui::Checkbox("##Box", value);
    ImGui::PopID();
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    ImGui::TextWrapped("%s", label);
    // The wrapped text is a separate item, so its click toggles the value by hand.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        *value = !*value;
        changed = true;
    }
    return changed;
}

} // namespace tavorn::ui
