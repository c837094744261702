// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the game reads from beside its executable, made in memory and written out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picfile.h"

namespace assetgen {

struct Picture {
    std::string file;  // relative to the output folder, e.g. "graphics/ship1.gif"
    picfile::Indexed image;
};

struct Sound {
    std::string file;
    std::vector<int16_t> samples;  // mono, 22050 Hz
};

// All thirteen GIF sheets, in a fixed order; false (and why) if one cannot be drawn.
bool DrawAllPictures(std::vector<Picture>& pictures, std::string& error);

// Writes the GIFs, graphics/Ship1.bmp, the WAVs and Donuts.bin under `folder`
// (creating graphics/ and sound/). On failure returns false and says why in `error`.
bool WriteAllAssets(const std::string& folder, std::string& error);

}  // namespace assetgen
