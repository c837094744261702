// SPDX-License-Identifier: GPL-3.0-or-later
// Text drawn through FreeType into coverage masks, for the title art and the labels of
// the contact sheet. FreeType's rasteriser is exact and deterministic.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace assetgen {

inline constexpr const char* kBoldFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
inline constexpr const char* kRegularFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<float> alpha;  // 0..1, row by row

    Coverage() = default;
    Coverage(int w, int h) : width(w), height(h), alpha(size_t(w) * size_t(h), 0.0f) {}
    float at(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : alpha[size_t(y) * size_t(width) + size_t(x)];
    }
    float& at(int x, int y) { return alpha[size_t(y) * size_t(width) + size_t(x)]; }
};

// The text's ink, cropped to its extent plus `padding` empty pixels on every side;
// nothing when the font cannot be read.
std::optional<Coverage> RenderText(const std::string& fontPath, int pixelSize, const std::string& text, int padding);

}  // namespace assetgen
