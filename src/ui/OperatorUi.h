// The operator window's controller: owns the show's library, playlist, play cursor, CD+G decoder,
// audio services and audio engine, and draws the operator window each frame.
#pragma once

#include "audio/AudioDurationService.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPreparationService.h"
#include "audio/AudioSettings.h"
#include "cdg/CDGDecoder.h"
#include "library/LibraryScanService.h"
#include "persistence/PlaylistPersistence.h"
#include "persistence/SongDefaultsStore.h"
#include "player/PlayerEngine.h"
#include "playlist/Playlist.h"
#include "ui/NativeDialogState.h"
#include "ui/QueueColumnSizing.h"
#include "ui/QueueRows.h"
#include "ui/SongEditor.h"
#include "ui/WindowPlacement.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace tavorn::display {
class PublicDisplay;
}

namespace tavorn::ui {

struct PlayerPanelLayout;
struct QueueButtonRow;

// Interface scale from the main viewport's work area: clamp(min(W / 1500, H / 900), 0.86, 1.15).
float operatorUiScaleFor(float workWidth, float workHeight);
// The same for the current GUI context's main viewport; 1.0 without one. Main thread.
float operatorUiScale();
// Height of a touch-sized control: `height`, or in touch mode max(42, height x scale).
float touchButtonHeightAt(bool touch, float height, float scale);
float touchButtonHeight(bool touch, float height);
// Seconds as HH:MM:SS, rounded to the whole second; negative and NaN as 0.
std::string formatHms(double seconds);
// Draws a section title in the accent colour. Main thread, inside a GUI frame.
void sectionTitle(const char* text);
// Draws, dimmed, the number a panel's title is followed by (its songs, its entries) in a translated
// format that takes it: beside the title where the line holds both, else below it. Main thread, right
// after the title.
void titleCount(const char* format, std::size_t count);
// The height a panel drew below one of its items on the previous frame in the same interaction style
// (`touch`), kept under `key` in the panel window's own GUI state, so that a switch of style does not
// start from the other style's height; 0 before the panel's first frame in that style.
// `recordHeightDrawnBelow` stores it at the end of the panel: from `itemBottomY`, the item's bottom edge
// on screen, to the bottom of the panel's last line. Main thread, inside the panel.
float heightDrawnBelow(const char* key, bool touch);
void recordHeightDrawnBelow(const char* key, bool touch, float itemBottomY);
// The tempo factor of a performance: song seconds per second of its prepared audio, from its tempo held
// within the performance limits. Any thread.
double tempoFactor(double tempoPercent);

// Column set-up of the collapsible layout for one combination of the two drawers.
struct CollapsibleColumn {
    const char* name = "";
    bool fixedWidth = false;
    float value = 0.0f; // stretch weight, or width in pixels when fixedWidth
};
struct CollapsibleColumns {
    CollapsibleColumn columns[3];
};
CollapsibleColumns collapsibleLayoutColumns(bool libraryDrawerOpen, bool playerDrawerOpen, bool touchMode);

// The GUI style sizes of the normal and the touch interaction style.
struct InteractionStyle {
    float framePadding[2];
    float itemSpacing[2];
    float itemInnerSpacing[2];
    float cellPadding[2];
    float touchExtraPadding[2];
    float scrollbarSize;
    float grabMinSize;
};
InteractionStyle interactionStyleFor(bool touchMode);

// The per-user folder of settings.json, the GUI layout file and song-defaults.json: the window layer's
// preferences folder of "TAVORN" / "CDGLirovo" (the window layer makes it), else .tavorn in the current
// folder. Main thread.
std::filesystem::path userSettingsFolder();

// Every operation runs on the main thread. The shell keeps the one instance in place for the whole run.
class OperatorUi {
public:
    OperatorUi();
    ~OperatorUi();
    OperatorUi(const OperatorUi&) = delete;
    OperatorUi& operator=(const OperatorUi&) = delete;

