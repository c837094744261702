// SPDX-License-Identifier: GPL-3.0-or-later
// The object behind a surface handle: an 8-bit pixel buffer, and for the primary surface
// its attached back buffer. Pure data: no SDL here.
#pragma once

#include "platform.h"

#include <bitset>
#include <memory>
#include <vector>

// Rows of the screen, one bit each.
using ScreenRows = std::bitset<kScreenHeight>;

struct PixelBuffer {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> data;
    // Of a buffer of the flip chain: the rows written since it last held the frame the
    // host was last given, which are the only rows where it can differ from that frame.
    bool tracksRows = false;
    ScreenRows written;
};

struct SurfaceObject {
    std::shared_ptr<PixelBuffer> pixels;
    bool primary = false;
    std::shared_ptr<SurfaceObject> backBuffer;  // of a primary surface: attached, kept alive by it
    std::shared_ptr<PaletteObject> palette;     // attached with SetPalette
    bool hasSourceKey = false;
    DDCOLORKEY sourceKey;
    // Text output state (text is always drawn on a transparent background).
    int32_t foreColor = 0;
    StdFont font;
};
