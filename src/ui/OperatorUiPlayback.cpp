// Operator interface: the transport, the playback clock, the CD+G picture and the Audience overlay data.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <string_view>

namespace tavorn::ui {

namespace {

constexpr int kFrameWidth = 300;
constexpr int kFrameHeight = 216;
constexpr std::size_t kFramePixels = std::size_t(kFrameWidth) * kFrameHeight;

} // namespace

// ===================================================================================================
// Transport
// ===================================================================================================

void OperatorUi::play(SDL_Renderer* renderer, display::PublicDisplay& display) {
    if (player.currentEntry() == nullptr) {
        if (playlist.entries.empty()) {
            status = "Playlist is empty";
            return;
        }
        const auto last = static_cast<std::int32_t>(playlist.entries.size() - 1);
        player.select(static_cast<std::size_t>(std::min(std::max(selectedPlaylistIndex, 0), last)));
        if (player.currentIndex()) {
            selectedPlaylistIndex = static_cast<std::int32_t>(*player.currentIndex());
        }
    }
    const playlist::PlaylistEntry* entry = player.currentEntry();
    if (entry == nullptr) {
        return;
    }
    if (cdg.packetCount() == 0 || visualEntryId != entry->entryId) {
        loadVisualForCurrent(renderer, display);
    }
    if (player.nextEntry() == nullptr && positionSeconds >= currentEndSeconds()) {
        // The show ended on this entry ("End of playlist"): it starts again from its start.
        rewindCurrentEntry();
    }
    positionSeconds = std::min(currentEndSeconds(), std::max(currentStartSeconds(), positionSeconds));

    if (audioReady) {
        if (currentAudioLoaded && loadedAudioEntryId == entry->entryId) {
            // The audio is in the engine, stopped or paused: it resumes from the engine's own play head.
            pendingAutoPlay = false;
            audioEngine.play();
            playing = true;
            reportProgress("Playing MP3 + CDG");
        } else {
            requestCurrentAudio(true);
        }
        return;
    }
    restartClockAt(positionSeconds);
    playing = true;
    reportProgress("CDG preview playing");
}

void OperatorUi::pause() {
    if (pendingAutoPlay) {
        // The preparation runs on; its result is loaded without playing.
        pendingAutoPlay = false;
        status = "Playback request cancelled; audio may remain cached";
        return;
    }
    if (!playing) {
        return;
    }
    if (!audioReady) {
        positionSeconds = picturesOnlyClockSeconds();
    } else if (currentAudioLoaded) {
        positionSeconds = audioSongSeconds();
        audioEngine.pause();
    }
    playing = false;
    status = "Paused";
}

void OperatorUi::stop(SDL_Renderer* renderer, display::PublicDisplay& display) {
    playing = false;
    pendingAutoPlay = false;
    rewindCurrentEntry();
    updateCdgFrame(renderer, display);
    status = "Stopped";
}

void OperatorUi::rewindCurrentEntry() {
    positionSeconds = clockBaseSeconds = currentStartSeconds();
    if (audioReady) {
        audioEngine.stop();
        // A stop during a crossfade puts the engine back on the outgoing song, which is no longer the
        // cursor's entry: forget it, so that Play asks for the current entry's audio again.
        if (crossfadeRunning) {
            invalidatePreparedAudio(false);
        }
    }
}

void OperatorUi::next(SDL_Renderer* renderer, display::PublicDisplay& display) {
    // A paused show is not a running one: the engine's playing flag stays up while it is paused.
    const bool resume = transportActive() && !(audioReady && audioEngine.paused.load());
    playing = false;
    pendingAutoPlay = false;
    if (audioReady) {
        audioEngine.stop();
        if (crossfadeRunning) {
            invalidatePreparedAudio(false); // as for Stop: the engine is back on the outgoing song
        }
    }
    if (player.currentEntry() == nullptr && !playlist.entries.empty()) {
        player.select(0);
    } else if (!player.advance()) {
        status = "Already at end of playlist";
        return;
    }
    if (player.currentIndex()) {
        selectedPlaylistIndex = static_cast<std::int32_t>(*player.currentIndex());
    }
    invalidatePreparedAudio(false);
    loadVisualForCurrent(renderer, display);
    if (audioReady) {
        requestCurrentAudio(resume);
    } else if (resume) {
        restartClockAt(positionSeconds);
        playing = true;
    }
}

void OperatorUi::seekPlayback(double songSeconds, SDL_Renderer* renderer, display::PublicDisplay& display) {
    positionSeconds = songSeconds;
    if (audioReady && currentAudioLoaded) {
        if (crossfadeRunning) {
            requestCurrentAudio(playing);
        } else {
            audioEngine.seekOutputSeconds(songSeconds / currentTempoScale());
        }
    } else if (playing) {
        restartClockAt(songSeconds);
    }
    updateCdgFrame(renderer, display);
}

void OperatorUi::resetShow(std::optional<double> startSeconds) {
    playing = false;
    invalidatePreparedAudio(true);
    cdg.clear();
    visualEntryId.clear();
    pictureError.clear();
    pictureErrorEntryId.clear();
    if (startSeconds) {
        durationSeconds = 0.0;
        positionSeconds = clockBaseSeconds = *startSeconds;
    }
}

// ===================================================================================================
// Clock
// ===================================================================================================

std::uint64_t OperatorUi::nowTicksMs() const { return tickSourceMs ? tickSourceMs() : SDL_GetTicks(); }

void OperatorUi::restartClockAt(double songSeconds) {
    clockBaseSeconds = songSeconds;
    clockBaseTicks = nowTicksMs();
    clockTempoScale = currentTempoScale();
}

double OperatorUi::picturesOnlyClockSeconds() const {
    return clockBaseSeconds + clockTempoScale * static_cast<double>(nowTicksMs() - clockBaseTicks) / 1000.0;
}

double OperatorUi::audioSongSeconds() const {
    // During a crossfade the engine's output position is still the outgoing song's; the picture
    // already belongs to the incoming one.
    const double engineSeconds =
        crossfadeRunning ? audioEngine.incomingPositionSeconds() : audioEngine.outputPositionSeconds();
    return engineSeconds * currentTempoScale();
}

void OperatorUi::updatePlaybackClock(SDL_Renderer* renderer, display::PublicDisplay& display) {
    if (framePixels.empty()) {
        display.clearFrame(); // no picture since a playlist load or Clear
    }
    if (!playing) {
        return;
    }
    if (!audioReady) {
        if (player.currentEntry() == nullptr) {
            playing = false;
            return;
        }
        positionSeconds = picturesOnlyClockSeconds();
        if (currentTempoScale() != clockTempoScale) {
            // The playing entry's tempo changed: the clock goes on from here at the new speed.
            restartClockAt(positionSeconds);
        }
        const double end = currentEndSeconds();
        if (positionSeconds >= end) {
            if (player.advance()) {
                selectedPlaylistIndex = static_cast<std::int32_t>(*player.currentIndex());
                loadVisualForCurrent(renderer, display);
                restartClockAt(positionSeconds);
            } else {
                playing = false;
                positionSeconds = end;
                status = "End of playlist";
            }
        }
        updateCdgFrame(renderer, display);
        return;
    }
    if (!currentAudioLoaded) {
        return;
    }

    if (audioEngine.consumeTransitionStarted()) {
        takeOverFadeTarget(renderer, display);
    }
    const bool completed = audioEngine.consumeTransitionCompleted();
    if (completed) {
        if (nextAudio) {
            // A hand-over without a crossfade (a fade of 0 ms) reports no start: take the next song now.
            takeOverFadeTarget(renderer, display);
        }
        crossfadeRunning = false;
    }
    positionSeconds = audioSongSeconds();
    if (completed) {
        currentAudioLoaded = true;
        requestNextFadeAudio();
    }
    if (audioEngine.consumeTrackEnded()) {
        if (player.advance()) {
            selectedPlaylistIndex = static_cast<std::int32_t>(*player.currentIndex());
            loadVisualForCurrent(renderer, display);
            playing = false;
            invalidatePreparedAudio(false);
            requestCurrentAudio(true);
        } else {
            playing = false;
            pendingAutoPlay = false;
            positionSeconds = currentEndSeconds();
            if (crossfadeRunning) {
                // The incoming song's range ran out within the crossfade: the engine never took it and
                // still holds the outgoing one, so Play asks for the current entry's audio again.
                invalidatePreparedAudio(false);
            }
            status = "End of playlist";
        }
    }
    updateCdgFrame(renderer, display);
}

void OperatorUi::takeOverFadeTarget(SDL_Renderer* renderer, display::PublicDisplay& display) {
    // When the cursor cannot advance the event is consumed and nothing changes.
    if (!player.advance()) {
        return;
    }
    selectedPlaylistIndex = static_cast<std::int32_t>(*player.currentIndex());
    // The outgoing song stays in the engine until the crossfade ends; `engineAudio` still holds it.
    currentAudio = std::move(nextAudio);
    nextAudio.reset();
    const playlist::PlaylistEntry* entry = player.currentEntry();
    loadedAudioEntryId = entry != nullptr ? entry->entryId : std::string();
    nextAudioEntryId.clear();
    preparedTempoScale = nextPreparedTempoScale;
    nextPreparedTempoScale = 1.0;
    crossfadeRunning = true;
    loadVisualForCurrent(renderer, display);
    reportProgress("Fade to next song");
}

// ===================================================================================================
// Picture
// ===================================================================================================

void OperatorUi::loadVisualForCurrent(SDL_Renderer* renderer, display::PublicDisplay& display) {
    const playlist::PlaylistEntry* entry = player.currentEntry();
    if (entry == nullptr) {
        return;
    }
    std::string error;
    if (cdg.loadFile(entry->song.cdgPath, &error)) {
        visualEntryId = entry->entryId;
        pictureError.clear();
        pictureErrorEntryId.clear();
        durationSeconds = static_cast<double>(cdg.packetCount()) / 300.0;
        positionSeconds = clockBaseSeconds =
            std::clamp(entryStartSeconds(*entry), 0.0, entryEndSeconds(*entry, durationSeconds));
        updateCdgFrame(renderer, display);
        return;
    }
    status = error;
    durationSeconds = 0.0;
    visualEntryId.clear();
    positionSeconds = clockBaseSeconds = entryStartSeconds(*entry);
    // The previous song's picture must not stay on the preview and the Audience window: the decoder is
    // emptied and both show a black frame until a picture loads again.
    cdg.clear();
    framePixels.assign(kFramePixels, 0u);
    presentFrame(renderer, display);
    pictureError = error;
    pictureErrorEntryId = entry->entryId;
}

void OperatorUi::updateCdgFrame(SDL_Renderer* renderer, display::PublicDisplay& display) {
    if (cdg.packetCount() == 0) {
        return;
    }
    positionSeconds = std::min(currentEndSeconds(), std::max(currentStartSeconds(), positionSeconds));
    cdg.seekSeconds(positionSeconds);
    cdg.renderRGB32(framePixels);
    presentFrame(renderer, display);
}

void OperatorUi::presentFrame(SDL_Renderer* renderer, display::PublicDisplay& display) {
    if (renderer != nullptr) {
        ensurePreviewTexture(renderer);
    }
    if (previewTexture != nullptr && framePixels.size() >= kFramePixels) {
        // `previewUpload` holds what the texture shows: an unchanged picture is not uploaded again.
        bool changed = previewUpload.size() != kFramePixels;
        previewUpload.resize(kFramePixels);
        for (std::size_t i = 0; i < kFramePixels; ++i) {
            const std::uint32_t opaque = framePixels[i] | 0xFF000000u;
            changed |= previewUpload[i] != opaque;
            previewUpload[i] = opaque;
        }
        if (changed && !SDL_UpdateTexture(previewTexture, nullptr, previewUpload.data(), kFrameWidth * 4)) {
            previewUpload.clear();
        }
    }
    display.updateFrame(framePixels, kFrameWidth, kFrameHeight);
}

void OperatorUi::ensurePreviewTexture(SDL_Renderer* renderer) {
    if (previewTexture != nullptr || renderer == nullptr) {
        return;
    }
    previewTexture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight);
    previewUpload.clear(); // a new texture holds no picture yet
    if (previewTexture != nullptr) {
        SDL_SetTextureScaleMode(previewTexture, SDL_SCALEMODE_NEAREST);
    }
}

