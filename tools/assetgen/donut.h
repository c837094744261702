// SPDX-License-Identifier: GPL-3.0-or-later
// The donut: a shaded ring of dough with pink icing on its top half and sprinkles
// fixed on the icing, tumbling once about a tilted axis over the sheet's 60 frames.
#pragma once

#include <array>

#include "picfile.h"
#include "raster.h"
#include "sheet.h"

namespace assetgen {

constexpr int kDonutFrames = 60;

constexpr int kDonutSizes[3] = {64, 48, 32};

SheetLayout DonutLayout(int cellSize);  // cells of 64, 48 or 32 pixels, 10 to a row

// One frame at all three sizes, big first, all resolved from one set of samples so
// that they are the same donut.
std::array<picfile::Indexed, 3> DrawDonutFrame(int frame);

// One frame's shaded samples in true colour, `samplesAcross` to a side, the donut filling
// them as it fills its cell (the icon is drawn from these).
ShadedSamples ShadeDonutFrame(int frame, int samplesAcross);

// One frame at another size; `cellSize` must divide 192.
picfile::Indexed DrawDonutFrameAt(int frame, int cellSize);

}  // namespace assetgen
