// SPDX-License-Identifier: GPL-3.0-or-later
// The rocks: lumpy, cratered, faceted barrels, each fitted to the game's hit box in its
// own shape and shade, rolling once about their length over their sheet's frames.
#pragma once

#include <array>
#include <cstdint>

#include "geometry.h"
#include "palette.h"
#include "picfile.h"
#include "raster.h"
#include "sheet.h"

namespace assetgen {

struct RockStyle {
    const char* file;
    int frames;
    int cellWidth, cellHeight;
    Ramp ramp;
    uint32_t seed;
    Vec3 stretch;     // the rock's proportions along its own axes (its length is then fitted to its box)
    Vec3 spinAxis;    // in the rock's own coordinates, close to its long axis x
    float lean;       // radians the long axis leans off the horizontal
    float lumpiness;  // how far the noise pushes the surface in and out
    int craters;
};

// asteroid1 .. asteroid4, in that order.
const std::array<RockStyle, 4>& RockStyles();

SheetLayout RockLayout(const RockStyle& style);  // four cells to a row

// A rock's shape, made once and then drawn turned to each frame.
class RockModel {
public:
    explicit RockModel(const RockStyle& style);  // not cheap: builds and fits the mesh
    picfile::Indexed DrawFrame(int frame) const;

private:
    RockStyle style_;
    Mesh mesh_;
    float scale_;
};

}  // namespace assetgen
