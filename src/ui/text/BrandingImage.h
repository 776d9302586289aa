// Branding images: finding the logo under "assets/branding" and handing it out as surface, texture or icon.
#pragma once

#include <filesystem>
#include <string_view>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace tavorn::ui {

inline constexpr std::string_view kBrandingLogoFileName = "tavorn-cdg-lirovo-logo-transparent.png";

// First existing "assets/branding/<fileName>" under the executable's folder, its parent, the working
// folder, its parent and its grandparent; an empty path when none exists. Any thread; prints nothing.
std::filesystem::path findBrandingAsset(std::string_view fileName);

// The decoded image as an ABGR8888 (RGBA bytes) surface with straight alpha, owned by the caller; null
// on any failure. Main thread.
SDL_Surface* loadBrandingSurface(std::string_view fileName);

// A linear-scaled texture of `renderer` and the image's size; null (sizes 0 unless the image decoded)
// on any failure. The caller destroys the texture. Main thread.
SDL_Texture* loadBrandingTexture(SDL_Renderer* renderer, std::string_view fileName, int& width, int& height);

// Sets the logo as `window`'s icon; true when the window layer accepted it. Main thread.
bool applyOfficialWindowIcon(SDL_Window* window);

} // namespace tavorn::ui
