// Explosions.
#include "rocks.h"

void DrawExplosions() {}
