// Operator interface controller: construction, start-up, the per-frame order, the two layouts, the
// interaction style, the small drawing helpers, the settings read back by the shell, and shutdown.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"
#include "ui/text/BrandingImage.h"
#include "ui/text/Localization.h"
#include "ui/text/Theme.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tavorn::ui {

// ===================================================================================================
// Helpers
// ===================================================================================================

float operatorUiScaleFor(float workWidth, float workHeight) {
    // The smaller of the two ratios to a 1500 by 900 work area, kept within 0.86..1.15. For
    // example, 1920×1080 gives min(1.28, 1.2) = 1.2, held at 1.15, and 1280×720 gives min(0.853,
    // 0.8) = 0.8, raised to 0.86.
    return std::clamp(std::min(workWidth / 1500.0f, workHeight / 900.0f), 0.86f, 1.15f);
}

float operatorUiScale() {
    // Without a GUI context, or without a main viewport, the scale is 1.
    if (ImGui::GetCurrentContext() == nullptr) {
        return 1.0f;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    if (viewport == nullptr) {
        return 1.0f;
    }
    return operatorUiScaleFor(viewport->WorkSize.x, viewport->WorkSize.y);
}

float touchButtonHeightAt(bool touch, float height, float scale) {
    // Only touch heights are scaled, and never below 42. For example, 30 at scale 1.15 is 34.5,
    // raised to 42, while 40 gives 46.
    return touch ? std::max(42.0f, height * scale) : height;
}

float touchButtonHeight(bool touch, float height) {
    return touch ? touchButtonHeightAt(true, height, operatorUiScale()) : height;
}

std::string formatHms(double seconds) {
    // A value that fails `> 0` (zero, a negative or a NaN) and an infinity all show 00:00:00.
    // Hours do not wrap: 3725.4 rounds to 3725 and shows 01:02:05, and 360000 shows 100:00:00.
    if (!(seconds > 0.0) || !std::isfinite(seconds)) {
        seconds = 0.0;
    }
    const auto total = static_cast<long long>(std::llround(seconds));
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
    return text;
}

void sectionTitle(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, kAccent);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void titleCount(const char* format, std::size_t count) {
    char text[128];
    // `format` receives a std::size_t, so its conversion must be one for that type.
    std::snprintf(text, sizeof text, format, count);
    // After the title the cursor is on a new line, so the available width is the whole line. The
    // count goes beside the title only when the title, the spacing and the count all fit in it;
    // otherwise it takes its own line.
    if (ImGui::GetItemRectSize().x + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(text).x <=
        ImGui::GetContentRegionAvail().x) {
        ImGui::SameLine();
    }
    ImGui::TextDisabled("%s", text);
}

namespace {

ImGuiID heightDrawnBelowId(const char* key, bool touch) {
    // The touch flag is pushed as part of the id, so touch and mouse spacing each keep their own
    // record.
    ImGui::PushID(touch ? 1 : 0);
    const ImGuiID id = ImGui::GetID(key);
    ImGui::PopID();
    return id;
}

} // namespace

float heightDrawnBelow(const char* key, bool touch) {
    // Reads 0 until the record is first made, and the record comes from an earlier frame, since it
    // is written after the drawing it measures.
    return ImGui::GetStateStorage()->GetFloat(heightDrawnBelowId(key, touch), 0.0f);
}

void recordHeightDrawnBelow(const char* key, bool touch, float itemBottomY) {
    // After the last item the cursor sits one ItemSpacing.y below that item's bottom, so
    // subtracting it gives the bottom of the last line. For example, cursor 500, spacing 8 and
    // item bottom 400 record ceil(92) = 92; a negative result is stored as 0.
    const float lastLineBottom = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y;
    ImGui::GetStateStorage()->SetFloat(heightDrawnBelowId(key, touch),
                                       std::ceil(std::max(0.0f, lastLineBottom - itemBottomY)));
}

// For a drawer, `value` is a stretch weight; for a rail (fixedWidth true) it is a width in pixels.
// When both drawers are open the weights are 0.28, 0.44 and 0.28.
CollapsibleColumns collapsibleLayoutColumns(bool libraryOpen, bool playerOpen, bool touch) {
    const float rail = touch ? 64.0f : 50.0f;
    CollapsibleColumns out;
    if (libraryOpen && playerOpen) {
        out.columns[0] = {"LibraryDrawer", false, 0.28f};
        out.columns[1] = {"SingerQueueCenter", false, 0.44f};
        out.columns[2] = {"PlayerDrawer", false, 0.28f};
    } else if (libraryOpen) {
        out.columns[0] = {"LibraryDrawer", false, 0.40f};
        out.columns[1] = {"SingerQueueCenter", false, 0.60f};
        out.columns[2] = {"PlayerRail", true, rail};
    } else if (playerOpen) {
        out.columns[0] = {"LibraryRail", true, rail};
        out.columns[1] = {"SingerQueueCenter", false, 0.60f};
        out.columns[2] = {"PlayerDrawer", false, 0.40f};
    } else {
        out.columns[0] = {"LibraryRail", true, rail};
        out.columns[1] = {"SingerQueueCenter", false, 1.0f};
        out.columns[2] = {"PlayerRail", true, rail};
    }
    return out;
}

InteractionStyle interactionStyleFor(bool touch) {
    if (touch) {
        // Each value of the touch set is larger than its counterpart in the mouse set, including
        // the extra touch padding and the scrollbar and grab sizes.
        return {{12, 10}, {11, 10}, {9, 8}, {10, 9}, {5, 5}, 22, 20};
    }
    return {{10, 7}, {9, 8}, {7, 6}, {8, 6}, {0, 0}, 13, 10};
}

std::filesystem::path userSettingsFolder() {
    // SDL_GetPrefPath returns a string that must be freed with SDL_free, so it is copied into the
    // path first. When it fails, the settings go to ".tavorn" under the working directory.
    if (char* prefPath = SDL_GetPrefPath("TAVORN", "CDGLirovo")) {
        std::filesystem::path path = std::filesystem::path(std::string(prefPath));
        SDL_free(prefPath);
        return path;
    }
    return std::filesystem::current_path() / ".tavorn";
}

namespace {

void copyText(char* target, std::size_t capacity, const std::string& text) {
    // `capacity` must be at least 1. Longer text is cut to capacity - 1 bytes, and the terminator
    // is written in every case.
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), count);
    target[count] = '\0';
}

} // namespace

