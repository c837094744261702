// The rock field: motion and drawing of donuts and asteroids, collisions with splitting
// and scoring, the hit-box table file, explosions.
//
// These procedures move the rock and explosion records and write their hit-box tables,
// RocksLeft, the scores they earn and NextHit.
#pragma once

#include "core.h"

void UpdateRocks();
void CheckCollisions();
// -1 when the two boxes share an area of positive size, else 0; the rock's box comes first.
Flag RectsOverlap(const RECT& a, const RECT& b);
void LoadHitBoxes();
void DrawExplosions();
