/*
 * Tests the theme and the interface font, each test in a fresh ImGui context and temporary folder.
 * applyTavornTheme sets chosen style values over the dark defaults. loadInterfaceFont returns the
 * index of the first candidate file it can load as the default font. When none loads, it returns
 * -1 and falls back to the built-in font.
 */
#include "ui/text/Theme.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class ThemeAndFont : public ::testing::Test {
protected:
    void SetUp() override {
        // The context is created first, because the theme and font calls work on the current
        // context's style and IO.
        context = ImGui::CreateContext();
        std::random_device seed;
        folder = std::filesystem::path(TAVORN_TEST_TMP) / ("theme-" + std::to_string(seed()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        ImGui::DestroyContext(context);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ImGuiContext* context = nullptr;
    std::filesystem::path folder;
};

// Exact equality, so a colour that only comes near the expected values fails.
bool sameColor(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

} // namespace

TEST_F(ThemeAndFont, ThemeSetsItsValuesAndLeavesTheRestAtTheDarkDefaults) {
    // The dark defaults are built on a separate style, giving a reference that the theme call
    // cannot change.
    ImGuiStyle defaults;
    ImGui::StyleColorsDark(&defaults);
    tavorn::ui::applyTavornTheme();
    const ImGuiStyle& style = ImGui::GetStyle();

    EXPECT_EQ(style.WindowPadding.x, 12.0f);
    EXPECT_EQ(style.FramePadding.y, 7.0f);
    EXPECT_EQ(style.TabRounding, 6.0f);
    EXPECT_TRUE(sameColor(style.Colors[ImGuiCol_WindowBg], ImVec4(0.018f, 0.024f, 0.034f, 1.0f)));
    EXPECT_TRUE(sameColor(style.Colors[ImGuiCol_NavCursor], ImVec4(0.1f, 0.78f, 1.0f, 1.0f)));
    EXPECT_TRUE(sameColor(style.Colors[ImGuiCol_TableRowBgAlt], ImVec4(0.035f, 0.05f, 0.07f, 0.72f)));

    // A sample of colours the theme must leave as the dark style sets them.
    for (ImGuiCol untouched : {ImGuiCol_ScrollbarBg, ImGuiCol_ScrollbarGrab, ImGuiCol_Tab, ImGuiCol_PlotLines,
                               ImGuiCol_TextLink, ImGuiCol_DragDropTarget, ImGuiCol_ModalWindowDimBg}) {
        EXPECT_TRUE(sameColor(style.Colors[untouched], defaults.Colors[untouched]))
            << ImGui::GetStyleColorName(untouched);
    }
    EXPECT_EQ(style.Alpha, defaults.Alpha);
    EXPECT_EQ(style.IndentSpacing, defaults.IndentSpacing);
}

TEST_F(ThemeAndFont, FontTakesTheFirstUsableCandidateWithTheFrenchGlyphs) {
    if (!std::filesystem::exists(kDejaVu)) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    const std::string garbage = (folder / "garbage.ttf").string();
    std::ofstream(garbage) << "this is not a font";
    const std::string missing = (folder / "missing.ttf").string();
    const std::string aFolder = folder.string(); // exists, but cannot be read as a file
    // A missing file, a directory and a file that is not a font all fail to load, so the first
    // usable candidate is at index 3.
    const char* candidates[] = {missing.c_str(), aFolder.c_str(), garbage.c_str(), kDejaVu};

    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(tavorn::ui::loadInterfaceFont(io, candidates), 3);
    ImFont* font = io.FontDefault;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->LegacySize, 16.0f);
    // Code points the French translations use, among them é, É, the typographic apostrophe and the
    // ellipsis.
    for (ImWchar c :
         {ImWchar(0x00E9), ImWchar(0x00C9), ImWchar(0x00AB), ImWchar(0x00A0), ImWchar(0x2019), ImWchar(0x2026)}) {
        EXPECT_TRUE(font->IsGlyphInFont(c)) << std::hex << int(c);
    }
}

TEST_F(ThemeAndFont, NoFontFileFallsBackToTheBuiltInFont) {
    const std::string missing = (folder / "none.ttf").string();
    const char* candidates[] = {missing.c_str()};
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(tavorn::ui::loadInterfaceFont(io, candidates), -1);
    ASSERT_NE(io.FontDefault, nullptr);
    // A single font shows the failed candidate added nothing beside the built-in one.
    EXPECT_EQ(io.Fonts->Fonts.Size, 1);
}

TEST_F(ThemeAndFont, ProgramFontListPrefersDejaVuOnThisSystem) {
    if (!std::filesystem::exists(kDejaVu)) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    ImGuiIO& io = ImGui::GetIO();
    tavorn::ui::loadProfessionalUiFont(io);
    ASSERT_NE(io.FontDefault, nullptr);
    EXPECT_EQ(io.FontDefault->LegacySize, 16.0f);
    // The debug name must contain the file's name, showing that DejaVu Sans was chosen from the
    // program's own list.
    EXPECT_NE(std::string(io.FontDefault->GetDebugName()).find("DejaVuSans"), std::string::npos);
}
