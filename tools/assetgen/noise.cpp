// SPDX-License-Identifier: GPL-3.0-or-later
#include "noise.h"

#include <cmath>

namespace assetgen {

// Supplies repeatable randomness in two forms: a generator that steps a 64-bit state with each
// draw, and noise that keeps no state and hashes lattice coordinates with a seed. Because each
// draw moves the generator on, adding or reordering draws changes the values that follow. The
// noise blends hashed corner values, and the fractal sums stack several such layers.
uint64_t Rng::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 24 bits, which a float holds exactly, so the largest result is 1 - 2^-24 and never
// rounds up to 1.
float Rng::Uniform() { return float(Next() >> 40) * (1.0f / 16777216.0f); }

float Rng::Range(float low, float high) { return low + (high - low) * Uniform(); }

// The bound must be above zero, as it is the divisor.
int Rng::Below(int bound) { return int(Next() % uint64_t(bound)); }

namespace {

// Xor-shifts and odd multipliers can each be undone, so different inputs give different outputs.
uint32_t Mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float LatticeValue(int x, int y, int z, uint32_t seed) {
    return float(HashInts(x, y, z, seed) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// Slope and curvature are both zero at 0 and 1, so neighbouring cells join without a crease.
float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

float Mixf(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// Mixing between coordinates makes their order count, so swapped x and y are not treated as the
// same point.
uint32_t HashInts(int x, int y, int z, uint32_t seed) {
    uint32_t h = Mix(seed ^ 0x9E3779B9u);
    h = Mix(h ^ uint32_t(x));
    h = Mix(h ^ uint32_t(y));
    return Mix(h ^ uint32_t(z));
}

float ValueNoise2(float x, float y, uint32_t seed) {
    // Floor, not truncation, keeps cells continuous below zero: x = -0.3 falls in cell -1 at
    // fraction 0.7.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = Fade(x - fx), ty = Fade(y - fy);
    const float a = Mixf(LatticeValue(ix, iy, 0, seed), LatticeValue(ix + 1, iy, 0, seed), tx);
    const float b = Mixf(LatticeValue(ix, iy + 1, 0, seed), LatticeValue(ix + 1, iy + 1, 0, seed), tx);
    return Mixf(a, b, ty);
}

float ValueNoise3(Vec3 p, uint32_t seed) {
    const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
    const int ix = int(fx), iy = int(fy), iz = int(fz);
    const float tx = Fade(p.x - fx), ty = Fade(p.y - fy), tz = Fade(p.z - fz);
    float layer[2];
    for (int k = 0; k < 2; ++k) {
        const float a = Mixf(LatticeValue(ix, iy, iz + k, seed), LatticeValue(ix + 1, iy, iz + k, seed), tx);
        const float b = Mixf(LatticeValue(ix, iy + 1, iz + k, seed), LatticeValue(ix + 1, iy + 1, iz + k, seed), tx);
        layer[k] = Mixf(a, b, ty);
    }
    return Mixf(layer[0], layer[1], tz);
}

// Needs at least one octave, or the total is zero. Three octaves weigh 1 + 0.5 + 0.25 = 1.75,
// which the sum is divided by. The shifts and separate seeds keep the layers' lattices from lining
// up at the origin.
float Fbm2(float x, float y, int octaves, uint32_t seed) {
    float sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * ValueNoise2(x, y, seed + uint32_t(o) * 101u);
        total += amplitude;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 9.7f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

float Fbm3(Vec3 p, int octaves, uint32_t seed) {
    float sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * ValueNoise3(p, seed + uint32_t(o) * 101u);
        total += amplitude;
        p = p * 2.03f + Vec3{17.1f, -9.7f, 5.3f};
        amplitude *= 0.5f;
    }
    return sum / total;
}

}  // namespace assetgen
