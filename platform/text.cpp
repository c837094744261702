// SPDX-License-Identifier: GPL-3.0-or-later
// Text output: the window's font drawn as Liberation Sans Bold without anti-aliasing, in
// one palette index, with a transparent background. The outlines are hinted for one-bit
// output (FreeType's mono target), as small bold text was on the old platform: the stems
// come out two pixels wide instead of one or two.
//
// A line is shaped by HarfBuzz on the FreeType face at the same size and hinting (it
// applies the font's pair kerning), and each glyph stands at its pen position rounded down
// to a whole pixel, its bitmap's top at the font's ascent; the line moves right and down by
// as much as any glyph reaches left of its start or above its top. Printable ASCII is drawn
// from a cache made once per font size: each glyph's pixels, and the advance from each
// glyph to the next as the shaping places it, so a line costs no shaping, no rendering and
// no allocation. Any other line is shaped whole.
//
// The lines drawn last are kept as runs of lit pixels, for each font size: a line is
// drawn in one palette index over whatever lies beneath, so the same text at the same size
// always lights the same pixels, and a kept line is drawn again from its runs, not from its
// glyphs. The room for them is made with the font, so keeping a new line allocates nothing.
#include "text.h"
#include "executable.h"

#include <ft2build.h>
#include <hb-ft.h>
#include <hb.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kDotsPerInch = 96;
constexpr const char* kFontFile = "LiberationSans-Bold.ttf";
constexpr char kFirstCached = ' ', kLastCached = '~';
constexpr int kCached = kLastCached - kFirstCached + 1;
constexpr int kLineEnd = kCached;  // the column of a glyph's advance at the end of the line
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO;
constexpr int kLinesKept = 16;
constexpr size_t kLongestKept = 64;                         // in bytes of text
constexpr size_t kRunsKept = 2048;                          // of one line
constexpr int32_t kSketchWidth = 1024, kSketchHeight = 64;  // the most a kept line may cover

struct GlyphPixel {
    int16_t dx, dy;  // from the bitmap's top-left corner
};

struct GlyphImage {
    int32_t left = 0, top = 0;  // the bitmap's corner from the pen position, up from the baseline
    int32_t width = 0, rows = 0;
    std::vector<GlyphPixel> pixels;
};

// A glyph of a line: its image and its pen position in 1/64 pixel, down from the line's top.
struct Placed {
    const GlyphImage* image;
    int32_t x, y;
};

// Lit pixels of a row of a line, from the line's top-left corner.
struct Run {
    int16_t dx, dy, length;
};

struct KeptLine {
    bool kept = false;
    uint64_t lastUse = 0;
    size_t length = 0, runCount = 0;
    std::array<char, kLongestKept> text{};
    std::array<Run, kRunsKept> runs{};
};

struct CachedFont {
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    hb_buffer_t* buffer = nullptr;
    int32_t ascent = 0;  // in whole pixels
    GlyphImage ascii[kCached];
    int32_t advance[kCached][kCached + 1] = {};  // in 1/64 pixel, to the next glyph or the line's end
    std::map<unsigned, GlyphImage> others;       // by glyph index, for the lines shaped whole
    std::array<KeptLine, kLinesKept> lines;
    uint64_t uses = 0;
    std::array<uint8_t, size_t(kSketchWidth) * kSketchHeight> sketch{};  // a new line's pixels, while kept

    ~CachedFont() {
        if (buffer) hb_buffer_destroy(buffer);
        if (shaper) hb_font_destroy(shaper);
        if (face) FT_Done_Face(face);
    }
};

bool Cached(char c) { return c >= kFirstCached && c <= kLastCached; }

// The library and the fonts opened so far, by point size; closed by text::Shutdown as the
// process ends.
struct FontCache {
    FT_Library library = nullptr;
    std::map<int, std::unique_ptr<CachedFont>> fonts;
    void Close() {
        fonts.clear();
        if (library) FT_Done_FreeType(library);
        library = nullptr;
    }
};

