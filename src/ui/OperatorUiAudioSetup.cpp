// Operator interface: the audio set-up window with output, microphones, reverb, live mix, master EQ and dynamics.

#include "ui/OperatorUi.h"

#include "ui/text/Localization.h"

#include <imgui.h>

namespace tavorn::ui {

void OperatorUi::renderAudioSetup()
{
    if (!audioSetupOpen) {
        return;
    }
    ImGui::Begin(tr("Audio Setup##TAVORNAudioSetup"), &audioSetupOpen);
    ImGui::End();
}

} // namespace tavorn::ui
