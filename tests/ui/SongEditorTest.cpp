// The song editor's frame as the shell drives it: opening makes it active, the next render opens the
// modal, Escape closes it, and no render reports a save while the editor has no controls.
#include "ui/SongEditor.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using tavorn::ui::SongEditor;

// A GUI context that renders frames without a window.
class HeadlessGui {
public:
    HeadlessGui()
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1500.0f, 900.0f);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessGui() { ImGui::DestroyContext(); }

    // One frame in which the editor renders; returns what render returned.
    bool frame(SongEditor& editor)
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        SongEditor::SaveResult result;
        const bool saved = editor.render(result);
        ImGui::Render();
        return saved;
    }
};

tavorn::playlist::PlaylistEntry entry()
{
    tavorn::playlist::PlaylistEntry e;
    e.entryId = "0123456789abcdef-00000001";
    e.song.id = "0123456789abcdef";
    e.song.title = "Title";
    e.song.mp3Path = "/nonexistent/song.mp3";
    e.performance.singer = "Guest";
    return e;
}

TEST(SongEditor, OpensAsModalAndEscapeClosesIt)
{
    HeadlessGui gui;
    SongEditor editor;
    const std::string& status = editor.previewStatusText();
    EXPECT_TRUE(status == "Preview audio ready" || status.rfind("Preview audio unavailable: ", 0) == 0) << status;

    EXPECT_FALSE(editor.active());
    EXPECT_FALSE(gui.frame(editor)) << "a closed editor only polls";
    editor.openPerformance(entry());
    EXPECT_TRUE(editor.active()) << "active as soon as an opening is requested";
    EXPECT_FALSE(gui.frame(editor));
    EXPECT_TRUE(editor.active()) << "the modal is open";
    EXPECT_FALSE(gui.frame(editor));
    EXPECT_TRUE(editor.active());

    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    EXPECT_FALSE(gui.frame(editor));
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    gui.frame(editor);
    EXPECT_FALSE(editor.active()) << "Escape closed it";

    tavorn::library::Song song = entry().song;
    editor.openLibrarySong(song, tavorn::playlist::PerformanceSettings());
    EXPECT_TRUE(editor.active());
    EXPECT_FALSE(gui.frame(editor));
    EXPECT_TRUE(editor.active());
}

} // namespace
