// Rock motion and drawing.
#include "rocks.h"

void UpdateRocks() {}
