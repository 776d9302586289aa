// Operator interface: the header band with the logo, and the interface settings window.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"
#include "ui/text/Localization.h"

#include <imgui.h>

#include <algorithm>

namespace tavorn::ui {

namespace {

float headerBandHeight(bool touch)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float width = viewport != nullptr ? viewport->WorkSize.x : 1500.0f;
    if (width >= 1100.0f) {
        return 78.0f;
    }
    if (width >= 900.0f) {
        return touch ? 138.0f : 126.0f;
    }
    return touch ? 154.0f : 142.0f;
}

} // namespace

void OperatorUi::renderHeader(display::PublicDisplay& /*display*/)
{
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const float height = headerBandHeight(touchMode);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + height), IM_COL32(6, 14, 26, 255), 8.0f);
    draw->AddRect(origin, ImVec2(origin.x + width, origin.y + height), IM_COL32(30, 70, 110, 200), 8.0f, 0, 1.2f);
    if (logoTexture != nullptr && logoWidth > 0 && logoHeight > 0) {
        const float logoH = 62.0f;
        const float logoW = std::min(286.0f, logoWidth * logoH / std::max(1.0f, logoHeight * 0.76f));
        draw->AddImage(ImTextureRef(reinterpret_cast<ImTextureID>(logoTexture)), ImVec2(origin.x + 14.0f, origin.y + 8.0f),
                       ImVec2(origin.x + 14.0f + logoW, origin.y + 8.0f + logoH), ImVec2(0.0f, 0.12f), ImVec2(1.0f, 0.88f));
    } else {
        draw->AddText(ImVec2(origin.x + 20.0f, origin.y + 27.0f), ImGui::GetColorU32(ImGuiCol_Text), "TAVORN");
    }
    ImGui::Dummy(ImVec2(width, height));
}

void OperatorUi::renderUiSettings(display::PublicDisplay& /*display*/)
{
    if (!uiSettingsOpen) {
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(0.94f * viewport->WorkSize.x, 760.0f),
                                    std::min(0.90f * viewport->WorkSize.y, 620.0f)),
                             ImGuiCond_Appearing);
    ImGui::Begin(tr("Settings##TAVORNSettings"), &uiSettingsOpen, ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
}

} // namespace tavorn::ui
