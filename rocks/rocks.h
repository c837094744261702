// SPDX-License-Identifier: GPL-3.0-or-later
// The rock field: motion and drawing of donuts and asteroids, collisions with splitting
// and scoring, the hit-box table file, explosions.
//
// These procedures move the rock and explosion records and write their hit-box tables,
// RocksLeft, the scores they earn and NextHit.
#pragma once

#include "core.h"

#include <array>

// The rock kinds, in the order a box is tested against them (which decides every tie):
// asteroids, then big, medium and small donuts.
enum RockKindIndex { kAsteroidKind, kBigDonutKind, kMediumDonutKind, kSmallDonutKind, kRockKindCount };
struct RockKind {
    SpriteState* rocks;
    int count;
    DirectDrawSurface7* sheets;  // the kind's one sheet, or one per rock (asteroids)
    bool sheetPerRock;
    int16_t size;    // width and height of a donut's frame (asteroids have their own heights)
    int16_t points;  // for destroying one
    int splitsInto;  // the kind a hit one splits into, -1 for none
};
template <size_t N>
constexpr RockKind Kind(SpriteState (&rocks)[N], DirectDrawSurface7* sheets, bool sheetPerRock, int16_t size,
                        int16_t points, int splitsInto) {
    return RockKind{rocks, int(N), sheets, sheetPerRock, size, points, splitsInto};
}
inline constexpr std::array<RockKind, kRockKindCount> kRockKinds = {
    Kind(Asteroids, ddsAsteroid, true, 75, 0, -1),
    Kind(DonutsBig, &ddsDonutsBig, false, 64, 10, kMediumDonutKind),
    Kind(DonutsMed, &ddsDonutMed, false, 48, 50, kSmallDonutKind),
    Kind(DonutsSmall, &ddsDonutSmall, false, 32, 100, -1),
};
// Where each kind's rocks start in a count of every rock of every kind, in the order above.
constexpr int FirstRockOf(int kind) {
    int first = 0;
    for (int k = 0; k < kind; ++k) first += kRockKinds[k].count;
    return first;
}
inline constexpr int kAllRocks = FirstRockOf(kRockKindCount);

void UpdateRocks();
// One axis of a sprite clipped to the screen's `screen` pixels: where it is drawn, how many
// of its pixels are skipped before the edge, and how many are visible (0 or less: none).
// A sprite cut by the near edge loses `cutShortening` more pixels at its far end.
void ClipToScreen(float position, int16_t size, int32_t screen, int16_t cutShortening, int32_t& destination,
                  int32_t& skipped, int32_t& visible);
void CheckCollisions();
// -1 when the two boxes share an area of positive size, else 0; the rock's box comes first.
Flag RectsOverlap(const RECT& a, const RECT& b);
// Reads Donuts.bin beside the executable into the donuts' hit-box tables; a missing or
// bad file shows one "Error!" box and leaves the tables as far as they were filled.
void LoadHitBoxes();
// The hit-box file's fields: numbers separated by commas or line breaks in any mixture,
// blanks around them, perhaps in double quotes, fractions rounded halves to even. Reads
// the first 240 into `fields` and returns how many were good before the first empty, bad
// or missing one (240 for a good file). Touches no global.
constexpr int kHitBoxFields = 240;
int ParseHitBoxFields(const char* data, size_t size, int16_t (&fields)[kHitBoxFields]);
// The loader's work on the file's bytes: the big donuts' tables record by record, then,
// for a good file only, the medium and small ones scaled from them. False for a bad file.
bool StoreHitBoxes(const char* data, size_t size);
void DrawExplosions();