    // Start-up: hides the Audience window, starts the scan and duration services, loads the logo and the
    // per-song defaults of settingsFolder, opens the audio engine and, when it opened, the preparation
    // service.
    void initialize(SDL_Renderer* renderer, display::PublicDisplay& display, const audio::AudioSetupSettings& settings,
                    bool touchMode, bool collapsiblePanels, bool libraryDrawerOpen, bool playerDrawerOpen,
                    const std::filesystem::path& settingsFolder = userSettingsFolder());
    // Once per frame between the GUI's new frame and its render.
    void render(SDL_Renderer* renderer, display::PublicDisplay& display);
    // Once per frame after render: the now-playing and up-next data of the Audience overlay.
    void syncAudienceMetadata(display::PublicDisplay& display) const;
    // Stops playback, every worker and the audio engine, and destroys the textures. Safe to repeat.
    void shutdown();

    // The engine's live set-up when it is open, else the working copy.
    audio::AudioSetupSettings audioSetupSettings() const;
    void openUiSettings();
    void applyInteractionStyle();

    // Song editor hand-over.
    void queueLibraryEditorRequest(std::size_t index);
    void queuePerformanceEditorRequest(std::size_t index);
    bool takeSongEditorRequest(SongEditorRequest& request);
    bool applyLibraryDefaults(const std::string& songId, playlist::PerformanceSettings settings);
    bool applyPerformanceSettings(const std::string& entryId, playlist::PerformanceSettings settings);

    // The toolbar's Edit button.
    bool selectedPlaylistEntry(playlist::PlaylistEntry& entry) const;
    void requestSelectedPlaylistEdit();

    // Playlist files.
    bool savePlaylistJsonFile(const std::filesystem::path& path);
    bool loadPlaylistJsonFile(const std::filesystem::path& path);

    const std::string& statusText() const { return status; }
    // An outcome of the shell's own (a file dialog's answer that names no file) shown as the status.
    void setStatusText(std::string text) { status = std::move(text); }
    bool audioIsReady() const { return audioReady; }

    // ---- Transport, pressed by the player panel (OperatorUiPlayback.cpp).
    void play(SDL_Renderer* renderer, display::PublicDisplay& display);
    void pause();
    void stop(SDL_Renderer* renderer, display::PublicDisplay& display);
    void next(SDL_Renderer* renderer, display::PublicDisplay& display);

    // ---- Playlist files by path and by name (OperatorUiPlaylistFiles.cpp).
    // The XML form of the same playlist; the status names the path or the error.
    bool exportPlaylistXmlFile(const std::filesystem::path& path);
    bool importPlaylistXmlFile(const std::filesystem::path& path);
    // The same four actions on the file named by playlistName in the current working directory.
    void savePlaylistJson();
    void exportPlaylistXml();
    void loadPlaylistJson();
    void importPlaylistXml();

    // ---- Library panel and folder scan, public part (OperatorUiLibrary.cpp).
    // Requests a scan of the music folder field unless one is awaited.
    void scanLibrary();
    // Opens the native folder dialog unless one is in flight.
    void openLibraryBrowser();
    // Appends the selected library song to the playlist; an idle player moves onto the new entry.
    void addSelectedSong();
    // Completion of the native folder dialog; any thread; userdata is the controller's folder dialog state,
    // which a completion arriving after the controller is gone still finds. Stores the outcome, then clears
    // busy.
    static void libraryFolderDialogCallback(void* userdata, const char* const* filelist, int filter);

    // ---- Audio set-up window, public part (OperatorUiAudioSetup.cpp).
    // Opens the audio set-up window on what the engine runs (when it is open) and fresh device lists.
    void openAudioSetup();

    // Layout flags, read by the shell for its settings snapshot and (touchMode) its toolbar.
    bool touchMode = false;
    bool collapsiblePanels = false;
    bool libraryDrawerOpen = true;
    bool playerDrawerOpen = true;

private:
    // Tests reach the controller's state through a struct of their own with this name.
    friend struct OperatorUiTestAccess;

