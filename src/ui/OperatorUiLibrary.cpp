// Operator interface: the library panel, the music folder dialog, the folder scan and adding songs.

#include "ui/OperatorUi.h"

#include "ui/PanelRules.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"
#include "ui/text/Theme.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tavorn::ui {

namespace {

// What was drawn below the song table.
constexpr const char* kBelowTableKey = "##BelowSongTable";

std::filesystem::path pathFromUtf8(const char* text) {
    return text == nullptr ? std::filesystem::path() : std::filesystem::path(std::string(text));
}

void dimmedText(const char* text) { ImGui::TextDisabled("%s", text); }

// A dimmed hint, wrapped at the panel's edge.
void dimmedHint(const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("%s", text);
    ImGui::PopTextWrapPos();
}

} // namespace

// ===================================================================================================
// Folder dialog
// ===================================================================================================

namespace {

// Said when the dialog's answer names no folder: a dialog that cannot show a folder's name (one that is
// not UTF-8) answers "(null)" in its place. Worded as the failures the player panel shows.
constexpr const char* kFolderNameLost = "Library browser failed: the folder dialog could not give that folder's "
                                        "name; type it in the Music folder field, or pick its parent folder.";

// Whether a dialog's answer names a folder: an absolute path of a folder that exists. Anything else
// ("(null)", a relative text, a folder that is not there) is no name the dialog could have meant.
bool namesAFolder(const std::string& answer) {
    std::error_code error;
    return !answer.empty() && answer.front() == '/' && std::filesystem::is_directory(answer, error);
}

} // namespace

void OperatorUi::libraryFolderDialogCallback(void* userdata, const char* const* filelist, int /*filter*/) {
    if (userdata == nullptr) {
        return;
    }
    auto& dialog = *static_cast<FolderDialogState*>(userdata);
    std::unique_lock lock(dialog.mutex);
    if (filelist != nullptr) {
        if (filelist[0] != nullptr && filelist[0][0] != '\0') {
            dialog.result = filelist[0];
        }
    } else {
        const char* text = SDL_GetError();
        dialog.error = (text != nullptr && text[0] != '\0') ? text : "Unknown file dialog error";
    }
    finishDialogCompletion(dialog, lock);
}

void OperatorUi::openLibraryBrowser() {
    if (folderDialog->busy.exchange(true)) {
        return;
    }
    SDL_ShowOpenFolderDialog(libraryFolderDialogCallback, folderDialog.get(), operatorWindow,
                             libraryPath[0] != '\0' ? libraryPath : nullptr, false);
}

void OperatorUi::processLibraryDialogResult() {
    std::string chosen;
    std::string error;
    {
        std::lock_guard lock(folderDialog->mutex);
        chosen = std::move(folderDialog->result);
        error = std::move(folderDialog->error);
        folderDialog->result.clear();
        folderDialog->error.clear();
    }
    if (!error.empty()) {
        status = "Library browser failed: " + error;
        return;
    }
    if (chosen.empty()) {
        return;
    }
    if (chosen.size() > sizeof libraryPath - 1) {
        status = "Selected library path is too long";
        return;
    }
    if (!namesAFolder(chosen)) {
        status = kFolderNameLost;
        return;
    }
    std::memcpy(libraryPath, chosen.c_str(), chosen.size() + 1);
    status = "Library folder selected: " + chosen;
    scanLibrary();
}

// ===================================================================================================
// Scan
// ===================================================================================================

void OperatorUi::scanLibrary() {
    if (libraryScanRequestId != 0) {
        return;
    }
    libraryScanRequestId = libraryScan.request(pathFromUtf8(libraryPath));
    status = "Scanning library in background...";
}

void OperatorUi::processLibraryScanResults() {
    library::LibraryScanResult result;
    while (libraryScan.poll(result)) {
        if (result.requestId != libraryScanRequestId) {
            continue;
        }
        libraryScanRequestId = 0;
        if (!result.error.empty()) {
            status = "Library scan failed: " + result.error;
            continue;
        }
        librarySongs = std::move(result.songs);
        libraryFilterDirty = true;
        selectedSongIndex = librarySongs.empty() ? -1 : 0;
        status = "Library scan complete: " + std::to_string(librarySongs.size()) + " song pair(s)";
    }
}

