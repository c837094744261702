// SPDX-License-Identifier: GPL-3.0-or-later
// Text output into a pixel buffer, for the surfaces' DrawText and the text metrics.
#pragma once

#include "surface.h"

#include <string>
#include <string_view>

namespace text {

// Draws `text` with its top-left corner at (x, y) in palette index `index`, glyph pixels
// only, clipped to the buffer.
void Draw(PixelBuffer& target, int32_t x, int32_t y, std::string_view text, const StdFont& font, uint8_t index);
int32_t AverageCharWidth(const StdFont& font);
// Where the font file is looked for; checked at start-up.
std::string FontPath();
void Shutdown();

}  // namespace text
