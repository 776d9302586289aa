// The Audience window: the CD+G picture between the overlay bands on the chosen monitor.
#pragma once

#include "display/AudienceOverlay.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavorn::display {

inline constexpr const char* kAudienceWindowTitle = "TAVORN CDG Lirovo - Audience";
inline constexpr int kDefaultWindowWidth = 960;
inline constexpr int kDefaultWindowHeight = 540;
inline constexpr int kWindowedOffsetFromMonitor = 40;
inline constexpr std::uint64_t kFullscreenRetryMs = 2000;

// Where the picture goes between the bands: the whole area when stretched, else the texture's aspect
// ratio kept, centred (bars left and right, or above and below inside the area). Any thread.
OverlayRect pictureRect(int outputWidth, int outputHeight, int textureWidth, int textureHeight, bool stretchToFill);

// A monitor index clamped to 0..displayCount-1 (0 when there is no display). Any thread.
int clampDisplayIndex(int index, int displayCount);

// One coordinate of a window of `size` centred in a monitor span; the span's start when the window
// leaves less than 2 pixels to spare. Any thread.
int centredWindowCoordinate(int boundsStart, int boundsSize, int size);

// The change hash of a frame (FNV-1a steps over width, height and every pixel). Any thread.
std::uint64_t frameChangeHash(const std::vector<std::uint32_t>& frame, int width, int height);

// Every operation runs on the main thread; nothing here locks.
class PublicDisplay {
public:
    PublicDisplay() = default;
    ~PublicDisplay();
    PublicDisplay(const PublicDisplay&) = delete;
    PublicDisplay& operator=(const PublicDisplay&) = delete;

    // Creates the hidden window, its renderer and the logo; true when window and renderer exist.
    bool create();
    // Releases everything and resets the state; keeps the monitor index and the windowed geometry.
    void destroy();

    void setVisible(bool on);
    void setFullscreen(bool on);
    void setDisplayIndex(int index);
    void setStretchToFill(bool on);

    bool visible() const { return visible_; }
    bool fullscreen() const { return fullscreen_; }
    bool stretchToFill() const { return stretchToFill_; }
    int displayIndex() const { return displayIndex_; }

    // Names of the connected monitors in the window layer's order; "Display" for an unnamed one.
    std::vector<std::string> displayNames() const;

    void raiseToFront();

    // Uploads a frame of 0x00RRGGBB words (at least width x height of them) with alpha forced opaque;
    // an unchanged frame of the same size is not uploaded again.
    void updateFrame(const std::vector<std::uint32_t>& frame, int width, int height);
    // Drops the uploaded frame: the window shows no picture, as before the first frame, until the next
    // updateFrame.
    void clearFrame();

    // Takes the overlay data; marks the window for redrawing only when some field differs.
    void setOverlayInfo(const AudienceOverlayInfo& info);

    // Every polled window event; only this window's events count.
    void handleEvent(const SDL_Event& event);

    // Once per main-loop iteration: keeps full screen enforced and redraws when anything changed.
    void render();

    // Draws and presents when forced, or when dirty and not minimised.
    void present(bool force);

private:
    bool selectedDisplayBounds(SDL_Rect& bounds);
    void rememberWindowedGeometry();
    void applyWindowMode();
    void moveToSelectedDisplay();
    void ensureTexture(int width, int height);
    void drawPicture();
    void drawAudienceOverlay(int outW, int outH);
    bool minimised() const;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frameTexture = nullptr;
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
    SDL_Texture* logoTexture = nullptr;
    std::int32_t logoWidth = 0;
    std::int32_t logoHeight = 0;
    std::int32_t displayIndex_ = 0;
    std::int32_t windowedX = 0;
    std::int32_t windowedY = 0;
    std::int32_t windowedWidth = kDefaultWindowWidth;
    std::int32_t windowedHeight = kDefaultWindowHeight;
    bool hasWindowedGeometry = false;
    bool fullscreen_ = false;
    bool fullscreenFallback = false;
    std::uint64_t fallbackTicks = 0;
    bool visible_ = false;
    bool stretchToFill_ = false;
    bool dirty = true;
    bool vsync = false;
    AudienceOverlayInfo overlay;
    std::uint64_t frameHash = 0;
    bool hasFrameHash = false;
    // The copy of the last frame offered for upload, alpha forced opaque; its buffer serves the next one.
    std::vector<std::uint32_t> opaqueFrame;
    // The language seen by the previous render; -1 until the first one.
    std::int32_t lastLanguage = -1;
};

} // namespace tavorn::display
