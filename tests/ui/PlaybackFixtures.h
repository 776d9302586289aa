// Shared by the playback test programs and the playback benchmark: the controller's private state through OperatorUiTestAccess, a
// frame step in the order render takes it, songs of a tone and a one-colour CD+G (a null sink of the
// test's own and a recorder of its monitor come with support/SinkRecording.h).
#pragma once

#include "display/PublicDisplay.h"
#include "support/CdgWriter.h"
#include "support/SinkRecording.h"
#include "support/ToneFiles.h"
#include "ui/OperatorUi.h"

#include <miniaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavorn::ui {

struct OperatorUiTestAccess {
    OperatorUi& ui;

    playlist::Playlist& playlist() { return ui.playlist; }
    player::PlayerEngine& player() { return ui.player; }
    cdg::CDGDecoder& cdg() { return ui.cdg; }
    audio::AudioEngine& engine() { return ui.audioEngine; }
    audio::AudioPreparationService& preparation() { return ui.audioPreparation; }
    audio::AudioDurationService& durations() { return ui.audioDurations; }
    std::unordered_map<std::string, std::int64_t>& durationUsByPath() { return ui.durationUsByPath; }
    std::unordered_set<std::string>& pendingDurationPaths() { return ui.pendingDurationPaths; }
    std::vector<std::shared_ptr<const audio::AudioBuffer>>& engineAudio() { return ui.engineAudio; }
    std::shared_ptr<const audio::AudioBuffer>& currentAudio() { return ui.currentAudio; }
    std::shared_ptr<const audio::AudioBuffer>& nextAudio() { return ui.nextAudio; }
    const std::vector<std::uint32_t>& framePixels() { return ui.framePixels; }
    SDL_Texture* previewTexture() const { return ui.previewTexture; }
    std::int32_t& selectedPlaylistIndex() { return ui.selectedPlaylistIndex; }
    double& positionSeconds() { return ui.positionSeconds; }
    double durationSeconds() const { return ui.durationSeconds; }
    bool playing() const { return ui.playing; }
    bool pendingAutoPlay() const { return ui.pendingAutoPlay; }
    bool currentAudioLoaded() const { return ui.currentAudioLoaded; }
    bool crossfadeRunning() const { return ui.crossfadeRunning; }
    const std::string& loadedAudioEntryId() const { return ui.loadedAudioEntryId; }
    const std::string& nextAudioEntryId() const { return ui.nextAudioEntryId; }
    const std::string& visualEntryId() const { return ui.visualEntryId; }
    std::uint64_t currentAudioRequestId() const { return ui.currentAudioRequestId; }
    std::uint64_t nextAudioRequestId() const { return ui.nextAudioRequestId; }
    double preparedTempoScale() const { return ui.preparedTempoScale; }
    void setTickSource(std::function<std::uint64_t()> source) { ui.tickSourceMs = std::move(source); }

    double entryStartSeconds(const playlist::PlaylistEntry& entry) const { return ui.entryStartSeconds(entry); }
    double entryEndSeconds(const playlist::PlaylistEntry& entry, double duration) const {
        return ui.entryEndSeconds(entry, duration);
    }
    double currentEndSeconds() const { return ui.currentEndSeconds(); }
    double currentTempoScale() const { return ui.currentTempoScale(); }
    bool transportActive() const { return ui.transportActive(); }
    void requestNextFadeAudio() { ui.requestNextFadeAudio(); }
    void resyncPlayerToActiveEntry() { ui.resyncPlayerToActiveEntry(); }
    // The playlist panel's delete button, Move Up / Move Down on the selected row, and Clear.
    void removePlaylistRow(std::size_t row) { ui.removePlaylistRow(row); }
    void moveSelectedPlaylistEntry(int step) { ui.moveSelectedPlaylistEntry(step); }
    void clearPlaylist() { ui.clearPlaylist(); }
    void updateCdgFrame(display::PublicDisplay& display) { ui.updateCdgFrame(nullptr, display); }
    void seekPlayback(double seconds, display::PublicDisplay& display) { ui.seekPlayback(seconds, nullptr, display); }
    void requestPlaylistDurations() { ui.requestPlaylistDurations(); }
    void processDurationResults() { ui.processDurationResults(); }
    std::pair<bool, double> entrySeconds(const playlist::PlaylistEntry& entry) const {
        const auto answer = ui.effectiveEntryDurationSeconds(entry);
        return {answer.known, answer.seconds};
    }
    std::pair<bool, double> totalSeconds() const {
        const auto answer = ui.playlistTotalDurationSeconds();
        return {answer.known, answer.seconds};
    }

    // What render does before it draws the panels.
    void frame(display::PublicDisplay& display, SDL_Renderer* renderer = nullptr) {
        ui.processAudioPreparationResults();
        ui.processDurationResults();
        ui.requestPlaylistDurations();
        ui.updatePlaybackClock(renderer, display);
    }

    // The engine opened on a device of the test's choosing, and the preparation workers started, as
    // initialize does when the output opens.
    bool openAudio(const std::string& sinkName, std::string& error, int bufferFrames = 1024) {
        audio::AudioSetupSettings settings;
        settings.backend = audio::AudioBackend::PulseAudio;
        settings.deviceName = sinkName;
        settings.bufferFrames = bufferFrames;
        ui.audioReady = ui.audioEngine.initialize(settings, error);
        if (ui.audioReady) {
            ui.audioPreparation.start(2);
        }
        return ui.audioReady;
    }
};

} // namespace tavorn::ui

namespace tavorn::test {

// A CD+G stream of `seconds` that fills the screen with one colour (0xRGB) from its first packets.
inline void writeColourCdg(const std::filesystem::path& path, double seconds, std::uint16_t rgb444) {
    CdgWriter writer;
    writer.colorTable(0, {0x000, rgb444, 0, 0, 0, 0, 0, 0});
    writer.memoryPreset(1);
    writer.borderPreset(1);
    const auto packets = static_cast<std::size_t>(seconds * 300.0);
    if (writer.packetCount() < packets) {
        writer.padding(packets - writer.packetCount());
    }
    writer.save(path);
}

inline library::Song makeSong(const std::filesystem::path& folder, const std::string& name) {
    library::Song song;
    song.id = std::string(16 - std::min<std::size_t>(16, name.size()), '0') + name.substr(0, 16);
    song.artist = "Artist";
    song.title = name;
    song.mp3Path = folder / (name + ".mp3");
    song.cdgPath = folder / (name + ".cdg");
    return song;
}

// Polls `condition` every 2 ms, running `step` between polls, until it holds or `limit` passes.
inline bool pollUntil(const std::function<bool()>& condition, const std::function<void()>& step,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// In a test body (GoogleTest included first).
#define TAVORN_REQUIRE_PULSE()                                                                                         \
    do {                                                                                                               \
        if (std::getenv("PULSE_SERVER") == nullptr) {                                                                  \
            GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env.sh";                                  \
        }                                                                                                              \
    } while (false)

} // namespace tavorn::test