    // ---- Playback control and clock (OperatorUiPlayback.cpp).
    void updatePlaybackClock(SDL_Renderer* renderer, display::PublicDisplay& display);
    void loadVisualForCurrent(SDL_Renderer* renderer, display::PublicDisplay& display);
    void updateCdgFrame(SDL_Renderer* renderer, display::PublicDisplay& display);
    void ensurePreviewTexture(SDL_Renderer* renderer);
    void resyncPlayerToActiveEntry();
    // Milliseconds of the pictures-only clock: `tickSourceMs` when set (tests), else SDL_GetTicks.
    std::uint64_t nowTicksMs() const;
    // Re-bases the pictures-only clock: it runs on from `songSeconds`, now, at the current tempo factor.
    void restartClockAt(double songSeconds);
    // Where the pictures-only clock stands now, on the song time line.
    double picturesOnlyClockSeconds() const;
    // Puts the current entry back to its start, as Stop does; the engine's play head too.
    void rewindCurrentEntry();
    // Every reset of the show goes through here: the transport halts, the prepared audio is forgotten
    // with the engine stopped, and the decoder's picture with it. With `startSeconds` the show then
    // stands there, with no CD+G length; without, both are left for the next entry's load to set.
    void resetShow(std::optional<double> startSeconds);
    // Takes the picture off the screens: the preview and the Audience window show none, as before the
    // first song, until the next picture is rendered.
    void clearShownPicture();
    // The engine's play position on the song time line; the incoming song's during a crossfade.
    double audioSongSeconds() const;
    // The crossfade began: the cursor, the audio and the picture move to the next entry.
    void takeOverFadeTarget(SDL_Renderer* renderer, display::PublicDisplay& display);
    // `framePixels` to the preview texture and the Audience window.
    void presentFrame(SDL_Renderer* renderer, display::PublicDisplay& display);
    // Sets a progress status, unless the current entry's CD+G failed to load: its error stays shown.
    void reportProgress(std::string text);
    // The position slider's seek, on the song time line: the engine, or the pictures-only clock, then
    // the picture. During a crossfade the engine still plays the outgoing song, so the cursor's entry
    // is set in the engine again at that position (from the cache) instead.
    void seekPlayback(double songSeconds, SDL_Renderer* renderer, display::PublicDisplay& display);

    std::function<std::uint64_t()> tickSourceMs;
    double clockTempoScale = 1.0; // tempo factor the pictures-only clock runs at since its last re-base
    bool crossfadeRunning = false; // between the engine's crossfade start and its hand-over
    std::string pictureError; // why the CD+G of entry `pictureErrorEntryId` did not load
    std::string pictureErrorEntryId;
    std::vector<std::uint32_t> previewUpload; // what the preview texture shows: `framePixels`, alpha opaque

    // ---- Song audio requests and fades (OperatorUiAudio.cpp).
    void requestCurrentAudio(bool autoPlay);
    void requestNextFadeAudio();
    void processAudioPreparationResults();
    void takeCurrentAudioResult(audio::AudioPreparationResult& result);
    void takeFadeAudioResult(audio::AudioPreparationResult& result);
    // Every buffer handed to the engine stays referenced here until nobody else holds it, so that the
    // audio thread never releases the last reference (at a hand-over); released on the main thread.
    void holdForEngine(const std::shared_ptr<const audio::AudioBuffer>& buffer);
    void releaseAudioLeftByEngine();
    void invalidatePreparedAudio(bool stopEngine);
    std::vector<std::shared_ptr<const audio::AudioBuffer>> engineAudio;

