// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the generator's true-colour previews and icons as PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace assetgen {

// `rows` holds `height` rows of `width` pixels of `channels` bytes each (3: red, green and
// blue; 4: with alpha after them), one after the other. False when the file cannot be
// written whole.
bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* rows);

}  // namespace assetgen
