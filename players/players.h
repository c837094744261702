// SPDX-License-Identifier: GPL-3.0-or-later
// Players: ship control, bullets, ship loss and hyperspace, ship drawing.
//
// These procedures move the Ships and Bullets records and the players' control timers;
// KillShip also takes a life and starts an explosion.
#pragma once

#include "core.h"

// Ship control (control.cpp): turn, thrust, fire, hyperspace and joining for player p.
void UpdatePlayer(uint8_t p);
// Puts player p's ship at its spawn point, at rest, nose up; its Active flag is left as it is.
void PlaceAtSpawn(uint8_t p);

// Bullets (bullets.cpp).
void FireBullet(uint8_t p);
void UpdateBullets();

// Ship loss, hyperspace and respawn (loss.cpp).
void KillShip(uint8_t p);
void SpawnExplosion(const RECT& area);
void Hyperspace(uint8_t p);

// Ship motion and drawing (ships.cpp).
void DrawShips();