    // ---- Time lines and transport helpers (OperatorUiTimeline.cpp).
    double entryStartSeconds(const playlist::PlaylistEntry& entry) const;
    double entryEndSeconds(const playlist::PlaylistEntry& entry, double duration) const;
    double currentStartSeconds() const;
    double currentEndSeconds() const;
    double currentTempoScale() const;
    // The current entry's length on the song time line: the CD+G's, or its audio's when that is known and
    // longer (the prepared audio's while it is in the engine, else the MP3's measured length), with or
    // without an audio device.
    double currentSongSeconds() const;
    bool transportActive() const;

    // ---- Duration bookkeeping (OperatorUiDurations.cpp). `known` false means seconds is 0.
    struct KnownSeconds {
        bool known = false;
        double seconds = 0.0;
    };
    void processDurationResults();
    void requestPlaylistDurations();
    // requestPlaylistDurations where the queue's entries changed since it last ran: only a new entry
    // can hold a file that was never asked for.
    void requestNewPlaylistDurations();
    // The entry's MP3 as the duration service measured it, on the song time line.
    KnownSeconds measuredSongSeconds(const playlist::PlaylistEntry& entry) const;
    KnownSeconds effectiveEntryDurationSeconds(const playlist::PlaylistEntry& entry) const;
    KnownSeconds playlistTotalDurationSeconds() const;
    // The running time as the queue shows it: the known entries' time (their fades' overlaps taken
    // off), how many entries have no known length, and whether a measurement is still to come for one.
    struct PlaylistTotal {
        double seconds = 0.0;
        std::size_t songsWithoutLength = 0;
        bool measuring = false;
    };
    PlaylistTotal playlistTotal() const;
    // playlistTotal as the queue shows it, worked out again only when the queue, an entry's times or
    // a measured length changed.
    const PlaylistTotal& shownPlaylistTotal();

    // ---- Library panel and folder scan, private part (OperatorUiLibrary.cpp).
    void renderLibraryPanel();
    // The panel's steps, top to bottom: the music folder with Browse and Scan, the scan's progress or a
    // note above the song table, the table (returning its lower edge), and the singer field with the
    // action buttons.
    void renderLibraryFolderRow(bool busy);
    void renderLibraryNote(bool busy, float below, float threeRowsHeight);
    float renderLibraryTable(float below, float threeRowsHeight, float searchTop);
    void renderLibraryActions();
    void processLibraryDialogResult();
    void processLibraryScanResults();
    void refreshSongFilter();
    // The search texts of `librarySongs` (see buildSongSearchText), rebuilt with each new song list.
    std::string librarySearchText;
    std::vector<std::size_t> librarySearchStarts;
    // Set when a scan brings songs: the panel then scrolls, once, as far as the song table's first rows
    // need to come into view.
    bool librarySongsToView = false;
    // Makes entry `index` current on an idle player, without loading anything: picture cleared, position at its start.
    void putIdlePlayerOn(std::size_t index);

    // ---- Playlist files, private part (OperatorUiPlaylistFiles.cpp).
    // Moves a freshly read playlist in after a full playback reset; entry 0 becomes current at its start.
    void replacePlaylist(playlist::Playlist&& loaded);
    void resetPlaybackForPlaylistChange();

