// Operator interface: the background length of every playlist song, each entry's playing time and the
// playlist's running time, and the running time as the queue keeps it between its changes.

#include "ui/OperatorUi.h"

#include <algorithm>
#include <vector>

namespace tavorn::ui {

namespace {

// The path as text: elements joined by single "/" characters, bytes unchanged. The queries run over the
// whole playlist, so a path without repeated separators is its own key, and the others are written into
// one reused text (main thread only).
const std::string& durationKey(const std::filesystem::path& path) {
#ifdef _WIN32
    thread_local std::string generic;
    generic = path.generic_string();
#else
    const std::string& generic = path.native(); // already the generic form
#endif
    if (generic.find("//") == std::string::npos) {
        return generic;
    }
    thread_local std::string key;
    key.clear();
    for (const char c : generic) {
        if (c == '/' && !key.empty() && key.back() == '/') {
            continue;
        }
        key.push_back(c);
    }
    return key;
}

} // namespace

void OperatorUi::processDurationResults() {
    audio::AudioDurationResult result;
    while (audioDurations.poll(result)) {
        const std::string& key = durationKey(result.path);
        pendingDurationPaths.erase(key);
        durationUsByPath[key] = result.error.empty() ? result.durationUs : -1;
        result = audio::AudioDurationResult();
        ++queueTimeEdits;
    }
}

void OperatorUi::requestPlaylistDurations() {
    for (const playlist::PlaylistEntry& entry : playlist.entries) {
        if (entry.song.mp3Path.empty()) {
            continue;
        }
        const std::string& key = durationKey(entry.song.mp3Path);
        if (durationUsByPath.find(key) != durationUsByPath.end() ||
            pendingDurationPaths.find(key) != pendingDurationPaths.end()) {
            continue;
        }
        pendingDurationPaths.insert(key);
        audioDurations.request(entry.song.mp3Path);
    }
}

void OperatorUi::requestNewPlaylistDurations() {
    const QueueVersion version = queueVersion();
    if (durationsRequestedFor != version) {
        requestPlaylistDurations();
        durationsRequestedFor = version;
    }
}

OperatorUi::KnownSeconds OperatorUi::measuredSongSeconds(const playlist::PlaylistEntry& entry) const {
    const auto found = durationUsByPath.find(durationKey(entry.song.mp3Path));
    if (found == durationUsByPath.end() || found->second <= 0) {
        return {};
    }
    return {true, static_cast<double>(found->second) / 1'000'000.0};
}

OperatorUi::KnownSeconds OperatorUi::effectiveEntryDurationSeconds(const playlist::PlaylistEntry& entry) const {
    const KnownSeconds measured = measuredSongSeconds(entry);
    if (!measured.known) {
        return {};
    }
    const playlist::PerformanceSettings& p = entry.performance;
    const double file = measured.seconds;
    const double start = std::min(static_cast<double>(std::max<std::int64_t>(0, p.startTimeUs)) / 1'000'000.0, file);
    const double end = p.endTimeUs < 0 ? file : static_cast<double>(p.endTimeUs) / 1'000'000.0;
    const double span = std::max(0.0, std::min(file, std::max(start, end)) - start);
    return {true, span / tempoFactor(p.tempoPercent)};
}

// The whole playlist's running time, known only when every entry's length is.
OperatorUi::KnownSeconds OperatorUi::playlistTotalDurationSeconds() const {
    const PlaylistTotal total = playlistTotal();
    if (total.songsWithoutLength > 0) {
        return {};
    }
    return {true, total.seconds};
}

OperatorUi::PlaylistTotal OperatorUi::playlistTotal() const {
    PlaylistTotal total;
    const std::vector<playlist::PlaylistEntry>& entries = playlist.entries;
    KnownSeconds previous;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const KnownSeconds one = effectiveEntryDurationSeconds(entries[i]);
        if (one.known) {
            total.seconds += one.seconds;
            // A fade overlaps the two entries it joins, where both times are known.
            if (i > 0 && previous.known && entries[i - 1].performance.fadeNextSong) {
                const double fade =
                    static_cast<double>(std::max(entries[i - 1].performance.fadeDurationMs, 0)) / 1000.0;
                total.seconds -= std::min({one.seconds, previous.seconds, fade});
            }
        } else {
            ++total.songsWithoutLength;
            // A file with no answer yet is being measured (every file of the playlist is asked for once
            // its entry is in the queue); a failed or empty measurement and an entry without a file stay
            // unknown for good.
            const std::filesystem::path& path = entries[i].song.mp3Path;
            if (!path.empty() && durationUsByPath.find(durationKey(path)) == durationUsByPath.end()) {
                total.measuring = true;
            }
        }
        previous = one;
    }
    total.seconds = std::max(total.seconds, 0.0);
    return total;
}

const OperatorUi::PlaylistTotal& OperatorUi::shownPlaylistTotal() {
    // Lengths are never taken out of their table, so its size tells that one was stored.
    const QueueVersion version = queueVersion();
    if (!shownTotal.valid || shownTotal.version != version || shownTotal.timeEdits != queueTimeEdits ||
        shownTotal.lengthsStored != durationUsByPath.size()) {
        shownTotal.total = playlistTotal();
        shownTotal.version = version;
        shownTotal.timeEdits = queueTimeEdits;
        shownTotal.lengthsStored = durationUsByPath.size();
        shownTotal.valid = true;
    }
    return shownTotal.total;
}

} // namespace tavorn::ui
