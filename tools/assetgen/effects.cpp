#include "effects.h"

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

// Heat 0..1 at a point `r` pixels from the centre, `t` of the way through the blast.
float HeatAt(float x, float y, float t) {
    const float dx = x - 0.5f * kExplosionCell, dy = y - 0.5f * kExplosionCell;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float reach = 1.8f + 6.4f * (1 - (1 - t) * (1 - t));  // swells fast, then slows
    const float ball = 1 - Smoothstep(0.7f * reach, reach, r);
    // Chunks: noise that drifts outwards with the blast, thresholded harder as it cools.
    const float drift = 1 + 0.8f * t;
    const float lumps = 0.5f + 0.5f * Fbm2(dx / drift * 0.55f + 3.1f, dy / drift * 0.55f - 1.7f, 3, kExplosionSeed);
    const float breakup = 0.75f * Smoothstep(0.2f, 1.0f, t);
    const float chunks = Smoothstep(breakup - 0.06f, breakup + 0.06f, lumps);
    // The middle burns out first, leaving a ring.
    const float hollow = Smoothstep(0.3f, 0.85f, t) * (1 - Smoothstep(0.15f * reach, 0.65f * reach, r));
    const float glow = 1 - 0.78f * std::pow(t, 0.75f);
    return ball * chunks * (1 - hollow) * glow * (1 - 0.3f * r / reach);
}

}  // namespace

picfile::Indexed DrawExplosionFrame(int frame) {
    const float t = float(frame) / float(kExplosionFrames - 1);
    const ColourSet fire{Ramp::Fire};
    const auto colourAt = [&](int sx, int sy) -> std::optional<Vec3> {
        const float heat = HeatAt((float(sx) + 0.5f) / kSamplesPerSide, (float(sy) + 0.5f) / kSamplesPerSide, t);
        if (heat < 0.05f) return std::nullopt;
        return RampColour(Ramp::Fire, Clamp01(0.1f + heat * 1.05f));
    };
    return ResolvePixels(kExplosionCell, kExplosionCell, kSamplesPerSide, colourAt, fire);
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
