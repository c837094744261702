// SPDX-License-Identifier: GPL-3.0-or-later
#include "donut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "noise.h"
#include "raster.h"

namespace assetgen {

namespace {

constexpr float kRingRadius = 1.0f;
constexpr float kTubeRadius = 0.42f;
constexpr float kIcingThickness = 0.035f;
constexpr float kUnitsAcross = 64 / 21.12f;  // leaves a pixel free at the big frame's edge
// 192 samples across a frame: 3 per pixel of the big donut, 4 of the medium, 6 of the small.
constexpr int kSamplesAcross = 192;

const Vec3 kLight = Normalize({-0.45f, 0.6f, 0.75f});

// Where the icing ends, as the sine of the tube angle: it covers the top of the ring, leaving
// the fried shoulder bare all round, and drips down here and there, more on the outside
// than in the hole.
float IcingEdge(float u, bool outside) {
    if (outside) {
        const float wave = std::fmax(0.0f, std::sin(7 * u + 0.4f));
        const float drip = wave * wave * wave;
        return 0.5f - 0.38f * drip - 0.08f * std::sin(3 * u + 1.3f) - 0.05f * std::sin(11 * u + 2.1f);
    }
    return 0.3f - 0.08f * std::sin(5 * u + 0.7f) - 0.04f * std::sin(13 * u + 1.9f);
}

struct TubePoint {
    float u, v;
};

TubePoint TubeCoordinates(Vec3 p) {
    const float u = std::atan2(p.y, p.x);
    const float fromAxis = std::sqrt(p.x * p.x + p.y * p.y);
    return {u, std::atan2(p.z, fromAxis - kRingRadius)};
}

// How far into the icing a point of the tube is: 0 on bare dough, 1 well inside.
float IcingAmount(TubePoint t, float softness) {
    const float edge = IcingEdge(t.u, std::cos(t.v) > 0);
    return Smoothstep(edge - softness, edge + softness, std::sin(t.v));
}

Vec3 TubeSurface(float u, float v, float lift) {
    const float radius = kTubeRadius + lift;
    const float ring = kRingRadius + radius * std::cos(v);
    return {ring * std::cos(u), ring * std::sin(u), radius * std::sin(v)};
}

Vec3 TubeNormal(float u, float v) { return {std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)}; }

Mesh BuildDonutMesh() {
    constexpr int kAround = 96, kTube = 44;
    Mesh mesh;
    for (int j = 0; j < kTube; ++j) {
        for (int i = 0; i < kAround; ++i) {
            const float u = 2 * kPi * float(i) / kAround, v = 2 * kPi * float(j) / kTube;
            const float lift = kIcingThickness * IcingAmount({u, v}, 0.06f);
            mesh.positions.push_back(TubeSurface(u, v, lift));
            mesh.tags.push_back(0.06f * Fbm3(mesh.positions.back() * 9.0f, 2, 7));  // speckles in the dough
            mesh.normals.push_back(TubeNormal(u, v));
        }
    }
    const auto index = [&](int i, int j) { return (j % kTube) * kAround + (i % kAround); };
    for (int j = 0; j < kTube; ++j)
        for (int i = 0; i < kAround; ++i) {
            mesh.triangles.push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1)});
            mesh.triangles.push_back({index(i, j), index(i + 1, j + 1), index(i, j + 1)});
        }
    return mesh;
}

struct Sprinkle {
    Vec3 from, to;
    Ramp ramp;
};

