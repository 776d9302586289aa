// A twin of the operator interface's settings and audio set-up windows, drawn by the real drawing code
// in a GUI context of the test's own with the program's font, theme, style and window size. The program
// test feeds both the same clicks and wheel turns, and asks the twin where a widget is on screen, so no
// position is guessed. Include before the X11 headers.
#pragma once

#include "display/PublicDisplay.h"
#include "support/HeadlessGui.h"
#include "support/OperatorUiTestAccess.h"
#include "ui/OperatorUi.h"
#include "ui/text/Localization.h"
#include "ui/text/Theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

namespace tavorn::test {

class LayoutTwin {
public:
    // The twin starts on the working copy the program's window will show.
    explicit LayoutTwin(const audio::AudioSetupSettings& setup) {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1500.0f, 900.0f);
        io.IniFilename = nullptr;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        ui::loadProfessionalUiFont(io);
        ui::applyTavornTheme();
        ui::OperatorUiTestAccess{ui_}.audioSetup() = setup;
        frame();
    }
    ~LayoutTwin() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    LayoutTwin(const LayoutTwin&) = delete;
    LayoutTwin& operator=(const LayoutTwin&) = delete;

    void openSettings() {
        ui::OperatorUiTestAccess{ui_}.openSettings();
        frames(3);
    }

    void frame() {
        ImGui::SetCurrentContext(context_);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ui_.applyInteractionStyle();
        ImGui::NewFrame();
        ui::OperatorUiTestAccess{ui_}.renderSettingsWindows(display_);
        ImGui::Render();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            frame();
        }
    }

    // The same input the program gets.
    void click(ImVec2 at, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x + 3.0f, at.y + 2.0f);
        frame();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        if (ctrl) {
            io.AddKeyEvent(ImGuiMod_Ctrl, true);
            io.AddKeyEvent(ImGuiKey_LeftCtrl, true);
        }
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        if (ctrl) {
            io.AddKeyEvent(ImGuiMod_Ctrl, false);
            io.AddKeyEvent(ImGuiKey_LeftCtrl, false);
        }
        frames(2);
    }
    void wheelDown(ImVec2 at, int notches) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        for (int i = 0; i < notches; ++i) {
            io.AddMouseWheelEvent(0.0f, -1.0f);
            frame();
        }
        frames(2);
    }
    void typeText(const char* text, bool enter) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddInputCharactersUTF8(text);
        frame();
        if (enter) {
            io.AddKeyEvent(ImGuiKey_Enter, true);
            frame();
            io.AddKeyEvent(ImGuiKey_Enter, false);
        }
        frames(2);
    }

    // ---- Windows and identities, as the GUI library derives them.
    ImGuiWindow* window(const char* englishTitle) const { return ImGui::FindWindowByName(ui::tr(englishTitle)); }
    ImGuiWindow* settingsWindow() const { return window("Settings##TAVORNSettings"); }
    ImGuiWindow* audioWindow() const { return window("Audio Setup##TAVORNAudioSetup"); }
    // A child window of `parent` whose name holds `id`.
    static ImGuiWindow* child(ImGuiWindow* parent, const char* id) { return childWindow(parent, id); }
    // The open combo list (the last popup window).
    static ImGuiWindow* comboPopup() {
        for (int i = GImGui->Windows.Size - 1; i >= 0; --i) {
            ImGuiWindow* w = GImGui->Windows[i];
            if (w->Active && std::strncmp(w->Name, "##Combo_", 8) == 0) {
                return w;
            }
        }
        return nullptr;
    }
    static ImGuiID idIn(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }
    static ImGuiID idIn(ImGuiWindow* window, const char* label) { return window ? ImHashStr(label, 0, window->ID) : 0; }
    // The identity of a tab of the settings window and the seed of its contents.
    ImGuiID settingsTab(const char* label) const {
        ImGuiWindow* w = settingsWindow();
        return w ? ImHashStr(label, 0, ImHashStr("TAVORNSettingsTabs", 0, w->ID)) : 0;
    }

    // Screen rectangle of the item `id` drawn in `window`; empty when it was not drawn.
    ImRect locate(ImGuiWindow* window, ImGuiID id) {
        return locateItem(window, id, [this] { frame(); });
    }
    // True when the rectangle is wholly inside the window's visible content.
    static bool visibleIn(ImGuiWindow* window, const ImRect& rect) { return test::visibleIn(window, rect); }

    ui::OperatorUi& operatorUi() { return ui_; }

private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    ui::OperatorUi ui_;
    display::PublicDisplay display_;
};

} // namespace tavorn::test
