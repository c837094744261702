// SPDX-License-Identifier: GPL-3.0-or-later
// The game's one 256-entry display palette. Layout:
//   0        black, the clear colour
//   1        magenta, the transparent key (no picture shows it)
//   2..8     the exact colours the game writes text in
//   9..254   smooth dark-to-light ramps, one per material (see kRampKeys in palette.cpp)
//   255      unused by every picture: it is the one entry the palette fades leave lit
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "geometry.h"
#include "picfile.h"

namespace assetgen {

constexpr int kClearIndex = 0;
constexpr int kKeyIndex = 1;
constexpr int kFadeProofIndex = 255;

enum class Ramp {
    Dough,
    Icing,
    SprinkleYellow,
    SprinkleBlue,
    SprinkleGreen,
    SprinkleWhite,
    SprinkleOrange,
    Rock1,
    Rock2,
    Rock3,
    Rock4,
    Ship1Hull,
    Ship1Trim,
    Ship2Hull,
    Ship2Trim,
    Debris,
    Canopy,
    Fire,
    Smoke,
    TitleFill,
    TitleEdge,
    Count
};

struct RampRange {
    int first = 0;
    int count = 0;
};

const picfile::Palette& GamePalette();
const std::array<picfile::Rgb, 7>& TextColours();
RampRange RangeOf(Ramp ramp);

// The ramp's colour (0..255 per channel) at t in [0, 1], between its palette entries.
Vec3 RampColour(Ramp ramp, float t);

// The palette entries of a few ramps, for mapping rendered colours to the nearest one.
class ColourSet {
public:
    ColourSet(std::initializer_list<Ramp> ramps);
    uint8_t Nearest(Vec3 colour) const;

private:
    std::vector<uint8_t> indices_;
    std::vector<Vec3> colours_;
};

}  // namespace assetgen
