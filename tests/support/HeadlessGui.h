// A GUI context that draws frames without a window, at the program's window size, with no settings
// file and its font atlas built; destroyed at the end.
#pragma once

#include <imgui.h>

namespace tavorn::test {

class HeadlessGuiContext {
public:
    HeadlessGuiContext() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1500.0f, 900.0f);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessGuiContext() { ImGui::DestroyContext(); }
    HeadlessGuiContext(const HeadlessGuiContext&) = delete;
    HeadlessGuiContext& operator=(const HeadlessGuiContext&) = delete;
};

} // namespace tavorn::test
