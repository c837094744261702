// Collisions, splitting and scoring.
#include "rocks.h"

#include <algorithm>

void CheckCollisions() {}

Flag RectsOverlap(const RECT& a, const RECT& b) {
    const bool across = std::max(a.Left, b.Left) < std::min(a.Right, b.Right);
    const bool down = std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
    return across && down ? kTrue : kFalse;
}
