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

struct Canvas {
    int width, height;
    std::vector<picfile::Rgb> pixels;
    Canvas(int w, int h, picfile::Rgb fill = kBackground) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    picfile::Rgb& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

int ScaleFor(const picfile::Indexed& image) {
    return std::clamp(std::min(1100 / image.width, 640 / image.height), 1, 16);
}

struct Placement {
    int x, y, scale;
};

// Shelf packing, left to right, top to bottom, in the pictures' order.
std::vector<Placement> Arrange(const std::vector<Picture>& pictures, int& height) {
    std::vector<Placement> placements;
    int x = kGap, y = kGap, shelf = 0;
    for (const Picture& p : pictures) {
        const int scale = ScaleFor(p.image);
        const int w = std::max(p.image.width * scale, kLabelWidth), h = p.image.height * scale + kLabelHeight;
        if (x + w + kGap > kSheetWidth && x > kGap) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        placements.push_back({x, y, scale});
        x += w + kGap;
        shelf = std::max(shelf, h);
    }
    height = y + shelf + kGap;
    return placements;
}

void DrawPicture(Canvas& canvas, const picfile::Indexed& image, Placement at) {
    const picfile::Palette& palette = GamePalette();
    for (int y = 0; y < image.height * at.scale; ++y)
        for (int x = 0; x < image.width * at.scale; ++x) {
            const uint8_t index = image.at(x / at.scale, y / at.scale);
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            canvas.at(at.x + x, at.y + kLabelHeight + y) =
                index == kKeyIndex ? (light ? kCheckerLight : kCheckerDark) : palette[index];
        }
}

void DrawLabel(Canvas& canvas, const std::string& label, int left, int top, picfile::Rgb ink = {235, 235, 200},
               int size = 15) {
    const auto glyphs = RenderText(kRegularFont, size, label, 0);
    if (!glyphs) return;
    for (int y = 0; y < glyphs->height && top + y < canvas.height; ++y)
        for (int x = 0; x < glyphs->width && left + x < canvas.width; ++x) {
            const float a = glyphs->at(x, y);
            picfile::Rgb& c = canvas.at(left + x, top + y);
            c = {uint8_t(c.r + (ink.r - c.r) * a), uint8_t(c.g + (ink.g - c.g) * a), uint8_t(c.b + (ink.b - c.b) * a)};
        }
}

bool WriteCanvas(const std::string& path, const Canvas& canvas) {
    static_assert(sizeof(picfile::Rgb) == 3, "a canvas row is its pixels' bytes");
    return picfile::WritePng(path, canvas.width, canvas.height, 3,
                             reinterpret_cast<const uint8_t*>(canvas.pixels.data()));
}

const picfile::Indexed& Find(const std::vector<Picture>& pictures, const std::string& file) {
    for (const Picture& p : pictures)
        if (p.file == file) return p.image;
    static const picfile::Indexed none;
    return none;
}

// A 640 x 480 screen, drawn as the game draws: keyed copies of sheet cells, clipped.
struct Screen {
    static constexpr int kWidth = 640, kHeight = 480;
    const std::vector<Picture>& pictures;
    int left, top, scale;
    Canvas& canvas;

