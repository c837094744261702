// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny software renderer: triangle meshes are drawn orthographically into a grid of
// sub-pixel samples, each sample is shaded, and every pixel becomes the palette entry
// nearest to the average of its samples.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "geometry.h"
#include "palette.h"
#include "picfile.h"

namespace assetgen {

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // one per position
    std::vector<float> tags;    // optional, one per position: any value the shading wants smoothly across faces
    std::vector<std::array<int, 3>> triangles;
};

// Objects are turned by `rotation` into view space (x right, y up, z towards the
// viewer), scaled by `scale` pixels per unit and centred on (centreX, centreY) in the
// picture's pixel coordinates, whose y grows downwards.
struct View {
    Mat3 rotation;
    float scale = 1;
    float centreX = 0, centreY = 0;
};

struct SurfaceSample {
    bool covered = false;
    float depth = 0;
    Vec3 object;  // where the sample hit, in the object's own coordinates
    Vec3 normal;  // interpolated surface normal, object coordinates
    float tag = 0;
};

class SampleGrid {
public:
    SampleGrid(int width, int height, int perSide);

    // Draws the mesh over what is there, keeping the nearest surface in each sample.
    void Draw(const Mesh& mesh, const View& view);

    int width() const { return width_; }
    int height() const { return height_; }
    int perSide() const { return perSide_; }
    const SurfaceSample& at(int sx, int sy) const {
        return samples_[size_t(sy) * size_t(width_ * perSide_) + size_t(sx)];
    }

private:
    SurfaceSample& mutableAt(int sx, int sy) { return samples_[size_t(sy) * size_t(width_ * perSide_) + size_t(sx)]; }
    void DrawTriangle(const std::array<Vec3, 3>& screen, const std::array<int, 3>& corners, const Mesh& mesh);

    int width_, height_, perSide_;
    std::vector<SurfaceSample> samples_;
};

// Averages the colours of each pixel's samples and maps them to the nearest entry of
// `colours`. `colourAt(sx, sy)` gives a sample's colour (0..255 per channel), or
// nothing where the sample is empty. Pixels less than half covered are left at the
// transparent key; partly covered ones are darkened a little, which reads as a soft
// edge over space.
template <typename ColourAt>
picfile::Indexed ResolvePixels(int width, int height, int perSide, const ColourAt& colourAt, const ColourSet& colours) {
    picfile::Indexed out(width, height, uint8_t(kKeyIndex));
    const int total = perSide * perSide;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Vec3 sum;
            int covered = 0;
            for (int j = 0; j < perSide; ++j)
                for (int i = 0; i < perSide; ++i)
                    if (const std::optional<Vec3> c = colourAt(x * perSide + i, y * perSide + j)) {
                        sum = sum + *c;
                        ++covered;
                    }
            if (2 * covered < total) continue;
            const float coverage = float(covered) / float(total);
            out.at(x, y) = colours.Nearest(sum * ((0.5f + 0.5f * coverage) / float(covered)));
        }
    }
    return out;
}

// Every covered sample of a grid shaded once, so that one grid can be resolved at
// several pixel sizes.
class ShadedSamples {
public:
    template <typename Shade>
    ShadedSamples(const SampleGrid& grid, const Shade& shade)
        : width_(grid.width() * grid.perSide()), colours_(size_t(width_) * size_t(grid.height() * grid.perSide())) {
        for (int sy = 0; sy < grid.height() * grid.perSide(); ++sy)
            for (int sx = 0; sx < width_; ++sx)
                if (const SurfaceSample& s = grid.at(sx, sy); s.covered) colours_[index(sx, sy)] = shade(s);
    }
    std::optional<Vec3> operator()(int sx, int sy) const { return colours_[index(sx, sy)]; }

private:
    size_t index(int sx, int sy) const { return size_t(sy) * size_t(width_) + size_t(sx); }
    int width_;
    std::vector<std::optional<Vec3>> colours_;
};

template <typename Shade>
picfile::Indexed ResolveSurface(const SampleGrid& grid, const Shade& shade, const ColourSet& colours) {
    const auto colourAt = [&](int sx, int sy) -> std::optional<Vec3> {
        const SurfaceSample& s = grid.at(sx, sy);
        if (!s.covered) return std::nullopt;
        return shade(s);
    };
    return ResolvePixels(grid.width(), grid.height(), grid.perSide(), colourAt, colours);
}

}  // namespace assetgen
