// The rock field: motion and drawing of donuts and asteroids, collisions with splitting
// and scoring, the hit-box table file, explosions.
//
// These procedures move the rock and explosion records and write their hit-box tables,
// RocksLeft, the scores they earn and NextHit.
#pragma once

#include "core.h"

void UpdateRocks();
void CheckCollisions();
void LoadHitBoxes();
void DrawExplosions();
