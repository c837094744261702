// Text output: the window's font drawn as Liberation Sans Bold without anti-aliasing, in
// one palette index, with a transparent background.
#include "objects.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>

namespace {

constexpr int kDotsPerInch = 96;
constexpr const char* kFontFile = "LiberationSans-Bold.ttf";

// The fonts opened so far, by point size; closed when the process ends normally.
struct FontCache {
    std::map<int, TTF_Font*> fonts;
    ~FontCache() { Close(); }
    void Close() {
        for (auto& [size, font] : fonts) TTF_CloseFont(font);
        fonts.clear();
        if (TTF_WasInit()) TTF_Quit();
    }
};

FontCache g_fonts;
std::map<int, int32_t> g_averageWidths;  // by point size

TTF_Font* FontOfSize(int pointSize) {
    if (auto found = g_fonts.fonts.find(pointSize); found != g_fonts.fonts.end()) return found->second;
    if (!TTF_WasInit() && TTF_Init() != 0)
        RaiseError(E_FAIL_CODE, std::string("cannot start text output: ") + TTF_GetError());
    TTF_Font* font = TTF_OpenFontDPI(text::FontPath().c_str(), pointSize, kDotsPerInch, kDotsPerInch);
    if (!font) RaiseError(E_FAIL_CODE, "cannot open the font " + text::FontPath() + ": " + TTF_GetError());
    // The old text output neither kerned nor smoothed: glyphs sit at their own advances.
    TTF_SetFontKerning(font, 0);
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    g_fonts.fonts[pointSize] = font;
    return font;
}

// The average character width as the old platform reports it for TrueType fonts: the
// font's own average width (OS/2 xAvgCharWidth) scaled to the pixel size and rounded.
int32_t MeasureAverageWidth(int pointSize) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) RaiseError(E_FAIL_CODE, "cannot start FreeType");
    FT_Face face = nullptr;
    int32_t width = 0;
    if (FT_New_Face(library, text::FontPath().c_str(), 0, &face) == 0) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const double pixelsPerEm = pointSize * double(kDotsPerInch) / 72.0;
        if (os2 && face->units_per_EM > 0)
            width = int32_t(std::nearbyint(os2->xAvgCharWidth * pixelsPerEm / face->units_per_EM));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (width <= 0) RaiseError(E_FAIL_CODE, "cannot read the average character width of " + text::FontPath());
    return width;
}

}  // namespace

namespace text {

std::string FontPath() { return process::ExecutableFolder() + "/" + kFontFile; }

void Draw(PixelBuffer& target, int32_t x, int32_t y, const std::string& message, const StdFont& font, uint8_t index) {
    if (message.empty()) return;
    SDL_Surface* glyphs = TTF_RenderUTF8_Solid(FontOfSize(font.Size), message.c_str(), SDL_Color{255, 255, 255, 255});
    if (!glyphs) RaiseError(E_FAIL_CODE, std::string("text output failed: ") + TTF_GetError());
    // Written pixel by pixel as the palette index: a blit between two 8-bit surfaces
    // would remap colours through their palettes.
    for (int row = 0; row < glyphs->h; ++row) {
        const int32_t ty = y + row;
        if (ty < 0 || ty >= target.height) continue;
        const auto* line = static_cast<const uint8_t*>(glyphs->pixels) + size_t(row) * glyphs->pitch;
        for (int col = 0; col < glyphs->w; ++col) {
            const int32_t tx = x + col;
            if (line[col] != 0 && tx >= 0 && tx < target.width) target.data[size_t(ty) * target.width + tx] = index;
        }
    }
    SDL_FreeSurface(glyphs);
}

int32_t AverageCharWidth(const StdFont& font) {
    auto found = g_averageWidths.find(font.Size);
    if (found == g_averageWidths.end())
        found = g_averageWidths.emplace(font.Size, MeasureAverageWidth(font.Size)).first;
    return found->second;
}

void Shutdown() { g_fonts.Close(); }

}  // namespace text