    // ---- Playlist panel (OperatorUiPlaylistPanel.cpp).
    void renderPlaylistPanel();
    // The panel's steps: the queue table (its columns' needs, its header row, the rows in sight) and
    // the buttons below it. A row whose delete button was pressed is named in `removeRow`.
    QueueColumnNeeds queueColumnNeeds(const char* const* fixedHeaders, float deleteWidth);
    void renderQueueTable(float belowTable, std::optional<std::size_t>& removeRow);
    void renderQueueHeaderRow(ImGuiTable& table, const char* const* fixedHeaders, const QueueColumns& columns);
    void renderQueueRows(ImGuiTable& table, ImVec2 deleteSize, std::optional<std::size_t>& removeRow);
    void renderQueueButtons(const QueueButtonRow& buttons);
    void renderPlaylistHeading();
    // One row of the queue table, inside the table, its delete button `deleteWidth` x `deleteHeight`; a
    // press of that button sets `removeRow`.
    void renderPlaylistRow(std::size_t row, std::optional<std::size_t> current, bool active, float deleteWidth,
                           float deleteHeight, std::optional<std::size_t>& removeRow);
    void removePlaylistRow(std::size_t row);
    // Moves the selected entry by -1 or +1 when both places exist.
    void moveSelectedPlaylistEntry(int step);
    void clearPlaylist();
    // The widths the host gave the queue's columns.
    QueueColumnSizing queueColumnSizing;
    // The queue table's row heights.
    QueueRows queueRows;
    // What the queue's kept figures (its rows, its total, its widest singer name, the lengths asked for)
    // were worked out from: the entries' number, their storage and how many entries were ever added,
    // which every addition, removal, clearing and replacement changes, and a count of the moves, which
    // leave those three as they were.
    struct QueueVersion {
        std::size_t count = 0;
        const void* storage = nullptr;
        std::uint64_t added = 0;
        std::uint64_t reorders = 0;
        bool operator==(const QueueVersion&) const = default;
    };
    QueueVersion queueVersion() const;
    std::uint64_t queueReorders = 0;
    // Counts of the edits of an entry's times (tempo, fade, start, end) or a measured length stored, and
    // of its singer name.
    std::uint64_t queueTimeEdits = 0;
    std::uint64_t queueSingerEdits = 0;
    // The figures kept, with what they were worked out from.
    struct ShownTotal {
        QueueVersion version;
        std::uint64_t timeEdits = 0;
        std::size_t lengthsStored = 0;
        bool valid = false;
        PlaylistTotal total;
    } shownTotal;
    struct WidestSinger {
        QueueVersion version;
        std::uint64_t singerEdits = 0;
        float fontSize = 0.0f;
        bool valid = false;
        float width = 0.0f;
    } widestSinger;
    std::optional<QueueVersion> durationsRequestedFor;
    QueueVersion rowsMeasuredFor;
    // The widest singer name of the queue, in the current font.
    float widestSingerName();

    // ---- Player panel and mini mixer (OperatorUiPlayerPanel.cpp).
    void renderPlayerPanel(SDL_Renderer* renderer, display::PublicDisplay& display);
    // The panel's steps, top to bottom; the preview's returns its lower edge.
    void renderNowPlayingCard(const PlayerPanelLayout& layout);
    void renderTransport(const PlayerPanelLayout& layout, SDL_Renderer* renderer, display::PublicDisplay& display);
    void renderPositionAndStatus(const PlayerPanelLayout& layout, SDL_Renderer* renderer,
                                 display::PublicDisplay& display);
    float renderPreview(const PlayerPanelLayout& layout);
    void renderAudienceOptions(display::PublicDisplay& display);
    void renderMiniMixer(const PlayerPanelLayout& layout);
    // Hands a changed mixer copy to the open engine, or stores it in the working copy while closed.
    void applyMiniMixer(const audio::AudioSetupSettings& mixer);

    // ---- Audio set-up window (OperatorUiAudioSetup.cpp).
    void renderAudioSetup();
    void refreshAudioDevices();
    // The sections, here and in OperatorUiAudioMix.cpp, return true when they changed a value of their
    // part (`dsp` or `vocal`).
    void renderAudioOutputSection();
    bool renderMasterEqSection();
    bool renderAutoLevelSection();
    bool renderLimiterSection();
    void applyLiveAudioChanges(bool dspChanged, bool vocalChanged);
    void applyAudioSetup();
    void haltPicturesOnlyTransport();
    bool renderDeviceCombo(const char* id, const std::vector<audio::AudioOutputDevice>& devices,
                           audio::AudioBackend& backend, std::string& deviceName);

    // ---- Microphones, vocal reverb and live mix of the audio set-up window (OperatorUiAudioMix.cpp).
    bool renderMicrophoneCards();
    bool renderMicrophoneCard(std::size_t index);
    bool renderVocalReverbSection();
    bool renderLiveMixSection();

