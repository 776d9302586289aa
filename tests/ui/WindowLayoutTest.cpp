// The song editor, the audio set-up window and the interface settings window at every operator window
// size the program opens with, in normal and touch mode, in English and French, drawn by their real code
// in the program's font and theme: no label cut by its window, cell or button, every control drawn and
// within reach of its window's scroll bar, and the wheel over the master EQ box scrolling the window.
#include "display/PublicDisplay.h"
#include "support/HeadlessGui.h"
#include "support/LayoutAudit.h"
#include "support/OperatorUiTestAccess.h"
#include "support/SongEditorTestAccess.h"
#include "ui/OperatorUi.h"
#include "ui/SongEditor.h"
#include "ui/text/Localization.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using tavorn::ui::tr;

struct Size {
    float width, height;
};
// The operator window sizes of the screens the program meets, the largest one and the smallest.
constexpr Size kSizes[] = {{1500, 900}, {1334, 720}, {1248, 752}, {1248, 672},
                           {1100, 700}, {992, 720},  {800, 600},  {2400, 1200}};

struct Look {
    Size size;
    bool touch;
    int language;
    std::string name() const {
        return std::to_string(int(size.width)) + " x " + std::to_string(int(size.height)) +
            (touch ? " touch" : " normal") + (language == 1 ? " French" : " English");
    }
};

std::vector<Look> everyLook() {
    std::vector<Look> looks;
    for (const Size& size : kSizes) {
        for (const bool touch : {false, true}) {
            for (const int language : {0, 1}) {
                looks.push_back({size, touch, language});
            }
        }
    }
    return looks;
}

ImGuiID idIn(ImGuiID seed, const char* label) { return ImGui::GetIDWithSeed(label, nullptr, seed); }
ImGuiID idIn(ImGuiID seed, int n) { return ImGui::GetIDWithSeed(n, seed); }

// With TAVORN_WINDOW_PICTURES naming a folder, the frame last drawn is also kept there as
// "<name>.ppm", for a person to look at.
const char* picturesFolder() { return std::getenv("TAVORN_WINDOW_PICTURES"); }

