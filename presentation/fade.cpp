// Palette fades.
#include "presentation.h"

void FadePalette(Flag) {}