// ===================================================================================================
// Construction, start-up, shutdown
// ===================================================================================================

OperatorUi::OperatorUi() {
    player.setPlaylist(&playlist);
    // The library path starts as the working directory, written with forward slashes.
    copyText(libraryPath, sizeof libraryPath, std::filesystem::current_path().generic_string());
    // Before the GUI's first frame, so that the layout file's record of the queue's columns is read.
    if (ImGui::GetCurrentContext() != nullptr) {
        queueColumnSizing.attach();
    }
}

// Running shutdown again, as here after an explicit call, finds the textures already nulled and
// audioReady false, so it does not destroy them or stop the engine twice.
OperatorUi::~OperatorUi() { shutdown(); }

void OperatorUi::initialize(SDL_Renderer* renderer, display::PublicDisplay& display,
                            const audio::AudioSetupSettings& settings, bool touch, bool collapsible, bool libraryOpen,
                            bool playerOpen, const std::filesystem::path& settingsFolder) {
    // Only the window is kept; the renderer itself is passed in again with each frame.
    operatorWindow = renderer != nullptr ? SDL_GetRenderWindow(renderer) : nullptr;
    touchMode = touch;
    collapsiblePanels = collapsible;
    libraryDrawerOpen = libraryOpen;
    playerDrawerOpen = playerOpen;
    // The style is applied before anything is drawn, so the first frame already uses this mode's
    // spacing; render applies it again each frame.
    applyInteractionStyle();
    display.setVisible(false);
    libraryScan.start();
    audioDurations.start();

    logoTexture = loadBrandingTexture(renderer, "tavorn-cdg-lirovo-logo-transparent.png", logoWidth, logoHeight);

    songDefaultsPath = settingsFolder / "song-defaults.json";
    std::string defaultsError;
    // A load error does not stop start-up; it is kept and shown as the status below.
    songDefaults.load(songDefaultsPath, defaultsError);

    // The working copy is what the settings snapshot stores while no engine opens: out-of-range or
    // non-finite values from the file are clamped here, or they would be written back as null and make
    // the whole settings file unreadable at the next start.
    audioSetup = audio::normalizedSetup(settings);
    refreshAudioDevices();
    std::string engineError;
    // The engine receives the settings as given. On success, its own setup replaces the working
    // copy, so the two cannot differ.
    audioReady = audioEngine.initialize(settings, engineError);
    if (audioReady) {
        audioSetup = audioEngine.setup();
        audioPreparation.start(2);
    }

    // A song-defaults warning takes the status line ahead of any engine message. A ready engine
    // that still reported text shows it after a semicolon, for example "Audio engine ready; "
    // followed by that text.
    if (!defaultsError.empty()) {
        status = "Song defaults warning: " + defaultsError;
    } else if (audioReady && engineError.empty()) {
        status = "Audio engine ready";
    } else if (audioReady) {
        status = "Audio engine ready; " + engineError;
    } else {
        status = "Audio output unavailable: " + engineError;
    }
}