void OperatorUi::refreshSongFilter() {
    if (!libraryFilterDirty && lastSearchText == searchText) {
        return;
    }
    if (libraryFilterDirty) {
        buildSongSearchText(librarySongs, librarySearchText, librarySearchStarts);
    }
    lastSearchText = searchText;
    filterSongs(librarySearchText, librarySearchStarts, lastSearchText, filteredSongIndices);
    libraryFilterDirty = false;
}

// ===================================================================================================
// Adding songs
// ===================================================================================================

void OperatorUi::putIdlePlayerOn(std::size_t index) {
    player.select(index);
    const playlist::PlaylistEntry* entry = playlist.at(index);
    resetShow(entry != nullptr ? entryStartSeconds(*entry) : 0.0);
}

void OperatorUi::addSelectedSong() {
    if (selectedSongIndex < 0 || selectedSongIndex >= static_cast<std::int32_t>(librarySongs.size())) {
        return;
    }
    const library::Song& song = librarySongs[static_cast<std::size_t>(selectedSongIndex)];
    playlist::PerformanceSettings settings = songDefaults.get(song.id, defaultSinger);
    if (settings.singer.empty()) {
        settings.singer = defaultSinger;
    }
    const std::size_t index = playlist.add(song, settings);
    selectedPlaylistIndex = static_cast<std::int32_t>(index);
    if (!transportActive()) {
        putIdlePlayerOn(index);
    }
    status = "Added to playlist: " + library::songLabel(song);
}

// ===================================================================================================
// Panel
// ===================================================================================================

