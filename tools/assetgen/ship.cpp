#include "ship.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "palette.h"
#include "raster.h"

namespace assetgen {

namespace {

constexpr int kSamplesPerSide = 6;

struct Point {
    float x, y;
};

// Ship outline in ship coordinates (pixels, x towards the nose, y to starboard). The nose
// reaches well past the short swept wings, so the heading reads even in the turned cells.
constexpr std::array<Point, 15> kHull = {{{8.0f, 0},
                                          {5.9f, 0.95f},
                                          {3.0f, 1.6f},
                                          {0.9f, 2.0f},
                                          {-2.4f, 3.75f},
                                          {-3.75f, 3.75f},
                                          {-3.4f, 2.0f},
                                          {-4.9f, 1.55f},
                                          {-4.9f, -1.55f},
                                          {-3.4f, -2.0f},
                                          {-3.75f, -3.75f},
                                          {-2.4f, -3.75f},
                                          {0.9f, -2.0f},
                                          {3.0f, -1.6f},
                                          {5.9f, -0.95f}}};

// The engine flame behind the tail: how hot it is (0 outside, 1 at its root).
float FlameHeat(float x, float y) {
    const float dx = (x + 5.1f) / 2.75f, dy = y / 0.95f;
    if (x > -4.6f || dx * dx + dy * dy >= 1) return 0;
    return 1 - 0.55f * Clamp01(-dx) - 0.35f * std::fabs(dy);
}

// Signed distance to the outline: negative inside.
float HullDistance(Point p) {
    float nearest = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = kHull.size() - 1; i < kHull.size(); j = i++) {
        const Point a = kHull[j], b = kHull[i];
        const float ex = b.x - a.x, ey = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
        const float t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
        const float dx = wx - ex * t, dy = wy - ey * t;
        nearest = std::min(nearest, dx * dx + dy * dy);
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * ex / ey) inside = !inside;
    }
    return inside ? -std::sqrt(nearest) : std::sqrt(nearest);
}

enum class Part { Hull, Trim, Canopy, Engine };

float CanopyBulge(Point p) {
    const float dx = (p.x - 1.3f) / 1.8f, dy = p.y / 0.85f;
    return 1 - (dx * dx + dy * dy);
}

bool InEngine(Point p) { return p.x < -4.2f && std::fabs(p.y) < 1.0f; }

Part PartAt(Point p) {
    if (CanopyBulge(p) > 0) return Part::Canopy;
    if (InEngine(p)) return Part::Engine;
    return p.x > 4.5f ? Part::Trim : Part::Hull;  // the nose cone, so the heading reads at a glance
}

// A raised spine and bevelled edges; the canopy bulges above them.
float HeightAt(Point p) {
    const float inside = Clamp01(-HullDistance(p) / 1.8f);
    const float spine = std::max(0.0f, 1 - std::fabs(p.y) / 2.4f);
    return std::sqrt(inside) * (0.6f + 0.5f * spine) + 0.7f * std::max(0.0f, CanopyBulge(p));
}

struct ShipColours {
    Ramp hull, trim, engine;
};

ShipColours ColoursOf(int player) {
    return player == 1 ? ShipColours{Ramp::Ship1Hull, Ramp::Ship1Trim, Ramp::Fire}
                       : ShipColours{Ramp::Ship2Hull, Ramp::Ship2Trim, Ramp::Ship2Engine};
}

// Light comes from the top left of the screen whatever the heading, so every cell is
// lit alike.
const Vec3 kLight = Normalize({-0.55f, -0.6f, 0.6f});

Vec3 ShadePart(Part part, Vec3 normal, const ShipColours& colours) {
    const float diffuse = Clamp01(Dot(normal, kLight));
    const Vec3 halfway = Normalize(kLight + Vec3{0, 0, 1});
    const float gloss = Clamp01(Dot(normal, halfway));
    const float specular = std::pow(gloss, 24.0f);
    switch (part) {
        case Part::Canopy:
            return RampColour(Ramp::Canopy, 0.35f + 0.5f * diffuse + 0.8f * specular);
        case Part::Engine:
            return RampColour(colours.engine, 0.95f);
        case Part::Trim:
            return RampColour(colours.trim, 0.55f + 0.45f * diffuse + 0.4f * specular);
        case Part::Hull:
            break;
    }
    return RampColour(colours.hull, 0.3f + 0.6f * diffuse + 0.35f * specular);
}

picfile::Indexed DrawCell(int heading, const ShipColours& colours) {
    const float angle = float(heading) * (2 * kPi / kShipHeadings);  // clockwise on screen, as y grows downwards
    const float c = std::cos(angle), s = std::sin(angle);
    const float centre = 0.5f * kShipCell;
    const auto toShip = [&](float sx, float sy) {
        const float dx = sx - centre, dy = sy - centre;
        return Point{dx * c + dy * s, -dx * s + dy * c};
    };
    const ColourSet colourSet{colours.hull, colours.trim, Ramp::Canopy, colours.engine};
    const auto colourAt = [&](int sx, int sy) -> std::optional<Vec3> {
        const float x = (float(sx) + 0.5f) / kSamplesPerSide, y = (float(sy) + 0.5f) / kSamplesPerSide;
        const Point p = toShip(x, y);
        if (HullDistance(p) > 0) {
            const float heat = FlameHeat(p.x, p.y);
            if (heat <= 0) return std::nullopt;
            return RampColour(colours.engine, 0.45f + 0.55f * heat);
        }
        constexpr float kStep = 0.25f, kRelief = 2.2f;
        const float gx = HeightAt(toShip(x + kStep, y)) - HeightAt(toShip(x - kStep, y));
        const float gy = HeightAt(toShip(x, y + kStep)) - HeightAt(toShip(x, y - kStep));
        const Vec3 normal = Normalize({-gx * kRelief / (2 * kStep), -gy * kRelief / (2 * kStep), 1});
        return ShadePart(PartAt(p), normal, colours);
    };
    return ResolvePixels(kShipCell, kShipCell, kSamplesPerSide, colourAt, colourSet);
}

}  // namespace

picfile::Indexed DrawShipCell(int player, int heading) { return DrawCell(heading, ColoursOf(player)); }

SheetLayout ShipLayout() { return {kShipCell, kShipCell, kShipHeadings, kShipHeadings}; }

}  // namespace assetgen