void OperatorUi::clearShownPicture() {
    framePixels.clear(); // the next frame's clock clears the Audience window's picture too
    previewUpload.clear();
    if (previewTexture != nullptr) {
        SDL_DestroyTexture(previewTexture); // the player panel shows its "No CDG loaded" picture again
        previewTexture = nullptr;
    }
}

void OperatorUi::reportProgress(std::string text) {
    // While the current entry's CD+G could not be loaded, its error stays the status.
    const playlist::PlaylistEntry* entry = player.currentEntry();
    if (entry != nullptr && !pictureError.empty() && entry->entryId == pictureErrorEntryId) {
        status = pictureError;
        return;
    }
    status = std::move(text);
}

// ===================================================================================================
// Cursor and overlay
// ===================================================================================================

void OperatorUi::resyncPlayerToActiveEntry() {
    // The entry whose audio is loaded or requested; without either (pictures only), the one whose
    // picture plays or failed to load.
    std::string_view active;
    for (const std::string* id : {&loadedAudioEntryId, &requestedAudioEntryId, &visualEntryId, &pictureErrorEntryId}) {
        if (!id->empty()) {
            active = *id;
            break;
        }
    }
    if (active.empty()) {
        return;
    }
    for (std::size_t i = 0; i < playlist.entries.size(); ++i) {
        if (playlist.entries[i].entryId == active) {
            player.select(i);
            return;
        }
    }
}

void OperatorUi::syncAudienceMetadata(display::PublicDisplay& display) const {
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
