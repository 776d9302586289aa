/*
 * Covers finding, decoding and loading the program's branding images. Each test runs in a fresh
 * temporary tree whose deepest folder is the working folder. The lookup tries the executable's
 * folder first, then the working folder and each parent. The loaders turn each tested PNG colour
 * type into RGBA surfaces or textures, and return null, with sizes reset to zero, for files that
 * are missing or unreadable.
 */
#include "ui/text/BrandingImage.h"

#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using tavorn::ui::findBrandingAsset;
using tavorn::ui::loadBrandingSurface;
using tavorn::ui::loadBrandingTexture;

namespace fs = std::filesystem;

namespace {

// A fresh tree root/a/b/c with the working folder moved to c for the test's duration.
class BrandingTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // A random number in the name keeps runs that share the temporary folder out of each
        // other's trees.
        root = fs::path(TAVORN_TEST_TMP) / ("branding-" + std::to_string(seed()));
        deepest = root / "a" / "b" / "c";
        fs::create_directories(deepest);
        previous = fs::current_path();
        fs::current_path(deepest);
    }
    // The working folder is restored before the tree is removed, so the process is not left in a
    // deleted folder. Files placed outside the tree are listed in cleanup and removed one by one,
    // with errors ignored.
    void TearDown() override {
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(root, ignored);
        for (const fs::path& extra : cleanup) {
            fs::remove(extra, ignored);
        }
    }

    // This creates the folder but not the file; callers write the file, or create a directory at
    // the returned path.
    static fs::path brandingFile(const fs::path& base, const std::string& name) {
        const fs::path folder = base / "assets" / "branding";
        fs::create_directories(folder);
        return folder / name;
    }

    // Writes an image of `channels` channels whose pixel i has every channel byte equal to i * 10.
    static void writePng(const fs::path& path, int width, int height, int channels) {
        // Rows are packed at width * channels bytes, the stride passed below. A 5 x 3 image has 15
        // pixels, whose values reach only 140, so no byte wraps.
        std::vector<unsigned char> pixels(std::size_t(width) * height * channels);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<unsigned char>((i / channels) * 10);
        }
        ASSERT_NE(stbi_write_png(path.string().c_str(), width, height, channels, pixels.data(), width * channels), 0);
    }

    fs::path root;
    fs::path deepest;
    fs::path previous;
    std::vector<fs::path> cleanup;
};

} // namespace

TEST_F(BrandingTree, LookupOrderExecutableFolderThenWorkingFolderUpwards) {
    // The name carries the tree's random suffix, so no file left by another run matches and the
    // first lookup finds nothing.
    const std::string name = "lookup-" + root.filename().string() + ".png";
    EXPECT_TRUE(findBrandingAsset(name).empty());

    // Copies are added ever nearer the working folder, and each time the lookup switches to the
    // nearest, so it searches upward from the working folder.
    const fs::path grandparent = brandingFile(root / "a", name);
    std::ofstream(grandparent) << "x";
    EXPECT_EQ(findBrandingAsset(name), deepest.parent_path().parent_path() / "assets" / "branding" / name);

    std::ofstream(brandingFile(root / "a" / "b", name)) << "x";
    EXPECT_EQ(findBrandingAsset(name), deepest.parent_path() / "assets" / "branding" / name);

    std::ofstream(brandingFile(deepest, name)) << "x";
    EXPECT_EQ(findBrandingAsset(name), deepest / "assets" / "branding" / name);

    // The executable's own folder comes before all of them.
    const char* base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    const fs::path besideExecutable = brandingFile(fs::path(base), name);
    // The file is recorded before it is written, so TearDown removes it even if a check below
    // fails.
    cleanup.push_back(besideExecutable);
    std::ofstream(besideExecutable) << "x";
    // The paths are compared with equivalent rather than ==, since both can name the same file
    // with different spelling.
    EXPECT_TRUE(fs::equivalent(findBrandingAsset(name), besideExecutable));
}

