// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <memory>

namespace assetgen {

namespace {

// Turns a string into a cropped mask of ink from 0 to 1. The glyphs are walked twice: the first
// pass measures the box around the ink, the second copies the pixels into a mask of that size.
// Both passes share one walker, so their positions agree. Owning handles release the face and
// library on every return.
struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// Starts inside out, so the first inked glyph sets all four sides and a text without ink leaves
// left greater than right.
struct Extent {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// Walks the glyphs along the baseline (y = 0), calling `visit(bitmap, x, y)` with each
// rendered glyph's top-left corner.
template <typename Visit>
bool ForEachGlyph(FT_Face face, const std::string& text, Visit visit) {
    long penX = 0;  // 26.6 fixed point
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern);
            penX += kern.x;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return false;
        const FT_GlyphSlot slot = face->glyph;
        // The shift floors to whole pixels, 100 giving 1, while penX keeps the fraction so
        // rounding does not add up. The next load reuses the slot, so the visitor must finish with
        // the bitmap before returning.
        visit(slot->bitmap, int(penX >> 6) + slot->bitmap_left, -slot->bitmap_top);
        penX += slot->advance.x;
        previous = glyph;
    }
    return true;
}

}  // namespace

std::optional<Coverage> RenderText(const std::string& fontPath, int pixelSize, const std::string& text, int padding) {
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) return std::nullopt;
    LibraryHandle library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLibrary, fontPath.c_str(), 0, &rawFace) != 0) return std::nullopt;
    // Declared after the library so that it is destroyed first, while its library still exists.
    FaceHandle face(rawFace);
    if (FT_Set_Pixel_Sizes(rawFace, 0, FT_UInt(pixelSize)) != 0) return std::nullopt;

    Extent extent;
    const bool measured = ForEachGlyph(rawFace, text, [&](const FT_Bitmap& bitmap, int x, int y) {
        // A space moves the pen but must not stretch the box.
        if (bitmap.width == 0 || bitmap.rows == 0) return;
        extent.left = std::min(extent.left, x);
        extent.top = std::min(extent.top, y);
        extent.right = std::max(extent.right, x + int(bitmap.width));
        extent.bottom = std::max(extent.bottom, y + int(bitmap.rows));
    });
    if (!measured || extent.left > extent.right) return std::nullopt;

    Coverage out(extent.right - extent.left + 2 * padding, extent.bottom - extent.top + 2 * padding);
    ForEachGlyph(rawFace, text, [&](const FT_Bitmap& bitmap, int x, int y) {
        for (int row = 0; row < int(bitmap.rows); ++row)
            for (int col = 0; col < int(bitmap.width); ++col) {
                float& a = out.at(x - extent.left + padding + col, y - extent.top + padding + row);
                const float ink = float(bitmap.buffer[row * bitmap.pitch + col]) / 255.0f;
                // Boxes of neighbouring glyphs can overlap; keeping the stronger ink stops an
                // empty corner from erasing a letter.
                a = std::max(a, ink);
            }
    });
    return out;
}

}  // namespace assetgen
