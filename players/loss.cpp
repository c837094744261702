// Ship loss, hyperspace and respawn.
#include "players.h"

void KillShip(uint8_t) {}

void SpawnExplosion(const RECT&) {}

void Hyperspace(uint8_t) {}
