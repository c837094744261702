// SPDX-License-Identifier: GPL-3.0-or-later
// Donuts.bin: one line per big-donut frame, "top,bottom,left,right", the counts of
// empty rows and columns between each edge of the 64 x 64 frame and the donut drawn in
// it. Lines end in "\n".
#pragma once

#include <string>

#include "picfile.h"

namespace assetgen {

struct Insets {
    int top = 0, bottom = 0, left = 0, right = 0;
    bool operator==(const Insets&) const = default;
};

// The insets of the smallest box holding every pixel that is not the transparent key.
// An empty frame has no box: its insets are then the full height and width.
Insets MeasureInsets(const picfile::Indexed& frame);

std::string DonutsBinText(const picfile::Indexed& bigDonutSheet);

}  // namespace assetgen