TEST_F(BrandingTree, DecodesEveryColourTypeToStraightRgba) {
    struct Case {
        const char* name;
        int channels;
    } cases[] = {{"grey.png", 1}, {"grey-alpha.png", 2}, {"rgb.png", 3}, {"rgba.png", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePng(brandingFile(deepest, c.name), 5, 3, c.channels);
        SDL_Surface* surface = loadBrandingSurface(c.name);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->w, 5);
        EXPECT_EQ(surface->h, 3);
        EXPECT_EQ(surface->format, SDL_PIXELFORMAT_ABGR8888);
        // pixel 7 is row 1, column 2
        const auto* row = static_cast<const unsigned char*>(surface->pixels) + surface->pitch;
        const unsigned char* pixel = row + 2 * 4;
        EXPECT_EQ(pixel[0], 70);
        EXPECT_EQ(pixel[1], 70);
        EXPECT_EQ(pixel[2], 70);
        EXPECT_EQ(pixel[3], (c.channels == 2 || c.channels == 4) ? 70 : 255);
        SDL_DestroySurface(surface);
    }

    // An indexed-colour PNG, made by ImageMagick when it is at hand.
    const fs::path palette = brandingFile(deepest, "palette.png");
    const std::string command = "convert -size 4x4 xc:'#336699' PNG8:'" + palette.string() + "' >/dev/null 2>&1";
    // A failing or absent command makes std::system return non-zero, and the indexed-colour check
    // is then skipped.
    if (std::system(command.c_str()) == 0) {
        SDL_Surface* surface = loadBrandingSurface("palette.png");
        ASSERT_NE(surface, nullptr);
        const auto* pixel = static_cast<const unsigned char*>(surface->pixels);
        EXPECT_EQ(pixel[0], 0x33);
        EXPECT_EQ(pixel[1], 0x66);
        EXPECT_EQ(pixel[2], 0x99);
        EXPECT_EQ(pixel[3], 255);
        SDL_DestroySurface(surface);
    }
}

TEST_F(BrandingTree, MissingOrBrokenImagesGiveNull) {
    // Three files that cannot be decoded: an empty file, bytes that are not a valid image, and a
    // directory under an image's name.
    std::ofstream(brandingFile(deepest, "empty.png"));
    std::ofstream(brandingFile(deepest, "broken.png")) << "\x89PNG\r\n\x1a\n not really";
    fs::create_directories(brandingFile(deepest, "folder.png"));
    for (const char* name : {"absent.png", "empty.png", "broken.png", "folder.png"}) {
        EXPECT_EQ(loadBrandingSurface(name), nullptr) << name;
    }

    // A software renderer: no video driver needed.
    SDL_Surface* target = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr);
    // The sizes start at 9 so the check shows that the failed load set them to 0.
    int width = 9;
    int height = 9;
    EXPECT_EQ(loadBrandingTexture(renderer, "broken.png", width, height), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(target);

    EXPECT_FALSE(tavorn::ui::applyOfficialWindowIcon(nullptr));
}

TEST_F(BrandingTree, TextureHasTheImageSizeAndLinearScaling) {
    writePng(brandingFile(deepest, "logo.png"), 7, 4, 4);
    int width = 5;
    int height = 5;
    EXPECT_EQ(loadBrandingTexture(nullptr, "logo.png", width, height), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    SDL_Surface* target = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr);
    SDL_Texture* texture = loadBrandingTexture(renderer, "logo.png", width, height);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 4);
    // The mode starts at a different value so the check shows that the call wrote it.
    SDL_ScaleMode mode = SDL_SCALEMODE_NEAREST;
    ASSERT_TRUE(SDL_GetTextureScaleMode(texture, &mode));
    EXPECT_EQ(mode, SDL_SCALEMODE_LINEAR);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(target);
}

TEST_F(BrandingTree, ShippedLogoDecodesWithTransparency) {
    // The working folder is set to the source tree so the lookup finds the logo; TearDown restores
    // the previous folder.
    fs::current_path(TAVORN_SOURCE_DIR); // the repository's own assets folder
    SDL_Surface* surface = loadBrandingSurface(tavorn::ui::kBrandingLogoFileName);
    ASSERT_NE(surface, nullptr);
    EXPECT_GT(surface->w, 0);
    const auto* corner = static_cast<const unsigned char*>(surface->pixels);
    EXPECT_EQ(corner[3], 0) << "the corner of the logo is transparent";
    SDL_DestroySurface(surface);
}

TEST_F(BrandingTree, WindowIconFromTheLogo) {
    // The X11 driver is forced below, so without a display the test is skipped rather than failing
    // to initialise.
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display (DISPLAY unset)";
    }
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("icon", 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // No assets exist under the working folder yet, so the call fails before the move into the
    // source tree and succeeds after it.
    EXPECT_FALSE(tavorn::ui::applyOfficialWindowIcon(window)) << "no assets under the working folder yet";
    fs::current_path(TAVORN_SOURCE_DIR);
    EXPECT_TRUE(tavorn::ui::applyOfficialWindowIcon(window)) << SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
}
