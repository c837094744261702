// Loading one picture file into a new offscreen surface in the display palette.
#include "presentation.h"

namespace {

void ReportMissingPicture(const std::string& FileName) {
    ShutdownGame();
    MessageBox("Unable to create " + FileName + " as a Direct Draw surface.\r\nCheck to ensure this file exists.",
               kAppTitle);
}

// The picture's size comes in HIMETRIC; at the display's resolution it rounds back to
// the picture's own pixel size.
int32_t PixelsOf(int32_t himetric) { return RoundToInt32(HimetricToPixels(himetric)); }

}  // namespace

DirectDrawSurface7 LoadSurface(const DirectDraw7& dd, const std::string& FileName, Flag VideoMemory) {
    // A missing file is reported here, and then fails on decoding into the caller's handler.
    if (!FileExists(FileName)) ReportMissingPicture(FileName);
    const StdPicture picture = LoadPicture(FileName);

    DDSURFACEDESC2 desc;
    desc.lFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN | (VideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    desc.lWidth = PixelsOf(picture.Width());
    desc.lHeight = PixelsOf(picture.Height());
    const DirectDrawSurface7 surface = dd.CreateSurface(desc);

    surface.Restore();
    const HDC dc = surface.GetDC();
    StretchBltPicture(dc, 0, 0, desc.lWidth, desc.lHeight, picture, 0, 0, PixelsOf(picture.Width()),
                      PixelsOf(picture.Height()));
    surface.ReleaseDC(dc);
    return surface;
}
