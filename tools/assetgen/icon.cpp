// SPDX-License-Identifier: GPL-3.0-or-later
#include "icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "donut.h"
#include "picfile.h"

namespace assetgen {

namespace {

// Draws one donut frame as true-colour icons and writes them out as PNG files. For each size, a
// grid of shaded samples is averaged down block by block, with the share of covered samples
// becoming the alpha. The size that matches the window's icon is written a second time from the
// same image.
constexpr int kIconFrame = 0;  // the hole wide open, the icing towards the viewer
// Each pixel averages at least 4 x 4 samples, the small sizes far more, so that even the
// 16-pixel icon keeps its icing and sprinkles in proportion.
constexpr int kMinSamplesAcross = 768;

bool WriteIcon(const std::string& path, const RgbaImage& image) {
    return picfile::WritePng(path, image.width, image.height, 4, image.pixels.data());
}

// Clamped before narrowing, so an overbright average saturates instead of wrapping round.
uint8_t Channel(float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 255.0f))); }

}  // namespace

RgbaImage DrawIcon(int size) {
    // Rounds up: 16 pixels take 48 samples a side and 64 take 12, while 256 would get 3 and is
    // raised to 4. The size must be above zero.
    const int perSide = std::max(4, (kMinSamplesAcross + size - 1) / size);
    const ShadedSamples samples = ShadeDonutFrame(kIconFrame, size * perSide);
    // Zero-filled, so pixels with no covered sample stay fully transparent.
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
            // Divides by the covered samples alone, so the edge keeps the donut's own colour and
            // does not darken. With 8 of 16 samples covered, the alpha is 127.5, rounded to 128.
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
        // The error_code overload reports failure without throwing; the result is checked together
        // with the write below.
        fs::create_directories(dir, failure);
        const RgbaImage image = DrawIcon(size);
        const std::string path = (dir / "quibbleton.png").string();
        if (failure || !WriteIcon(path, image)) return error = "cannot write " + path, false;
        // Written only when the loop meets kWindowIconSize, so that size must stay in kIconSizes.
        // Files written before a failure are left in place.
        if (size == kWindowIconSize && !WriteIcon(windowIcon, image))
            return error = "cannot write " + windowIcon, false;
    }
    return true;
}

}  // namespace assetgen
