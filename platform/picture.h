// SPDX-License-Identifier: GPL-3.0-or-later
// The object behind a picture handle: a decoded GIF or BMP. Pure data: no SDL here.
#pragma once

#include "surface.h"

#include <array>
#include <vector>

struct PictureObject {
    PixelBuffer indexed;  // when the file holds a colour table
    std::array<PALETTEENTRY, 256> colours{};
    int32_t colourCount = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB per pixel otherwise
    int32_t widthPixels = 0;
    int32_t heightPixels = 0;
};