// Never destroyed, so no exit frees a glyph another thread is drawing.
FontCache& gFonts = *new FontCache;
std::map<int, int32_t>& gAverageWidths = *new std::map<int, int32_t>;  // by point size

GlyphImage RenderGlyph(FT_Face face, unsigned index) {
    if (FT_Load_Glyph(face, index, kLoadFlags) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        RaiseError(E_FAIL_CODE, "text output failed: glyph " + std::to_string(index) + " cannot be drawn");
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    GlyphImage image;
    image.left = slot->bitmap_left;
    image.top = slot->bitmap_top;
    image.width = int32_t(bitmap.width);
    image.rows = int32_t(bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const uint8_t* bits = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col)
            if (bits[col / 8] & (0x80 >> (col % 8))) image.pixels.push_back({int16_t(col), int16_t(row)});
    }
    return image;
}

// Shapes the line into the font's buffer; returns how many glyphs it holds.
unsigned Shape(CachedFont& cached, std::string_view line) {
    hb_buffer_reset(cached.buffer);
    hb_buffer_add_utf8(cached.buffer, line.data(), int(line.size()), 0, -1);
    hb_buffer_guess_segment_properties(cached.buffer);
    hb_shape(cached.shaper, cached.buffer, nullptr, 0);
    return hb_buffer_get_length(cached.buffer);
}

// The advance of every glyph followed by every other (and by nothing).
void CacheAscii(CachedFont& cached) {
    for (int a = 0; a < kCached; ++a) {
        cached.ascii[a] = RenderGlyph(cached.face, FT_Get_Char_Index(cached.face, FT_ULong(kFirstCached + a)));
        for (int b = 0; b <= kCached; ++b) {
            const char pair[2] = {char(kFirstCached + a), char(kFirstCached + b)};
            const unsigned count = Shape(cached, std::string_view(pair, b == kLineEnd ? 1 : 2));
            cached.advance[a][b] = count > 0 ? hb_buffer_get_glyph_positions(cached.buffer, nullptr)[0].x_advance : 0;
        }
    }
}

FT_Library Library() {
    if (!gFonts.library && FT_Init_FreeType(&gFonts.library) != 0) {
        gFonts.library = nullptr;
        RaiseError(E_FAIL_CODE, "cannot start text output");
    }
    return gFonts.library;
}

CachedFont& FontOfSize(int pointSize) {
    if (auto found = gFonts.fonts.find(pointSize); found != gFonts.fonts.end()) return *found->second;
    auto cached = std::make_unique<CachedFont>();
    if (FT_New_Face(Library(), text::FontPath().c_str(), 0, &cached->face) != 0) {
        cached->face = nullptr;
        RaiseError(E_FAIL_CODE, "cannot open the font " + text::FontPath());
    }
    if (!FT_IS_SCALABLE(cached->face) ||
        FT_Set_Char_Size(cached->face, 0, pointSize * 64, kDotsPerInch, kDotsPerInch) != 0)
        RaiseError(E_FAIL_CODE,
                   "cannot open the font " + text::FontPath() + " at " + std::to_string(pointSize) + " points");
    cached->ascent = int32_t((FT_MulFix(cached->face->ascender, cached->face->size->metrics.y_scale) + 63) >> 6);
    cached->shaper = hb_ft_font_create_referenced(cached->face);  // takes a reference of its own
    hb_ft_font_set_load_flags(cached->shaper, kLoadFlags);
    cached->buffer = hb_buffer_create();
    CacheAscii(*cached);
    return *gFonts.fonts.emplace(pointSize, std::move(cached)).first->second;
}

void Plot(PixelBuffer& target, int32_t x, int32_t y, uint8_t index) {
    if (x < 0 || x >= target.width || y < 0 || y >= target.height) return;
    target.data[size_t(y) * target.width + x] = index;
    if (target.tracksRows) target.written.set(size_t(y));
}

