// Operator interface: the song and stretched time lines, an entry's start and end points, the tempo
// factor of what plays, and whether the transport counts as active.

#include "ui/OperatorUi.h"

#include "audio/AudioProcessor.h"
#include "common/PerformanceLimits.h"

#include <algorithm>

namespace tavorn::ui {

double tempoFactor(double tempoPercent) {
    return std::clamp(tempoPercent, common::kMinTempoPercent, common::kMaxTempoPercent) / 100.0;
}

double OperatorUi::entryStartSeconds(const playlist::PlaylistEntry& entry) const {
    return std::max(0.0, static_cast<double>(entry.performance.startTimeUs) / 1'000'000.0);
}

double OperatorUi::entryEndSeconds(const playlist::PlaylistEntry& entry, double duration) const {
    const double start = entryStartSeconds(entry);
    const double storedEnd = static_cast<double>(entry.performance.endTimeUs) / 1'000'000.0;
    const bool naturalEnd = entry.performance.endTimeUs < 0 || (duration > 0.0 && duration < storedEnd);
    const double end = naturalEnd ? duration : storedEnd;
    if (end <= start) {
        return duration > start ? duration : start + 0.001;
    }
    return end;
}

double OperatorUi::currentStartSeconds() const {
    const playlist::PlaylistEntry* entry = player.currentEntry();
    return entry != nullptr ? entryStartSeconds(*entry) : 0.0;
}

double OperatorUi::currentEndSeconds() const {
    const playlist::PlaylistEntry* entry = player.currentEntry();
    return entry != nullptr ? entryEndSeconds(*entry, currentSongSeconds()) : std::max(durationSeconds, 0.01);
}

double OperatorUi::currentSongSeconds() const {
    const playlist::PlaylistEntry* entry = player.currentEntry();
    if (entry == nullptr) {
        return durationSeconds;
    }
    // The audio's length: the prepared audio's while it is in the engine, which is what plays; else the
    // MP3's measured length, 0 until the duration service has measured it.
    double audioSeconds = 0.0;
    if (audioReady && currentAudioLoaded && currentAudio && loadedAudioEntryId == entry->entryId) {
        audioSeconds = static_cast<double>(currentAudio->samples.size() / audio::kPreparedChannels) /
            audio::kPreparedSampleRate * preparedTempoScale;
    } else {
        audioSeconds = measuredSongSeconds(*entry).seconds;
    }
    // A CD+G shorter than its song holds its last frame while the song plays on.
    return std::max(durationSeconds, audioSeconds);
}

double OperatorUi::currentTempoScale() const {
    if (audioReady && !loadedAudioEntryId.empty()) {
        return preparedTempoScale;
    }
    if (const playlist::PlaylistEntry* entry = player.currentEntry()) {
        return tempoFactor(entry->performance.tempoPercent);
    }
    return 1.0;
}

bool OperatorUi::transportActive() const {
    return playing || pendingAutoPlay || (audioReady && audioEngine.playing.load());
}

} // namespace tavorn::ui
