// Operator interface: the transport, the playback clock, the CD+G picture and the Audience overlay data.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"

namespace tavorn::ui {

// Placeholders until playback lands.
void OperatorUi::play(SDL_Renderer*, display::PublicDisplay&) {}
void OperatorUi::pause() {}
void OperatorUi::stop(SDL_Renderer*, display::PublicDisplay&) {}
void OperatorUi::next(SDL_Renderer*, display::PublicDisplay&) {}
void OperatorUi::updatePlaybackClock(SDL_Renderer*, display::PublicDisplay&) {}
void OperatorUi::loadVisualForCurrent(SDL_Renderer*, display::PublicDisplay&) {}
void OperatorUi::updateCdgFrame(SDL_Renderer*, display::PublicDisplay&) {}
void OperatorUi::ensurePreviewTexture(SDL_Renderer*) {}
void OperatorUi::resyncPlayerToActiveEntry() {}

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
