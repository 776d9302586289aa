// A GUI context that draws frames without a window, at the program's window size, with no settings
// file and its font atlas built; current from its construction, destroyed at the end, when the context
// that was current before becomes current again.
#pragma once

#include "ui/text/Theme.h"

#include <imgui.h>

namespace tavorn::test {

class HeadlessGuiContext {
public:
    // `programLook`: the program's interface font and theme in place of the GUI library's own, for tests
    // that measure texts as the program shows them.
    explicit HeadlessGuiContext(bool programLook = false) {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1500.0f, 900.0f);
        io.IniFilename = nullptr;
        if (programLook) {
            ui::loadProfessionalUiFont(io);
            ui::applyTavornTheme();
        }
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessGuiContext() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    HeadlessGuiContext(const HeadlessGuiContext&) = delete;
    HeadlessGuiContext& operator=(const HeadlessGuiContext&) = delete;

private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
};

} // namespace tavorn::test