void keepPicture(tavorn::test::HeadlessGuiContext& gui, std::string name) {
    if (picturesFolder() == nullptr || !gui.drawsPixels()) {
        return;
    }
    std::replace(name.begin(), name.end(), ' ', '_');
    const tavorn::test::Capture shot = gui.drawFrame();
    std::ofstream out(std::filesystem::path(picturesFolder()) / (name + ".ppm"), std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    for (const tavorn::test::Rgb& p : shot.pixels) {
        out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
    }
}

// A control to find: where it is drawn, its identity and, for a button, the label it must hold.
struct Control {
    std::string what;
    ImGuiWindow* window;
    ImGuiID id;
    const char* buttonLabel = nullptr;
    // The identity it is drawn under where it takes another form on a narrow window, if any.
    ImGuiID narrowId = 0;
};

// The operator interface's windows and the song editor in a GUI context of their own, opened for the
// first time on an operator window of one size, in one mode and language.
class Windows {
public:
    explicit Windows(const Look& look) {
        tavorn::ui::activeLanguage = look.language;
        ImGui::GetIO().DisplaySize = ImVec2(look.size.width, look.size.height);
        ui.touchMode = look.touch;
    }
    ~Windows() { tavorn::ui::activeLanguage = 0; }

    void frame() {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ui.applyInteractionStyle();
        ImGui::NewFrame();
        access.renderSettingsWindows(display);
        if (editor) {
            tavorn::ui::SongEditor::SaveResult result;
            editor->render(result);
        }
        ImGui::Render();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            frame();
        }
    }
    ImRect locate(ImGuiWindow* window, ImGuiID id) {
        return tavorn::test::locateItem(window, id, [this] { frame(); });
    }
    void mouseAt(ImVec2 at) {
        ImGui::GetIO().AddMousePosEvent(at.x, at.y);
        frame();
    }
    void click(ImVec2 at) {
        mouseAt(at);
        ImGui::GetIO().AddMouseButtonEvent(0, true);
        frame();
        ImGui::GetIO().AddMouseButtonEvent(0, false);
        frames(2);
        mouseAt(ImVec2(-FLT_MAX, -FLT_MAX));
    }

    static ImGuiWindow* window(const char* englishTitle) { return ImGui::FindWindowByName(tr(englishTitle)); }

    // Every control drawn; inside its window or reachable by the window's scroll bar (a control in a
    // child window inside that child, and the child within reach); a button holding its whole label.
    void expectControls(const std::vector<Control>& controls) {
        for (const Control& control : controls) {
            if ((control.window->Flags & ImGuiWindowFlags_ChildWindow) != 0) {
                // A box out of view draws nothing: the window is scrolled to it first.
                ImGuiWindow* parent = control.window->ParentWindow;
                ImGui::SetScrollY(parent, parent->Scroll.y + control.window->Pos.y - parent->InnerClipRect.Min.y);
                frames(2);
            }
            ImRect rect = locate(control.window, control.id);
            if (rect.GetWidth() <= 0.0f && control.narrowId != 0) {
                rect = locate(control.window, control.narrowId);
            }
            ASSERT_GT(rect.GetWidth(), 0.0f) << control.what << " is drawn";
            ImGuiWindow* top = control.window;
            if ((top->Flags & ImGuiWindowFlags_ChildWindow) != 0) {
                // The box does not scroll up and down: the control lies inside it, seen or not.
                const ImRect box = top->InnerRect;
                EXPECT_TRUE(rect.Min.y >= box.Min.y - 0.5f && rect.Max.y <= box.Max.y + 0.5f &&
                            rect.Min.x >= box.Min.x - 0.5f && rect.Max.x <= box.Max.x + 0.5f)
                    << control.what << " at y " << rect.Min.y << ".." << rect.Max.y << " lies inside its box, y "
                    << box.Min.y << ".." << box.Max.y;
                top = top->ParentWindow;
                EXPECT_TRUE(tavorn::test::reachableIn(top, control.window->Rect()))
                    << control.what << ": its box is within reach";
            } else {
                EXPECT_TRUE(tavorn::test::reachableIn(top, rect))
                    << control.what << " at x " << rect.Min.x << ".." << rect.Max.x << ", y " << rect.Min.y << ".."
                    << rect.Max.y << " is whole in the window or within reach of its scroll bar";
            }
            if (control.buttonLabel != nullptr) {
                const float needed =
                    ImGui::CalcTextSize(control.buttonLabel, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
                EXPECT_GE(rect.GetWidth() + 0.5f, needed) << control.what << " holds its label";
            }
        }
    }

    // Nothing cut in the window, read at every scroll position half a view apart: a box out of view
    // lays nothing out.
    void expectWhole(ImGuiWindow* window, const std::string& what) {
        std::set<std::string> cuts;
        for (float scroll = 0.0f;; scroll += window->InnerRect.GetHeight() / 2.0f) {
            ImGui::SetScrollY(window, std::min(scroll, window->ScrollMax.y));
            frames(2);
            for (const std::string& cut : tavorn::test::layoutCuts(window)) {
                cuts.insert(cut);
            }
            if (scroll >= window->ScrollMax.y) {
                break;
            }
        }
        ImGui::SetScrollY(window, 0.0f);
        frames(2);
        for (const std::string& cut : cuts) {
            ADD_FAILURE() << what << ": " << cut;
        }
    }

    // Pixels only for pictures, up to the largest window size.
    tavorn::test::HeadlessGuiContext gui{true, picturesFolder() != nullptr ? 2400 : 0, 1200};
    tavorn::display::PublicDisplay display;
    tavorn::ui::OperatorUi ui;
    tavorn::ui::OperatorUiTestAccess access{ui};
    // The song editor, of the test that shows it; one for every size, as it opens a sound device.
    tavorn::ui::SongEditor* editor = nullptr;
};

TEST(WindowLayout, SongEditorIsWholeAtEverySize) {
    tavorn::ui::SongEditor songEditor;
    for (const Look& look : everyLook()) {
        SCOPED_TRACE(look.name());
        Windows run(look);
        run.editor = &songEditor;
        tavorn::playlist::PlaylistEntry entry;
        entry.entryId = "0123456789abcdef-00000001";
        entry.song.id = "0123456789abcdef";
        entry.song.artist = "Some Artist";
        entry.song.title = "A Song Whose Title Runs On For A While";
        entry.song.mp3Path = "/home/host/Karaoke/Some Artist/Some Artist - A Song Whose Title Runs On.mp3";
        run.editor->openPerformance(entry);
        run.frames(4);
        ImGuiWindow* editor = Windows::window("Edit Song / Performance##TAVORNSongEditor");
        ASSERT_TRUE(editor != nullptr && editor->Active);
        run.expectWhole(editor, "song editor");
        if (picturesFolder() != nullptr) {
            keepPicture(run.gui, "editor top " + look.name());
            ImGui::SetScrollY(editor, editor->ScrollMax.y);
            run.frames(2);
            keepPicture(run.gui, "editor bottom " + look.name());
            ImGui::SetScrollY(editor, 0.0f);
            run.frames(2);
        }

        const ImGuiID w = editor->ID;
        const ImGuiID waveform = idIn(w, "WaveformEditor");
        const ImGuiID values = idIn(w, "EditorValues");
        const ImGuiID performance = idIn(w, "PerformanceValues");
        auto button = [&](const char* label) { return Control{label, editor, idIn(w, tr(label)), tr(label)}; };
        run.expectControls({
            {"Zoom", editor, idIn(waveform, "Zoom")},
            {"Pan", editor, idIn(waveform, tr("Pan"))},
            {"START", editor, idIn(values, "##StartUs")},
            {"END", editor, idIn(values, "##EndUs")},
            {"FADE", editor, idIn(values, "##FadeDuration")},
            {"Fade Next Song", editor, idIn(values, tr("Fade Next Song")), nullptr,
             idIn(idIn(values, tr("Fade Next Song")), "##Box")},
            {"singer", editor, idIn(performance, "##EditorSinger")},
            {"pitch", editor, idIn(performance, "##EditorPitch")},
            {"tempo", editor, idIn(performance, "##EditorTempo")},
            button("Play from Start"),
            button("Preview selection"),
            button("Stop Preview"),
            button("Reset"),
            button("Save"),
            button("Cancel"),
        });

        // Where "Fade Next Song" wraps beside its box, a click on the label's last line toggles it too.
        const ImGuiID wrappedBox = idIn(idIn(values, tr("Fade Next Song")), "##Box");
        const ImRect box = run.locate(editor, wrappedBox);
        if (box.GetWidth() > 0.0f) {
            ImGui::SetScrollY(editor, editor->Scroll.y + box.Max.y - editor->InnerClipRect.Max.y + 60.0f);
            run.frames(2);
            const ImRect shown = run.locate(editor, wrappedBox);
            const bool before = tavorn::ui::SongEditorTestAccess::draft(*run.editor).fadeNextSong;
            run.click(ImVec2(shown.Max.x + 30.0f,
                             shown.Min.y + ImGui::GetStyle().FramePadding.y + ImGui::GetTextLineHeight() * 1.5f));
            EXPECT_NE(tavorn::ui::SongEditorTestAccess::draft(*run.editor).fadeNextSong, before)
                << "the wrapped label toggles the box";
        }
    }
}

TEST(WindowLayout, AudioSetupIsWholeAtEverySizeAndTheWheelOverTheEqScrollsIt) {
    for (const Look& look : everyLook()) {
        SCOPED_TRACE(look.name());
        Windows run(look);
        // Opened without listing the devices, which takes the sound server a while: the combos show
        // the chosen interface alone.
        run.access.windowOpen() = true;
        run.frames(4);
        ImGuiWindow* audio = Windows::window("Audio Setup##TAVORNAudioSetup");
        ASSERT_TRUE(audio != nullptr && audio->Active);
        const ImGuiID a = audio->ID;
        auto in = [&](ImGuiWindow* window, const char* label) {
            return Control{label, window, idIn(window->ID, label)};
        };
        auto button = [&](ImGuiWindow* window, ImGuiID seed, const char* label) {
            return Control{label, window, idIn(seed, label), label};
        };
        std::vector<Control> controls = {
            in(audio, tr("Output device")),
            button(audio, a, tr("Refresh")),
            in(audio, tr("Audio buffer")),
        };
        for (const char* cardId : {"##MicCard1", "##MicCard2"}) {
            ImGuiWindow* card = tavorn::test::childWindow(audio, cardId);
            ASSERT_NE(card, nullptr) << cardId;
            const ImGuiID layout = idIn(card->ID, "MicSettingsLayout");
            const ImGuiID bands = idIn(layout, "MicEqBands");
            const std::string name(cardId);
            controls.push_back({name + " Enable", card, idIn(card->ID, tr("Enable"))});
            controls.push_back({name + " Mute", card, idIn(card->ID, tr("Mute"))});
            controls.push_back({name + " input", card, idIn(layout, "##InputDevice")});
            for (const char* row : {"InputGain", "Pan", "HighPass", "ReverbSend"}) {
                controls.push_back(
                    {name + " " + row, card, idIn(idIn(idIn(layout, row), "##MicSliderRow"), "##Control")});
            }
            for (const char* band : {"##BassEq", "##MidEq", "##TrebleEq"}) {
                controls.push_back({name + " " + band, card, idIn(bands, band)});
            }
            controls.push_back(button(card, layout, tr("FLAT EQ")));
        }
        for (const char* label : {"Reverb preset",
                                  "Enable vocal reverb",
                                  "Pre-delay",
                                  "Decay / RT60",
                                  "Room size",
                                  "Damping",
                                  "Reverb low-cut",
                                  "Reverb high-cut",
                                  "Stereo width",
                                  "Early reflections",
                                  "Mute TRAME / Music",
                                  "TRAME / Music",
                                  "VOCAL Dry",
                                  "Mute REVERB Out",
                                  "REVERB Wet",
                                  "Mute MASTER",
                                  "MASTER",
                                  "Stereo output",
                                  "Mono output",
                                  "Enable 32-band EQ",
                                  "Enable automatic song leveling",
                                  "Target level",
                                  "Maximum gain expansion",
                                  "Maximum attenuation",
                                  "Analysis floor",
                                  "Enable master limiter",
                                  "Output ceiling",
                                  "Release"}) {
            controls.push_back(in(audio, tr(label)));
        }
        controls.push_back(in(audio, "Diffusion"));
        controls.push_back(in(audio, "Preset name"));
        for (const char* label : {"Save / Overwrite Preset", "Delete Preset", "Flat", "Apply Audio Setup", "Close"}) {
            controls.push_back(button(audio, a, tr(label)));
        }
        ImGuiWindow* eq = tavorn::test::childWindow(audio, "##EqScroller");
        ASSERT_NE(eq, nullptr);
        controls.push_back({"first EQ band", eq, idIn(idIn(eq->ID, 0), "##Gain")});
        run.expectControls(controls);
        run.expectWhole(audio, "audio set-up");
        keepPicture(run.gui, "audio top " + look.name());

        // The wheel over the EQ box, brought into view, scrolls the window: the box has no scroll range
        // of its own to take it.
        ImGui::SetScrollY(audio, audio->Scroll.y + eq->Pos.y - audio->InnerClipRect.Min.y - 40.0f);
        run.frames(2);
        keepPicture(run.gui, "audio middle " + look.name());
        ASSERT_TRUE(audio->InnerClipRect.Contains(eq->Rect().GetCenter()));
        const float before = audio->Scroll.y;
        ASSERT_GT(before, 0.0f);
        run.mouseAt(eq->Rect().GetCenter());
        ImGui::GetIO().AddMouseWheelEvent(0.0f, 1.0f);
        run.frames(3);
        EXPECT_EQ(eq->Scroll.y, 0.0f) << "the EQ box does not scroll by itself";
        EXPECT_LT(audio->Scroll.y, before - 10.0f) << "the wheel over the EQ box scrolls the window";
        run.mouseAt(ImVec2(-FLT_MAX, -FLT_MAX));
        ImGui::SetScrollY(audio, audio->ScrollMax.y);
        run.frames(2);
        keepPicture(run.gui, "audio bottom " + look.name());
    }
}

TEST(WindowLayout, SettingsWindowIsWholeAtEverySizeOnEachTab) {
    for (const Look& look : everyLook()) {
        SCOPED_TRACE(look.name());
        Windows run(look);
        run.access.openSettings();
        run.frames(4);
        ImGuiWindow* settings = Windows::window("Settings##TAVORNSettings");
        ASSERT_TRUE(settings != nullptr && settings->Active);
        const ImGuiID tabs = idIn(settings->ID, "TAVORNSettingsTabs");
        struct Tab {
            const char* picture;
            const char* label;
            std::vector<const char*> checkBoxes;
            const char* other;
            const char* button;
        };
        const Tab tabList[] = {
            {"interface", "INTERFACE", {tr("Touch Mode"), tr("Collapsible Panels")}, "##Language", nullptr},
            {"audio", tr("AUDIO SETTINGS"), {}, nullptr, tr("Open Audio Settings...")},
            {"graphics",
             tr("GRAPHICS"),
             {tr("Show Audience"), tr("Audience Fullscreen"), tr("Stretch CDG to screen")},
             "##SettingsAudienceMonitor",
             nullptr},
        };
        for (const Tab& tab : tabList) {
            SCOPED_TRACE(tab.label);
            const ImGuiID tabId = idIn(tabs, tab.label);
            const ImRect tabRect = run.locate(settings, tabId);
            ASSERT_GT(tabRect.GetWidth(), 0.0f);
            EXPECT_GE(tabRect.GetWidth() + 0.5f,
                      ImGui::CalcTextSize(tab.label).x + 2.0f * ImGui::GetStyle().FramePadding.x)
                << "the tab holds its label";
            run.click(tabRect.GetCenter());
            std::vector<Control> controls;
            for (const char* box : tab.checkBoxes) {
                controls.push_back({box, settings, idIn(tabId, box)});
            }
            if (tab.other != nullptr) {
                controls.push_back({tab.other, settings, idIn(tabId, tab.other)});
            }
            if (tab.button != nullptr) {
                controls.push_back({tab.button, settings, idIn(tabId, tab.button), tab.button});
            }
            controls.push_back(
                {"Close Settings", settings, idIn(settings->ID, tr("Close Settings")), tr("Close Settings")});
            run.expectControls(controls);
            run.expectWhole(settings, "settings");
            keepPicture(run.gui, std::string("settings ") + tab.picture + " " + look.name());
        }
    }
}

} // namespace
