// SPDX-License-Identifier: GPL-3.0-or-later
// Text output: the window's font drawn as Liberation Sans Bold without anti-aliasing, in
// one palette index, with a transparent background. The outlines are hinted for one-bit
// output (FreeType's mono target), as small bold text was on the old platform: the stems
// come out two pixels wide instead of one or two.
//
// The pixels are SDL_ttf's solid rendering of the line. Printable ASCII is drawn from a
// cache made once per font size: each glyph as SDL_ttf renders it alone, and the advance
// from each glyph to the next as SDL_ttf's shaping places it (it applies the font's pair
// kerning), so a line costs no rendering and no allocation. Anything else goes through
// SDL_ttf's own line rendering.
#include "text.h"
#include "executable.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include <hb-ft.h>
#include <hb.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

namespace {

constexpr int kDotsPerInch = 96;
constexpr const char* kFontFile = "LiberationSans-Bold.ttf";
constexpr char kFirstCached = ' ', kLastCached = '~';
constexpr int kCached = kLastCached - kFirstCached + 1;
constexpr int kLineEnd = kCached;  // the column of a glyph's advance at the end of the line

struct GlyphPixel {
    int16_t dx, dy;  // from the glyph's pen position and the line's top
};

struct Glyph {
    int32_t left = 0;  // how far right of its pen position the glyph begins (may be negative)
    std::vector<GlyphPixel> pixels;
};

struct CachedFont {
    TTF_Font* font = nullptr;
    Glyph glyphs[kCached];
    int32_t advance[kCached][kCached + 1] = {};  // in 1/64 pixel, to the next glyph or the line's end
};

bool Cached(char c) { return c >= kFirstCached && c <= kLastCached; }

// The fonts opened so far, by point size; closed by text::Shutdown as the process ends.
struct FontCache {
    std::map<int, std::unique_ptr<CachedFont>> fonts;
    void Close() {
        for (auto& [size, cached] : fonts) TTF_CloseFont(cached->font);
        fonts.clear();
        if (TTF_WasInit()) TTF_Quit();
    }
};

// Never destroyed, so no exit frees a glyph another thread is drawing.
FontCache& gFonts = *new FontCache;
std::map<int, int32_t>& gAverageWidths = *new std::map<int, int32_t>;  // by point size

SDL_Surface* RenderLine(TTF_Font* font, const char* line) {
    SDL_Surface* glyphs = TTF_RenderUTF8_Solid(font, line, SDL_Color{255, 255, 255, 255});
    if (!glyphs) RaiseError(E_FAIL_CODE, std::string("text output failed: ") + TTF_GetError());
    return glyphs;
}

void CacheGlyphs(CachedFont& cached) {
    for (int i = 0; i < kCached; ++i) {
        const char line[2] = {char(kFirstCached + i), 0};
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        if (TTF_GlyphMetrics(cached.font, Uint16(line[0]), &minX, &maxX, &minY, &maxY, &advance) != 0)
            RaiseError(E_FAIL_CODE, std::string("text output failed: ") + TTF_GetError());
        Glyph& glyph = cached.glyphs[i];
        glyph.left = minX;
        // A glyph reaching left of its pen position is rendered that much further right.
        const int shift = minX < 0 ? -minX : 0;
        SDL_Surface* alone = RenderLine(cached.font, line);
        for (int row = 0; row < alone->h; ++row) {
            const auto* pixels = static_cast<const uint8_t*>(alone->pixels) + size_t(row) * alone->pitch;
            for (int col = 0; col < alone->w; ++col)
                if (pixels[col] != 0) glyph.pixels.push_back({int16_t(col - shift), int16_t(row)});
        }
        SDL_FreeSurface(alone);
    }
}

// The advance of every glyph followed by every other (and by nothing), shaped as SDL_ttf
// shapes a line: HarfBuzz on the FreeType face at the same size and hinting.
void CacheAdvances(CachedFont& cached, int pointSize) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) RaiseError(E_FAIL_CODE, "cannot start FreeType");
    const bool opened = FT_New_Face(library, text::FontPath().c_str(), 0, &face) == 0 &&
                        FT_Set_Char_Size(face, 0, pointSize * 64, kDotsPerInch, kDotsPerInch) == 0;
    if (opened) {
        hb_font_t* font = hb_ft_font_create_referenced(face);
        hb_ft_font_set_load_flags(font, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO);
        hb_buffer_t* buffer = hb_buffer_create();
        for (int a = 0; a < kCached; ++a) {
            for (int b = 0; b <= kCached; ++b) {
                const char pair[2] = {char(kFirstCached + a), char(kFirstCached + b)};
                hb_buffer_reset(buffer);
                hb_buffer_add_utf8(buffer, pair, b == kLineEnd ? 1 : 2, 0, -1);
                hb_buffer_guess_segment_properties(buffer);
                hb_shape(font, buffer, nullptr, 0);
                unsigned count = 0;
                const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
                cached.advance[a][b] = count > 0 ? positions[0].x_advance : 0;
            }
        }
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);  // releases the face too
    }
    FT_Done_FreeType(library);
    if (!opened) RaiseError(E_FAIL_CODE, "cannot open the font " + text::FontPath());
}

