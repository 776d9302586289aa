// Operator interface: the transport state and the Audience overlay's now-playing and up-next data.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"

namespace tavorn::ui {

bool OperatorUi::transportActive() const
{
    return playing || pendingAutoPlay || (audioReady && audioEngine.playing.load());
}

void OperatorUi::syncAudienceMetadata(display::PublicDisplay& display) const
{
    display::AudienceOverlayInfo info;
    if (const playlist::PlaylistEntry* current = player.currentEntry()) {
        const playlist::PerformanceSettings& p = current->performance;
        info.currentTitle = library::songLabel(current->song);
        info.currentSinger = p.singer;
        info.currentPitchSemitones = p.pitchSemitones;
        info.currentTempoPercent = p.tempoPercent;
        info.currentFadeNextSong = p.fadeNextSong;
        info.currentFadeDurationMs = p.fadeDurationMs;
        info.currentStartTimeUs = p.startTimeUs;
        info.currentEndTimeUs = p.endTimeUs;
    }
    if (const playlist::PlaylistEntry* next = player.nextEntry()) {
        const playlist::PerformanceSettings& p = next->performance;
        info.nextTitle = library::songLabel(next->song);
        info.nextSinger = p.singer;
        info.nextPitchSemitones = p.pitchSemitones;
        info.nextTempoPercent = p.tempoPercent;
        info.nextFadeNextSong = p.fadeNextSong;
        info.nextFadeDurationMs = p.fadeDurationMs;
    }
    display.setOverlayInfo(info);
}

} // namespace tavorn::ui
