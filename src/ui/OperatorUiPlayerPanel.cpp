// Operator interface: the player panel with the now-playing card, transport, preview, Audience options and mini mixer.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"
#include "ui/text/Localization.h"

#include <imgui.h>

namespace tavorn::ui {

namespace {

// The status words that make a message worth showing; success messages are stored but not drawn.
bool statusNeedsAttention(const std::string& text)
{
    for (const char* word : {"failed", "Failed", "unavailable", "warning", "Unable", "error"}) {
        if (text.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

void OperatorUi::renderPlayerPanel(SDL_Renderer* /*renderer*/, display::PublicDisplay& /*display*/)
{
    sectionTitle(tr("Player"));
    if (statusNeedsAttention(status)) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", tr(status.c_str()));
        ImGui::PopStyleColor();
    }
}

} // namespace tavorn::ui
