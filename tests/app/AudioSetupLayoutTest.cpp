// The audio set-up window's layout, drawn without a screen by the real drawing code with the program's
// font, theme, style and window size (the twin of AudioSetupLayoutProbe.h).
#include "AudioSetupLayoutProbe.h"

#include <gtest/gtest.h>

namespace {

using tavorn::test::LayoutTwin;
using tavorn::ui::tr;

// The cards do not scroll: their last controls, the Reverb Send row and the FLAT EQ button, must lie
// inside them, whatever the touch mode makes of the sizes and whichever language is shown.
TEST(AudioSetupLayout, MicrophoneCardsShowTheirLastControls) {
    struct Case {
        const char* name;
        bool touch;
        int language;
    };
    const Case cases[] = {
        {"normal, English", false, 0},
        {"touch, English", true, 0},
        {"normal, French", false, 1},
        {"touch, French", true, 1},
    };
    for (const Case& c : cases) {
        tavorn::ui::activeLanguage = c.language;
        LayoutTwin twin{tavorn::audio::AudioSetupSettings{}};
        twin.operatorUi().touchMode = c.touch;
        twin.openSettings();
        const ImGuiID audioTab = twin.settingsTab(tr("AUDIO SETTINGS"));
        twin.click(twin.locate(twin.settingsWindow(), audioTab).GetCenter());
        twin.click(
            twin.locate(twin.settingsWindow(), LayoutTwin::idIn(audioTab, tr("Open Audio Settings..."))).GetCenter());
        twin.frames(3);
        ImGuiWindow* audio = twin.audioWindow();
        ASSERT_TRUE(audio != nullptr && audio->Active) << c.name;
        const ImVec2 titleBar(audio->Pos.x + 40.0f, audio->Pos.y + audio->TitleBarHeight * 0.5f);

        for (const char* cardId : {"##MicCard1", "##MicCard2"}) {
            ImGuiWindow* card = LayoutTwin::child(audio, cardId);
            ASSERT_NE(card, nullptr) << c.name << " " << cardId;
            const ImGuiID layout = LayoutTwin::idIn(card, "MicSettingsLayout");
            const ImGuiID reverbRow = LayoutTwin::idIn(LayoutTwin::idIn(layout, "ReverbSend"), "##MicSliderRow");
            const struct {
                const char* name;
                ImGuiID id;
            } controls[] = {
                {"Reverb Send slider", LayoutTwin::idIn(reverbRow, "##Control")},
                {"FLAT EQ", LayoutTwin::idIn(layout, tr("FLAT EQ"))},
            };
            for (const auto& control : controls) {
                // The audio window scrolls; the card is brought into its view first, as an operator would.
                ImRect rect = twin.locate(card, control.id);
                for (int notches = 0; !LayoutTwin::visibleIn(audio, rect) && notches < 60; ++notches) {
                    twin.wheelDown(titleBar, 1);
                    rect = twin.locate(card, control.id);
                }
                ASSERT_GT(rect.GetWidth(), 0.0f) << c.name << " " << cardId << ": " << control.name << " not drawn";
                EXPECT_TRUE(card->InnerRect.Contains(rect))
                    << c.name << " " << cardId << ": " << control.name << " at y " << rect.Min.y << ".." << rect.Max.y
                    << " outside the card's " << card->InnerRect.Min.y << ".." << card->InnerRect.Max.y;
            }
            EXPECT_GE(card->Size.y, 248.0f) << c.name << " " << cardId;
        }
    }
    tavorn::ui::activeLanguage = 0;
}

} // namespace