std::vector<Sprinkle> PlaceSprinkles() {
    constexpr int kCount = 46;
    constexpr float kHalfLength = 0.105f, kMinSpacing = 0.3f;
    constexpr Ramp kColours[] = {Ramp::SprinkleYellow, Ramp::SprinkleBlue, Ramp::SprinkleGreen, Ramp::SprinkleWhite,
                                 Ramp::SprinkleOrange};
    Rng rng(0xD0D0CAFEull);
    std::vector<Sprinkle> sprinkles;
    for (int attempt = 0; attempt < 5000 && int(sprinkles.size()) < kCount; ++attempt) {
        const float u = rng.Range(0, 2 * kPi), v = rng.Range(-0.5f * kPi, 1.5f * kPi);
        if (IcingAmount({u, v}, 0.0f) < 1 || std::sin(v) < IcingEdge(u, std::cos(v) > 0) + 0.16f) continue;
        const Vec3 centre = TubeSurface(u, v, kIcingThickness);
        bool crowded = false;
        for (const Sprinkle& s : sprinkles) crowded = crowded || Length((s.from + s.to) * 0.5f - centre) < kMinSpacing;
        if (crowded) continue;
        const Vec3 alongRing{-std::sin(u), std::cos(u), 0};
        const Vec3 alongTube{-std::sin(v) * std::cos(u), -std::sin(v) * std::sin(u), std::cos(v)};
        const float angle = rng.Range(0, kPi);
        const Vec3 direction = alongRing * std::cos(angle) + alongTube * std::sin(angle);
        sprinkles.push_back(
            {centre - direction * kHalfLength, centre + direction * kHalfLength, kColours[sprinkles.size() % 5]});
    }
    return sprinkles;
}

float DistanceToSegment(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 ab = b - a;
    const float t = Clamp01(Dot(p - a, ab) / Dot(ab, ab));
    return Length(p - (a + ab * t));
}

// Sprinkles are filed by the ring sector their middle is in, so a point of the icing
// is tested only against the few sprinkles of its own and the neighbouring sectors.
class SprinkleFinder {
public:
    explicit SprinkleFinder(std::vector<Sprinkle> sprinkles) : sprinkles_(std::move(sprinkles)) {
        for (size_t i = 0; i < sprinkles_.size(); ++i) {
            const Vec3 mid = (sprinkles_[i].from + sprinkles_[i].to) * 0.5f;
            const int sector = SectorOf(mid);
            for (int d = -1; d <= 1; ++d) sectors_[size_t((sector + d + kSectors) % kSectors)].push_back(i);
        }
    }

    const Sprinkle* At(Vec3 p) const {
        constexpr float kRadius = 0.048f;
        for (size_t i : sectors_[size_t(SectorOf(p))]) {
            const Sprinkle& s = sprinkles_[i];
            if (DistanceToSegment(p, s.from, s.to) < kRadius) return &s;
        }
        return nullptr;
    }

private:
    static constexpr int kSectors = 24;
    static int SectorOf(Vec3 p) {
        const float turn = (std::atan2(p.y, p.x) + kPi) / (2 * kPi);
        return std::min(kSectors - 1, std::max(0, int(turn * kSectors)));
    }

    std::vector<Sprinkle> sprinkles_;
    std::array<std::vector<size_t>, kSectors> sectors_;
};

// Whole powers by squaring: the highlights need no fractional exponents.
float PowInt(float base, int exponent) {
    float result = 1;
    for (; exponent > 0; exponent >>= 1, base *= base)
        if (exponent & 1) result *= base;
    return result;
}

struct Lighting {
    float diffuse;   // wrapped Lambert, 0..1
    float specular;  // Blinn-Phong highlight, 0..1
};

Lighting LightAt(Vec3 viewNormal, int shininess) {
    const Vec3 halfway = Normalize(kLight + Vec3{0, 0, 1});
    const float diffuse = Clamp01((Dot(viewNormal, kLight) + 0.25f) / 1.25f);
    const float specular = PowInt(Clamp01(Dot(viewNormal, halfway)), shininess);
    return {diffuse, specular};
}

