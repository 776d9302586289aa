// Operator interface: the library panel, the music folder dialog and the folder scan.

#include "ui/OperatorUi.h"

#include "ui/text/Localization.h"

#include <imgui.h>

namespace tavorn::ui {

void OperatorUi::renderLibraryPanel()
{
    sectionTitle(tr("Library"));
}

// Placeholders until the library panel lands.
void OperatorUi::processLibraryDialogResult() {}
void OperatorUi::processLibraryScanResults() {}

} // namespace tavorn::ui
