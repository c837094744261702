// Bullets.
#include "players.h"

void UpdateBullets() {}
