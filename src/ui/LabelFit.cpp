// How a label fits what shows it.
#include "ui/LabelFit.h"

#include <imgui.h>

#include <algorithm>

namespace tavorn::ui {

float buttonWidthFor(const char* label, float width) {
    return buttonWidthFor(label, width, ImGui::GetStyle().FramePadding.x);
}

float buttonWidthFor(const char* label, float width, float paddingX) {
    return std::max(width, ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * paddingX);
}

std::string labelLines(const char* text, float width) {
    std::string out(text);
    if (ImGui::CalcTextSize(text).x <= width) {
        return out;
    }
    // Each space ends a run that is measured from the line's start; where the run no longer fits, the
    // line breaks at the space before it.
    std::size_t lineStart = 0;
    std::size_t lastBreak = std::string::npos;
    for (std::size_t i = 0; i <= out.size(); ++i) {
        if (i < out.size() && out[i] != ' ') {
            continue;
        }
        const bool fits = ImGui::CalcTextSize(out.c_str() + lineStart, out.c_str() + i).x <= width;
        if (!fits && lastBreak != std::string::npos) {
            out[lastBreak] = '\n';
            lineStart = lastBreak + 1;
        }
        lastBreak = i < out.size() ? i : std::string::npos;
    }
    return out;
}

} // namespace tavorn::ui