// Calls `visit` with each glyph of a printable ASCII line, from the cache.
template <typename Visit>
void VisitCached(const CachedFont& cached, std::string_view line, Visit&& visit) {
    int32_t pen = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const int glyph = line[i] - kFirstCached;
        visit(Placed{&cached.ascii[glyph], pen, cached.ascent * 64});
        pen += cached.advance[glyph][i + 1 < line.size() ? line[i + 1] - kFirstCached : kLineEnd];
    }
}

// Calls `visit` with each glyph of a line just shaped.
template <typename Visit>
void VisitShaped(CachedFont& cached, unsigned count, Visit&& visit) {
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(cached.buffer, nullptr);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(cached.buffer, nullptr);
    int32_t penX = 0, penY = 0;
    for (unsigned i = 0; i < count; ++i) {
        auto found = cached.others.find(infos[i].codepoint);
        if (found == cached.others.end())
            found = cached.others.emplace(infos[i].codepoint, RenderGlyph(cached.face, infos[i].codepoint)).first;
        visit(Placed{&found->second, penX + positions[i].x_offset, penY + cached.ascent * 64 - positions[i].y_offset});
        penX += positions[i].x_advance;
        penY += positions[i].y_advance;
    }
}

// Calls `light` with each pixel of the glyphs that `visitAll` visits, from the line's
// top-left corner: the glyphs moved right and down by as much as any reaches left of the
// line's start or above its top. Returns the width and height the pixels lie within.
template <typename VisitAll, typename Light>
std::pair<int32_t, int32_t> LightGlyphs(VisitAll&& visitAll, Light&& light) {
    int32_t reachLeft = 0, reachUp = 0, right = 0, bottom = 0;
    visitAll([&](const Placed& g) {
        reachLeft = std::min(reachLeft, (g.x >> 6) + g.image->left);
        reachUp = std::min(reachUp, (g.y >> 6) - g.image->top);
        right = std::max(right, (g.x >> 6) + g.image->left + g.image->width);
        bottom = std::max(bottom, (g.y >> 6) - g.image->top + g.image->rows);
    });
    visitAll([&](const Placed& g) {
        const int32_t left = -reachLeft + (g.x >> 6) + g.image->left;
        const int32_t top = -reachUp + (g.y >> 6) - g.image->top;
        for (const GlyphPixel& p : g.image->pixels) light(left + p.dx, top + p.dy);
    });
    return {right - reachLeft, bottom - reachUp};
}

// Keeps the line's pixels in place of the line used longest ago; returns it, or null when
// the line is too big to keep. The sketch is left blank again.
template <typename VisitAll>
KeptLine* KeepLine(CachedFont& cached, std::string_view line, VisitAll&& visitAll) {
    if (line.size() > kLongestKept) return nullptr;
    KeptLine& kept = *std::min_element(cached.lines.begin(), cached.lines.end(),
                                       [](const KeptLine& a, const KeptLine& b) { return a.lastUse < b.lastUse; });
    kept.kept = false;
    bool fits = true;
    const auto [width, height] = LightGlyphs(visitAll, [&](int32_t dx, int32_t dy) {
        if (dx < 0 || dx >= kSketchWidth || dy < 0 || dy >= kSketchHeight)
            fits = false;
        else
            cached.sketch[size_t(dy) * kSketchWidth + dx] = 1;
    });
    const int32_t sketchedWidth = std::min(width, kSketchWidth), sketchedHeight = std::min(height, kSketchHeight);
    size_t count = 0;
    for (int32_t dy = 0; dy < sketchedHeight; ++dy) {
        uint8_t* row = &cached.sketch[size_t(dy) * kSketchWidth];
        for (int32_t dx = 0; dx < sketchedWidth;) {
            if (!row[dx]) {
                ++dx;
                continue;
            }
            int32_t end = dx;
            while (end < sketchedWidth && row[end]) ++end;
            if (count < kRunsKept) kept.runs[count] = Run{int16_t(dx), int16_t(dy), int16_t(end - dx)};
            ++count;
            dx = end;
        }
        std::fill(row, row + sketchedWidth, uint8_t(0));
    }
    if (!fits || count > kRunsKept) return nullptr;
    std::copy(line.begin(), line.end(), kept.text.begin());
    kept.length = line.size();
    kept.runCount = count;
    kept.kept = true;
    kept.lastUse = ++cached.uses;
    return &kept;
}

