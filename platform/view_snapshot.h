// SPDX-License-Identifier: GPL-3.0-or-later
// What the game can observe of its view between two steps, copied out and put back: the
// display's own state (the flip chain's primary surface, the screen palette, exclusive use),
// each surface's pixels and drawing state, each palette's entries and each sound buffer's
// pan. The voices a buffer started are the host's and are not part of it: the game cannot
// see them. Storage is made by the first save of each object and reused by every later one,
// so saving the same objects again and restoring allocate nothing.
#pragma once

#include "platform.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

struct DisplayObject;
struct SoundBufferObject;

class ViewSnapshot {
public:
    // Starts a save: the objects saved before are forgotten (their storage kept) and the
    // display's own state is saved.
    void Begin();
    // Each saves the state of the object behind the handle; an empty handle saves nothing.
    void Save(const DirectDrawSurface7& surface);
    void Save(const DirectDrawPalette7& palette);
    void Save(const DirectSoundBuffer& buffer);
    void Save(const DirectDraw7& display);
    // The sound device and the input objects hold nothing that changes after their set-up.
    void Save(const DirectSound&) {}
    void Save(const DirectInput7&) {}
    void Save(const DirectInputDevice7&) {}
    // Puts every object saved since Begin back as it was then, in the objects themselves.
    void Restore() const;
    // The bytes the saved state takes, storage included.
    size_t Bytes() const;

private:
    struct SurfaceState {
        std::shared_ptr<SurfaceObject> object;
        std::vector<uint8_t> pixels;
        std::shared_ptr<PaletteObject> palette;
        bool hasSourceKey = false;
        DDCOLORKEY sourceKey;
        int32_t foreColor = 0;
        StdFont font;
    };
    struct PaletteState {
        std::shared_ptr<PaletteObject> object;
        std::array<PALETTEENTRY, 256> entries{};
    };
    struct SoundState {
        std::shared_ptr<SoundBufferObject> object;
        bool panSet = false;
        int32_t pan = 0;
    };
    struct DisplayState {
        std::shared_ptr<DisplayObject> object;
        bool exclusiveLevel = false;
        bool modeSet = false;
    };
    // The next entry, holding the handle's object, or null for an empty handle. Storage
    // grows only when an entry past its end is saved.
    template <typename State, typename Handle>
    static State* Next(const Handle& handle, std::vector<State>& states, size_t& used) {
        if (handle.IsEmpty()) return nullptr;
        if (used == states.size()) states.emplace_back();
        State& state = states[used++];
        state.object = handle.Shared();
        return &state;
    }
    void RestoreSounds() const;

    std::shared_ptr<SurfaceObject> primary_;
    std::shared_ptr<PaletteObject> screenPalette_;
    bool exclusive_ = false;
    std::vector<SurfaceState> surfaces_;
    std::vector<PaletteState> palettes_;
    std::vector<SoundState> sounds_;
    std::vector<DisplayState> displays_;
    size_t surfacesUsed_ = 0, palettesUsed_ = 0, soundsUsed_ = 0, displaysUsed_ = 0;
};
