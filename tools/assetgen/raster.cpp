// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

float EdgeFunction(Vec3 a, Vec3 b, float px, float py) { return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x); }

// Samples exactly on a shared edge must land in one of the two triangles; the small
// tolerance lets them land in both, which the depth test makes harmless.
constexpr float kEdgeTolerance = -1e-5f;

}  // namespace

SampleGrid::SampleGrid(int width, int height, int perSide)
    : width_(width), height_(height), perSide_(perSide), samples_(size_t(width * perSide) * size_t(height * perSide)) {}

void SampleGrid::Draw(const Mesh& mesh, const View& view) {
    std::vector<Vec3> screen(mesh.positions.size());
    const float s = float(perSide_);
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3 v = view.rotation * mesh.positions[i];
        screen[i] = {(view.centreX + view.scale * v.x) * s, (view.centreY - view.scale * v.y) * s, v.z};
    }
    for (const auto& t : mesh.triangles)
        DrawTriangle({screen[size_t(t[0])], screen[size_t(t[1])], screen[size_t(t[2])]}, t, mesh);
}

void SampleGrid::DrawTriangle(const std::array<Vec3, 3>& p, const std::array<int, 3>& corners, const Mesh& mesh) {
    // Meshes wind counter-clockwise seen from outside; with y flipped on screen, a
    // triangle facing the viewer has a negative area and the rest are hidden anyway.
    const float area = EdgeFunction(p[0], p[1], p[2].x, p[2].y);
    if (area > -1e-9f) return;
    // Only samples whose centres (i + 0.5) fall inside the triangle's bounds are tried.
    const int maxX = width_ * perSide_ - 1, maxY = height_ * perSide_ - 1;
    const int x0 = std::max(0, int(std::ceil(std::min({p[0].x, p[1].x, p[2].x}) - 0.5f)));
    const int x1 = std::min(maxX, int(std::floor(std::max({p[0].x, p[1].x, p[2].x}) - 0.5f)));
    const int y0 = std::max(0, int(std::ceil(std::min({p[0].y, p[1].y, p[2].y}) - 0.5f)));
    const int y1 = std::min(maxY, int(std::floor(std::max({p[0].y, p[1].y, p[2].y}) - 0.5f)));
    if (x0 > x1 || y0 > y1) return;
    const float inverseArea = 1.0f / area;
    // Barycentric weights change by a fixed step from one sample to the next.
    const float stepX0 = -(p[2].y - p[1].y) * inverseArea, stepX1 = -(p[0].y - p[2].y) * inverseArea;
    for (int sy = y0; sy <= y1; ++sy) {
        const float py = float(sy) + 0.5f, px = float(x0) + 0.5f;
        float b0 = EdgeFunction(p[1], p[2], px, py) * inverseArea;
        float b1 = EdgeFunction(p[2], p[0], px, py) * inverseArea;
        for (int sx = x0; sx <= x1; ++sx, b0 += stepX0, b1 += stepX1) {
            const float b2 = 1.0f - b0 - b1;
            if (b0 < kEdgeTolerance || b1 < kEdgeTolerance || b2 < kEdgeTolerance) continue;
            const float depth = b0 * p[0].z + b1 * p[1].z + b2 * p[2].z;
            SurfaceSample& sample = mutableAt(sx, sy);
            if (sample.covered && sample.depth >= depth) continue;
            const auto blend = [&](const std::vector<Vec3>& v) {
                return v[size_t(corners[0])] * b0 + v[size_t(corners[1])] * b1 + v[size_t(corners[2])] * b2;
            };
            const float tag = mesh.tags.empty()
                                  ? 0.0f
                                  : mesh.tags[size_t(corners[0])] * b0 + mesh.tags[size_t(corners[1])] * b1 +
                                        mesh.tags[size_t(corners[2])] * b2;
            sample = {true, depth, blend(mesh.positions), blend(mesh.normals), tag};
        }
    }
}

}  // namespace assetgen
