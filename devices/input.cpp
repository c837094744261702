// The keyboard and the joysticks.
#include "devices.h"

void InitDirectInput() {}
