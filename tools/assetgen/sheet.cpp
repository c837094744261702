// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet.h"

#include "palette.h"

namespace assetgen {

picfile::Indexed EmptySheet(const SheetLayout& layout) {
    return picfile::Indexed(layout.width(), layout.height(), uint8_t(kKeyIndex));
}

// Copies key pixels too, so the cell's old content is replaced, not drawn over. `cell` must be at
// least the layout's cell size.
void PlaceFrame(picfile::Indexed& sheet, const SheetLayout& layout, int frame, const picfile::Indexed& cell) {
    // With 75 by 70 cells in 4 columns, frame 5 is column 1, row 1, so its corner is (75, 70).
    const int ox = layout.cellX(frame), oy = layout.cellY(frame);
    for (int y = 0; y < layout.cellHeight; ++y)
        for (int x = 0; x < layout.cellWidth; ++x) sheet.at(ox + x, oy + y) = cell.at(x, y);
}

picfile::Indexed AssembleSheet(const SheetLayout& layout, const std::vector<picfile::Indexed>& frames) {
    picfile::Indexed sheet = EmptySheet(layout);
    // Cells past the last frame stay at the key: 29 frames in 4 columns make 8 rows, leaving 3
    // cells empty.
    for (size_t f = 0; f < frames.size(); ++f) PlaceFrame(sheet, layout, int(f), frames[f]);
    return sheet;
}

// The reverse of PlaceFrame: the same layout must be given to get the same frame back.
picfile::Indexed FrameOf(const picfile::Indexed& sheet, const SheetLayout& layout, int frame) {
    picfile::Indexed cell(layout.cellWidth, layout.cellHeight);
    const int ox = layout.cellX(frame), oy = layout.cellY(frame);
    for (int y = 0; y < layout.cellHeight; ++y)
        for (int x = 0; x < layout.cellWidth; ++x) cell.at(x, y) = sheet.at(ox + x, oy + y);
    return cell;
}

}  // namespace assetgen
