// Bullets: firing, motion, expiry and drawing.
#include "players.h"

void FireBullet(uint8_t) {}

void UpdateBullets() {}
