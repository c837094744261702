// SPDX-License-Identifier: GPL-3.0-or-later
// A snapshot of the whole game between two steps: everything the game can observe, saved
// by one call and put back by the other, so that the steps after it can be played again.
// It holds every global of the world's lists, the frame loop's values, the random source
// and, of the view, the display's state, every surface's pixels and drawing state, the
// palette and the sound buffers' pans (view_snapshot.h). The game's other file-scope
// state is scratch a step writes before it reads (the HUD's and the statistics screen's
// lines, the collision pass's box cache). A snapshot's storage is made by its first save;
// saving again and restoring allocate nothing.
#pragma once

#include "core.h"
#include "view_snapshot.h"

#include <cstddef>
#include <random>

// The world's part, written and read by world.cpp from the world's lists.
struct WorldSnapshot {
#define DECLARE_SAVED(type, name, dimensions) type name dimensions;
    WORLD_GLOBALS(DECLARE_SAVED)
#undef DECLARE_SAVED
    FrameLoopValues frameLoop;
    std::mt19937_64 random;
};
void SaveWorld(WorldSnapshot& snapshot);
void RestoreWorld(const WorldSnapshot& snapshot);

struct GameSnapshot {
    WorldSnapshot world;
    ViewSnapshot view;
};

// Saves the game as it stands now, between two steps.
void SaveSnapshot(GameSnapshot& snapshot);
// Puts the game back as it stood at the last SaveSnapshot of `snapshot`.
void RestoreSnapshot(const GameSnapshot& snapshot);
// The bytes a snapshot holds, its storage included.
size_t SnapshotBytes(const GameSnapshot& snapshot);
