// SPDX-License-Identifier: GPL-3.0-or-later
#include "hitbox.h"

#include <algorithm>

#include "donut.h"
#include "palette.h"

namespace assetgen {

// Finds the tightest box around a frame's non-key pixels and turns the four margins of each
// 64-pixel donut frame into a line of text. One pass widens the box from starting values that lie
// outside the frame, so the first drawn pixel sets all four sides.
Insets MeasureInsets(const picfile::Indexed& frame) {
    int top = frame.height, bottom = -1, left = frame.width, right = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.at(x, y) != kKeyIndex) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (bottom < 0) return {frame.height, frame.height, frame.width, frame.width};
    // Rows 5 to 58 drawn in a 64-row frame give top 5 and bottom 64 - 1 - 58 = 5.
    return {top, frame.height - 1 - bottom, left, frame.width - 1 - right};
}

// The sheet must be laid out as DonutLayout(64) describes, since frames are cut from it by that
// layout.
std::string DonutsBinText(const picfile::Indexed& bigDonutSheet) {
    const SheetLayout layout = DonutLayout(64);
    std::string text;
    for (int f = 0; f < layout.frames; ++f) {
        const Insets i = MeasureInsets(FrameOf(bigDonutSheet, layout, f));
        text += std::to_string(i.top) + "," + std::to_string(i.bottom) + "," + std::to_string(i.left) + "," +
                std::to_string(i.right) + "\n";
    }
    return text;
}

}  // namespace assetgen
