// Ship control: turning, thrust, firing, hyperspace and joining.
#include "players.h"

void UpdatePlayer(uint8_t) {}