KeptLine* FindKeptLine(CachedFont& cached, std::string_view line) {
    for (KeptLine& kept : cached.lines)
        if (kept.kept && std::string_view(kept.text.data(), kept.length) == line) return &kept;
    return nullptr;
}

void DrawRuns(PixelBuffer& target, int32_t x, int32_t y, const KeptLine& kept, uint8_t index) {
    for (size_t i = 0; i < kept.runCount; ++i) {
        const Run& run = kept.runs[i];
        const int32_t row = y + run.dy;
        if (row < 0 || row >= target.height) continue;
        const int32_t left = std::max(x + run.dx, 0), right = std::min(x + run.dx + run.length, target.width);
        if (left >= right) continue;
        std::memset(&target.data[size_t(row) * target.width + left], index, size_t(right - left));
        if (target.tracksRows) target.written.set(size_t(row));
    }
}

// Draws the line from its kept runs, keeping it first if it is new.
template <typename VisitAll>
void DrawLine(PixelBuffer& target, int32_t x, int32_t y, uint8_t index, CachedFont& cached, std::string_view line,
              VisitAll&& visitAll) {
    if (const KeptLine* kept = KeepLine(cached, line, visitAll))
        DrawRuns(target, x, y, *kept, index);
    else
        LightGlyphs(visitAll, [&](int32_t dx, int32_t dy) { Plot(target, x + dx, y + dy, index); });
}

// The average character width as the old platform reports it for TrueType fonts: the
// font's own average width (OS/2 xAvgCharWidth) scaled to the pixel size and rounded.
int32_t MeasureAverageWidth(int pointSize) {
    const FT_Face face = FontOfSize(pointSize).face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double pixelsPerEm = pointSize * double(kDotsPerInch) / 72.0;
    int32_t width = 0;
    if (os2 && face->units_per_EM > 0)
        width = int32_t(std::nearbyint(os2->xAvgCharWidth * pixelsPerEm / face->units_per_EM));
    if (width <= 0) RaiseError(E_FAIL_CODE, "cannot read the average character width of " + text::FontPath());
    return width;
}

}  // namespace

namespace text {

std::string FontPath() { return ExecutableFolder() + "/" + kFontFile; }

void Draw(PixelBuffer& target, int32_t x, int32_t y, std::string_view line, const StdFont& font, uint8_t index) {
    if (line.empty()) return;
    CachedFont& cached = FontOfSize(font.Size);
    if (KeptLine* kept = FindKeptLine(cached, line)) {
        kept->lastUse = ++cached.uses;
        DrawRuns(target, x, y, *kept, index);
    } else if (std::all_of(line.begin(), line.end(), Cached)) {
        DrawLine(target, x, y, index, cached, line, [&](auto&& visit) { VisitCached(cached, line, visit); });
    } else {
        const unsigned count = Shape(cached, line);
        DrawLine(target, x, y, index, cached, line, [&](auto&& visit) { VisitShaped(cached, count, visit); });
    }
}

int32_t AverageCharWidth(const StdFont& font) {
    auto found = gAverageWidths.find(font.Size);
    if (found == gAverageWidths.end()) found = gAverageWidths.emplace(font.Size, MeasureAverageWidth(font.Size)).first;
    return found->second;
}

void Shutdown() { gFonts.Close(); }

}  // namespace text
