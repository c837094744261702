// SPDX-License-Identifier: GPL-3.0-or-later
// The world state: every global of the game, zero until start-up writes it.
#include "core.h"
#include "snapshot.h"
#include "test_hooks.h"

#include <cmath>
#include <limits>
#include <random>

#define DEFINE_GLOBAL(type, name, dimensions) type name dimensions;
WORLD_GLOBALS(DEFINE_GLOBAL)
#undef DEFINE_GLOBAL
DirectX7 dx;

namespace {

template <typename T>
void Clear(T& value) {
    value = T{};
}

template <typename T, size_t N>
void Clear(T (&values)[N]) {
    for (T& value : values) Clear(value);
}

template <typename T>
void Copy(const T& from, T& to) {
    to = from;
}

template <typename T, size_t N>
void Copy(const T (&from)[N], T (&to)[N]) {
    for (size_t i = 0; i < N; ++i) Copy(from[i], to[i]);
}

}  // namespace

void ResetWorld() {
#define CLEAR_GLOBAL(type, name, dimensions) Clear(name);
    WORLD_GLOBALS(CLEAR_GLOBAL)
#undef CLEAR_GLOBAL
}

const char* const kAppTitle = "Quibbleton! 2";
const char* const kVersion = "v2.12";
const char* const kSupportAddress = "www.example.org/quibbleton";

// ---- Numbers ---------------------------------------------------------------------------

double RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;  // exact for every finite double
    if (fraction > 0.5) return below + 1;
    if (fraction < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

namespace {

template <typename T>
T RoundInto(double value) {
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX)) ||
        rounded < double(std::numeric_limits<T>::min()) || rounded > double(std::numeric_limits<T>::max()))
        RaiseError(ERR_OVERFLOW, "Overflow");
    return T(rounded);
}

std::mt19937_64 gRandom;

}  // namespace

int16_t RoundToInt16(double value) { return RoundInto<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundInto<int32_t>(value); }

int32_t RoundSum(float value, int32_t addend) {
    // The float's whole part plus the integer is exact in a double; only its fraction
    // (also exact) decides the rounding, with ties going to the even neighbour.
    const double whole = std::floor(double(value));
    const double fraction = double(value) - whole;
    const double base = whole + double(addend);
    double rounded = base + 1;
    if (fraction < 0.5 || (fraction == 0.5 && std::fmod(base, 2.0) == 0)) rounded = base;
    return RoundToInt32(rounded);
}

int32_t RoundDifference(int32_t minuend, float value) { return RoundSum(-value, minuend); }

int32_t RoundProduct(double value, double factor) {
    // The double product is the nearest double to the exact one, so only a product that
    // lands on a half needs the exact remainder (which fma gives) to break the tie.
    const double product = value * factor;
    const double remainder = std::fma(value, factor, -product);
    const double below = std::floor(product);
    if (product - below == 0.5 && remainder != 0) return RoundToInt32(remainder > 0 ? below + 1 : below);
    return RoundToInt32(product);
}

int32_t TickDiff(int32_t later, int32_t earlier) { return int32_t(uint32_t(later) - uint32_t(earlier)); }
int32_t TickAdd(int32_t tick, int32_t interval) { return int32_t(uint32_t(tick) + uint32_t(interval)); }

void SaveWorld(WorldSnapshot& snapshot) {
#define SAVE_GLOBAL(type, name, dimensions) Copy(name, snapshot.name);
    WORLD_GLOBALS(SAVE_GLOBAL)
#undef SAVE_GLOBAL
    snapshot.frameLoop = CurrentFrameLoopValues();
    snapshot.random = gRandom;
}

void RestoreWorld(const WorldSnapshot& snapshot) {
#define RESTORE_GLOBAL(type, name, dimensions) Copy(snapshot.name, name);
    WORLD_GLOBALS(RESTORE_GLOBAL)
#undef RESTORE_GLOBAL
    SetFrameLoopValues(snapshot.frameLoop);
    gRandom = snapshot.random;
}

void Randomize(uint32_t seed) { gRandom.seed(seed); }

double Rnd() { return double(gRandom() >> 11) * 0x1.0p-53; }