void OperatorUi::shutdown() {
    playing = false;
    pendingAutoPlay = false;
    // Playback is stopped only on an engine that initialized, but the engine's shutdown runs in
    // every case, after the background workers have stopped.
    if (audioReady) {
        audioEngine.stop();
    }
    libraryScan.stop();
    audioDurations.stop();
    audioPreparation.stop();
    audioEngine.shutdown();
    audioReady = false;
    operatorWindow = nullptr;
    // Each texture pointer is cleared after its texture is destroyed, so a second shutdown skips
    // it.
    if (previewTexture != nullptr) {
        SDL_DestroyTexture(previewTexture);
        previewTexture = nullptr;
    }
    if (logoTexture != nullptr) {
        SDL_DestroyTexture(logoTexture);
        logoTexture = nullptr;
    }
}

audio::AudioSetupSettings OperatorUi::audioSetupSettings() const {
    // While an engine runs, its live setup is returned; otherwise the copy normalized at
    // initialize.
    return audioReady ? audioEngine.setup() : audioSetup;
}

void OperatorUi::openUiSettings() { uiSettingsOpen = true; }

void OperatorUi::applyInteractionStyle() {
    // Without a GUI context there is no style to write, for example when constructed outside a
    // GUI.
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    const InteractionStyle values = interactionStyleFor(touchMode);
    ImGuiStyle& style = ImGui::GetStyle();
    style.FramePadding = ImVec2(values.framePadding[0], values.framePadding[1]);
    style.ItemSpacing = ImVec2(values.itemSpacing[0], values.itemSpacing[1]);
    style.ItemInnerSpacing = ImVec2(values.itemInnerSpacing[0], values.itemInnerSpacing[1]);
    style.CellPadding = ImVec2(values.cellPadding[0], values.cellPadding[1]);
    style.TouchExtraPadding = ImVec2(values.touchExtraPadding[0], values.touchExtraPadding[1]);
    style.ScrollbarSize = values.scrollbarSize;
    style.GrabMinSize = values.grabMinSize;
}

// ===================================================================================================
// Frame
// ===================================================================================================

void OperatorUi::render(SDL_Renderer* renderer, display::PublicDisplay& display) {
    // Results from the background work are taken in and the playback clock is advanced before any
    // window is drawn, so this frame already shows them.
    applyInteractionStyle();
    processLibraryDialogResult();
    processLibraryScanResults();
    processAudioPreparationResults();
    processDurationResults();
    requestNewPlaylistDurations();
    updatePlaybackClock(renderer, display);
    renderMainWindow(renderer, display);
    // These windows are drawn after the main window, which never comes to the front on focus, so
    // they stay above it.
    renderUiSettings(display);
    renderAudioSetup();
}

void OperatorUi::renderMainWindow(SDL_Renderer* renderer, display::PublicDisplay& display) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The main window covers the whole work area every frame, so it follows any change in the
    // viewport.
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(viewport->WorkSize, ImGuiCond_Always);
    constexpr ImGuiWindowFlags kMainFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    // The assertion pins the combined value of the flags, so a change in the library's flag values
    // stops the build.
    static_assert(kMainFlags == 0x212F);
    // The part after "##" is left out of the shown title but still forms the window id.
    ImGui::Begin("TAVORN CDG Lirovo##Main", nullptr, kMainFlags);
    renderHeader(display);
    ImGui::Separator();
    if (collapsiblePanels) {
        renderCollapsibleLayout(renderer, display);
    } else {
        renderFixedLayout(renderer, display);
    }
    ImGui::End();
}

