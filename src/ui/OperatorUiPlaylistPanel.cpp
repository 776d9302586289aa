// Operator interface: the playlist panel with its table, row controls and queue actions.

#include "ui/OperatorUi.h"

#include "ui/text/Localization.h"

#include <imgui.h>

namespace tavorn::ui {

void OperatorUi::renderPlaylistPanel()
{
    sectionTitle(tr("Playlist"));
}

} // namespace tavorn::ui
