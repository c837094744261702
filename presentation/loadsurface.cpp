// SPDX-License-Identifier: GPL-3.0-or-later
// Loading one picture file into a new offscreen surface in the display palette.
#include "presentation.h"

namespace {

void ReportMissingPicture(const std::string& fileName) {
    ShutdownGame();
    MessageBox("Unable to create " + fileName + " as a Direct Draw surface.\r\nCheck to ensure this file exists.",
               kAppTitle);
}

}  // namespace

DirectDrawSurface7 LoadSurface(const DirectDraw7& display, const std::string& fileName) {
    // A missing file is reported here, and then fails on decoding into the caller's handler.
    if (!FileExists(fileName)) ReportMissingPicture(fileName);
    const StdPicture picture = LoadPicture(fileName);

    DDSURFACEDESC2 desc;
    desc.lFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.lWidth = picture.Width();
    desc.lHeight = picture.Height();
    const DirectDrawSurface7 surface = display.CreateSurface(desc);
    // No device contexts here: the decoded picture goes onto the surface in one copy.
    CopyPicture(surface, picture);
    return surface;
}
