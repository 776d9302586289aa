// Where the operator window's library panel shows its controls in a capture: the music folder field
// with Browse and Scan, the search field, the first row of the song table and whether it is selected,
// and the two buttons under the table. Include it after other headers: it includes X11Probe.h.
#pragma once

#include "support/X11Probe.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavorn::test {

// Theme and panel colours as the renderer writes them.
inline constexpr Rgb kLibraryFrameBg{11, 15, 21};
inline constexpr Rgb kLibraryButton{14, 27, 46};
inline constexpr Rgb kLibraryTableHeader{8, 23, 40};
inline constexpr Rgb kLibrarySelectedRow{8, 41, 83}; // the header colour over a table row
inline constexpr Rgb kLibraryPrimaryButton{5, 87, 194};

// A rectangle of pixels, right and bottom edges included.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

inline bool nearColour(const Rgb& p, Rgb colour, int tolerance) {
    return std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
        std::abs(p.b - colour.b) <= tolerance;
}

// Runs of one colour along a row of pixels, left to right, at least `minLength` long.
inline std::vector<PixelBox> colourRunsOnRow(const Capture& shot, Rgb colour, int tolerance, int y, int x0, int x1,
                                             int minLength) {
    std::vector<PixelBox> runs;
    int start = -1;
    for (int x = std::max(0, x0); x <= std::min(shot.width, x1); ++x) {
        const bool in = x < std::min(shot.width, x1) && nearColour(shot.at(x, y), colour, tolerance);
        if (in && start < 0) {
            start = x;
        } else if (!in && start >= 0) {
            if (x - start >= minLength) {
                runs.push_back({start, y, x - 1, y});
            }
            start = -1;
        }
    }
    return runs;
}

// Blobs of a colour inside a column of the window, stacked vertically: rows holding at least
// `minPixels` such pixels, grouped where they touch.
inline std::vector<PixelBox> stackedColourBlobs(const Capture& shot, Rgb colour, int tolerance, int x0, int x1,
                                                int minPixels) {
    std::vector<PixelBox> boxes;
    bool open = false;
    for (int y = 0; y < shot.height; ++y) {
        int first = -1, last = -1, n = 0;
        for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x) {
            if (nearColour(shot.at(x, y), colour, tolerance)) {
                first = first < 0 ? x : first;
                last = x;
                ++n;
            }
        }
        if (n >= minPixels) {
            if (!open) {
                boxes.push_back({first, y, last, y});
                open = true;
            }
            PixelBox& box = boxes.back();
            box.x0 = std::min(box.x0, first);
            box.x1 = std::max(box.x1, last);
            box.y1 = y;
        } else {
            open = false;
        }
    }
    return boxes;
}

struct LibraryPanelControls {
    PixelBox folderField;
    PixelBox scanButton;
    PixelBox searchField;
    int firstRowY = 0;
};

// The music folder field (a field followed by two buttons 92 and 80 pixels wide), the search field
// below it, and the first row of the song table below its header, in the window's left 30 %.
inline bool findLibraryPanelControls(const Capture& shot, LibraryPanelControls& out) {
    const int right = shot.width * 30 / 100;
    int folderTop = -1;
    for (int y = 0; y < shot.height && folderTop < 0; ++y) {
        const auto fields = colourRunsOnRow(shot, kLibraryFrameBg, 2, y, 0, right, 100);
        const auto buttons = colourRunsOnRow(shot, kLibraryButton, 2, y, 0, right, 60);
        // Inside their one-pixel borders the buttons fill 90 and 78 pixels.
        if (fields.size() == 1 && buttons.size() == 2 && std::abs((buttons[0].x1 - buttons[0].x0 + 1) - 90) <= 3 &&
            std::abs((buttons[1].x1 - buttons[1].x0 + 1) - 78) <= 3 && buttons[0].x0 > fields[0].x1) {
            folderTop = y;
            out.folderField = fields[0];
            out.scanButton = buttons[1];
        }
    }
    if (folderTop < 0) {
        return false;
    }
    out.folderField.y0 = out.scanButton.y0 = folderTop;
    out.folderField.y1 = out.scanButton.y1 = folderTop + 16;
    // The search field spans the panel, wider than the folder field.
    int y = folderTop + 24;
    for (; y < shot.height; ++y) {
        const auto fields = colourRunsOnRow(shot, kLibraryFrameBg, 2, y, 0, right, 100);
        if (!fields.empty() && fields[0].x1 > out.folderField.x1 + 50 && fields[0].x0 <= out.folderField.x0 + 2) {
            break;
        }
    }
    if (y >= shot.height) {
        return false;
    }
    out.searchField = {out.folderField.x0, y, out.folderField.x1, y + 16};
    for (y += 24; y < shot.height; ++y) {
        if (!colourRunsOnRow(shot, kLibraryTableHeader, 2, y, 0, right, 60).empty()) {
            break;
        }
    }
    while (y < shot.height && !colourRunsOnRow(shot, kLibraryTableHeader, 2, y, 0, right, 60).empty()) {
        ++y;
    }
    if (y >= shot.height) {
        return false;
    }
    out.firstRowY = y + 12;
    return true;
}

// The library table's first row shows as selected.
inline bool libraryFirstRowSelected(const Capture& shot, const LibraryPanelControls& library) {
    return shot.count(kLibrarySelectedRow, 8, 0, library.firstRowY - 10, shot.width * 30 / 100,
                      library.firstRowY + 10) > 200;
}

// "Add to Playlist" under the song table (the panel's one primary button, enabled while a song is
// selected) and "Edit Song..." on its right; false while they are not drawn so.
inline bool findLibraryActionButtons(const Capture& shot, PixelBox& addToPlaylist, PixelBox& editSong) {
    const int right = shot.width * 30 / 100;
    const auto blobs = stackedColourBlobs(shot, kLibraryPrimaryButton, 3, 0, right, 40);
    if (blobs.empty()) {
        return false;
    }
    addToPlaylist = blobs.back();
    const auto buttons = colourRunsOnRow(shot, kLibraryButton, 2, addToPlaylist.cy(), addToPlaylist.x1 + 1, right, 40);
    if (buttons.empty()) {
        return false;
    }
    editSong = {buttons[0].x0, addToPlaylist.y0, buttons[0].x1, addToPlaylist.y1};
    return true;
}

} // namespace tavorn::test
