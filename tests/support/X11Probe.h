// Reads and drives the windows of a program under test on the X display named by DISPLAY: finds a
// top-level window by process and title, captures its pixels, asks it to close, and sends clicks and
// keys with xdotool. Link X11 to use it, and include it after other headers: Xlib defines macros
// such as None and Bool.
#pragma once

#include "support/Capture.h"
#include "support/ProgramColours.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tavorn::test {

class X11Probe {
public:
    X11Probe() : display_(XOpenDisplay(nullptr)) {
        // Windows of other programs come and go while they are looked at; a request on a window that
        // has just gone fails, and must not end the test process as Xlib's default handler does.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~X11Probe() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool ok() const { return display_ != nullptr; }

    // A viewable top-level window of the process whose title is exactly `title`; 0 when there is none.
    Window find(pid_t pid, const std::string& title) {
        Window root = DefaultRootWindow(display_);
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) {
            return 0;
        }
        for (unsigned i = 0; i < count && found == 0; ++i) {
            if (windowPid(children[i]) == pid && windowTitle(children[i]) == title && viewable(children[i])) {
                found = children[i];
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    bool viewable(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // Screen position of the window's top-left corner.
    void origin(Window window, int& x, int& y) {
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    }

    Capture capture(Window window) {
        Capture out;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) == 0) {
            return out;
        }
        XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return out;
        }
        out.width = attributes.width;
        out.height = attributes.height;
        out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                out.pixels[static_cast<std::size_t>(y) * out.width + x] = Rgb{
                    static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
            }
        }
        XDestroyImage(image);
        return out;
    }

    // What a window manager sends when the operator clicks the close box.
    void requestClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    // The process that owns a window, as its _NET_WM_PID says; 0 when it does not say.
    pid_t windowPid(Window window) {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
        if (pidAtom == None) {
            return 0;
        }
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            if (items == 1) {
                pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            }
            XFree(data);
        }
        return pid;
    }

private:
    std::string windowTitle(Window window) {
        std::string title;
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        if (title.empty()) {
            char* name = nullptr;
            if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
                title = name;
                XFree(name);
            }
        }
        return title;
    }

    Display* display_ = nullptr;
};

// Polls `condition` every 20 ms until it holds or the deadline passes.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Moves the pointer to screen (x, y), lets the program see it, then clicks the left button. The pointer
// first goes next to the target, so that the program sees a motion even when it is already there.
inline bool clickAt(int x, int y) {
    const std::string command = "xdotool mousemove " + std::to_string(x + 3) + " " + std::to_string(y + 2) +
        " sleep 0.1 mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.15 click 1 sleep 0.05";
    return std::system(command.c_str()) == 0;
}

// Presses a key with the pointer over (x, y), where keyboard focus follows the pointer without a
// window manager.
inline bool keyAt(int x, int y, const std::string& key) {
    const std::string command =
        "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 key " + key + " sleep 0.05";
    return std::system(command.c_str()) == 0;
}

// The first visible window of a class (xdotool's search), 0 when there is none.
inline unsigned long findWindowByClass(const std::string& windowClass) {
    const std::string command = "xdotool search --onlyvisible --class '" + windowClass + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return 0;
    }
    unsigned long id = 0;
    if (std::fscanf(pipe, "%lu", &id) != 1) {
        id = 0;
    }
    pclose(pipe);
    return id;
}

// Gives a window the keyboard and types text into it, then presses Return. `firstKeys` are pressed
// before the text (a file chooser opens its location field with ctrl+l).
inline bool typeInto(unsigned long window, const std::string& text, const std::string& firstKeys = "") {
    const std::string id = std::to_string(window);
    const std::string first = firstKeys.empty() ? std::string() : " key " + firstKeys + " sleep 0.5";
    const std::string command = "xdotool windowfocus --sync " + id + " sleep 0.3" + first + " type --delay 15 '" +
        text + "' && xdotool sleep 0.3 key Return";
    return std::system(command.c_str()) == 0;
}

} // namespace tavorn::test