CachedFont& FontOfSize(int pointSize) {
    if (auto found = gFonts.fonts.find(pointSize); found != gFonts.fonts.end()) return *found->second;
    if (!TTF_WasInit() && TTF_Init() != 0)
        RaiseError(E_FAIL_CODE, std::string("cannot start text output: ") + TTF_GetError());
    auto cached = std::make_unique<CachedFont>();
    cached->font = TTF_OpenFontDPI(text::FontPath().c_str(), pointSize, kDotsPerInch, kDotsPerInch);
    if (!cached->font) RaiseError(E_FAIL_CODE, "cannot open the font " + text::FontPath() + ": " + TTF_GetError());
    // Kerning is asked off, yet SDL_ttf's shaping still applies the font's pair kerning:
    // that is how the text has always looked, so the cached advances keep it.
    TTF_SetFontKerning(cached->font, 0);
    TTF_SetFontHinting(cached->font, TTF_HINTING_MONO);
    try {
        CacheGlyphs(*cached);
        CacheAdvances(*cached, pointSize);
    } catch (...) {
        TTF_CloseFont(cached->font);
        throw;
    }
    return *gFonts.fonts.emplace(pointSize, std::move(cached)).first->second;
}

void Plot(PixelBuffer& target, int32_t x, int32_t y, uint8_t index) {
    if (x >= 0 && x < target.width && y >= 0 && y < target.height) target.data[size_t(y) * target.width + x] = index;
}

// The advance of the glyph at `i`, followed by the next one or by the line's end.
int32_t AdvanceAt(const CachedFont& cached, std::string_view line, size_t i) {
    const int next = i + 1 < line.size() ? line[i + 1] - kFirstCached : kLineEnd;
    return cached.advance[line[i] - kFirstCached][next];
}

void DrawCached(const CachedFont& cached, PixelBuffer& target, int32_t x, int32_t y, std::string_view line,
                uint8_t index) {
    // Each glyph stands at its pen position rounded down to a whole pixel; the line moves
    // right by as much as any glyph reaches left of the line's start.
    int32_t pen = 0, reach = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        reach = std::min(reach, (pen >> 6) + cached.glyphs[line[i] - kFirstCached].left);
        pen += AdvanceAt(cached, line, i);
    }
    pen = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const int32_t left = x - reach + (pen >> 6);
        for (const GlyphPixel& p : cached.glyphs[line[i] - kFirstCached].pixels)
            Plot(target, left + p.dx, y + p.dy, index);
        pen += AdvanceAt(cached, line, i);
    }
}

void DrawRendered(const CachedFont& cached, PixelBuffer& target, int32_t x, int32_t y, std::string_view line,
                  uint8_t index) {
    SDL_Surface* glyphs = RenderLine(cached.font, std::string(line).c_str());
    // Written pixel by pixel as the palette index: a blit between two 8-bit surfaces
    // would remap colours through their palettes.
    for (int row = 0; row < glyphs->h; ++row) {
        const auto* pixels = static_cast<const uint8_t*>(glyphs->pixels) + size_t(row) * glyphs->pitch;
        for (int col = 0; col < glyphs->w; ++col)
            if (pixels[col] != 0) Plot(target, x + col, y + row, index);
    }
    SDL_FreeSurface(glyphs);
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

std::string FontPath() { return ExecutableFolder() + "/" + kFontFile; }

void Draw(PixelBuffer& target, int32_t x, int32_t y, std::string_view line, const StdFont& font, uint8_t index) {
    if (line.empty()) return;
    const CachedFont& cached = FontOfSize(font.Size);
    if (std::all_of(line.begin(), line.end(), Cached))
        DrawCached(cached, target, x, y, line, index);
    else
        DrawRendered(cached, target, x, y, line, index);
}

int32_t AverageCharWidth(const StdFont& font) {
    auto found = gAverageWidths.find(font.Size);
    if (found == gAverageWidths.end()) found = gAverageWidths.emplace(font.Size, MeasureAverageWidth(font.Size)).first;
    return found->second;
}

void Shutdown() { gFonts.Close(); }

}  // namespace text