void OperatorUi::renderLibraryPanel() {
    ImGui::BeginChild("LibraryPanel", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);

    sectionTitle(tr("LIBRARY"));
    ImGui::SameLine();
    ImGui::TextDisabled(tr("%zu songs"), librarySongs.size());
    ImGui::Separator();

    const bool busy = libraryScanRequestId != 0 || libraryScan.scanning();
    const bool dialogOpen = folderDialog->busy.load();

    dimmedText(tr("Music folder"));
    // The id stays the same whichever label shows, so the button keeps its place in the focus order. A
    // button grows where its label needs it; the longer labels show only while the buttons are disabled.
    const std::string browseLabel = std::string(dialogOpen ? tr("Opening...") : tr("Browse...")) + "###Browse";
    const std::string scanLabel = std::string(busy ? tr("Scanning") : tr("Scan")) + "###Scan";
    // The field leaves room for both buttons and the spacing before each, so that Scan ends at the
    // panel's content edge in either interaction style.
    const float browseWidth = buttonWidthFor(browseLabel.c_str(), 92.0f);
    const float scanWidth = buttonWidthFor(scanLabel.c_str(), 80.0f);
    const float buttonsWidth = std::max(184.0f, browseWidth + scanWidth + 2.0f * ImGui::GetStyle().ItemSpacing.x);
    ImGui::SetNextItemWidth(std::max(120.0f, ImGui::GetContentRegionAvail().x - buttonsWidth));
    ImGui::InputText("##LibraryPath", libraryPath, sizeof libraryPath);
    ImGui::BeginDisabled(dialogOpen || busy);
    ImGui::SameLine();
    if (ImGui::Button(browseLabel.c_str(), ImVec2(browseWidth, 0.0f))) {
        openLibraryBrowser();
    }
    ImGui::SameLine();
    if (ImGui::Button(scanLabel.c_str(), ImVec2(scanWidth, 0.0f))) {
        scanLibrary();
    }
    ImGui::EndDisabled();

    ImGui::Spacing();
    dimmedText(tr("Search"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##Search", tr("Artist or song title..."), searchText, sizeof searchText);

    if (busy) {
        char progress[96];
        std::snprintf(progress, sizeof progress, tr("%zu files checked | %zu MP3 + CDG pairs"),
                      static_cast<std::size_t>(libraryScan.filesChecked()),
                      static_cast<std::size_t>(libraryScan.pairsFound()));
        ImGui::ProgressBar(-1.0f, ImVec2(-1.0f, 0.0f), progress);
    } else if (librarySongs.empty()) {
        dimmedHint(tr("Choose a music folder, then scan your library."));
    } else if (!collapsiblePanels) {
        dimmedHint(tr("Double-click to queue. Right-click to edit song defaults."));
    }

    refreshSongFilter();
    constexpr ImGuiTableFlags kTableFlags =
        ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_BordersOuter;
    // The table leaves room for the singer field and the action row below it: the layout's height, or
    // what was really drawn there on the last frame where that is more (touch sizes).
    const float layoutBelow = collapsiblePanels ? (touchMode ? 112.0f : 94.0f) : 102.0f;
    const float below = std::max(layoutBelow, heightDrawnBelow(kBelowTableKey, touchMode));
    float tableHeight = -below;
    if (collapsiblePanels) {
        tableHeight = std::max(154.0f, ImGui::GetContentRegionAvail().y - below);
    }
    if (ImGui::BeginTable("LibraryTable", 2, kTableFlags, ImVec2(-1.0f, tableHeight))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn(tr("Artist"), ImGuiTableColumnFlags_WidthStretch, 0.42f);
        ImGui::TableSetupColumn(tr("Title"), ImGuiTableColumnFlags_WidthStretch, 0.58f);
        ImGui::TableHeadersRow();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(filteredSongIndices.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const std::size_t songIndex = filteredSongIndices[static_cast<std::size_t>(row)];
                const library::Song& song = librarySongs[songIndex];
                ImGui::PushID(static_cast<int>(songIndex));
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                const bool selected = static_cast<std::int32_t>(songIndex) == selectedSongIndex;
                const std::string artist = song.artist.empty() ? std::string(tr("Unknown")) : shownText(song.artist);
                if (ImGui::Selectable(artist.c_str(), selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
                    selectedSongIndex = static_cast<std::int32_t>(songIndex);
                    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                        addSelectedSong();
                    }
                }
                if (ImGui::BeginPopupContextItem("LibrarySongContext", ImGuiPopupFlags_MouseButtonRight)) {
                    selectedSongIndex = static_cast<std::int32_t>(songIndex);
                    if (ImGui::MenuItem(tr("Edit Song..."))) {
                        queueLibraryEditorRequest(songIndex);
                    }
                    if (ImGui::MenuItem(tr("Add to Singer Queue"))) {
                        addSelectedSong();
                    }
                    ImGui::EndPopup();
                }
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted(shownText(song.title).c_str());
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    const float tableBottom = ImGui::GetItemRectMax().y;

    dimmedText(tr("Singer for new entries"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##DefaultSinger", tr("Singer name"), defaultSinger, sizeof defaultSinger);

    const bool songSelected =
        selectedSongIndex >= 0 && selectedSongIndex < static_cast<std::int32_t>(librarySongs.size());
    if (ImGui::BeginTable("LibraryTouchActions", 2,
                          ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings)) {
        const float height = touchButtonHeight(touchMode, 32.0f);
        ImGui::TableNextRow();
        ImGui::BeginDisabled(!songSelected);
        ImGui::TableSetColumnIndex(0);
        ImGui::PushStyleColor(ImGuiCol_Button, kPrimaryButton);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryButtonHovered);
        if (ImGui::Button(tr("Add to Playlist"), ImVec2(-1.0f, height))) {
            addSelectedSong();
        }
        ImGui::PopStyleColor(2);
        ImGui::TableSetColumnIndex(1);
        if (ImGui::Button(tr("Edit Song..."), ImVec2(-1.0f, height)) && songSelected) {
            queueLibraryEditorRequest(static_cast<std::size_t>(selectedSongIndex));
        }
        ImGui::EndDisabled();
        ImGui::EndTable();
    }

    recordHeightDrawnBelow(kBelowTableKey, touchMode, tableBottom);
    ImGui::EndChild();
}

} // namespace tavorn::ui
