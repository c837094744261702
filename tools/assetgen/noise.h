// SPDX-License-Identifier: GPL-3.0-or-later
// Deterministic random numbers and smooth noise. Nothing here depends on the standard
// library's distributions, so the pictures and sounds are the same on every system.
#pragma once

#include <cstdint>

#include "geometry.h"

namespace assetgen {

// SplitMix64: small, fast and fully specified.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    float Uniform();                     // [0, 1)
    float Range(float low, float high);  // [low, high)
    int Below(int bound);                // [0, bound)

private:
    uint64_t state_;
};

uint32_t HashInts(int x, int y, int z, uint32_t seed);

// Value noise with quintic smoothing, in [-1, 1].
float ValueNoise2(float x, float y, uint32_t seed);
float ValueNoise3(Vec3 p, uint32_t seed);

// Sums of octaves at doubling frequency and halving amplitude, normalised to about [-1, 1].
float Fbm2(float x, float y, int octaves, uint32_t seed);
float Fbm3(Vec3 p, int octaves, uint32_t seed);

}  // namespace assetgen
