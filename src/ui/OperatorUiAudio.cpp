// Operator interface: song audio requests, the prepared results handed to the engine, the fade into the
// next entry, and forgetting prepared audio when the entry that plays changes under it.

#include "ui/OperatorUi.h"

#include <algorithm>

namespace tavorn::ui {

namespace {

// An entry's end point on the stretched time line of audio prepared at tempo factor `scale`; -1 means
// the buffer's own end.
double stretchedEndSeconds(const playlist::PlaylistEntry& entry, double scale) {
    return entry.performance.endTimeUs >= 0 ? static_cast<double>(entry.performance.endTimeUs) / 1'000'000.0 / scale
                                            : -1.0;
}

} // namespace

// ===================================================================================================
// Requests
// ===================================================================================================

void OperatorUi::requestCurrentAudio(bool autoPlay) {
    const playlist::PlaylistEntry* entry = player.currentEntry();
    if (entry == nullptr || !audioReady) {
        return;
    }
    audioPreparation.clearPending();
    invalidatePreparedAudio(true);
    playing = false;

    const playlist::PerformanceSettings& performance = entry->performance;
    preparedTempoScale = tempoFactor(performance.tempoPercent);
    pendingAutoPlay = autoPlay;
    positionSeconds = std::max(entryStartSeconds(*entry), positionSeconds);
    requestedAudioEntryId = entry->entryId;
    currentAudioRequestId =
        audioPreparation.request(audio::AudioPreparationPurpose::Current, entry->entryId, entry->song.mp3Path,
                                 performance.pitchSemitones, performance.tempoPercent);
    reportProgress(autoPlay ? "Preparing MP3 / pitch / tempo in background... playback will start automatically"
                            : "Preparing MP3 / pitch / tempo in background...");
}

void OperatorUi::requestNextFadeAudio() {
    // During a crossfade the engine's next track is the incoming song itself; the hand-over asks again.
    if (crossfadeRunning) {
        return;
    }
    audioEngine.clearNext();
    nextAudio.reset();
    nextAudioEntryId.clear();
    nextAudioRequestId = 0;
    nextPreparedTempoScale = 1.0;

    const playlist::PlaylistEntry* current = player.currentEntry();
    const playlist::PlaylistEntry* next = player.nextEntry();
    if (!audioReady || !currentAudioLoaded || current == nullptr || next == nullptr ||
        !current->performance.fadeNextSong) {
        return;
    }
    nextAudioRequestId =
        audioPreparation.request(audio::AudioPreparationPurpose::FadeNext, next->entryId, next->song.mp3Path,
                                 next->performance.pitchSemitones, next->performance.tempoPercent);
    reportProgress(playing ? "Playing MP3 + CDG | preparing Fade Next Song..."
                           : "Preparing Fade Next Song in background...");
}

void OperatorUi::invalidatePreparedAudio(bool stopEngine) {
    requestedAudioEntryId.clear();
    loadedAudioEntryId.clear();
    nextAudioEntryId.clear();
    currentAudioRequestId = 0;
    nextAudioRequestId = 0;
    // The engine keeps its current track loaded; only the controller forgets it, so the next Play asks
    // for the audio again. Results still in flight arrive later and are dropped: no id is awaited.
    currentAudio.reset();
    nextAudio.reset();
    currentAudioLoaded = false;
    pendingAutoPlay = false;
    preparedTempoScale = 1.0;
    nextPreparedTempoScale = 1.0;
    crossfadeRunning = false;
    if (audioReady) {
        if (stopEngine) {
            audioEngine.stop();
        }
        audioEngine.clearNext();
    }
}

// ===================================================================================================
// Results
// ===================================================================================================

void OperatorUi::processAudioPreparationResults() {
    if (!audioReady) {
        return;
    }
    releaseAudioLeftByEngine();
    audio::AudioPreparationResult result;
    while (audioPreparation.poll(result)) {
        if (result.purpose == audio::AudioPreparationPurpose::Current) {
            takeCurrentAudioResult(result);
        } else {
            takeFadeAudioResult(result);
        }
        result = audio::AudioPreparationResult();
    }
}

void OperatorUi::takeCurrentAudioResult(audio::AudioPreparationResult& result) {
    const playlist::PlaylistEntry* entry = player.currentEntry();
    if (currentAudioRequestId == 0 || result.requestId != currentAudioRequestId || entry == nullptr ||
        result.entryId != entry->entryId) {
        return;
    }
    currentAudioRequestId = 0;
    requestedAudioEntryId.clear();
    if (!result.buffer) {
        currentAudioLoaded = false;
        pendingAutoPlay = false;
        status = result.error.empty() ? std::string("Audio preparation failed") : result.error;
        return;
    }
    currentAudio = std::move(result.buffer);
    holdForEngine(currentAudio);
    loadedAudioEntryId = result.entryId;
    const double scale = tempoFactor(result.tempoPercent);
    preparedTempoScale = scale;
    const double start = entryStartSeconds(*entry);
    positionSeconds = std::max(start, positionSeconds);
    audioEngine.setCurrent(currentAudio, positionSeconds / scale, start / scale, stretchedEndSeconds(*entry, scale));
    currentAudioLoaded = true;
    requestNextFadeAudio();
    if (pendingAutoPlay) {
        pendingAutoPlay = false;
        audioEngine.play();
        playing = true;
        reportProgress(result.fromCache ? "Playing MP3 + CDG (cache)" : "Playing MP3 + CDG");
    } else {
        reportProgress(result.fromCache ? "Audio ready (cache)" : "Audio ready");
    }
}

void OperatorUi::takeFadeAudioResult(audio::AudioPreparationResult& result) {
    const playlist::PlaylistEntry* current = player.currentEntry();
    const playlist::PlaylistEntry* next = player.nextEntry();
    if (nextAudioRequestId == 0 || result.requestId != nextAudioRequestId || current == nullptr || next == nullptr ||
        !current->performance.fadeNextSong || result.entryId != next->entryId) {
        return;
    }
    nextAudioRequestId = 0;
    if (!result.buffer) {
        nextAudio.reset();
        nextAudioEntryId.clear();
        audioEngine.clearNext();
        status = result.error.empty() ? std::string("Fade Next Song preparation failed")
                                      : "Fade Next Song unavailable: " + result.error;
        return;
    }
    nextAudio = std::move(result.buffer);
    holdForEngine(nextAudio);
    nextAudioEntryId = result.entryId;
    const double scale = tempoFactor(result.tempoPercent);
    nextPreparedTempoScale = scale;
    // The fade belongs to the entry that fades out.
    audioEngine.setNext(nextAudio, current->performance.fadeDurationMs, entryStartSeconds(*next) / scale,
                        stretchedEndSeconds(*next, scale));
    reportProgress(playing ? "Playing MP3 + CDG | Fade Next Song ready" : "Fade Next Song ready");
}

// ===================================================================================================
// Buffers the engine holds
// ===================================================================================================

void OperatorUi::holdForEngine(const std::shared_ptr<const audio::AudioBuffer>& buffer) {
    if (!buffer) {
        return;
    }
    for (const auto& held : engineAudio) {
        if (held == buffer) {
            return;
        }
    }
    engineAudio.push_back(buffer);
}

void OperatorUi::releaseAudioLeftByEngine() {
    // A buffer that only this list still holds is no longer the engine's (nor anyone's): it is freed
    // here, on the main thread, and never on the audio thread at a hand-over.
    std::erase_if(engineAudio,
                  [](const std::shared_ptr<const audio::AudioBuffer>& held) { return held.use_count() == 1; });
}

} // namespace tavorn::ui
