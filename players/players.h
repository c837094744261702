// Players: ship control, bullets, ship loss and hyperspace, ship drawing.
//
// These procedures move the Ships and Bullets records and the players' control timers.
#pragma once

#include "core.h"

void UpdateBullets();
void DrawShips();
