// SPDX-License-Identifier: GPL-3.0-or-later
// The view's part of a snapshot: the display's state, surfaces and palettes (the sound
// buffers' part is in sound.cpp, beside their object).
#include "view_snapshot.h"

#include "display.h"

#include <algorithm>

void ViewSnapshot::Begin() {
    surfacesUsed_ = palettesUsed_ = soundsUsed_ = displaysUsed_ = 0;
    primary_ = display::Primary();
    screenPalette_ = display::ScreenPalette();
    exclusive_ = display::Exclusive();
}

void ViewSnapshot::Save(const DirectDrawSurface7& surface) {
    SurfaceState* state = Next(surface, surfaces_, surfacesUsed_);
    if (!state) return;
    const SurfaceObject& object = *state->object;
    state->pixels.assign(object.pixels->data.begin(), object.pixels->data.end());
    state->palette = object.palette;
    state->hasSourceKey = object.hasSourceKey;
    state->sourceKey = object.sourceKey;
    state->foreColor = object.foreColor;
    state->font = object.font;
}

void ViewSnapshot::Save(const DirectDrawPalette7& palette) {
    if (PaletteState* state = Next(palette, palettes_, palettesUsed_)) state->entries = state->object->entries;
}

void ViewSnapshot::Save(const DirectDraw7& display) {
    if (DisplayState* state = Next(display, displays_, displaysUsed_)) {
        state->exclusiveLevel = state->object->exclusiveLevel;
        state->modeSet = state->object->modeSet;
    }
}

// A flip swaps the two buffers of the flip chain, so the pixels go back into whichever
// buffer each surface holds now; a buffer the host still shows is left to it, as for any
// drawing, and every row counts as written.
void ViewSnapshot::Restore() const {
    display::SetPrimary(primary_);
    display::SetScreenPalette(screenPalette_);
    display::SetExclusive(exclusive_);
    for (size_t i = 0; i < surfacesUsed_; ++i) {
        const SurfaceState& state = surfaces_[i];
        SurfaceObject& object = *state.object;
        PixelBuffer& pixels = display::WritablePixels(object);
        std::copy(state.pixels.begin(), state.pixels.end(), pixels.data.begin());
        display::NoteRowsWritten(pixels, 0, pixels.height);
        object.palette = state.palette;
        object.hasSourceKey = state.hasSourceKey;
        object.sourceKey = state.sourceKey;
        object.foreColor = state.foreColor;
        object.font = state.font;
    }
    for (size_t i = 0; i < palettesUsed_; ++i) palettes_[i].object->entries = palettes_[i].entries;
    for (size_t i = 0; i < displaysUsed_; ++i) {
        displays_[i].object->exclusiveLevel = displays_[i].exclusiveLevel;
        displays_[i].object->modeSet = displays_[i].modeSet;
    }
    RestoreSounds();
}

size_t ViewSnapshot::Bytes() const {
    size_t bytes = sizeof *this + surfaces_.capacity() * sizeof(SurfaceState) +
                   palettes_.capacity() * sizeof(PaletteState) + sounds_.capacity() * sizeof(SoundState) +
                   displays_.capacity() * sizeof(DisplayState);
    for (const SurfaceState& state : surfaces_) bytes += state.pixels.capacity();
    return bytes;
}
