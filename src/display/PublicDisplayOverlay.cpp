// The Audience window's overlay: bands, close box, logo and block-font text.
#include "display/PublicDisplay.h"

#include "ui/text/Localization.h"

namespace tavorn::display {

namespace {

void setDrawColor(SDL_Renderer* renderer, OverlayColor color) {
    SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
}

SDL_FRect toSdl(const OverlayRect& rect) { return {rect.x, rect.y, rect.w, rect.h}; }

// Draws `text` as one filled square per lit dot of the block font.
void drawText(SDL_Renderer* renderer, float x, float y, int scale, const std::string& text, OverlayColor color) {
    // Empty text draws nothing and leaves the draw colour unchanged.
    if (renderer == nullptr || text.empty()) {
        return;
    }
    // Each lit dot of the block font becomes one rectangle at the given scale.
    const std::vector<OverlayRect> dots = blockTextDots(x, y, scale, text);
    std::vector<SDL_FRect> rects;
    rects.reserve(dots.size());
    for (const OverlayRect& dot : dots) {
        rects.push_back(toSdl(dot));
    }
    setDrawColor(renderer, color);
    // SDL receives no empty rectangle array; text with no lit dots draws nothing.
    if (!rects.empty()) {
        SDL_RenderFillRects(renderer, rects.data(), static_cast<int>(rects.size()));
    }
}

} // namespace

void PublicDisplay::drawAudienceOverlay(int outW, int outH) {
    // A zero-sized output draws no overlay.
    if (renderer == nullptr || outW < 1 || outH < 1) {
        return;
    }
    // The band height, padding and text scale all derive from the output height alone.
    const OverlayLayout layout = overlayLayout(outH);
    // Blending is set on every call, so overlay colours with alpha mix over the picture beneath.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

    const auto width = static_cast<float>(outW);
    const auto band = static_cast<float>(layout.bandHeight);
    // The two bands span the full width. For example, with 1080 output and a band of 60, they
    // start at y 0 and y 1020.
    const SDL_FRect bands[2] = {{0.0f, 0.0f, width, band}, {0.0f, static_cast<float>(outH) - band, width, band}};
    setDrawColor(renderer, kBandFillColor);
    SDL_RenderFillRects(renderer, bands, 2);
    setDrawColor(renderer, kBandOutlineColor);
    // The outline is drawn after the fill, so it stays visible on top.
    SDL_RenderRects(renderer, bands, 2);

    const SDL_FRect box = toSdl(closeBoxRect(outW, outH));
    setDrawColor(renderer, kCloseBoxFillColor);
    SDL_RenderFillRect(renderer, &box);
    setDrawColor(renderer, kCloseBoxLineColor);
    SDL_RenderRect(renderer, &box);
    // The cross lines stop 28% in from each side. For example, a 40-wide box gets lines from 11.2
    // to 28.8.
    const float inset = 0.28f * box.w;
    SDL_RenderLine(renderer, box.x + inset, box.y + inset, box.x + box.w - inset, box.y + box.h - inset);
    SDL_RenderLine(renderer, box.x + box.w - inset, box.y + inset, box.x + inset, box.y + box.h - inset);

    // The logo counts only when its texture exists; a failed texture leaves the place to the brand text.
    const bool hasLogo = logoTexture != nullptr && logoWidth > 0 && logoHeight > 0;
    // Without a logo, a size of zero is passed, so topTextX places the text as if no logo were
    // there.
    const int shownLogoWidth = hasLogo ? logoWidth : 0;
    const int shownLogoHeight = hasLogo ? logoHeight : 0;
    if (hasLogo) {
        const SDL_FRect logo = toSdl(logoRect(outH, logoWidth, logoHeight));
        SDL_RenderTexture(renderer, logoTexture, nullptr, &logo);
    } else {
        const auto pad = static_cast<float>(layout.pad);
        drawText(renderer, pad, pad, layout.textScale, kBrandText, kBrandTextColor);
    }

    const float textX = topTextX(outH, shownLogoWidth, shownLogoHeight);
    // Language 1 is kept; any other value draws as language 0.
    const int language = ui::activeLanguage == 1 ? 1 : 0;
    for (const OverlayTextLine& line : overlayTextLines(overlay, outW, outH, textX, language)) {
        drawText(renderer, line.x, line.y, layout.textScale, line.text, line.color);
    }
}

} // namespace tavorn::display
