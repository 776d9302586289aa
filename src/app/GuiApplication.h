// The graphical application run: start-up, frame loop and shutdown, with the rules it computes.
#pragma once

#include <cstdint>
#include <span>

struct ImGuiIO;

namespace tavorn::app {

// Runs the whole graphical application on the calling (main) thread. Returns 1 when start-up fails
// before the frame loop, 0 once the loop has ended.
int runGuiApplication();

struct WindowSize {
    int width = 0;
    int height = 0;
};

// Operator window size from the primary display's usable bounds; pass hasBounds false when they
// cannot be read. Any thread.
WindowSize operatorWindowSize(bool hasBounds, int usableWidth, int usableHeight);

inline constexpr std::int64_t kSoftwareFrameNs = 16'666'667;

// Nanoseconds the software frame limiter sleeps after a frame that took elapsedNs; 0 for a slow frame.
std::int64_t frameLimiterDelayNs(std::int64_t elapsedNs);

// Adds the first existing candidate font file that the atlas accepts at 16 px with the French glyph
// ranges, else the built-in font, and makes it the default. Returns the index of the candidate used,
// -1 for the built-in font. Main thread, with a current GUI context.
int loadUiFontFrom(ImGuiIO& io, std::span<const char* const> candidates);

// loadUiFontFrom with the system font paths of the supported desktops.
void loadProfessionalUiFont(ImGuiIO& io);

} // namespace tavorn::app
