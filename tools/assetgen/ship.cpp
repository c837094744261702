// SPDX-License-Identifier: GPL-3.0-or-later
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

// Ship outline in ship coordinates (pixels, x towards the nose, y to starboard): a long
// nose, broad swept wings with square tips, and the engine block between the wing roots.
// It spans 16 pixels from nose to nozzle and 12 from tip to tip, so what can hit a rock
// is what the player sees.
constexpr std::array<Point, 19> kHull = {{{8.45f, 0},
                                          {6.6f, 0.85f},
                                          {3.2f, 1.7f},
                                          {0.6f, 2.5f},
                                          {-2.9f, 5.4f},
                                          {-3.9f, 6.15f},
                                          {-6.3f, 6.15f},
                                          {-6.3f, 4.6f},
                                          {-5.4f, 2.9f},
                                          {-7.6f, 2.0f},
                                          {-7.6f, -2.0f},
                                          {-5.4f, -2.9f},
                                          {-6.3f, -4.6f},
                                          {-6.3f, -6.15f},
                                          {-3.9f, -6.15f},
                                          {-2.9f, -5.4f},
                                          {0.6f, -2.5f},
                                          {3.2f, -1.7f},
                                          {6.6f, -0.85f}}};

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

enum class Part { Hull, Trim, Canopy, Nozzle };

float CanopyBulge(Point p) {
    const float dx = (p.x - 2.0f) / 1.7f, dy = p.y / 1.1f;
    return 1 - (dx * dx + dy * dy);
}

// The engine's nozzle, set into the tail: dark metal, with a faint warmth in its throat.
bool InNozzle(Point p) { return p.x < -4.8f && std::fabs(p.y) < 2.1f; }
bool InThroat(Point p) { return p.x < -6.6f && std::fabs(p.y) < 0.9f; }

Part PartAt(Point p) {
    if (CanopyBulge(p) > 0) return Part::Canopy;
    if (InNozzle(p)) return Part::Nozzle;
    // The nose cone and the wing tips in the trim colour, so the heading and the span read.
    if (p.x > 5.2f || std::fabs(p.y) > 5.0f) return Part::Trim;
    return Part::Hull;
}

// A raised spine and bevelled edges; the canopy bulges above them.
float HeightAt(Point p) {
    const float inside = Clamp01(-HullDistance(p) / 1.6f);
    const float spine = std::max(0.0f, 1 - std::fabs(p.y) / 2.2f);
    return std::sqrt(inside) * (0.55f + 0.55f * spine) + 0.8f * std::max(0.0f, CanopyBulge(p));
}

struct ShipColours {
    Ramp hull, trim;
};

ShipColours ColoursOf(int player) {
    return player == 1 ? ShipColours{Ramp::Ship1Hull, Ramp::Ship1Trim} : ShipColours{Ramp::Ship2Hull, Ramp::Ship2Trim};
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
            return RampColour(Ramp::Canopy, 0.2f + 0.45f * diffuse + 0.9f * specular);
        case Part::Nozzle:
            return RampColour(colours.hull, 0.08f + 0.25f * diffuse);
        case Part::Trim:
            return RampColour(colours.trim, 0.55f + 0.45f * diffuse + 0.4f * specular);
        case Part::Hull:
            break;
    }
    return RampColour(colours.hull, 0.22f + 0.55f * diffuse + 0.3f * specular);
}

// Hand-tuned clean-up of a resolved cell, for what the turn does to so small a shape:
// the nose always ends in one lit pixel, a pixel hanging on by a corner goes, and a notch
// one pixel wide between two drawn pixels is filled from its neighbour.
void CleanUp(picfile::Indexed& cell, Point nose, uint8_t noseIndex) {
    const auto drawn = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < cell.width && y < cell.height && cell.at(x, y) != kKeyIndex;
    };
    const int nx = int(std::floor(nose.x)), ny = int(std::floor(nose.y));
    if (!drawn(nx, ny)) cell.at(nx, ny) = noseIndex;
    picfile::Indexed before = cell;
    for (int y = 0; y < cell.height; ++y)
        for (int x = 0; x < cell.width; ++x) {
            const int neighbours = drawn(x - 1, y) + drawn(x + 1, y) + drawn(x, y - 1) + drawn(x, y + 1);
            if (before.at(x, y) != kKeyIndex && neighbours == 0) cell.at(x, y) = uint8_t(kKeyIndex);
        }
    before = cell;
    for (int y = 1; y + 1 < cell.height; ++y)
        for (int x = 1; x + 1 < cell.width; ++x) {
            if (before.at(x, y) != kKeyIndex) continue;
            if (drawn(x - 1, y) && drawn(x + 1, y) && (drawn(x, y - 1) || drawn(x, y + 1)))
                cell.at(x, y) = before.at(x - 1, y);
            else if (drawn(x, y - 1) && drawn(x, y + 1) && (drawn(x - 1, y) || drawn(x + 1, y)))
                cell.at(x, y) = before.at(x, y - 1);
        }
}

picfile::Indexed DrawCell(int heading, const ShipColours& colours) {
    const float angle = float(heading) * (2 * kPi / kShipHeadings);  // clockwise on screen, as y grows downwards
    const float c = std::cos(angle), s = std::sin(angle);
    const float centre = 0.5f * kShipCell;
    const auto toShip = [&](float sx, float sy) {
        const float dx = sx - centre, dy = sy - centre;
        return Point{dx * c + dy * s, -dx * s + dy * c};
    };
    const ColourSet colourSet{colours.hull, colours.trim, Ramp::Canopy, Ramp::Fire};
    const auto colourAt = [&](int sx, int sy) -> std::optional<Vec3> {
        const float x = (float(sx) + 0.5f) / kSamplesPerSide, y = (float(sy) + 0.5f) / kSamplesPerSide;
        const Point p = toShip(x, y);
        if (HullDistance(p) > 0) return std::nullopt;
        constexpr float kStep = 0.25f, kRelief = 2.2f;
        const float gx = HeightAt(toShip(x + kStep, y)) - HeightAt(toShip(x - kStep, y));
        const float gy = HeightAt(toShip(x, y + kStep)) - HeightAt(toShip(x, y - kStep));
        const Vec3 normal = Normalize({-gx * kRelief / (2 * kStep), -gy * kRelief / (2 * kStep), 1});
        if (InThroat(p)) return RampColour(Ramp::Fire, 0.12f);
        return ShadePart(PartAt(p), normal, colours);
    };
    picfile::Indexed cell = ResolvePixels(kShipCell, kShipCell, kSamplesPerSide, colourAt, colourSet);
    const float noseIn = kHull[0].x - 0.6f;
    CleanUp(cell, {centre + noseIn * c, centre + noseIn * s}, colourSet.Nearest(RampColour(colours.trim, 0.9f)));
    return cell;
}

}  // namespace

picfile::Indexed DrawShipCell(int player, int heading) { return DrawCell(heading, ColoursOf(player)); }

SheetLayout ShipLayout() { return {kShipCell, kShipCell, kShipHeadings, kShipHeadings}; }

}  // namespace assetgen
