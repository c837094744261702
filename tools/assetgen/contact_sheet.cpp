// SPDX-License-Identifier: GPL-3.0-or-later
#include "contact_sheet.h"

#include <algorithm>
#include <cstdio>

#include "palette.h"
#include "picfile.h"
#include "text.h"

namespace assetgen {

namespace {

constexpr int kSheetWidth = 2240;
constexpr int kGap = 16;
constexpr int kLabelHeight = 24;
constexpr int kLabelWidth = 300;  // room for the longest label
constexpr picfile::Rgb kBackground{20, 20, 26};
constexpr picfile::Rgb kCheckerDark{44, 44, 54}, kCheckerLight{62, 62, 74};

static_assert(sizeof(picfile::Rgb) == 3, "PNG rows are written straight from the canvas");

// Pixels are stored row by row without padding, which WriteCanvas relies on. at() does no bounds
// check, so callers must clip or stay inside.
struct Canvas {
    int width, height;
    std::vector<picfile::Rgb> pixels;
    Canvas(int w, int h, picfile::Rgb fill = kBackground) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    picfile::Rgb& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The largest whole factor that keeps the picture within 1100 x 640, held to 1..16. A 64 x 64
// image gives min(17, 10) = 10; one wider than 1100 gives 0, which is raised to 1. Width and
// height must not be zero.
int ScaleFor(const picfile::Indexed& image) {
    return std::clamp(std::min(1100 / image.width, 640 / image.height), 1, 16);
}

// The top left corner of the whole cell, where the label strip lies; the picture itself starts
// kLabelHeight lower.
struct Placement {
    int x, y, scale;
};

// Shelf packing, left to right, top to bottom, in the pictures' order.
std::vector<Placement> Arrange(const std::vector<Picture>& pictures, int& height) {
    std::vector<Placement> placements;
    int x = kGap, y = kGap, shelf = 0;
    for (const Picture& p : pictures) {
        const int scale = ScaleFor(p.image);
        // A narrow picture still takes the label's width, so neighbouring labels do not run into
        // each other.
        const int w = std::max(p.image.width * scale, kLabelWidth), h = p.image.height * scale + kLabelHeight;
        // The second test keeps a picture too wide for the sheet from opening a new shelf when the
        // current one is still empty. With cells 300 wide, the seventh starts at 1912 and ends,
        // gap included, at 2228, so it fits; the eighth wraps.
        if (x + w + kGap > kSheetWidth && x > kGap) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        placements.push_back({x, y, scale});
        x += w + kGap;
        shelf = std::max(shelf, h);
    }
    // Adds the shelf still being filled, which no wrap has counted yet. An empty list gives just
    // the two gaps, 32.
    height = y + shelf + kGap;
    return placements;
}

void DrawPicture(Canvas& canvas, const picfile::Indexed& image, Placement at) {
    const picfile::Palette& palette = GamePalette();
    for (int y = 0; y < image.height * at.scale; ++y)
        for (int x = 0; x < image.width * at.scale; ++x) {
            // Whole division repeats each source pixel as a block: at scale 10, columns 20 to 29
            // all read source column 2.
            const uint8_t index = image.at(x / at.scale, y / at.scale);
            // The squares are 8 canvas pixels wide whatever the scale, so the checker looks the
            // same behind each picture.
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            canvas.at(at.x + x, at.y + kLabelHeight + y) =
                index == kKeyIndex ? (light ? kCheckerLight : kCheckerDark) : palette[index];
        }
}

void DrawLabel(Canvas& canvas, const std::string& label, int left, int top, picfile::Rgb ink = {235, 235, 200},
               int size = 15) {
    // If the text cannot be rendered, the picture simply goes without its label and the sheet is
    // still written.
    const auto glyphs = RenderText(kRegularFont, size, label, 0);
    if (!glyphs) return;
    // Text is clipped at the right and bottom edges only, so `left` and `top` must not be
    // negative.
    for (int y = 0; y < glyphs->height && top + y < canvas.height; ++y)
        for (int x = 0; x < glyphs->width && left + x < canvas.width; ++x) {
            const float a = glyphs->at(x, y);
            picfile::Rgb& c = canvas.at(left + x, top + y);
            // Blends towards the ink by the glyph's coverage: at 0.5, a red of 20 under ink 235
            // becomes 127.
            c = {uint8_t(c.r + (ink.r - c.r) * a), uint8_t(c.g + (ink.g - c.g) * a), uint8_t(c.b + (ink.b - c.b) * a)};
        }
}

bool WriteCanvas(const std::string& path, const Canvas& canvas) {
    static_assert(sizeof(picfile::Rgb) == 3, "a canvas row is its pixels' bytes");
    return picfile::WritePng(path, canvas.width, canvas.height, 3,
                             reinterpret_cast<const uint8_t*>(canvas.pixels.data()));
}

}  // namespace

// The screens are the game's own screenshots, so the picture shows exactly what a player
// sees: the game's sprites, its one-bit text and its strings.
bool WritePlayfield(const std::string& path, const std::string& play, const std::string& title, std::string& error) {
    constexpr int kScale = 2, kScreenWidth = 640, kScreenHeight = 480;
    // Each panel is 1280 wide, so the canvas is 2576 x 960 and the second panel starts at 1296;
    // the gap between keeps the background colour.
    const int panel = kScreenWidth * kScale;
    Canvas canvas(2 * panel + kGap, kScreenHeight * kScale);
    const std::string screens[2] = {play, title};
    for (int s = 0; s < 2; ++s) {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        // The exact size is required because the copy below indexes `rgb` by it. Either screenshot
        // failing ends the call before anything is written.
        if (!picfile::ReadPng(screens[s], 3, width, height, rgb) || width != kScreenWidth || height != kScreenHeight) {
            error = "cannot read " + screens[s] + " as a 640 x 480 screenshot";
            return false;
        }
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < panel; ++x) {
                // Three bytes per pixel, each source pixel read for a 2 x 2 block: x = 5, y = 3
                // reads column 2 of row 1, at byte 3 * 642 = 1926.
                const uint8_t* pixel = &rgb[3 * (size_t(y / kScale) * size_t(width) + size_t(x / kScale))];
                canvas.at(s * (panel + kGap) + x, y) = {pixel[0], pixel[1], pixel[2]};
            }
    }
    if (WriteCanvas(path, canvas)) return true;
    error = "cannot write " + path;
    return false;
}

bool WriteContactSheet(const std::string& path, const std::vector<Picture>& pictures) {
    int height = 0;
    // Arranging comes first because the canvas needs the height it works out; placements[i]
    // belongs to pictures[i].
    const std::vector<Placement> placements = Arrange(pictures, height);
    Canvas canvas(kSheetWidth, height);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        const Placement at = placements[i];
        DrawPicture(canvas, p.image, at);
        DrawLabel(canvas,
                  p.file + "  " + std::to_string(p.image.width) + "x" + std::to_string(p.image.height) + "  (x" +
                      std::to_string(at.scale) + ")",
                  at.x, at.y + 4);
    }
    return WriteCanvas(path, canvas);
}

}  // namespace assetgen
