// Operator interface: forgetting the prepared song audio when the entry that plays changes under it.

#include "ui/OperatorUi.h"

namespace tavorn::ui {

// Placeholders until playback lands.
void OperatorUi::requestCurrentAudio(bool) {}
void OperatorUi::requestNextFadeAudio() {}
void OperatorUi::processAudioPreparationResults() {}

void OperatorUi::invalidatePreparedAudio(bool stopEngine)
{
    requestedAudioEntryId.clear();
    loadedAudioEntryId.clear();
    nextAudioEntryId.clear();
    currentAudioRequestId = 0;
    nextAudioRequestId = 0;
    currentAudio.reset();
    nextAudio.reset();
    currentAudioLoaded = false;
    pendingAutoPlay = false;
    preparedTempoScale = 1.0;
    nextPreparedTempoScale = 1.0;
    // The engine keeps its current track loaded; only the controller forgets it, so the next Play asks
    // for the audio again. Results still in flight arrive later and are dropped: no id is awaited.
    if (audioReady) {
        if (stopEngine) {
            audioEngine.stop();
        }
        audioEngine.clearNext();
    }
}

} // namespace tavorn::ui
