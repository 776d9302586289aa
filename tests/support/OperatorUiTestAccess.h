// The operator controller's private state and steps, for tests and benchmarks only: the friend that
// OperatorUi names, one definition for every program that includes it. Bound to a controller:
// `OperatorUiTestAccess access{ui};`.
#pragma once

#include "display/PublicDisplay.h"
#include "ui/OperatorUi.h"

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct SDL_Renderer;

namespace tavorn::ui {

struct OperatorUiTestAccess {
    OperatorUi& ui;

    // ---- The library and the folder dialog.
    std::vector<library::Song>& librarySongs() const { return ui.librarySongs; }
    std::vector<std::size_t>& filtered() const { return ui.filteredSongIndices; }
    library::LibraryScanService& scanService() const { return ui.libraryScan; }
    std::uint64_t& scanRequestId() const { return ui.libraryScanRequestId; }
    using FolderDialogState = OperatorUi::FolderDialogState;
    std::atomic<bool>& dialogOpen() const { return ui.folderDialog->busy; }
    // The folder dialog's userdata.
    FolderDialogState* dialogState() const { return ui.folderDialog.get(); }
    std::int32_t& selectedSong() const { return ui.selectedSongIndex; }
    char* libraryPath() const { return ui.libraryPath; }
    char* searchText() const { return ui.searchText; }
    persistence::SongDefaultsStore& songDefaults() const { return ui.songDefaults; }
    std::filesystem::path& songDefaultsPath() const { return ui.songDefaultsPath; }
    char* defaultSinger() const { return ui.defaultSinger; }
    void processDialog() const { ui.processLibraryDialogResult(); }
    void processScans() const { ui.processLibraryScanResults(); }
    void refreshFilter() const { ui.refreshSongFilter(); }
    // Polls the scan results until the awaited scan is collected; false after the deadline.
    bool awaitScan() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            ui.processLibraryScanResults();
            if (ui.libraryScanRequestId == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // ---- The queue and the play cursor.
    playlist::Playlist& playlist() const { return ui.playlist; }
    player::PlayerEngine& player() const { return ui.player; }
    std::int32_t& selectedPlaylistIndex() const { return ui.selectedPlaylistIndex; }
    char* playlistName() const { return ui.playlistName; }
    bool& collapsible() const { return ui.collapsiblePanels; }
    void remove(std::size_t row) const { ui.removePlaylistRow(row); }
    void move(int step) const { ui.moveSelectedPlaylistEntry(step); }
    void clear() const { ui.clearPlaylist(); }
    QueueColumnSizing& queueColumnSizing() const { return ui.queueColumnSizing; }

    // ---- Playback: the clock, the prepared audio, the CD+G picture and the durations.
    bool& playing() const { return ui.playing; }
    double& positionSeconds() const { return ui.positionSeconds; }
    double& clockBaseSeconds() const { return ui.clockBaseSeconds; }
    std::uint64_t& clockTicks() const { return ui.clockBaseTicks; }
    double& durationSeconds() const { return ui.durationSeconds; }
    std::string& status() const { return ui.status; }
    bool& pendingAutoPlay() const { return ui.pendingAutoPlay; }
    bool& currentAudioLoaded() const { return ui.currentAudioLoaded; }
    bool crossfadeRunning() const { return ui.crossfadeRunning; }
    std::string& loadedAudioEntryId() const { return ui.loadedAudioEntryId; }
    const std::string& nextAudioEntryId() const { return ui.nextAudioEntryId; }
    std::string& visualEntryId() const { return ui.visualEntryId; }
    std::uint64_t currentAudioRequestId() const { return ui.currentAudioRequestId; }
    std::uint64_t nextAudioRequestId() const { return ui.nextAudioRequestId; }
    double preparedTempoScale() const { return ui.preparedTempoScale; }
    cdg::CDGDecoder& cdg() const { return ui.cdg; }
    const std::vector<std::uint32_t>& framePixels() const { return ui.framePixels; }
    SDL_Texture* previewTexture() const { return ui.previewTexture; }
    audio::AudioPreparationService& preparation() const { return ui.audioPreparation; }
    audio::AudioDurationService& durations() const { return ui.audioDurations; }
    std::unordered_map<std::string, std::int64_t>& durationUsByPath() const { return ui.durationUsByPath; }
    std::unordered_set<std::string>& pendingDurationPaths() const { return ui.pendingDurationPaths; }
    // A file's length stored, or taken out again, under its key, as a finished measurement changes it:
    // the figures the queue keeps are worked out anew.
    void storeLength(const std::string& key, std::int64_t durationUs) const {
        ui.pendingDurationPaths.erase(key);
        ui.durationUsByPath[key] = durationUs;
        ++ui.queueTimeEdits;
    }
    void forgetLength(const std::string& key) const {
        ui.durationUsByPath.erase(key);
        ++ui.queueTimeEdits;
    }
    std::vector<std::shared_ptr<const audio::AudioBuffer>>& engineAudio() const { return ui.engineAudio; }
    std::shared_ptr<const audio::AudioBuffer>& currentAudio() const { return ui.currentAudio; }
    std::shared_ptr<const audio::AudioBuffer>& nextAudio() const { return ui.nextAudio; }
    void setTickSource(std::function<std::uint64_t()> source) const { ui.tickSourceMs = std::move(source); }

    double entryStartSeconds(const playlist::PlaylistEntry& entry) const { return ui.entryStartSeconds(entry); }
    double entryEndSeconds(const playlist::PlaylistEntry& entry, double duration) const {
        return ui.entryEndSeconds(entry, duration);
    }
    double currentEndSeconds() const { return ui.currentEndSeconds(); }
    double currentTempoScale() const { return ui.currentTempoScale(); }
    bool transportActive() const { return ui.transportActive(); }
    void requestNextFadeAudio() const { ui.requestNextFadeAudio(); }
    void resyncPlayerToActiveEntry() const { ui.resyncPlayerToActiveEntry(); }
    void updateCdgFrame(display::PublicDisplay& display) const { ui.updateCdgFrame(nullptr, display); }
    void seekPlayback(double seconds, display::PublicDisplay& display) const {
        ui.seekPlayback(seconds, nullptr, display);
    }
    void requestPlaylistDurations() const { ui.requestPlaylistDurations(); }
    void processDurationResults() const { ui.processDurationResults(); }
    std::pair<bool, double> entrySeconds(const playlist::PlaylistEntry& entry) const {
        const auto answer = ui.effectiveEntryDurationSeconds(entry);
        return {answer.known, answer.seconds};
    }
    std::pair<bool, double> totalSeconds() const {
        const auto answer = ui.playlistTotalDurationSeconds();
        return {answer.known, answer.seconds};
    }
    OperatorUi::PlaylistTotal playlistTotal() const { return ui.playlistTotal(); }

    // What render does before it draws, but collecting the library's dialog and scan results.
    void frame(display::PublicDisplay& display, SDL_Renderer* renderer = nullptr) const {
        ui.processAudioPreparationResults();
        ui.processDurationResults();
        ui.requestPlaylistDurations();
        ui.updatePlaybackClock(renderer, display);
    }
    // Of those steps, the prepared audio's results and the playback clock only.
    void frameWithoutDurations(display::PublicDisplay& display) const {
        ui.processAudioPreparationResults();
        ui.updatePlaybackClock(nullptr, display);
    }

    // ---- The audio engine, the audio set-up window and the interface settings window.
    audio::AudioEngine& engine() const { return ui.audioEngine; }
    bool ready() const { return ui.audioReady; }
    audio::AudioSetupSettings& audioSetup() const { return ui.audioSetup; }
    bool& windowOpen() const { return ui.audioSetupOpen; }
    std::int32_t& selectedPreset() const { return ui.selectedReverbPreset; }
    void applyLive(bool dsp, bool vocal) const { ui.applyLiveAudioChanges(dsp, vocal); }
    void applyMixer(const audio::AudioSetupSettings& mixer) const { ui.applyMiniMixer(mixer); }
    void pressApply() const { ui.applyAudioSetup(); }
    void open() const { ui.openAudioSetup(); }
    void openSettings() const { ui.uiSettingsOpen = true; }
    void renderAudioSetup() const { ui.renderAudioSetup(); }
    // The interface settings window and the audio set-up window.
    void renderSettingsWindows(display::PublicDisplay& display) const {
        ui.renderUiSettings(display);
        ui.renderAudioSetup();
    }
    // The header in a window of its own, then the two windows above.
    void renderWindows(display::PublicDisplay& display) const {
        ImGui::Begin("Header");
        ui.renderHeader(display);
        ImGui::End();
        renderSettingsWindows(display);
    }

    // The engine opened on a device of the test's choosing, and the preparation workers started, as
    // initialize does when the output opens.
    bool openAudio(const std::string& sinkName, std::string& error, int bufferFrames = 1024) const {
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
