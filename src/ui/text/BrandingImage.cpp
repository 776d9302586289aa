// Branding images: lookup under "assets/branding", decoding with stb_image, surfaces, textures, icon.
#include "ui/text/BrandingImage.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace tavorn::ui {

namespace {

bool pathExists(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload throws nothing; a lookup error counts as a missing file.
    return std::filesystem::exists(path, error) && !error;
}

// The executable's folder without its trailing separator, so that parent_path() is its parent.
std::filesystem::path executableFolder() {
    const char* base = SDL_GetBasePath(); // owned by the window layer
    // A null or empty base path leaves out both executable-derived folders.
    if (base == nullptr || base[0] == '\0') {
        return {};
    }
    std::filesystem::path folder(base);
    // A base path ending in a separator has an empty filename, so parent_path only drops that
    // separator: "/opt/app/" becomes "/opt/app".
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    return folder;
}

} // namespace

std::filesystem::path findBrandingAsset(std::string_view fileName) {
    const std::filesystem::path relative = std::filesystem::path("assets") / "branding" / fileName;

    // The folders are tried in the order added, so a copy beside the executable wins over one
    // under the working folder.
    std::vector<std::filesystem::path> folders;
    const std::filesystem::path exeFolder = executableFolder();
    if (!exeFolder.empty()) {
        folders.push_back(exeFolder);
        folders.push_back(exeFolder.parent_path());
    }
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    // A failed current_path, reported through the error code, only skips the working-folder
    // candidates.
    if (!error && !working.empty()) {
        folders.push_back(working);
        folders.push_back(working.parent_path());
        folders.push_back(working.parent_path().parent_path());
    }

    for (const std::filesystem::path& folder : folders) {
        std::filesystem::path candidate = folder / relative;
        if (pathExists(candidate)) {
            return candidate;
        }
    }
    return {};
}

SDL_Surface* loadBrandingSurface(std::string_view fileName) {
    const std::filesystem::path path = findBrandingAsset(fileName);
    if (path.empty()) {
        return nullptr;
    }
    std::FILE* file = std::fopen(path.generic_string().c_str(), "rb");
    if (file == nullptr) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 4 channels makes stb return R, G, B, A bytes for every pixel whatever the file
    // holds; `channels` only receives the file's own count.
    stbi_uc* pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
    // Closed right after decoding, so no later return leaves the file open.
    std::fclose(file);
    if (pixels == nullptr) {
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) {
        stbi_image_free(pixels);
        return nullptr;
    }
    // Copied row by row because the surface's pitch may be wider than width * 4 bytes; a 100-pixel
    // row is 400 bytes.
    const std::size_t rowBytes = std::size_t(width) * 4;
    auto* target = static_cast<unsigned char*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
        std::memcpy(target + std::size_t(y) * std::size_t(surface->pitch), pixels + std::size_t(y) * rowBytes,
                    rowBytes);
    }
    stbi_image_free(pixels);
    return surface;
}

SDL_Texture* loadBrandingTexture(SDL_Renderer* renderer, std::string_view fileName, int& width, int& height) {
    // Zeroed first, so every failure before decoding reports 0 by 0.
    width = 0;
    height = 0;
    if (renderer == nullptr) {
        return nullptr;
    }
    SDL_Surface* surface = loadBrandingSurface(fileName);
    if (surface == nullptr) {
        return nullptr;
    }
    // Set before texture creation, so a failed texture still reports the decoded size.
    width = surface->w;
    height = surface->h;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    // The surface is freed whether or not the texture was created.
    SDL_DestroySurface(surface);
    if (texture != nullptr) {
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
    }
    return texture;
}

bool applyOfficialWindowIcon(SDL_Window* window) {
    if (window == nullptr) {
        return false;
    }
    SDL_Surface* surface = loadBrandingSurface(kBrandingLogoFileName);
    if (surface == nullptr) {
        return false;
    }
    // The surface is freed right after the call, whether or not the window took it.
    const bool accepted = SDL_SetWindowIcon(window, surface);
    SDL_DestroySurface(surface);
    return accepted;
}

} // namespace tavorn::ui
