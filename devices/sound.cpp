// The sound effects.
#include "devices.h"

void InitDirectSound() {}
