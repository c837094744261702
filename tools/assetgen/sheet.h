// SPDX-License-Identifier: GPL-3.0-or-later
// Animation sheets: frame f sits in column f mod columns, row f div columns.
#pragma once

#include <vector>

#include "picfile.h"

namespace assetgen {

struct SheetLayout {
    int cellWidth = 0;
    int cellHeight = 0;
    int columns = 0;
    int frames = 0;

    int rows() const { return (frames + columns - 1) / columns; }
    int width() const { return cellWidth * columns; }
    int height() const { return cellHeight * rows(); }
    int cellX(int frame) const { return (frame % columns) * cellWidth; }
    int cellY(int frame) const { return (frame / columns) * cellHeight; }
};

// A sheet with every cell at the transparent key.
picfile::Indexed EmptySheet(const SheetLayout& layout);
void PlaceFrame(picfile::Indexed& sheet, const SheetLayout& layout, int frame, const picfile::Indexed& cell);
// The frames, in order, laid out in a sheet.
picfile::Indexed AssembleSheet(const SheetLayout& layout, const std::vector<picfile::Indexed>& frames);
picfile::Indexed FrameOf(const picfile::Indexed& sheet, const SheetLayout& layout, int frame);

}  // namespace assetgen
