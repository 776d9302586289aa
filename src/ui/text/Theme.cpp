// The operator window's dark blue theme and the interface font with the French glyphs.
#include "ui/text/Theme.h"

#include <imgui.h>

#include <filesystem>
#include <system_error>

namespace tavorn::ui {

namespace {

// The error_code overload throws nothing; any error counts as a missing file.
bool pathExists(const char* path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

} // namespace

// Tries the candidates in order and keeps the first that loads; returns its index, or -1 when none
// loaded and the library's built-in font was added instead. The chosen font becomes the default
// either way.
int loadInterfaceFont(ImGuiIO& io, std::span<const char* const> candidates) {
    // Latin-1 for the accented letters, guillemets and no-break space; General Punctuation for the
    // typographic apostrophe and the ellipsis. The atlas keeps this pointer until it is built.
    static const ImWchar frenchGlyphs[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};

    ImFont* font = nullptr;
    int used = -1;
    // An unreadable or malformed file is an expected miss here, not a programming error: keep the GUI
    // library from asserting on it while the candidates are tried.
    const bool assertOnError = io.ConfigErrorRecoveryEnableAssert;
    // Saved here and restored after the loop, so the caller's assert setting holds outside this
    // search.
    io.ConfigErrorRecoveryEnableAssert = false;
    // The loop ends as soon as one font has loaded.
    for (std::size_t i = 0; i < candidates.size() && font == nullptr; ++i) {
        // Null entries and files that do not exist are skipped before the library is asked.
        if (candidates[i] == nullptr || !pathExists(candidates[i])) {
            continue;
        }
        ImFontConfig config;
        // A file that fails to load gives a null font instead of a load error.
        config.Flags |= ImFontFlags_NoLoadError;
        font = io.Fonts->AddFontFromFileTTF(candidates[i], kInterfaceFontSizePixels, &config, frenchGlyphs);
        if (font != nullptr) {
            used = static_cast<int>(i);
        }
    }
    // Restored before the fallback, so a failure of the built-in font still asserts as usual.
    io.ConfigErrorRecoveryEnableAssert = assertOnError;

    if (font == nullptr) {
        ImFontConfig config;
        // The built-in font is asked for the same ranges as the files.
        config.GlyphRanges = frenchGlyphs;
        font = io.Fonts->AddFontDefault(&config);
    }
    io.FontDefault = font;
    return used;
}

// The index of the font used is dropped here.
void loadProfessionalUiFont(ImGuiIO& io) { loadInterfaceFont(io, kInterfaceFontCandidates); }

// Writes into the current context's style, so a context must exist; fields not set here keep the
// values they had.
void applyTavornTheme() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(12.0f, 12.0f);
    style.WindowRounding = 10.0f;
    style.WindowBorderSize = 1.0f;
    style.ChildRounding = 9.0f;
    style.ChildBorderSize = 1.0f;
    style.PopupRounding = 8.0f;
    style.PopupBorderSize = 1.0f;
    style.FramePadding = ImVec2(10.0f, 7.0f);
    style.FrameRounding = 6.0f;
    style.FrameBorderSize = 1.0f;
    style.ItemSpacing = ImVec2(9.0f, 8.0f);
    style.ItemInnerSpacing = ImVec2(7.0f, 6.0f);
    style.CellPadding = ImVec2(8.0f, 6.0f);
    // No extra hit margin, so items react only over their drawn area.
    style.TouchExtraPadding = ImVec2(0.0f, 0.0f);
    style.ScrollbarSize = 13.0f;
    style.ScrollbarRounding = 10.0f;
    style.GrabMinSize = 10.0f;
    style.GrabRounding = 6.0f;
    style.TabRounding = 6.0f;

