// The operator window's library, queue and player panels as a program test finds them by their pixels
// (the music folder field, Scan, the song table's first row, the queue's rows, the Play button, the
// player's status text), and the operator's hands on them: a field's text replaced, a song
// double-clicked into the queue. Include last: it includes X11Probe.h, whose macros clash with other
// headers' names.
#pragma once

#include "support/X11Probe.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tavorn::test::panels {

using namespace std::chrono_literals;

// A rectangle of pixels, right and bottom edges included.
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

inline bool near(const Rgb& p, Rgb colour, int tolerance) {
    return std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
        std::abs(p.b - colour.b) <= tolerance;
}

// Blobs of a colour inside a column of the window, stacked vertically: rows holding at least
// `minPixels` such pixels, grouped where they touch.
inline std::vector<Box> stackedBlobs(const Capture& shot, Rgb colour, int tolerance, int x0, int x1, int minPixels) {
    std::vector<Box> boxes;
    bool open = false;
    for (int y = 0; y < shot.height; ++y) {
        int first = -1, last = -1, n = 0;
        for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x) {
            if (near(shot.at(x, y), colour, tolerance)) {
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
            Box& box = boxes.back();
            box.x0 = std::min(box.x0, first);
            box.x1 = std::max(box.x1, last);
            box.y1 = y;
        } else {
            open = false;
        }
    }
    return boxes;
}

