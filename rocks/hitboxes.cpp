// The hit-box table file.
#include "rocks.h"

void LoadHitBoxes() {}
