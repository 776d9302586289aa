// Operator interface: the background length of every playlist song, each entry's playing time and the
// playlist's running time.

#include "ui/OperatorUi.h"

namespace tavorn::ui {

// Placeholders until duration bookkeeping lands.
void OperatorUi::processDurationResults() {}
void OperatorUi::requestPlaylistDurations() {}
OperatorUi::KnownSeconds OperatorUi::effectiveEntryDurationSeconds(const playlist::PlaylistEntry&) const { return {}; }
OperatorUi::KnownSeconds OperatorUi::playlistTotalDurationSeconds() const { return {}; }

} // namespace tavorn::ui
