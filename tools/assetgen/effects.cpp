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
constexpr float kReach = 7.2f;  // nothing is drawn farther than this from the middle of the cell

uint8_t FireIndex(float t) {
    const RampRange fire = RangeOf(Ramp::Fire);
    return uint8_t(fire.first + int(std::lround(t * float(fire.count - 1))));
}

struct Spark {
    float angle, speed;
};

// Sparks thrown out of the fireball, each on its own line.
std::array<Spark, 9> Sparks() {
    Rng rng(kExplosionSeed);
    std::array<Spark, 9> sparks{};
    for (size_t i = 0; i < sparks.size(); ++i)
        sparks[i] = {2 * kPi * (float(i) + rng.Range(0.1f, 0.9f)) / float(sparks.size()), rng.Range(0.75f, 1.05f)};
    return sparks;
}

float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay;
    const float t = Clamp01(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey));
    const float dx = px - ax - ex * t, dy = py - ay - ey * t;
    return std::sqrt(dx * dx + dy * dy);
}

// The colour at (dx, dy) pixels from the middle of frame `frame`, or nothing. In front: the
// sparks, then the fire, then the smoke.
std::optional<Vec3> BlastColour(float dx, float dy, int frame, const std::array<Spark, 9>& sparks) {
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > kReach) return std::nullopt;
    const float angle = std::atan2(dy, dx);
    const float f = float(frame);
    // Sparks fly out from frame 5 and cool as they go.
    if (frame >= 5 && frame <= 12) {
        for (const Spark& s : sparks) {
            const float head = 2.6f + s.speed * (f - 3.4f);
            if (head > kReach - 0.3f || r < 3.4f) continue;
            const float cx = std::cos(s.angle), cy = std::sin(s.angle);
            if (DistanceToSegment(dx, dy, cx * (head - 1.3f), cy * (head - 1.3f), cx * head, cy * head) < 0.62f)
                return RampColour(Ramp::Fire, 0.95f - 0.045f * (f - 5));
        }
    }
    // The first two frames are one white-yellow flash.
    if (frame <= 1) {
        const float edge =
            (frame == 0 ? 6.5f : 7.0f) + 0.35f * ValueNoise2(3 * std::cos(angle), 3 * std::sin(angle), kExplosionSeed);
        if (r > edge) return std::nullopt;
        return RampColour(Ramp::Fire, 1.0f - (frame == 0 ? 0.12f : 0.22f) * r / edge);
    }
    // A hot core with a ragged, churning edge, shrinking and cooling as it burns out.
    if (frame <= 10) {
        const float burn = (f - 2) / 8;
        const float ragged =
            Fbm2(2.2f * std::cos(angle) + 0.9f * f, 2.2f * std::sin(angle) - 0.7f * f, 3, kExplosionSeed);
        const float edge = (6.6f - 3.6f * burn * burn) * (1 + 0.2f * ragged);
        if (r < edge) {
            const float churn = Fbm2(0.7f * dx + 1.3f * f, 0.7f * dy - 0.8f * f, 2, kExplosionSeed + 1);
            const float heat = (1 - r / edge) * (1.1f - 0.75f * burn) + 0.18f * churn;
            return RampColour(Ramp::Fire, Clamp01(0.32f + 0.75f * heat - 0.2f * burn));
        }
    }
    // Brown-grey smoke puffs billow out from frame 6 and thin away.
    if (frame >= 6) {
        const float age = (f - 6) / 9;
        float density = 0;
        for (int i = 0; i < 7; ++i) {
            const float a = 2 * kPi * (float(i) + 0.35f * float(i % 3)) / 7, out = i == 0 ? 0.0f : 1.8f + 3.2f * age;
            const float px = dx - out * std::cos(a), py = dy - out * std::sin(a);
            const float size = (i == 0 ? 3.2f - 1.4f * age : 2.0f + 0.9f * age);
            density = std::fmax(density, 1 - std::sqrt(px * px + py * py) / size);
        }
        const float wisps = Fbm2(0.8f * dx + 7.3f, 0.8f * dy - 2.1f + 0.3f * f, 3, kExplosionSeed + 2);
        density += 0.45f * wisps - 0.6f * age * age;
        if (density > 0.12f) return RampColour(Ramp::Smoke, Clamp01(0.9f - 0.8f * age + 0.6f * (density - 0.12f)));
    }
    return std::nullopt;
}

}  // namespace

picfile::Indexed DrawExplosionFrame(int frame) {
    const ColourSet colours{Ramp::Fire, Ramp::Smoke};
    const std::array<Spark, 9> sparks = Sparks();
    const auto colourAt = [&](int sx, int sy) {
        const float middle = 0.5f * kExplosionCell;
        return BlastColour((float(sx) + 0.5f) / kSamplesPerSide - middle, (float(sy) + 0.5f) / kSamplesPerSide - middle,
                           frame, sparks);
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
