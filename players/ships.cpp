// Ship motion and drawing.
#include "players.h"

void DrawShips() {}