    // ---- Header and interface settings window (OperatorUiHeader.cpp).
    void renderHeader(display::PublicDisplay& display);
    void renderUiSettings(display::PublicDisplay& display);
    void renderInterfaceSettingsTab();
    void renderAudioSettingsTab();
    void renderGraphicsSettingsTab(display::PublicDisplay& display);

    // ---- The operator window's layouts (OperatorUi.cpp).
    void renderMainWindow(SDL_Renderer* renderer, display::PublicDisplay& display);
    void renderFixedLayout(SDL_Renderer* renderer, display::PublicDisplay& display);
    void renderCollapsibleLayout(SDL_Renderer* renderer, display::PublicDisplay& display);

    library::LibraryScanService libraryScan;
    std::uint64_t libraryScanRequestId = 0;
    std::vector<library::Song> librarySongs;
    std::vector<std::size_t> filteredSongIndices;
    std::string lastSearchText;
    bool libraryFilterDirty = true;
    playlist::Playlist playlist;
    persistence::PlaylistPersistence playlistPersistence;
    persistence::SongDefaultsStore songDefaults;
    std::filesystem::path songDefaultsPath;
    player::PlayerEngine player;
    cdg::CDGDecoder cdg;
    audio::AudioPreparationService audioPreparation;
    audio::AudioDurationService audioDurations;
    audio::AudioEngine audioEngine;
    std::shared_ptr<const audio::AudioBuffer> currentAudio;
    std::shared_ptr<const audio::AudioBuffer> nextAudio;
    std::string loadedAudioEntryId;
    std::string nextAudioEntryId;
    std::string requestedAudioEntryId;
    std::string visualEntryId;
    std::uint64_t currentAudioRequestId = 0;
    std::uint64_t nextAudioRequestId = 0;
    bool audioReady = false;
    bool currentAudioLoaded = false;
    bool audioSetupOpen = false;
    bool uiSettingsOpen = false;
    // Both windows are kept inside the operator window.
    WindowPlacement audioSetupPlacement;
    WindowPlacement uiSettingsPlacement;
    audio::AudioSetupSettings audioSetup;
    std::vector<audio::AudioOutputDevice> outputDevices;
    std::vector<audio::AudioOutputDevice> inputDevices;
    char reverbPresetName[64] = {};
    std::int32_t selectedReverbPreset = -1;
    bool pendingAutoPlay = false;
    double preparedTempoScale = 1.0;
    double nextPreparedTempoScale = 1.0;
    SDL_Window* operatorWindow = nullptr;
    SDL_Texture* previewTexture = nullptr;
    SDL_Texture* logoTexture = nullptr;
    std::int32_t logoWidth = 0;
    std::int32_t logoHeight = 0;
    std::unordered_map<std::string, std::int64_t> durationUsByPath;
    std::unordered_set<std::string> pendingDurationPaths;
    std::vector<std::uint32_t> framePixels; // empty while there is no picture
    char libraryPath[1024] = {};
    char playlistName[512] = "show";
    char searchText[256] = {};
    char defaultSinger[128] = "Guest";
    // The chosen folder, or the window layer's error text, of the native folder dialog.
    struct FolderDialogState : NativeDialogSync {
        std::string result;
        std::string error;
    };
    DialogStatePtr<FolderDialogState> folderDialog = makeDialogState<FolderDialogState>();
    std::optional<SongEditorRequest> pendingEditorRequest;
    std::int32_t selectedSongIndex = -1;
    std::int32_t selectedPlaylistIndex = -1;
    std::string status = "Ready";
    bool playing = false;
    double positionSeconds = 0.0;
    double durationSeconds = 0.0;
    double clockBaseSeconds = 0.0;
    std::uint64_t clockBaseTicks = 0;
};

} // namespace tavorn::ui
