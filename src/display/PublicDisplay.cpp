// The Audience window: creation, monitor and window mode, events, frame upload and redraw.
#include "display/PublicDisplay.h"

#include "ui/text/BrandingImage.h"
#include "ui/text/Localization.h"

#include <algorithm>
#include <cstdio>

namespace tavorn::display {

namespace {

constexpr const char* kLogoFileName = "tavorn-cdg-lirovo-logo-transparent.png";
constexpr std::uint64_t kHashStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kHashPrime = 0x100000001B3ull;

// A null window reads as having no flag set, so callers can ask about a window that was never
// created or was already destroyed.
bool windowHasFlag(SDL_Window* window, SDL_WindowFlags flag) {
    return window != nullptr && (SDL_GetWindowFlags(window) & flag) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Geometry rules
// ---------------------------------------------------------------------------------------------------

OverlayRect pictureRect(int outputWidth, int outputHeight, int textureWidth, int textureHeight, bool stretchToFill) {
    // The picture area lies between the top and bottom bands. Its height is kept at least 1, so
    // the aspect comparison below never divides by zero, even when the bands fill the whole
    // output.
    const int band = overlayLayout(outputHeight).bandHeight;
    const auto outW = static_cast<float>(outputWidth);
    const auto areaH = static_cast<float>(std::max(1, outputHeight - 2 * band));
    const auto top = static_cast<float>(band);
    // When stretching, or when the texture size is unknown, the picture fills the whole band-free
    // area, whatever its shape.
    if (stretchToFill || textureWidth <= 0 || textureHeight <= 0) {
        return {0.0f, top, outW, areaH};
    }
    const float aspect = static_cast<float>(textureWidth) / static_cast<float>(textureHeight);
    // An area wider than the picture gets bars left and right. For example, with 1920x1080 output,
    // a band of 60 and a 300x216 texture: the area is 960 high, the aspect is 1.389, and 1920/960
    // = 2 > 1.389. So the width is 1333.3 and x is 293.3.
    if (outW / areaH > aspect) {
        const float width = aspect * areaH;
        return {(outW - width) / 2.0f, top, width, areaH};
    }
    // Otherwise the bars go above and below. For example, with 800x1000 output, a band of 50 and
    // the same texture: the area is 900 high, and 800/900 = 0.889 < 1.389. So the height is 576
    // and the top is 50 + 162 = 212.
    const float height = outW / aspect;
    return {0.0f, top + (areaH - height) / 2.0f, outW, height};
}

int clampDisplayIndex(int index, int displayCount) {
    // With no displays, 0 comes back, so the result is never negative. Otherwise, for example,
    // index 5 with 2 displays gives 1, and -3 gives 0.
    if (displayCount <= 0) {
        return 0;
    }
    return std::clamp(index, 0, displayCount - 1);
}

int centredWindowCoordinate(int boundsStart, int boundsSize, int size) {
    // For example, a 960-wide window on a monitor starting at 1920 and 1920 wide has 960 spare,
    // giving 2400. A window as large as the monitor or larger, or one leaving a single pixel, is
    // pinned to the span's start rather than given a negative offset.
    const int spare = boundsSize - size;
    return spare >= 2 ? boundsStart + spare / 2 : boundsStart;
}

std::uint64_t frameChangeHash(const std::vector<std::uint32_t>& frame, int width, int height) {
    std::uint64_t h = kHashStart;
    // Width and height are folded in before the pixels, so the same words read as a different size
    // give a different hash. Unsigned arithmetic wraps each multiply modulo 2^64.
    h = (h ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(width))) * kHashPrime;
    h = (h ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(height))) * kHashPrime;
    // Every element of the vector is hashed, including any past width x height.
    for (const std::uint32_t pixel : frame) {
        h = (h ^ static_cast<std::uint64_t>(pixel)) * kHashPrime;
    }
    return h;
}

// ---------------------------------------------------------------------------------------------------
// Lifetime
// ---------------------------------------------------------------------------------------------------

PublicDisplay::~PublicDisplay() { destroy(); }

bool PublicDisplay::create() {
    // Repeated calls keep the existing window. Because a renderer failure below destroys the
    // window again, an existing window always has its renderer.
    if (window != nullptr) {
        return true;
    }
    // The window starts hidden; only setVisible shows it.
    window = SDL_CreateWindow(kAudienceWindowTitle, kDefaultWindowWidth, kDefaultWindowHeight,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (window == nullptr) {
        return false;
    }
    // The audience screen never takes the keyboard away from the operator window.
    SDL_SetWindowFocusable(window, false);
    renderer = SDL_CreateRenderer(window, nullptr);
    // Window and renderer either both exist or neither does, which lets later methods test just
    // one of them.
    if (renderer == nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    vsync = SDL_SetRenderVSync(renderer, 1);
    // A missing VSync is only logged; the window still works without it.
    if (!vsync) {
        std::fprintf(stderr, "Audience renderer could not enable VSync: %s\n", SDL_GetError());
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // If loading fails, logoTexture stays null and the overlay draws the brand text in its place.
    logoTexture = ui::loadBrandingTexture(renderer, kLogoFileName, logoWidth, logoHeight);

    // One black frame is presented at once, so whatever the window first shows is black.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    // Dirty forces the next render() to draw the full picture with the overlay.
    dirty = true;
    return true;
}

void PublicDisplay::destroy() {
    // The textures are released before the renderer they were made with, and the renderer before
    // its window. Each pointer is nulled, so the destructor running after an explicit destroy()
    // finds nothing left to release.
    if (logoTexture != nullptr) {
        SDL_DestroyTexture(logoTexture);
        logoTexture = nullptr;
    }
    if (frameTexture != nullptr) {
        SDL_DestroyTexture(frameTexture);
        frameTexture = nullptr;
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    fullscreen_ = false;
    fullscreenFallback = false;
    fallbackTicks = 0;
    visible_ = false;
    stretchToFill_ = false;
    vsync = false;
    hasFrameHash = false;
    // Swapping with an empty vector gives its memory back, which clear() alone would keep.
    std::vector<std::uint32_t>().swap(opaqueFrame);
    textureWidth = 0;
    textureHeight = 0;
    logoWidth = 0;
    logoHeight = 0;
    dirty = true;
    overlay = AudienceOverlayInfo{};
}

// ---------------------------------------------------------------------------------------------------
// Monitor and window mode
// ---------------------------------------------------------------------------------------------------

std::vector<std::string> PublicDisplay::displayNames() const {
    std::vector<std::string> names;
    int count = 0;
    // If the display list cannot be read, the list comes back empty. The array SDL returns is
    // released with SDL_free.
    SDL_DisplayID* displays = SDL_GetDisplays(&count);
    if (displays == nullptr) {
        return names;
    }
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetDisplayName(displays[i]);
        // The entries follow SDL's order, so a list position matches the index setDisplayIndex
        // takes.
        names.emplace_back(name != nullptr && name[0] != '\0' ? name : "Display");
    }
    SDL_free(displays);
    return names;
}

bool PublicDisplay::selectedDisplayBounds(SDL_Rect& bounds) {
    int count = 0;
    SDL_DisplayID* displays = SDL_GetDisplays(&count);
    if (displays == nullptr || count <= 0) {
        SDL_free(displays);
        return false;
    }
    // The clamped index is written back. For example, index 2 with 2 monitors becomes 1, so a
    // stale choice after a monitor is unplugged settles on the last one.
    displayIndex_ = clampDisplayIndex(displayIndex_, count);
    const bool ok = SDL_GetDisplayBounds(displays[displayIndex_], &bounds);
    SDL_free(displays);
    return ok;
}

void PublicDisplay::rememberWindowedGeometry() {
    // Geometry is recorded only while windowed, since a full-screen window's position and size are
    // the monitor's, not the operator's.
    if (window == nullptr || windowHasFlag(window, SDL_WINDOW_FULLSCREEN)) {
        return;
    }
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    // A failed query or a zero size leaves the previous record untouched.
    if (SDL_GetWindowPosition(window, &x, &y) && SDL_GetWindowSize(window, &w, &h) && w > 0 && h > 0) {
        windowedX = x;
        windowedY = y;
        windowedWidth = w;
        windowedHeight = h;
        hasWindowedGeometry = true;
    }
}

// Nothing changes while there is no window or no readable monitor bounds; the index is clamped
// through selectedDisplayBounds.
void PublicDisplay::applyWindowMode() {
    SDL_Rect bounds{};
    if (window == nullptr || !selectedDisplayBounds(bounds)) {
        return;
    }
    if (fullscreen_) {
        // Any real full-screen state is left first, so the move and resize below apply to a plain
        // window on the selected monitor.
        if (windowHasFlag(window, SDL_WINDOW_FULLSCREEN)) {
            SDL_SetWindowFullscreen(window, false);
        }
        SDL_SetWindowAlwaysOnTop(window, true);
        SDL_SetWindowBordered(window, false);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        // Waiting for the move and resize to settle puts the full-screen request on the monitor
        // the window now covers.
        SDL_SyncWindow(window);
        // Desktop full screen: the monitor keeps its own resolution.
        bool accepted = SDL_SetWindowFullscreenMode(window, nullptr) && SDL_SetWindowFullscreen(window, true);
        // A hidden window is not checked, so its request counts as accepted; render() takes it up
        // again once the window is visible but still lacks the flag.
        if (accepted && visible_) {
            // The request is asynchronous: one the desktop never carries out (no window manager)
            // counts as refused, so that render() retries it every two seconds, not on every frame.
            SDL_SyncWindow(window);
            accepted = windowHasFlag(window, SDL_WINDOW_FULLSCREEN);
        }
        if (accepted) {
            fullscreenFallback = false;
            fallbackTicks = 0;
        } else {
            // Cover the monitor as a plain borderless window; render() retries the real state later.
            fullscreenFallback = true;
            // This is the start of the retry interval that render() measures against
            // kFullscreenRetryMs.
            fallbackTicks = SDL_GetTicks();
            SDL_SetWindowBordered(window, false);
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
        }
        if (minimised()) {
            SDL_RestoreWindow(window);
        }
        if (visible_) {
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
        }
    } else {
        // A request the desktop never carried out is withdrawn too, so that it cannot land later.
        if (fullscreenFallback || windowHasFlag(window, SDL_WINDOW_FULLSCREEN)) {
            SDL_SetWindowFullscreen(window, false);
        }
        fullscreenFallback = false;
        fallbackTicks = 0;
        SDL_SetWindowAlwaysOnTop(window, true);
        SDL_SetWindowBordered(window, true);
        // The size is set before the position. Without remembered geometry, the default size goes
        // 40 pixels in from the monitor's corner, for example to 1960,40 on a monitor at 1920,0.
        if (hasWindowedGeometry) {
            SDL_SetWindowSize(window, windowedWidth, windowedHeight);
            SDL_SetWindowPosition(window, windowedX, windowedY);
        } else {
            SDL_SetWindowSize(window, kDefaultWindowWidth, kDefaultWindowHeight);
            SDL_SetWindowPosition(window, bounds.x + kWindowedOffsetFromMonitor, bounds.y + kWindowedOffsetFromMonitor);
        }
    }
    dirty = true;
}

void PublicDisplay::moveToSelectedDisplay() {
    if (window == nullptr) {
        return;
    }
    // Full screen is rebuilt by applyWindowMode, which covers the newly selected monitor.
    if (fullscreen_) {
        applyWindowMode();
        return;
    }
    SDL_Rect bounds{};
    if (!selectedDisplayBounds(bounds)) {
        return;
    }
    int w = 0;
    int h = 0;
    // If the size cannot be read, the default size is centred and recorded instead.
    if (!SDL_GetWindowSize(window, &w, &h)) {
        w = kDefaultWindowWidth;
        h = kDefaultWindowHeight;
    }
    const int x = centredWindowCoordinate(bounds.x, bounds.w, w);
    const int y = centredWindowCoordinate(bounds.y, bounds.h, h);
    SDL_SetWindowPosition(window, x, y);
    // The centred place becomes the remembered windowed geometry, so leaving full screen later
    // returns here.
    windowedX = x;
    windowedY = y;
    windowedWidth = w;
    windowedHeight = h;
    hasWindowedGeometry = true;
    dirty = true;
}

bool PublicDisplay::minimised() const { return windowHasFlag(window, SDL_WINDOW_MINIMIZED); }

// ---------------------------------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------------------------------

void PublicDisplay::setVisible(bool on) {
    // The window is created on first use, even for a request to hide.
    if (window == nullptr && !create()) {
        return;
    }
    if (on == visible_) {
        return;
    }
    if (!on) {
        // visible_ is cleared before hiding, so render() stops enforcing full screen at once.
        visible_ = false;
        SDL_HideWindow(window);
        return;
    }
    // visible_ is still false here, so applyWindowMode neither checks the full-screen flag nor
    // shows the window; showing happens below.
    applyWindowMode();
    SDL_SetWindowAlwaysOnTop(window, true);
    // A picture is ready before the window maps, so the audience never sees an empty window.
    if (renderer != nullptr) {
        drawPicture();
    }
    // If showing fails, visible_ stays false, so a later setVisible(true) tries again.
    if (!SDL_ShowWindow(window)) {
        return;
    }
    SDL_SyncWindow(window);
    SDL_RaiseWindow(window);
    visible_ = true;
    dirty = true;
    // The second draw follows the sync, so it uses the size of the window as actually mapped.
    drawPicture();
}

void PublicDisplay::setFullscreen(bool on) {
    if (window == nullptr && !create()) {
        return;
    }
    if (on == fullscreen_) {
        return;
    }
    if (on) {
        // Recorded before fullscreen_ changes, while the window is still in windowed form.
        rememberWindowedGeometry();
    }
    fullscreen_ = on;
    applyWindowMode();
    if (visible_) {
        // After the mode change settles, the picture is redrawn at the new output size.
        SDL_SyncWindow(window);
        dirty = true;
        drawPicture();
    }
}

void PublicDisplay::setDisplayIndex(int index) {
    // Only negative values are fixed here; too large an index is clamped against the live monitor
    // count in selectedDisplayBounds. While the window is hidden, only the stored index changes.
    index = std::max(0, index);
    if (index == displayIndex_) {
        return;
    }
    displayIndex_ = index;
    if (visible_ && window != nullptr) {
        moveToSelectedDisplay();
        SDL_SyncWindow(window);
        dirty = true;
        drawPicture();
    }
}

void PublicDisplay::setStretchToFill(bool on) {
    // Only a real change marks the window dirty, so repeated calls with the same value cause no
    // redraw.
    if (on != stretchToFill_) {
        stretchToFill_ = on;
        dirty = true;
    }
}

void PublicDisplay::setOverlayInfo(const AudienceOverlayInfo& info) {
    if (info == overlay) {
        return;
    }
    overlay = info;
    dirty = true;
}

void PublicDisplay::raiseToFront() {
    if (window == nullptr || !visible_) {
        return;
    }
    // Only a full-screen window is restored from minimised here; a minimised windowed one is only
    // raised.
    if (fullscreen_ && minimised()) {
        SDL_RestoreWindow(window);
    }
    SDL_SetWindowAlwaysOnTop(window, true);
    SDL_RaiseWindow(window);
    SDL_SyncWindow(window);
}

// ---------------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------------

void PublicDisplay::handleEvent(const SDL_Event& event) {
    if (window == nullptr) {
        return;
    }
    // Events for other windows, such as the operator window, are ignored by comparing against this
    // ID.
    const SDL_WindowID id = SDL_GetWindowID(window);
    if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        if (event.button.windowID != id || event.button.button != SDL_BUTTON_LEFT) {
            return;
        }
        int outW = 0;
        int outH = 0;
        int winW = 0;
        int winH = 0;
        // Each size is floored at 1 so the scale below never divides by zero. For example, a
        // 960x540 window with 1920x1080 output maps a click at 900,20 to 1800,40.
        if (renderer != nullptr) {
            SDL_GetRenderOutputSize(renderer, &outW, &outH);
        }
        SDL_GetWindowSize(window, &winW, &winH);
        outW = std::max(1, outW);
        outH = std::max(1, outH);
        winW = std::max(1, winW);
        winH = std::max(1, winH);
        // Mouse positions are in window units; the close box is laid out in output pixels.
        const float px = event.button.x * static_cast<float>(outW) / static_cast<float>(winW);
        const float py = event.button.y * static_cast<float>(outH) / static_cast<float>(winH);
        if (closeBoxContains(outW, outH, px, py)) {
            // The close box only hides the window; the window, renderer and textures stay for the
            // next show.
            setVisible(false);
        }
        return;
    }
    // The event's window fields are read only after the type is known to be a window event.
    if (event.type < SDL_EVENT_WINDOW_FIRST || event.type > SDL_EVENT_WINDOW_LAST || event.window.windowID != id) {
        return;
    }
    switch (event.type) {
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
        setVisible(false);
        break;
    case SDL_EVENT_WINDOW_SHOWN:
    case SDL_EVENT_WINDOW_EXPOSED:
    case SDL_EVENT_WINDOW_MOVED:
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
    case SDL_EVENT_WINDOW_RESTORED:
    case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED:
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
        // These only mark the window dirty; the drawing itself happens in render() or present().
        dirty = true;
        break;
    case SDL_EVENT_WINDOW_MINIMIZED:
        // A full-screen audience screen does not stay minimised.
        if (fullscreen_ && visible_) {
            SDL_RestoreWindow(window);
            // Restoring alone may leave the window off its monitor, so the full-screen layout is
            // applied again.
            applyWindowMode();
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
            SDL_SyncWindow(window);
        }
        dirty = true;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Frame upload and redraw
// ---------------------------------------------------------------------------------------------------

void PublicDisplay::ensureTexture(int width, int height) {
    // A zero or negative size makes no texture.
    if (renderer == nullptr || width < 1 || height < 1) {
        return;
    }
    // The texture is kept when the size matches, so same-sized frames reuse it.
    if (frameTexture != nullptr && textureWidth == width && textureHeight == height) {
        return;
    }
    if (frameTexture != nullptr) {
        SDL_DestroyTexture(frameTexture);
    }
    // ARGB8888 matches the 0x00RRGGBB words updateFrame uploads once their top byte is set.
    frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (frameTexture == nullptr) {
        // After a failure, frameTexture is already gone and the size is zeroed, so drawPicture
        // shows no picture.
        textureWidth = 0;
        textureHeight = 0;
        return;
    }
    // Nearest scaling turns each source pixel into a solid block instead of blurring it.
    SDL_SetTextureScaleMode(frameTexture, SDL_SCALEMODE_NEAREST);
    textureWidth = width;
    textureHeight = height;
    // A new texture holds no picture yet, so the next frame must upload even if its hash matches
    // the old one.
    hasFrameHash = false;
    dirty = true;
}

void PublicDisplay::updateFrame(const std::vector<std::uint32_t>& frame, int width, int height) {
    if (renderer == nullptr || frame.empty() || width < 1 || height < 1) {
        return;
    }
    // The count is computed in size_t, so large sizes do not overflow int. For example, 300x216
    // gives 64800.
    const auto pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A frame shorter than its stated size would be read past its end.
    if (frame.size() < pixelCount) {
        return;
    }
    ensureTexture(width, height);
    if (frameTexture == nullptr) {
        return;
    }
    const std::uint64_t hash = frameChangeHash(frame, width, height);
    // An identical frame at the same size skips the copy and the upload.
    if (hasFrameHash && hash == frameHash && textureWidth == width && textureHeight == height) {
        return;
    }
    // The copy reuses the previous one's buffer, so a changed frame no larger than one seen before costs no
    // allocation.
    opaqueFrame.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(pixelCount));
    for (std::uint32_t& pixel : opaqueFrame) {
        // Setting the top byte makes the picture draw opaque whatever the incoming words held
        // there.
        pixel |= 0xFF000000u;
    }
    // Each row is width x 4 bytes. The hash is stored only after a successful upload, so a failed
    // one is tried again with the next identical frame.
    if (SDL_UpdateTexture(frameTexture, nullptr, opaqueFrame.data(), width * 4)) {
        frameHash = hash;
        hasFrameHash = true;
        dirty = true;
    }
}

void PublicDisplay::clearFrame() {
    // Without an uploaded frame, clearing changes nothing and marks nothing dirty.
    if (frameTexture == nullptr) {
        return;
    }
    SDL_DestroyTexture(frameTexture);
    frameTexture = nullptr;
    textureWidth = 0;
    textureHeight = 0;
    hasFrameHash = false;
    dirty = true;
}

void PublicDisplay::drawPicture() {
    // Each frame is drawn whole: black, then the picture, then the overlay on top, then the
    // present.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    int outW = 0;
    int outH = 0;
    if (!SDL_GetRenderOutputSize(renderer, &outW, &outH)) {
        // If the output size cannot be read, the picture is skipped and drawAudienceOverlay
        // returns early, so a black frame is presented.
        outW = 0;
        outH = 0;
    }
    if (frameTexture != nullptr && textureWidth > 0 && textureHeight > 0 && outW > 0 && outH > 0) {
        const OverlayRect area = pictureRect(outW, outH, textureWidth, textureHeight, stretchToFill_);
        const SDL_FRect dst{area.x, area.y, area.w, area.h};
        SDL_RenderTexture(renderer, frameTexture, nullptr, &dst);
    }
    drawAudienceOverlay(outW, outH);
    SDL_RenderPresent(renderer);
    dirty = false;
}

void PublicDisplay::present(bool force) {
    if (renderer == nullptr) {
        return;
    }
    // Forcing draws even while minimised; otherwise only a dirty, visible-size window draws.
    if (force || (dirty && !minimised())) {
        drawPicture();
    }
}

void PublicDisplay::render() {
    // A hidden window is neither enforced nor drawn.
    if (renderer == nullptr || !visible_) {
        return;
    }
    if (fullscreen_) {
        if (minimised()) {
            SDL_RestoreWindow(window);
            applyWindowMode();
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
            SDL_SyncWindow(window);
        } else if (!windowHasFlag(window, SDL_WINDOW_FULLSCREEN) &&
                   (!fullscreenFallback || SDL_GetTicks() - fallbackTicks >= kFullscreenRetryMs)) {
            // A lost full-screen state is taken back at once, a refused one every two seconds.
            applyWindowMode();
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
            SDL_SyncWindow(window);
        }
    }
    const std::int32_t language = ui::activeLanguage;
    // The first render only records the language, with no forced redraw.
    if (lastLanguage < 0) {
        lastLanguage = language;
    }
    // A language change redraws at once, even when not dirty and even while minimised.
    if (language != lastLanguage) {
        lastLanguage = language;
        drawPicture();
        return;
    }
    // Otherwise the window draws only when something marked it dirty, and never while minimised.
    if (dirty && !minimised()) {
        drawPicture();
    }
}

} // namespace tavorn::display
