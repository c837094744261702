// SPDX-License-Identifier: GPL-3.0-or-later
// The object behind a palette handle: 256 colours. Pure data: no SDL here.
#pragma once

#include "platform.h"

#include <array>

struct PaletteObject {
    std::array<PALETTEENTRY, 256> entries{};
};

namespace display {

// The palette index whose colour is nearest to (r, g, b) (lowest index among equals).
uint8_t NearestIndex(const std::array<PALETTEENTRY, 256>& palette, uint8_t r, uint8_t g, uint8_t b);

}  // namespace display