    // Colours are RGBA with components from 0 to 1.
    ImVec4* colors = style.Colors;
    colors[ImGuiCol_Text] = ImVec4(0.91f, 0.93f, 0.96f, 1.0f);
    colors[ImGuiCol_TextDisabled] = ImVec4(0.5f, 0.57f, 0.67f, 1.0f);
    colors[ImGuiCol_WindowBg] = ImVec4(0.018f, 0.024f, 0.034f, 1.0f);
    colors[ImGuiCol_ChildBg] = ImVec4(0.027f, 0.037f, 0.052f, 1.0f);
    // Alpha 0.99: popups let almost nothing of the window behind show through.
    colors[ImGuiCol_PopupBg] = ImVec4(0.022f, 0.031f, 0.045f, 0.99f);
    colors[ImGuiCol_Border] = ImVec4(0.18f, 0.25f, 0.34f, 0.72f);
    // A fully transparent shadow, so borders draw without one.
    colors[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    colors[ImGuiCol_FrameBg] = ImVec4(0.045f, 0.06f, 0.082f, 1.0f);
    colors[ImGuiCol_FrameBgHovered] = ImVec4(0.06f, 0.105f, 0.155f, 1.0f);
    colors[ImGuiCol_FrameBgActive] = ImVec4(0.05f, 0.16f, 0.265f, 1.0f);
    colors[ImGuiCol_TitleBg] = ImVec4(0.018f, 0.024f, 0.034f, 1.0f);
    colors[ImGuiCol_TitleBgActive] = ImVec4(0.025f, 0.06f, 0.11f, 1.0f);
    colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.018f, 0.024f, 0.034f, 1.0f);
    colors[ImGuiCol_MenuBarBg] = ImVec4(0.027f, 0.037f, 0.052f, 1.0f);
    // The check mark and the navigation cursor share one colour.
    colors[ImGuiCol_CheckMark] = ImVec4(0.1f, 0.78f, 1.0f, 1.0f);
    // This blue is shared by the slider grab, hovered buttons, the active separator and the active
    // resize grip.
    colors[ImGuiCol_SliderGrab] = ImVec4(0.02f, 0.42f, 0.92f, 1.0f);
    colors[ImGuiCol_SliderGrabActive] = ImVec4(0.04f, 0.57f, 1.0f, 1.0f);
    colors[ImGuiCol_Button] = ImVec4(0.055f, 0.105f, 0.18f, 1.0f);
    colors[ImGuiCol_ButtonHovered] = ImVec4(0.02f, 0.42f, 0.92f, 1.0f);
    colors[ImGuiCol_ButtonActive] = ImVec4(0.02f, 0.24f, 0.56f, 1.0f);
    colors[ImGuiCol_Header] = ImVec4(0.035f, 0.19f, 0.39f, 0.82f);
    colors[ImGuiCol_HeaderHovered] = ImVec4(0.035f, 0.36f, 0.76f, 0.9f);
    colors[ImGuiCol_HeaderActive] = ImVec4(0.02f, 0.24f, 0.56f, 1.0f);
    colors[ImGuiCol_Separator] = ImVec4(0.11f, 0.23f, 0.37f, 0.7f);
    colors[ImGuiCol_SeparatorHovered] = ImVec4(0.04f, 0.48f, 0.95f, 0.9f);
    colors[ImGuiCol_SeparatorActive] = ImVec4(0.02f, 0.42f, 0.92f, 1.0f);
    colors[ImGuiCol_ResizeGrip] = ImVec4(0.04f, 0.3f, 0.65f, 0.3f);
    colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.04f, 0.48f, 0.95f, 0.68f);
    colors[ImGuiCol_ResizeGripActive] = ImVec4(0.02f, 0.42f, 0.92f, 1.0f);
    colors[ImGuiCol_TableHeaderBg] = ImVec4(0.03f, 0.09f, 0.155f, 1.0f);
    colors[ImGuiCol_TableBorderStrong] = ImVec4(0.13f, 0.21f, 0.3f, 0.85f);
    colors[ImGuiCol_TableBorderLight] = ImVec4(0.09f, 0.15f, 0.22f, 0.68f);
    // Plain rows are transparent, so only alternate rows are tinted on striped tables.
    colors[ImGuiCol_TableRowBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    colors[ImGuiCol_TableRowBgAlt] = ImVec4(0.035f, 0.05f, 0.07f, 0.72f);
    // Half-transparent, so selected text stays readable beneath it.
    colors[ImGuiCol_TextSelectedBg] = ImVec4(0.02f, 0.36f, 0.78f, 0.42f);
    colors[ImGuiCol_NavCursor] = ImVec4(0.1f, 0.78f, 1.0f, 1.0f);
}

} // namespace tavorn::ui
