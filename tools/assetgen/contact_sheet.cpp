#include "contact_sheet.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "palette.h"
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
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), kBackground) {}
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

void DrawLabel(Canvas& canvas, const std::string& label, int left, int top) {
    const auto ink = RenderText(kRegularFont, 15, label, 0);
    if (!ink) return;
    for (int y = 0; y < ink->height && top + y < canvas.height; ++y)
        for (int x = 0; x < ink->width && left + x < canvas.width; ++x) {
            const float a = ink->at(x, y);
            picfile::Rgb& c = canvas.at(left + x, top + y);
            c = {uint8_t(c.r + (235 - c.r) * a), uint8_t(c.g + (235 - c.g) * a), uint8_t(c.b + (200 - c.b) * a)};
        }
}

bool WritePng(const std::string& path, const Canvas& canvas) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(canvas.width), png_uint_32(canvas.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < canvas.height; ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(&canvas.pixels[size_t(y) * size_t(canvas.width)]));
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

}  // namespace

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
    return WritePng(path, canvas);
}

}  // namespace assetgen