    void Cell(const std::string& file, int cellWidth, int cellHeight, int columns, int frame, int x, int y) {
        const picfile::Indexed& sheet = Find(pictures, file);
        const int ox = (frame % columns) * cellWidth, oy = (frame / columns) * cellHeight;
        for (int j = 0; j < cellHeight; ++j)
            for (int i = 0; i < cellWidth; ++i) {
                if (ox + i >= sheet.width || oy + j >= sheet.height) continue;
                const uint8_t index = sheet.at(ox + i, oy + j);
                if (index == kKeyIndex || x + i < 0 || y + j < 0 || x + i >= kWidth || y + j >= kHeight) continue;
                for (int v = 0; v < scale; ++v)
                    for (int u = 0; u < scale; ++u)
                        canvas.at(left + (x + i) * scale + u, top + (y + j) * scale + v) = GamePalette()[index];
            }
    }
    void Whole(const std::string& file, int x, int y) {
        const picfile::Indexed& image = Find(pictures, file);
        Cell(file, image.width, image.height, 1, 0, x, y);
    }
    void Text(const std::string& text, int x, int y, picfile::Rgb colour) {
        DrawLabel(canvas, text, left + x * scale, top + y * scale, colour, 13 * scale);
    }
};

void DrawBusyField(Screen s) {
    const auto& text = TextColours();
    const char* rocks[4] = {"graphics/asteroid1.gif", "graphics/asteroid2.gif", "graphics/asteroid3.gif",
                            "graphics/asteroid4.gif"};
    const int rockHeights[4] = {75, 70, 65, 65};
    const int rockAt[4][3] = {{40, 300, 3}, {250, 60, 11}, {470, 330, 20}, {300, 380, 27}};
    for (int r = 0; r < 4; ++r) s.Cell(rocks[r], 75, rockHeights[r], 4, rockAt[r][2], rockAt[r][0], rockAt[r][1]);
    const int big[3][3] = {{120, 90, 0}, {520, 150, 17}, {330, 230, 41}};
    for (const auto& d : big) s.Cell("graphics/Donut.gif", 64, 64, 10, d[2], d[0], d[1]);
    const int medium[3][3] = {{40, 180, 8}, {430, 60, 29}, {200, 330, 52}};
    for (const auto& d : medium) s.Cell("graphics/Donut1.gif", 48, 48, 10, d[2], d[0], d[1]);
    const int small[4][3] = {{260, 160, 5}, {580, 280, 23}, {150, 420, 37}, {400, 430, 58}};
    for (const auto& d : small) s.Cell("graphics/Donut2.gif", 32, 32, 10, d[2], d[0], d[1]);
    const int blasts[5][3] = {{90, 250, 1}, {200, 250, 4}, {390, 180, 7}, {560, 400, 10}, {250, 440, 13}};
    for (const auto& e : blasts) s.Cell("graphics/explode.gif", 17, 17, 16, e[2], e[0], e[1]);
    for (int i = 0; i < 5; ++i) s.Whole("graphics/bullet.gif", 330 + 9 * i, 322 - 4 * i);
    for (int i = 0; i < 4; ++i) s.Whole("graphics/bullet.gif", 176 - 9 * i, 196 + 3 * i);
    s.Cell("graphics/ship1.gif", 17, 17, 16, 14, 310, 330);
    s.Cell("graphics/ship2.gif", 17, 17, 16, 7, 184, 188);
    s.Cell("graphics/ship1.gif", 17, 17, 16, 3, 600, 200);
    s.Cell("graphics/ship2.gif", 17, 17, 16, 10, 60, 440);
    for (int j = 1; j <= 2; ++j) s.Cell("graphics/ship1.gif", 17, 17, 16, 12, 430 + 17 * j, 30);
    for (int j = 1; j <= 3; ++j) s.Cell("graphics/ship2.gif", 17, 17, 16, 12, 10 + 17 * j, 30);
    s.Text("Score: 12,340", 30, 10, text[0]);
    s.Text("Level: 3", 300, 10, text[0]);
    s.Text("Score: 8,150", 450, 10, text[0]);
}

void DrawTitleScreen(Screen s) {
    const auto& text = TextColours();
    s.Cell("graphics/asteroid1.gif", 75, 75, 4, 9, 60, 260);
    s.Cell("graphics/asteroid3.gif", 75, 65, 4, 2, 420, 120);
    s.Cell("graphics/Donut.gif", 64, 64, 10, 12, 230, 90);
    s.Cell("graphics/Donut.gif", 64, 64, 10, 44, 500, 330);
    s.Cell("graphics/Donut1.gif", 48, 48, 10, 30, 150, 170);
    s.Whole("graphics/title2.gif", 160, 50);
    s.Text("v2.12", 306, 200, text[2]);
    s.Text("Programmed by: Tolvaine", 240, 350, text[2]);
    s.Text("Visit quibbleton.example", 246, 370, text[2]);
}

}  // namespace

bool WritePlayfield(const std::string& path, const std::vector<Picture>& pictures) {
    constexpr int kScale = 2;
    const int panel = Screen::kWidth * kScale;
    Canvas canvas(2 * panel + kGap, Screen::kHeight * kScale, kBackground);
    for (int x = 0; x < canvas.width; ++x)
        for (int y = 0; y < canvas.height; ++y)
            if (x < panel || x >= panel + kGap) canvas.at(x, y) = GamePalette()[kClearIndex];
    DrawBusyField({pictures, 0, 0, kScale, canvas});
    DrawTitleScreen({pictures, panel + kGap, 0, kScale, canvas});
    return WriteCanvas(path, canvas);
}

bool WriteContactSheet(const std::string& path, const std::vector<Picture>& pictures) {
    int height = 0;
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
