// Operator interface: the library panel, the music folder dialog, the folder scan and adding songs.

#include "ui/OperatorUi.h"

#include "ui/LabelFit.h"
#include "ui/PanelRules.h"
#include "ui/RowLayout.h"
#include "ui/WindowRows.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"
#include "ui/text/Theme.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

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

// `label` as a button `width` wide shows it: whole on one line where it fits with the frame padding,
// else broken at its spaces into as few lines as fit.
std::string labelInLines(const char* label, float width) {
    return labelLines(label, width - 2.0f * ImGui::GetStyle().FramePadding.x);
}

// A touch-sized action button filling its cell, its label whole on as many lines as it needs.
bool actionButton(const char* label, const char* id, bool touch) {
    const std::string shown = labelInLines(label, ImGui::GetContentRegionAvail().x);
    const float lines = static_cast<float>(std::count(shown.begin(), shown.end(), '\n'));
    const float height = touchButtonHeight(touch, 32.0f) + lines * ImGui::GetTextLineHeight();
    return ImGui::Button((shown + id).c_str(), ImVec2(-1.0f, height));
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
        librarySongsToView = !librarySongs.empty();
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
    titleCount(tr("%zu songs"), librarySongs.size());
    ImGui::Separator();

    const bool busy = libraryScanRequestId != 0 || libraryScan.scanning();
    renderLibraryFolderRow(busy);
    ImGui::Spacing();
    const float searchTop = ImGui::GetCursorScreenPos().y;
    dimmedWrapped(tr("Search"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##Search", tr("Artist or song title..."), searchText, sizeof searchText);

    // The table leaves room for the singer field and the action row below it: the layout's height, or
    // what was really drawn there on the last frame where that is more (touch sizes, stacked buttons).
    // It never gets less than its header and three rows; the panel scrolls where it cannot hold that.
    const float layoutBelow = collapsiblePanels ? (touchMode ? 112.0f : 94.0f) : 102.0f;
    const float below = std::max(layoutBelow, heightDrawnBelow(kBelowTableKey, touchMode));
    const float rowHeight = ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().CellPadding.y;
    const float threeRowsHeight = 4.0f * rowHeight + 4.0f;
    renderLibraryNote(busy, below, threeRowsHeight);
    const float tableBottom = renderLibraryTable(below, threeRowsHeight, searchTop);
    renderLibraryActions();

    recordHeightDrawnBelow(kBelowTableKey, touchMode, tableBottom);
    ImGui::EndChild();
}

void OperatorUi::renderLibraryFolderRow(bool busy) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool dialogOpen = folderDialog->busy.load();
    dimmedWrapped(tr("Music folder"));
    // The id stays the same whichever label shows, so the button keeps its place in the focus order. A
    // button grows where its label needs it; the longer labels show only while the buttons are disabled.
    const std::string browseLabel = std::string(dialogOpen ? tr("Opening...") : tr("Browse...")) + "###Browse";
    const std::string scanLabel = std::string(busy ? tr("Scanning") : tr("Scan")) + "###Scan";
    const float browseWidth = buttonWidthFor(browseLabel.c_str(), 92.0f);
    const float scanWidth = buttonWidthFor(scanLabel.c_str(), 80.0f);
    // Beside the field the buttons take their width and the spacing before each, so that Scan ends at the
    // panel's content edge; where that would leave the field less than 120 pixels with either label, they
    // go below it, side by side where the line holds both. Judged by the longer labels, so that the
    // buttons keep their rows when a label changes.
    const float lineWidth = ImGui::GetContentRegionAvail().x;
    const float widestBrowse =
        std::max(buttonWidthFor(tr("Browse..."), 92.0f), buttonWidthFor(tr("Opening..."), 92.0f));
    const float widestScan = std::max(buttonWidthFor(tr("Scan"), 80.0f), buttonWidthFor(tr("Scanning"), 80.0f));
    const bool buttonsBesideField =
        lineWidth - std::max(184.0f, widestBrowse + widestScan + 2.0f * style.ItemSpacing.x) >= 120.0f;
    const RowItem buttonItems[] = {{widestBrowse, widestBrowse}, {widestScan, widestScan}};
    RowPlace buttonPlaces[2];
    placeRow(lineWidth, style.ItemSpacing.x, buttonItems, 2, buttonPlaces);
    const bool scanBesideBrowse = buttonsBesideField || buttonPlaces[1].line == 0;
    const float buttonsWidth = std::max(184.0f, browseWidth + scanWidth + 2.0f * style.ItemSpacing.x);
    ImGui::SetNextItemWidth(buttonsBesideField ? lineWidth - buttonsWidth : -1.0f);
    ImGui::InputText("##LibraryPath", libraryPath, sizeof libraryPath);
    ImGui::BeginDisabled(dialogOpen || busy);
    if (buttonsBesideField) {
        ImGui::SameLine();
    }
    if (ImGui::Button(browseLabel.c_str(), ImVec2(std::min(browseWidth, lineWidth), 0.0f))) {
        openLibraryBrowser();
    }
    if (scanBesideBrowse) {
        ImGui::SameLine();
    }
    if (ImGui::Button(scanLabel.c_str(), ImVec2(std::min(scanWidth, lineWidth), 0.0f))) {
        scanLibrary();
    }
    ImGui::EndDisabled();
}

void OperatorUi::renderLibraryNote(bool busy, float below, float threeRowsHeight) {
    const ImGuiStyle& style = ImGui::GetStyle();
    if (busy) {
        char progress[96];
        std::snprintf(progress, sizeof progress, tr("%zu files checked | %zu MP3 + CDG pairs"),
                      static_cast<std::size_t>(libraryScan.filesChecked()),
                      static_cast<std::size_t>(libraryScan.pairsFound()));
        // Where the bar is too narrow for its text on one line, the text takes two or more, and the bar
        // their height.
        std::string overlay = progress;
        const float room = ImGui::GetContentRegionAvail().x;
        float barHeight = 0.0f;
        if (ImGui::CalcTextSize(progress).x + 2.0f * style.FramePadding.x > room) {
            const std::size_t bar = overlay.find(" | ");
            overlay = bar == std::string::npos ? labelInLines(progress, room)
                                               : labelInLines(overlay.substr(0, bar).c_str(), room) + "\n" +
                    labelInLines(overlay.substr(bar + 3).c_str(), room);
            const auto lines = static_cast<float>(std::count(overlay.begin(), overlay.end(), '\n') + 1);
            barHeight = lines * ImGui::GetTextLineHeight() + 2.0f * style.FramePadding.y;
        }
        ImGui::ProgressBar(-1.0f, ImVec2(-1.0f, barHeight), overlay.c_str());
    } else if (librarySongs.empty()) {
        dimmedWrapped(tr("Choose a music folder, then scan your library."));
    } else if (!collapsiblePanels) {
        // The hint gives way where the table would lose its three rows to it.
        const char* hint = tr("Double-click to queue. Right-click to edit song defaults.");
        const ImVec2 room = ImGui::GetContentRegionAvail();
        const float hintHeight = ImGui::CalcTextSize(hint, nullptr, false, room.x).y + style.ItemSpacing.y;
        if (room.y - hintHeight - below >= threeRowsHeight) {
            dimmedWrapped(hint);
        }
    }
}

float OperatorUi::renderLibraryTable(float below, float threeRowsHeight, float searchTop) {
    refreshSongFilter();
    constexpr ImGuiTableFlags kTableFlags =
        ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_BordersOuter;
    const float tableHeight = std::max(threeRowsHeight, ImGui::GetContentRegionAvail().y - below);
    const float tableTop = ImGui::GetCursorScreenPos().y;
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
                // The row's identity is its song index; the artist is only shown.
                const std::string artist = song.artist.empty() ? std::string(tr("Unknown")) : song.artist;
                if (selectableShowing(artist, selected,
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
                cellText(song.title);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    const float tableBottom = ImGui::GetItemRectMax().y;
    if (librarySongsToView) {
        // Where the panel cannot hold everything, the new songs would lie out of view below the folder
        // controls: the panel scrolls until the table's header and first three rows are in view, and no
        // further than keeps Search in view. Only here, so that typing a search never moves the panel.
        // The panel's visible content has no public call.
        const ImRect visible = ImGui::GetCurrentWindow()->InnerClipRect;
        const float shortBy = tableTop + threeRowsHeight - visible.Max.y;
        if (shortBy > 0.0f) {
            ImGui::SetScrollY(ImGui::GetScrollY() + std::min(shortBy, std::max(0.0f, searchTop - visible.Min.y)));
        }
        librarySongsToView = false;
    }
    return tableBottom;
}

void OperatorUi::renderLibraryActions() {
    const ImGuiStyle& style = ImGui::GetStyle();
    dimmedWrapped(tr("Singer for new entries"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##DefaultSinger", tr("Singer name"), defaultSinger, sizeof defaultSinger);

    const bool songSelected =
        selectedSongIndex >= 0 && selectedSongIndex < static_cast<std::int32_t>(librarySongs.size());
    // Two equal columns where each holds its label whole, else columns in proportion to the labels, else
    // one button above the other.
    const char* addLabel = tr("Add to Playlist");
    const char* editLabel = tr("Edit Song...");
    // A button one pixel short of its cell.
    const float addNeed = buttonWidthFor(addLabel, 0.0f) + 1.0f;
    const float editNeed = buttonWidthFor(editLabel, 0.0f) + 1.0f;
    // The table puts its cell padding on both sides of the border between the columns.
    const float actionsWidth = ImGui::GetContentRegionAvail().x - 2.0f * style.CellPadding.x;
    // Columns hold their buttons the way a row holds its items, with no spacing: the border's padding is
    // taken off already.
    const float widerNeed = std::max(addNeed, editNeed);
    const RowItem equalItems[] = {{widerNeed, widerNeed}, {widerNeed, widerNeed}};
    const RowItem ownItems[] = {{addNeed, addNeed}, {editNeed, editNeed}};
    RowPlace places[2];
    const bool equalColumns = placeRow(actionsWidth, 0.0f, equalItems, 2, places) == 1;
    const bool sideBySide = placeRow(actionsWidth, 0.0f, ownItems, 2, places) == 1;
    if (ImGui::BeginTable("LibraryTouchActions", sideBySide ? 2 : 1,
                          ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings)) {
        if (sideBySide) {
            // The columns cannot be resized, so their weights follow the width and the language.
            ImGui::TableSetupColumn("##Add", ImGuiTableColumnFlags_WidthStretch, equalColumns ? 1.0f : addNeed);
            ImGui::TableSetupColumn("##Edit", ImGuiTableColumnFlags_WidthStretch, equalColumns ? 1.0f : editNeed);
        }
        ImGui::TableNextRow();
        ImGui::BeginDisabled(!songSelected);
        ImGui::TableSetColumnIndex(0);
        ImGui::PushStyleColor(ImGuiCol_Button, kPrimaryButton);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryButtonHovered);
        if (actionButton(addLabel, "###AddToPlaylist", touchMode)) {
            addSelectedSong();
        }
        ImGui::PopStyleColor(2);
        // One above the other, both in the one cell.
        if (sideBySide) {
            ImGui::TableSetColumnIndex(1);
        }
        if (actionButton(editLabel, "###EditSong", touchMode) && songSelected) {
            queueLibraryEditorRequest(static_cast<std::size_t>(selectedSongIndex));
        }
        ImGui::EndDisabled();
        ImGui::EndTable();
    }
}

} // namespace tavorn::ui
