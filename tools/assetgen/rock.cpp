// SPDX-License-Identifier: GPL-3.0-or-later
#include "rock.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "noise.h"
#include "raster.h"

namespace assetgen {

namespace {

constexpr int kSamplesPerSide = 3;
// The game hits a rock in a fixed box 12 pixels in from the sides and 14 from the top and
// bottom of its cell; the rock is drawn up to 8 pixels beyond that box, so it fills the
// box and shots do not pass visibly through its edge.
constexpr float kSideMargin = 12 - 8 + 0.3f, kEndMargin = 14 - 8 + 0.3f;
const Vec3 kLight = Normalize({-0.65f, 0.55f, 0.5f});

// An icosahedron split `levels` times, on the unit sphere; counter-clockwise from outside.
Mesh UnitSphere(int levels) {
    const float t = (1 + std::sqrt(5.0f)) / 2;
    Mesh mesh;
    for (Vec3 v : {Vec3{-1, t, 0}, Vec3{1, t, 0}, Vec3{-1, -t, 0}, Vec3{1, -t, 0}, Vec3{0, -1, t}, Vec3{0, 1, t},
                   Vec3{0, -1, -t}, Vec3{0, 1, -t}, Vec3{t, 0, -1}, Vec3{t, 0, 1}, Vec3{-t, 0, -1}, Vec3{-t, 0, 1}})
        mesh.positions.push_back(Normalize(v));
    mesh.triangles = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                      {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                      {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> midpoints;
        const auto midpoint = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            const auto found = midpoints.find(key);
            if (found != midpoints.end()) return found->second;
            mesh.positions.push_back(Normalize(mesh.positions[size_t(a)] + mesh.positions[size_t(b)]));
            const int index = int(mesh.positions.size()) - 1;
            midpoints.emplace(key, index);
            return index;
        };
        std::vector<std::array<int, 3>> finer;
        for (const auto& tri : mesh.triangles) {
            const int ab = midpoint(tri[0], tri[1]), bc = midpoint(tri[1], tri[2]), ca = midpoint(tri[2], tri[0]);
            finer.push_back({tri[0], ab, ca});
            finer.push_back({tri[1], bc, ab});
            finer.push_back({tri[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        mesh.triangles = std::move(finer);
    }
    return mesh;
}

struct Crater {
    Vec3 centre;  // on the unit sphere
    float size;   // angular radius, radians
    float depth;
};

std::vector<Crater> PlaceCraters(const RockStyle& style) {
    Rng rng(style.seed * 7919ull + 13);
    std::vector<Crater> craters;
    for (int i = 0; i < style.craters; ++i) {
        const Vec3 centre = Normalize({rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)});
        craters.push_back({centre, rng.Range(0.28f, 0.5f), rng.Range(0.08f, 0.14f)});
    }
    return craters;
}

// A bowl sunk into the surface with a raised rim; `bowl` tells how deep inside one the
// point is (0..1), for darkening crater floors.
float CraterRelief(Vec3 direction, const std::vector<Crater>& craters, float* bowl) {
    float relief = 0, deepest = 0;
    for (const Crater& c : craters) {
        const float x = std::acos(std::clamp(Dot(direction, c.centre), -1.0f, 1.0f)) / c.size;
        if (x < 1) {
            relief -= c.depth * (1 - x * x);
            deepest = std::max(deepest, 1 - x * x);
        }
        relief += 0.35f * c.depth * std::exp(-std::pow((x - 1) / 0.22f, 2.0f));
    }
    if (bowl) *bowl = deepest;
    return relief;
}

struct Facet {
    Vec3 normal;
    float distance;
};

// The planes a rock is cut by: the rock is the part of the unit ball on the inner side of
// every one, which gives it flat faces and sharp edges.
std::vector<Facet> CutFacets(const RockStyle& style) {
    Rng rng(style.seed * 104729ull + 5);
    std::vector<Facet> facets;
    for (int i = 0; i < 16; ++i) {
        const Vec3 normal = Normalize({rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)});
        facets.push_back({normal, rng.Range(0.7f, 0.94f)});
    }
    return facets;
}

float FacetRadius(Vec3 direction, const std::vector<Facet>& facets) {
    float radius = 1;
    for (const Facet& f : facets) {
        const float along = Dot(direction, f.normal);
        if (along > 1e-4f) radius = std::min(radius, f.distance / along);
    }
    return radius;
}

Vec3 RockSurface(Vec3 direction, const RockStyle& style, const std::vector<Facet>& facets,
                 const std::vector<Crater>& craters) {
    const float lumps = 0.3f * style.lumpiness * Fbm3(direction * 2.3f, 4, style.seed);
    const float radius = FacetRadius(direction, facets) + lumps + CraterRelief(direction, craters, nullptr);
    return Hadamard(direction * radius, style.stretch);
}

// How light the rock's own colour is at a point of its unit sphere: broad mottling,
// darker crater floors.
float RockAlbedo(Vec3 direction, const RockStyle& style, const std::vector<Crater>& craters) {
    float bowl = 0;
    CraterRelief(direction, craters, &bowl);
    const float grit = 0.08f * ValueNoise3(direction * 23.0f, style.seed + 9);
    return 0.72f + 0.16f * Fbm3(direction * 3.1f, 3, style.seed + 5) + grit - 0.42f * bowl;
}

void ComputeNormals(Mesh& mesh) {
    mesh.normals.assign(mesh.positions.size(), Vec3{});
    for (const auto& t : mesh.triangles) {
        const Vec3 a = mesh.positions[size_t(t[0])], b = mesh.positions[size_t(t[1])], c = mesh.positions[size_t(t[2])];
        const Vec3 faceNormal = Cross(b - a, c - a);  // length is twice the area: bigger faces weigh more
        for (int corner : t) mesh.normals[size_t(corner)] = mesh.normals[size_t(corner)] + faceNormal;
    }
    for (Vec3& n : mesh.normals) n = Normalize(n);
}

Mesh BuildRockMesh(const RockStyle& style, const std::vector<Crater>& craters) {
    Mesh mesh = UnitSphere(4);
    const std::vector<Facet> facets = CutFacets(style);
    for (Vec3& p : mesh.positions) {
        mesh.tags.push_back(RockAlbedo(p, style, craters));
        p = RockSurface(p, style, facets, craters);
    }
    ComputeNormals(mesh);
    return mesh;
}

// The rock lies with its long axis `lean` radians off the horizontal and turns about
// an axis of its own close to that long axis, so it keeps its width in every frame.
Mat3 RockTurn(const RockStyle& style, int frame) {
    const float turn = 2 * kPi * float(frame) / float(style.frames);
    const Mat3 pose = RotationAbout({0, 0, 1}, style.lean) * RotationAbout({0, 1, 0}, 0.35f);
    return pose * RotationAbout(style.spinAxis, turn);
}

// The largest scale at which every frame keeps clear of its cell's edges.
float FitScale(const Mesh& mesh, const RockStyle& style) {
    float reachX = 0, reachY = 0;
    for (int f = 0; f < style.frames; ++f) {
        const Mat3 turn = RockTurn(style, f);
        for (Vec3 p : mesh.positions) {
            const Vec3 v = turn * p;
            reachX = std::max(reachX, std::fabs(v.x));
            reachY = std::max(reachY, std::fabs(v.y));
        }
    }
    return std::min((0.5f * float(style.cellWidth) - kSideMargin) / reachX,
                    (0.5f * float(style.cellHeight) - kEndMargin) / reachY);
}

Vec3 ShadeRock(const SurfaceSample& s, const Mat3& turn, Ramp ramp) {
    const Vec3 n = Normalize(turn * s.normal);
    const float diffuse = Clamp01(Dot(n, kLight));
    const float edge = 1 - Clamp01(n.z);
    const float rim = edge * edge;  // a rim light from behind outlines the dark side against space
    return RampColour(ramp, s.tag * (0.14f + 1.0f * std::pow(diffuse, 1.25f)) + 0.3f * rim * (1 - diffuse));
}

}  // namespace

const std::array<RockStyle, 4>& RockStyles() {
    // One rock a line.
    // clang-format off
    static const std::array<RockStyle, 4> styles = {{
        {"graphics/asteroid1.gif", 30, 75, 75, Ramp::Rock1, 101, {1.08f, 1.0f, 0.97f}, {0.5f, 1.0f, 0.6f}, 0.1f, 0.2f, 6},
        {"graphics/asteroid2.gif", 29, 75, 70, Ramp::Rock2, 202, {1.22f, 1.0f, 0.95f}, {1.0f, 0.2f, 0.1f}, 0.06f, 0.22f, 5},
        {"graphics/asteroid3.gif", 29, 75, 65, Ramp::Rock3, 303, {1.32f, 1.0f, 0.96f}, {1.0f, -0.1f, 0.15f}, -0.05f, 0.26f, 4},
        {"graphics/asteroid4.gif", 29, 75, 65, Ramp::Rock4, 404, {1.34f, 0.98f, 0.94f}, {1.0f, 0.12f, -0.15f}, 0.04f, 0.18f, 7},
    }};
    // clang-format on
    return styles;
}

SheetLayout RockLayout(const RockStyle& style) { return {style.cellWidth, style.cellHeight, 4, style.frames}; }

RockModel::RockModel(const RockStyle& style)
    : style_(style), mesh_(BuildRockMesh(style, PlaceCraters(style))), scale_(FitScale(mesh_, style)) {}

picfile::Indexed RockModel::DrawFrame(int frame) const {
    View view;
    view.rotation = RockTurn(style_, frame);
    view.scale = scale_;
    view.centreX = 0.5f * float(style_.cellWidth);
    view.centreY = 0.5f * float(style_.cellHeight);
    SampleGrid grid(style_.cellWidth, style_.cellHeight, kSamplesPerSide);
    grid.Draw(mesh_, view);
    const ColourSet colours{style_.ramp};
    const auto shade = [&](const SurfaceSample& s) { return ShadeRock(s, view.rotation, style_.ramp); };
    return ResolveSurface(grid, shade, colours);
}

}  // namespace assetgen
