// Collisions, splitting and scoring.
#include "rocks.h"

void CheckCollisions() {}
