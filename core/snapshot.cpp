// SPDX-License-Identifier: GPL-3.0-or-later
// A snapshot of the whole game: the world's part and, for every handle of the world, the
// view's state of its object.
#include "snapshot.h"

namespace {

template <typename Handle>
void SaveObject(ViewSnapshot& view, const Handle& handle) {
    view.Save(handle);
}

template <typename Handle, size_t N>
void SaveObject(ViewSnapshot& view, const Handle (&handles)[N]) {
    for (const Handle& handle : handles) view.Save(handle);
}

}  // namespace

void SaveSnapshot(GameSnapshot& snapshot) {
    SaveWorld(snapshot.world);
    snapshot.view.Begin();
#define SAVE_OBJECT(type, name, dimensions) SaveObject(snapshot.view, name);
    WORLD_HANDLES(SAVE_OBJECT)
#undef SAVE_OBJECT
}

// The world first: its handles are then those that were saved, and the view puts their
// objects back as they were.
void RestoreSnapshot(const GameSnapshot& snapshot) {
    RestoreWorld(snapshot.world);
    snapshot.view.Restore();
}

size_t SnapshotBytes(const GameSnapshot& snapshot) {
    return sizeof snapshot - sizeof snapshot.view + snapshot.view.Bytes();
}
