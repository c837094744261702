// Input polling for both players and the pause.
#include "core.h"

void PollInput() {}
