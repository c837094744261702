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
// bottom of its cell; the rock reaches a little past that box at its farthest, so it fills
// the box and shots neither pass visibly through its edge nor hit where nothing is drawn.
constexpr float kReachPastBox = 2.0f;
constexpr float kSideMargin = 12 - kReachPastBox, kEndMargin = 14 - kReachPastBox;
// How square the rock's outline is along its length: 2 would be an ellipse.
constexpr float kBoxiness = 8;
// How far the rock's long axis leans towards the viewer, to show one end.
constexpr float kTiltToViewer = 0.15f;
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
        facets.push_back({normal, rng.Range(0.9f, 0.98f)});
    }
    return facets;
}

// A barrel: round across its own x axis and squared off along it, so that rolling about
// that axis it fills a box in every frame.
float BarrelRadius(Vec3 d) {
    const float across = d.y * d.y + d.z * d.z;
    return std::pow(std::pow(std::fabs(d.x), kBoxiness) + std::pow(across, kBoxiness / 2), -1 / kBoxiness);
}

// Each plane lies `distance` of the barrel's own radius along its normal, so it shaves a
// flat face off the barrel wherever it points, its rims too.
float FacetRadius(Vec3 direction, const std::vector<Facet>& facets) {
    float radius = BarrelRadius(direction);
    for (const Facet& f : facets) {
        const float along = Dot(direction, f.normal);
        if (along > 1e-4f) radius = std::min(radius, f.distance * BarrelRadius(f.normal) / along);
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

// The rock's surface, centred on its own axes (so it rolls in place), without its normals:
// they come once it is fitted to its box.
Mesh BuildRockMesh(const RockStyle& style, const std::vector<Crater>& craters) {
    Mesh mesh = UnitSphere(4);
    const std::vector<Facet> facets = CutFacets(style);
    Vec3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    for (Vec3& p : mesh.positions) {
        mesh.tags.push_back(RockAlbedo(p, style, craters));
        p = RockSurface(p, style, facets, craters);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const Vec3 middle = (low + high) * 0.5f;
    for (Vec3& p : mesh.positions) p = p - middle;
    return mesh;
}

// The rock lies with its long axis `lean` radians off the horizontal, its near end turned
// a little towards the viewer, and rolls about an axis of its own close to that long axis,
// so it keeps its outline in every frame.
Mat3 RockTurn(const RockStyle& style, int frame) {
    const float turn = 2 * kPi * float(frame) / float(style.frames);
    const Mat3 pose = RotationAbout({0, 0, 1}, style.lean) * RotationAbout({0, 1, 0}, kTiltToViewer);
    return pose * RotationAbout(style.spinAxis, turn);
}

// The scale at which the rock's farthest reach over all its frames, up and down, lies
// kReachPastBox beyond its box; the rock's length is stretched to reach as far past the
// sides. Stretching along the rock's own long axis lengthens it on screen a little less
// than it stretches, so the stretch is found again a few times.
float FitToBox(Mesh& mesh, const RockStyle& style) {
    const auto reach = [&](bool across) {
        float farthest = 0;
        for (int f = 0; f < style.frames; ++f) {
            const Mat3 turn = RockTurn(style, f);
            for (Vec3 p : mesh.positions)
                farthest = std::max(farthest, std::fabs(across ? (turn * p).y : (turn * p).x));
        }
        return farthest;
    };
    float scale = 1;
    for (int pass = 0; pass < 4; ++pass) {
        scale = (0.5f * float(style.cellHeight) - kEndMargin) / reach(true);
        const float stretch = (0.5f * float(style.cellWidth) - kSideMargin) / (scale * reach(false));
        for (Vec3& p : mesh.positions) p.x *= stretch;
    }
    return scale;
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
        {"graphics/asteroid1.gif", 30, 75, 75, Ramp::Rock1, 101, {1.0f, 1.0f, 1.0f}, {1.0f, 0.04f, 0.03f}, 0.0f, 0.2f, 6},
        {"graphics/asteroid2.gif", 29, 75, 70, Ramp::Rock2, 202, {1.0f, 1.0f, 0.95f}, {1.0f, -0.03f, 0.04f}, 0.02f, 0.22f, 5},
        {"graphics/asteroid3.gif", 29, 75, 65, Ramp::Rock3, 303, {1.0f, 1.0f, 0.96f}, {1.0f, 0.03f, -0.04f}, -0.02f, 0.26f, 4},
        {"graphics/asteroid4.gif", 29, 75, 65, Ramp::Rock4, 404, {1.0f, 0.98f, 0.94f}, {1.0f, -0.04f, -0.03f}, 0.0f, 0.18f, 7},
    }};
    // clang-format on
    return styles;
}

SheetLayout RockLayout(const RockStyle& style) { return {style.cellWidth, style.cellHeight, 4, style.frames}; }

RockModel::RockModel(const RockStyle& style)
    : style_(style), mesh_(BuildRockMesh(style, PlaceCraters(style))), scale_(FitToBox(mesh_, style)) {
    ComputeNormals(mesh_);
}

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
