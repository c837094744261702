// SPDX-License-Identifier: GPL-3.0-or-later
#include "effects.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "noise.h"
#include "palette.h"
#include "raster.h"

namespace assetgen {

namespace {

constexpr int kSamplesPerSide = 6;
constexpr uint32_t kExplosionSeed = 77;

uint8_t FireIndex(float t) {
    const RampRange fire = RangeOf(Ramp::Fire);
    return uint8_t(fire.first + int(std::lround(t * float(fire.count - 1))));
}

struct Flying {
    float angle, speed;
};

// Sparks thrown out of the fireball, each on its own line; every third one flies along a
// diagonal, so the sparks reach the cell's corners.
std::array<Flying, 12> Sparks() {
    Rng rng(kExplosionSeed);
    std::array<Flying, 12> sparks{};
    for (size_t i = 0; i < sparks.size(); ++i) {
        const float angle = i % 3 == 0 ? kPi / 4 + kPi / 2 * float(i / 3)
                                       : 2 * kPi * (float(i) + rng.Range(0.2f, 0.8f)) / float(sparks.size());
        sparks[i] = {angle, i % 3 == 0 ? 1.45f : rng.Range(0.95f, 1.3f)};
    }
    return sparks;
}

// Pieces of the ship, slower than the sparks, tumbling as they go.
std::array<Flying, 5> Debris() {
    Rng rng(kExplosionSeed + 3);
    std::array<Flying, 5> debris{};
    for (size_t i = 0; i < debris.size(); ++i)
        debris[i] = {2 * kPi * (float(i) + rng.Range(0.1f, 0.9f)) / float(debris.size()), rng.Range(0.5f, 0.75f)};
    return debris;
}

float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay;
    const float t = Clamp01(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey));
    const float dx = px - ax - ex * t, dy = py - ay - ey * t;
    return std::sqrt(dx * dx + dy * dy);
}

// The colour at (dx, dy) pixels from the middle of frame `frame`, or nothing. In front: the
// sparks, then the fire, then the debris flying out of it, then the smoke.
std::optional<Vec3> BlastColour(float dx, float dy, int frame) {
    static const std::array<Flying, 12> sparks = Sparks();
    static const std::array<Flying, 5> debris = Debris();
    const float r = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    const float f = float(frame);
    // The first frame is one white flash that fills the cell.
    if (frame == 0) {
        const float edge = 10.4f + 0.6f * ValueNoise2(3 * std::cos(angle), 3 * std::sin(angle), kExplosionSeed);
        if (r > edge) return std::nullopt;
        return RampColour(Ramp::Fire, 1.0f - 0.16f * r / edge);
    }
    // Sparks fly out from frame 1 and cool as they go, reaching the corners by frame 7.
    if (frame <= 9) {
        for (const Flying& s : sparks) {
            const float head = 3.0f + s.speed * 1.25f * (f - 1);
            if (head > 12.5f) continue;
            const float cx = std::cos(s.angle), cy = std::sin(s.angle);
            if (DistanceToSegment(dx, dy, cx * (head - 1.6f), cy * (head - 1.6f), cx * head, cy * head) < 0.6f)
                return RampColour(Ramp::Fire, 0.97f - 0.05f * (f - 1));
        }
    }
    // A hot core with a ragged, churning edge, shrinking and cooling as it burns out.
    if (frame <= 10) {
        const float burn = (f - 1) / 9;
        const float ragged =
            Fbm2(2.2f * std::cos(angle) + 0.9f * f, 2.2f * std::sin(angle) - 0.7f * f, 3, kExplosionSeed);
        const float edge = (7.6f - 2.4f * burn * burn) * (1 + 0.18f * ragged);
        if (r < edge) {
            const float churn = Fbm2(0.7f * dx + 1.3f * f, 0.7f * dy - 0.8f * f, 2, kExplosionSeed + 1);
            const float heat = (1 - r / edge) * (1.4f - 0.3f * burn) + 0.15f * churn;
            return RampColour(Ramp::Fire,
                              Clamp01(0.5f + 0.7f * heat - 0.12f * burn - 0.25f * Smoothstep(0.85f, 1, burn)));
        }
    }
    // Debris of bare metal, tumbling from frame 2 to frame 12: one sheet serves both players,
    // so the pieces are neither player's colour.
    if (frame >= 2 && frame <= 12) {
        for (size_t i = 0; i < debris.size(); ++i) {
            const Flying& d = debris[i];
            const float out = 2.5f + d.speed * (f - 1);
            const float px = dx - out * std::cos(d.angle), py = dy - out * std::sin(d.angle);
            if (std::fabs(px) < 0.75f && std::fabs(py) < 0.75f)
                return RampColour(Ramp::Debris, (frame + int(i)) % 2 == 0 ? 1.0f : 0.55f);
        }
    }
    // Brown-grey smoke puffs billow out from frame 5 and thin away by the last frames.
    if (frame >= 5) {
        const float age = (f - 5) / 10;
        float density = 0;
        for (int i = 0; i < 7; ++i) {
            const float a = 2 * kPi * (float(i) + 0.35f * float(i % 3)) / 7, out = i == 0 ? 0.0f : 2.2f + 3.4f * age;
            const float px = dx - out * std::cos(a), py = dy - out * std::sin(a);
            const float size = (i == 0 ? 3.8f - 1.2f * age : 2.4f + 1.0f * age);
            density = std::fmax(density, 1 - std::sqrt(px * px + py * py) / size);
        }
        const float wisps = Fbm2(0.8f * dx + 7.3f, 0.8f * dy - 2.1f + 0.3f * f, 3, kExplosionSeed + 2);
        density += 0.4f * wisps - 0.75f * age * age * age;
        if (density > 0.1f) return RampColour(Ramp::Smoke, Clamp01(1.0f - 0.55f * age + 0.5f * (density - 0.1f)));
    }
    return std::nullopt;
}

}  // namespace

picfile::Indexed DrawExplosionFrame(int frame) {
    const ColourSet colours{Ramp::Fire, Ramp::Smoke, Ramp::Debris};
    const auto colourAt = [&](int sx, int sy) {
        const float middle = 0.5f * kExplosionCell;
        return BlastColour((float(sx) + 0.5f) / kSamplesPerSide - middle, (float(sy) + 0.5f) / kSamplesPerSide - middle,
                           frame);
    };
    return ResolvePixels(kExplosionCell, kExplosionCell, kSamplesPerSide, colourAt, colours);
}

picfile::Indexed DrawBullet() {
    picfile::Indexed bullet(2, 2);
    bullet.at(0, 0) = FireIndex(1.0f);
    bullet.at(1, 0) = FireIndex(0.9f);
    bullet.at(0, 1) = FireIndex(0.9f);
    bullet.at(1, 1) = FireIndex(0.8f);
    return bullet;
}

SheetLayout ExplosionLayout() { return {kExplosionCell, kExplosionCell, kExplosionFrames, kExplosionFrames}; }

}  // namespace assetgen
