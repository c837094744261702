#include "icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "donut.h"

namespace assetgen {

namespace {

constexpr int kIconFrame = 0;  // the hole wide open, the icing towards the viewer
// Each pixel averages at least 4 x 4 samples, the small sizes far more, so that even the
// 16-pixel icon keeps its icing and sprinkles in proportion.
constexpr int kMinSamplesAcross = 768;

bool WritePng(const std::string& path, const RgbaImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y) png_write_row(png, &image.pixels[size_t(y) * size_t(image.width) * 4]);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

uint8_t Channel(float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 255.0f))); }

}  // namespace

RgbaImage DrawIcon(int size) {
    const int perSide = std::max(4, (kMinSamplesAcross + size - 1) / size);
    const ShadedSamples samples = ShadeDonutFrame(kIconFrame, size * perSide);
    RgbaImage image{size, size, std::vector<uint8_t>(size_t(size) * size_t(size) * 4, 0)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Vec3 sum;
            int covered = 0;
            for (int j = 0; j < perSide; ++j)
                for (int i = 0; i < perSide; ++i)
                    if (const std::optional<Vec3> c = samples(x * perSide + i, y * perSide + j)) {
                        sum = sum + *c;
                        ++covered;
                    }
            if (covered == 0) continue;
            uint8_t* pixel = &image.pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const Vec3 colour = sum * (1.0f / float(covered));
            pixel[0] = Channel(colour.x);
            pixel[1] = Channel(colour.y);
            pixel[2] = Channel(colour.z);
            pixel[3] = Channel(255.0f * float(covered) / float(perSide * perSide));
        }
    }
    return image;
}

bool WriteIcons(const std::string& folder, const std::string& windowIcon, std::string& error) {
    namespace fs = std::filesystem;
    for (const int size : kIconSizes) {
        const fs::path dir =
            fs::path(folder) / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code failure;
        fs::create_directories(dir, failure);
        const RgbaImage image = DrawIcon(size);
        const std::string path = (dir / "quibbleton.png").string();
        if (failure || !WritePng(path, image)) return error = "cannot write " + path, false;
        if (size == kWindowIconSize && !WritePng(windowIcon, image)) return error = "cannot write " + windowIcon, false;
    }
    return true;
}

}  // namespace assetgen
