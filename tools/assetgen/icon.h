// SPDX-License-Identifier: GPL-3.0-or-later
// The game's icon: a donut in true colour, its edge in the alpha channel, at the sizes of
// the desktop's icon theme. The window shows the 64-pixel one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kWindowIconSize = 64;

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows of red, green, blue and alpha
};

RgbaImage DrawIcon(int size);

// Writes FOLDER/hicolor/<size>x<size>/apps/quibbleton.png for every size and the window's
// icon as WINDOW_ICON (a PNG file). False with a message when a file cannot be written.
bool WriteIcons(const std::string& folder, const std::string& windowIcon, std::string& error);

}  // namespace assetgen