void OperatorUi::renderFixedLayout(SDL_Renderer* renderer, display::PublicDisplay& display) {
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV;
    static_assert(kFlags == 0x201);
    // When BeginTable returns false, nothing may be drawn into the table and EndTable must not be
    // called.
    if (!ImGui::BeginTable("MainLayout", 3, kFlags, ImVec2(0.0f, 0.0f))) {
        return;
    }
    // This layout's column widths are resizable and are kept in the layout file. The collapsible
    // layout keeps none (NoSavedSettings), since its columns change whenever a drawer opens or
    // closes.
    ImGui::TableSetupColumn(tr("Library"), ImGuiTableColumnFlags_WidthStretch, 0.30f);
    ImGui::TableSetupColumn(tr("Playlist"), ImGuiTableColumnFlags_WidthStretch, 0.42f);
    ImGui::TableSetupColumn(tr("Player"), ImGuiTableColumnFlags_WidthStretch, 0.28f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    renderLibraryPanel();
    ImGui::TableSetColumnIndex(1);
    renderPlaylistPanel();
    ImGui::TableSetColumnIndex(2);
    renderPlayerPanel(renderer, display);
    ImGui::EndTable();
}

void OperatorUi::renderCollapsibleLayout(SDL_Renderer* renderer, display::PublicDisplay& display) {
    // The drawer states are copied first, so a hide or show clicked in this frame changes the
    // layout only in the next one, keeping the column setup and the contents drawn in step.
    const bool libraryOpen = libraryDrawerOpen;
    const bool playerOpen = playerDrawerOpen;
    const float hideHeight = touchMode ? 42.0f : 32.0f;
    const float railButtonHeight = touchMode ? 58.0f : 48.0f;
    const CollapsibleColumns columns = collapsibleLayoutColumns(libraryOpen, playerOpen, touchMode);

    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_BordersInnerV;
    static_assert(kFlags == 0x210);
    if (!ImGui::BeginTable("CollapsibleOperatorLayout", 3, kFlags, ImVec2(0.0f, 0.0f))) {
        return;
    }
    for (const CollapsibleColumn& column : columns.columns) {
        ImGui::TableSetupColumn(
            column.name, column.fixedWidth ? ImGuiTableColumnFlags_WidthFixed : ImGuiTableColumnFlags_WidthStretch,
            column.value);
    }
    ImGui::TableNextRow();

    constexpr ImGuiWindowFlags kRailFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::TableSetColumnIndex(0);
    if (libraryOpen) {
        if (ImGui::Button(tr("<< Hide Library"), ImVec2(-1.0f, hideHeight))) {
            libraryDrawerOpen = false;
        }
        renderLibraryPanel();
    } else {
        // A closed drawer becomes a bordered child that fills its column and does not scroll.
        ImGui::BeginChild("LibraryClosedRail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders, kRailFlags);
        // Only ">" is shown; the part after "##" keeps this button's id apart from others.
        if (ImGui::Button(">##ShowLibrary", ImVec2(-1.0f, railButtonHeight))) {
            libraryDrawerOpen = true;
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Show Library");
        }
        ImGui::EndChild();
    }

    ImGui::TableSetColumnIndex(1);
    renderPlaylistPanel();

    ImGui::TableSetColumnIndex(2);
    if (playerOpen) {
        if (ImGui::Button(tr("Hide Player >>"), ImVec2(-1.0f, hideHeight))) {
            playerDrawerOpen = false;
        }
        renderPlayerPanel(renderer, display);
    } else {
        ImGui::BeginChild("PlayerClosedRail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders, kRailFlags);
        // Only "<" is shown; the part after "##" keeps this button's id apart from others.
        if (ImGui::Button("<##ShowPlayer", ImVec2(-1.0f, railButtonHeight))) {
            playerDrawerOpen = true;
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Show Player / Audience");
        }
        ImGui::EndChild();
    }
    ImGui::EndTable();
}

} // namespace tavorn::ui
