// A window's pixels as a test reads them (an X window's capture, or a frame drawn without a window), and
// the counts a test makes of them: pixels near a colour, where they are, and how two captures differ.
#pragma once

#include "support/ProgramColours.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavorn::test {

struct Capture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    // Pixels within `tolerance` of the colour in every channel, inside the rectangle.
    int count(Rgb colour, int tolerance, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                const Rgb& p = at(x, y);
                if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
                    std::abs(p.b - colour.b) <= tolerance) {
                    ++n;
                }
            }
        }
        return n;
    }
    int count(Rgb colour, int tolerance) const { return count(colour, tolerance, 0, 0, width, height); }

    // Bounding box of the pixels near a colour; false when there is none.
    bool find(Rgb colour, int tolerance, int& cx, int& cy) const {
        int minX = width, minY = height, maxX = -1, maxY = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb& p = at(x, y);
                if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
                    std::abs(p.b - colour.b) <= tolerance) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
        if (maxX < 0) {
            return false;
        }
        cx = (minX + maxX) / 2;
        cy = (minY + maxY) / 2;
        return true;
    }

    // Number of pixels that differ between two captures of the same size inside a rectangle.
    int differences(const Capture& other, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height && y < other.height; ++y) {
            for (int x = x0; x < x1 && x < width && x < other.width; ++x) {
                const Rgb& a = at(x, y);
                const Rgb& b = other.at(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) {
                    ++n;
                }
            }
        }
        return n;
    }
};

} // namespace tavorn::test
