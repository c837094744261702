// SPDX-License-Identifier: GPL-3.0-or-later
// Presentation: the full-screen display and the sprite surfaces with their start-up
// geometry, loading pictures into surfaces, text output and palette fades.
//
// The display set-up writes the display handles of the world state and the frame geometry
// of every sprite record; nothing else in the game writes that geometry.
#pragma once

#include "core.h"

#include <string>
#include <string_view>

// Brings up the full-screen display, loads every picture and the hit-box table. Ends the
// process with a message when the display cannot be set up.
void InitDirectDraw();

// A new offscreen surface holding the picture of fileName in the display palette.
DirectDrawSurface7 LoadSurface(const DirectDraw7& display, const std::string& fileName);

// Text on the back buffer, top-left corner at (x, y), transparent background.
void DrawText(int32_t x, int32_t y, std::string_view text, int32_t color);
// The x at which text appears centred on the 640-pixel width.
int32_t CenterTextX(std::string_view text);

// Fades the screen to black (fadeIn false) or up from black (fadeIn true), one palette
// step per vertical blank; entry 255 keeps its colour.
void FadePalette(Flag fadeIn);
// One step of each direction on the working copy of the palette: every channel of entries
// 255 to 1 down by 8 while above 8; every channel of entries 0 to 254 up by 8 while that
// stays below its saved value.
void StepFadeOut(PALETTEENTRY (&working)[256]);
void StepFadeIn(const PALETTEENTRY (&saved)[256], PALETTEENTRY (&working)[256]);
