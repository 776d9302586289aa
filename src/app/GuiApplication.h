// The graphical application run: start-up, frame loop and shutdown, with the rules it computes.
#pragma once

#include <cstdint>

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

} // namespace tavorn::app