// Runs of one colour along a row of pixels, left to right, at least `minLength` long.
inline std::vector<Box> runsOnRow(const Capture& shot, Rgb colour, int tolerance, int y, int x0, int x1,
                                  int minLength) {
    std::vector<Box> runs;
    int start = -1;
    for (int x = std::max(0, x0); x <= std::min(shot.width, x1); ++x) {
        const bool in = x < std::min(shot.width, x1) && near(shot.at(x, y), colour, tolerance);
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

// Where the library panel's first controls are: the music folder field with Browse and Scan on its
// right (a field followed by two buttons 92 and 80 pixels wide), the search field, and the first row
// of the song table below its header.
struct LibraryControls {
    Box folderField;
    Box browseButton;
    Box scanButton;
    Box searchField;
    int firstRowY = 0;
};

inline bool findLibraryControls(const Capture& shot, LibraryControls& out) {
    const int right = shot.width * 30 / 100;
    int folderTop = -1;
    for (int y = 0; y < shot.height && folderTop < 0; ++y) {
        const auto fields = runsOnRow(shot, kFrameBg, 2, y, 0, right, 100);
        const auto buttons = runsOnRow(shot, kButton, 2, y, 0, right, 60);
        // Inside their one-pixel borders the buttons fill 90 and 78 pixels.
        if (fields.size() == 1 && buttons.size() == 2 && std::abs((buttons[0].x1 - buttons[0].x0 + 1) - 90) <= 3 &&
            std::abs((buttons[1].x1 - buttons[1].x0 + 1) - 78) <= 3 && buttons[0].x0 > fields[0].x1) {
            folderTop = y;
            out.folderField = fields[0];
            out.browseButton = buttons[0];
            out.scanButton = buttons[1];
        }
    }
    if (folderTop < 0) {
        return false;
    }
    out.folderField.y0 = out.browseButton.y0 = out.scanButton.y0 = folderTop;
    out.folderField.y1 = out.browseButton.y1 = out.scanButton.y1 = folderTop + 16;
    // The search field spans the panel, wider than the folder field.
    int y = folderTop + 24;
    for (; y < shot.height; ++y) {
        const auto fields = runsOnRow(shot, kFrameBg, 2, y, 0, right, 100);
        if (!fields.empty() && fields[0].x1 > out.folderField.x1 + 50 && fields[0].x0 <= out.folderField.x0 + 2) {
            break;
        }
    }
    if (y >= shot.height) {
        return false;
    }
    out.searchField = {out.folderField.x0, y, out.folderField.x1, y + 16};
    for (y += 24; y < shot.height; ++y) {
        if (!runsOnRow(shot, kTableHeader, 2, y, 0, right, 60).empty()) {
            break;
        }
    }
    while (y < shot.height && !runsOnRow(shot, kTableHeader, 2, y, 0, right, 60).empty()) {
        ++y;
    }
    if (y >= shot.height) {
        return false;
    }
    out.firstRowY = y + 12;
    return true;
}

// The library table's first row shows as selected.
inline bool firstRowSelected(const Capture& shot, const LibraryControls& library) {
    return shot.count(kSelectedRow, 8, 0, library.firstRowY - 10, shot.width * 30 / 100, library.firstRowY + 10) > 200;
}

// The delete buttons of the queue's rows, top to bottom.
inline std::vector<Box> queueRows(const Capture& shot) {
    return stackedBlobs(shot, kDeleteButton, 12, shot.width * 30 / 100, shot.width * 72 / 100, 8);
}

// Dimmed text (the theme's disabled text colour) in the player column, where the status shows.
inline int playerStatusPixels(const Capture& shot) {
    return shot.count(kTextDisabled, 30, shot.width * 3 / 4, 100, shot.width, 400);
}

// The primary (blue) buttons of the player column, top to bottom; the first is Play.
inline std::vector<Box> playerPrimaryButtons(const Capture& shot) {
    return stackedBlobs(shot, kPrimaryButton, 3, shot.width * 72 / 100, shot.width, 20);
}

// "Add to Playlist" under the song table (the panel's one primary button, enabled while a song is
// selected) and "Edit Song..." on its right; false while they are not drawn so.
inline bool findLibraryActionButtons(const Capture& shot, Box& addToPlaylist, Box& editSong) {
    const int right = shot.width * 30 / 100;
    const auto blobs = stackedBlobs(shot, kPrimaryButton, 3, 0, right, 40);
    if (blobs.empty()) {
        return false;
    }
    addToPlaylist = blobs.back();
    const auto buttons = runsOnRow(shot, kButton, 2, addToPlaylist.cy(), addToPlaylist.x1 + 1, right, 40);
    if (buttons.empty()) {
        return false;
    }
    editSong = {buttons[0].x0, addToPlaylist.y0, buttons[0].x1, addToPlaylist.y1};
    return true;
}

// The operator's hands on one window of the program.
class PanelHands {
public:
    PanelHands(X11Probe& x11, Window window) : x11_(x11), window_(window) {}

    bool run(const std::string& xdotoolArgs) const { return std::system(("xdotool " + xdotoolArgs).c_str()) == 0; }

    // xdotool words that move the pointer to a point of the window.
    std::string at(int x, int y) const {
        int ox = 0, oy = 0;
        x11_.origin(window_, ox, oy);
        return "mousemove " + std::to_string(ox + x) + " " + std::to_string(oy + y) + " sleep 0.15 ";
    }

    // Keeps the pointer off every control, so that no hover colour hides the colours looked for.
    void parkPointer() const {
        const Capture shot = x11_.capture(window_);
        run(at(shot.width - 3, shot.height - 3) + "sleep 0.05");
    }

    bool click(int x, int y) const { return run(at(x, y) + "click 1"); }

    // Clicks a field at height `y` (its middle when negative), with ctrl held when `withCtrl` (which turns
    // a drag field into a text field with its text selected), and selects its whole text, checked by the
    // selection's colour. A field takes the keyboard a frame or more after the click, and a key may be
    // lost on the way, so each step is repeated until the selection shows. A text field gets an "x" first
    // so that it is never empty.
    bool selectFieldText(const Box& field, bool withCtrl = false, int y = -1) const {
        auto selected = [&] {
            const Capture shot = x11_.capture(window_);
            return shot.count(kTextSelection, 8, field.x0, field.y0 - 4, field.x1, field.y0 + 22) > 30;
        };
        for (int attempt = 0; attempt < 10; ++attempt) {
            run(at(field.cx(), y < 0 ? field.cy() : y) + (withCtrl ? "keydown ctrl click 1 keyup ctrl" : "click 1") +
                " sleep 0.2");
            if (!withCtrl) {
                run("key End sleep 0.1 type x");
            }
            for (int k = 0; k < 4; ++k) {
                if (!withCtrl || k > 0) {
                    run("key ctrl+a");
                }
                if (waitFor(selected, 1500ms)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Replaces a text field's content.
    bool typeIntoField(const Box& field, const std::string& text) const {
        if (!selectFieldText(field) || !run("key BackSpace sleep 0.1")) {
            return false;
        }
        return (text.empty() || run("type --delay 20 '" + text + "'")) && run("sleep 0.1");
    }

    // Double-clicks a library row until the queue holds `rows` entries. On a loaded machine two clicks
    // may reach the program in frames too far apart to count as a double click; only then is it repeated.
    bool doubleClickUntilQueued(int x, int y, std::size_t rows) const {
        for (int attempt = 0; attempt < 3; ++attempt) {
            run(at(x, y) + "click --repeat 2 --delay 60 1");
            parkPointer();
            if (waitFor([&] { return queueRows(x11_.capture(window_)).size() >= rows; }, 10s)) {
                return queueRows(x11_.capture(window_)).size() == rows;
            }
        }
        return false;
    }

private:
    X11Probe& x11_;
    Window window_;
};

} // namespace tavorn::test::panels
