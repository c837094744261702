// SPDX-License-Identifier: GPL-3.0-or-later
// The picture loader, fed exactly as the display set-up feeds it: the bytes as a sheet file
// given to LoadSurface on a display in the game's mode, and as the palette source given to
// LoadPaletteFromBitmap. Refusals are expected; crashes, sanitizer reports, leaks and
// runaway memory are what it looks for.
#include "fuzz.h"
#include "picfile.h"
#include "presentation.h"

#include <cstdlib>

namespace {

struct Display {
    DirectDraw7 dd = DirectX7().DirectDrawCreate("");
    DirectDrawSurface7 front;
    Display() {
        dd.SetCooperativeLevel(1, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
        dd.SetDisplayMode(640, 480, 8, 0, 0);
        DDSURFACEDESC2 desc;
        desc.lFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.lBackBufferCount = 1;
        desc.ddsCaps.lCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY;
        front = dd.CreateSurface(desc);
        // A display palette for the copies to map into.
        picfile::Palette colours{};
        for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
        const std::string path = fuzz::AsFile("palette.bmp", nullptr, 0);
        if (!picfile::WriteBmp8(path, picfile::Indexed(1, 1), colours)) std::abort();
        front.SetPalette(dd.LoadPaletteFromBitmap(path));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Display display;
    const std::string path = fuzz::AsFile("picture", data, size);
    try {
        DirectDrawSurface7 surface = LoadSurface(display.dd, path);
        surface.Release();
    } catch (const PlatformError&) {
    }
    try {
        display.dd.LoadPaletteFromBitmap(path).Release();
    } catch (const PlatformError&) {
    }
    return 0;
}
