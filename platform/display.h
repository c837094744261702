// SPDX-License-Identifier: GPL-3.0-or-later
// The object behind the display handle, and the display state the platform's sources
// share: the flip chain's primary surface, the screen palette and the display mode. Pure
// data and logic: no SDL here.
#pragma once

#include "palette.h"
#include "surface.h"

#include <memory>

struct DisplayObject {
    bool exclusiveLevel = false;
    bool modeSet = false;
};

namespace display {

// The surface at the head of the flip chain and the palette in effect for the screen.
std::shared_ptr<SurfaceObject> Primary();
std::shared_ptr<PaletteObject> ScreenPalette();
void SetPrimary(const std::shared_ptr<SurfaceObject>& primary);
void SetScreenPalette(const std::shared_ptr<PaletteObject>& palette);
bool Exclusive();
void SetExclusive(bool on);

// Raises the failure a display operation meets now: a lost display or an injected one.
void CheckDisplay();
// Shows the primary surface as it is now.
void PresentPrimary();
// The pixels of a surface about to be drawn into: a buffer the host still holds (a frame
// it has not finished showing) is replaced by a copy first, so that the host shows the
// frame as it was given. The rows drawn are then noted (a buffer of the flip chain keeps
// them; cut to the screen's).
PixelBuffer& WritablePixels(SurfaceObject& surface);
void NoteRowsWritten(PixelBuffer& pixels, int32_t top, int32_t bottom);

}  // namespace display