Vec3 ShadeDough(Vec3 p, TubePoint t, float speckle, Lighting light) {
    // Fried dough is darker on its faces and keeps a pale band round its middle.
    const float band = std::cos(t.v) > 0 ? std::exp(-25.0f * std::sin(t.v) * std::sin(t.v)) : 0.0f;
    const float hole = std::sqrt(p.x * p.x + p.y * p.y) < kRingRadius ? 0.85f : 1.0f;
    const float albedo = 0.6f + 0.3f * band + speckle;
    return RampColour(Ramp::Dough, albedo * hole * (0.3f + 0.85f * light.diffuse) + 0.15f * light.specular);
}

Vec3 ShadeIcing(TubePoint t, Lighting light) {
    // A thin darker lip where the icing ends on the dough.
    const float lip = 1.0f - 0.18f * (1.0f - IcingAmount(t, 0.12f));
    return RampColour(Ramp::Icing, lip * (0.22f + 0.7f * light.diffuse) + 0.55f * light.specular);
}

Vec3 ShadeSprinkle(const Sprinkle& s, Lighting light) {
    return RampColour(s.ramp, 0.15f + 0.7f * light.diffuse + 0.5f * light.specular);
}

// The donut spins about its own axis while that axis circles the line of sight, leaning
// between about 22 and 50 degrees off it, so the hole stays open in every frame.
Mat3 DonutTurn(int frame) {
    const float turn = 2 * kPi * float(frame) / kDonutFrames;
    const Mat3 lean = RotationAbout({1, 0, 0}, -(0.63f + 0.25f * std::sin(turn)));
    return RotationAbout({0, 0, 1}, turn) * lean * RotationAbout({0, 0, 1}, turn);
}

const Mesh& DonutMesh() {
    static const Mesh mesh = BuildDonutMesh();
    return mesh;
}

const SprinkleFinder& Sprinkles() {
    static const SprinkleFinder finder(PlaceSprinkles());
    return finder;
}

const ColourSet& DonutColours() {
    static const ColourSet colours{Ramp::Dough,         Ramp::Icing,         Ramp::SprinkleYellow, Ramp::SprinkleBlue,
                                   Ramp::SprinkleGreen, Ramp::SprinkleWhite, Ramp::SprinkleOrange};
    return colours;
}

}  // namespace

ShadedSamples ShadeDonutFrame(int frame, int samplesAcross) {
    View view;
    view.rotation = DonutTurn(frame);
    view.scale = float(samplesAcross) / kUnitsAcross;
    view.centreX = view.centreY = 0.5f * float(samplesAcross);
    SampleGrid grid(samplesAcross, samplesAcross, 1);
    grid.Draw(DonutMesh(), view);

    const auto shade = [&](const SurfaceSample& s) {
        const TubePoint t = TubeCoordinates(s.object);
        const Vec3 viewNormal = Normalize(view.rotation * s.normal);
        if (IcingAmount(t, 0.015f) < 0.5f) return ShadeDough(s.object, t, s.tag, LightAt(viewNormal, 12));
        if (const Sprinkle* sprinkle = Sprinkles().At(s.object))
            return ShadeSprinkle(*sprinkle, LightAt(viewNormal, 30));
        return ShadeIcing(t, LightAt(viewNormal, 40));
    };
    return ShadedSamples(grid, shade);
}

SheetLayout DonutLayout(int cellSize) { return {cellSize, cellSize, 10, kDonutFrames}; }

std::array<picfile::Indexed, 3> DrawDonutFrame(int frame) {
    std::array<picfile::Indexed, 3> sizes;
    const ShadedSamples samples = ShadeDonutFrame(frame, kSamplesAcross);
    for (size_t i = 0; i < std::size(kDonutSizes); ++i) {
        const int cell = kDonutSizes[i];
        sizes[i] = ResolvePixels(cell, cell, kSamplesAcross / cell, samples, DonutColours());
    }
    return sizes;
}

picfile::Indexed DrawDonutFrameAt(int frame, int cellSize) {
    return ResolvePixels(cellSize, cellSize, kSamplesAcross / cellSize, ShadeDonutFrame(frame, kSamplesAcross),
                         DonutColours());
}

}  // namespace assetgen
