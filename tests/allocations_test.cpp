// SPDX-License-Identifier: GPL-3.0-or-later
// Frames allocate nothing: every allocation of operator new in this test binary is
// counted. (The headless game calls no other library in a frame: FreeType and HarfBuzz
// only while a font's glyph cache is made.)
#include "snapshot.h"
#include "support.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace {

bool gCounting = false;
long gAllocations = 0;

void Count() {
    if (gCounting) ++gAllocations;
}

// Runs `frames` frames and returns how many allocations they made.
long AllocationsOver(int frames) {
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < frames; ++i) RunFrame();
    gCounting = false;
    return gAllocations;
}

// Saves, plays `frames` frames, restores and plays them again, `rewinds` times over; returns
// how many allocations that made.
long AllocationsOverRewinds(GameSnapshot& snapshot, int rewinds, int frames) {
    gAllocations = 0;
    gCounting = true;
    for (int r = 0; r < rewinds; ++r) {
        SaveSnapshot(snapshot);
        for (int i = 0; i < frames; ++i) RunFrame();
        RestoreSnapshot(snapshot);
        for (int i = 0; i < frames; ++i) RunFrame();
    }
    gCounting = false;
    return gAllocations;
}

// The sounds played are not kept: keeping them is the tests' own bookkeeping.
class Allocations : public support::InProcessGame {
protected:
    Allocations() : InProcessGame({.noteSounds = false}) {}
};

}  // namespace

void* operator new(std::size_t size) {
    Count();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST_F(Allocations, TheCountSeesAnAllocation) {
    gAllocations = 0;
    gCounting = true;
    // Kept in a volatile so an optimising build cannot leave the pair out; the analyzer
    // cannot follow the volatile to the delete that frees it.
    // NOLINTBEGIN(clang-analyzer-*)
    int* volatile kept = new int(1);
    delete kept;
    gCounting = false;
    // NOLINTEND(clang-analyzer-*)
    EXPECT_EQ(gAllocations, 1);
}

TEST_F(Allocations, NoneInTitleScreenFramesAfterTheFirst) {
    const struct {
        Flag fps, time, uncapped;
    } lines[] = {{kFalse, kFalse, kFalse}, {kTrue, kTrue, kFalse}, {kTrue, kTrue, kTrue}};
    for (const auto& l : lines) {
        ShowFps = l.fps;
        ShowTime = l.time;
        MaxFrameRate = l.uncapped;
        RunFrame();
        EXPECT_EQ(AllocationsOver(100), 0) << "FPS " << l.fps << ", time " << l.time << ", uncapped " << l.uncapped;
    }
}

TEST_F(Allocations, NoneWhenALevelEndsOrTheBannerShowsOnceTheyHaveShownBefore) {
    Inject("key Enter down");  // each statistics screen ends on its first pass
    Lives[0] = 2;
    const auto levelEnd = [] {
        RocksLeft = 0;
        gAllocations = 0;
        gCounting = true;
        CheckExtraLives();
        gCounting = false;
        return gAllocations;
    };
    levelEnd();
    EXPECT_EQ(levelEnd(), 0);
    EXPECT_EQ(Level, 3);
    Inject("key Enter up");
    Ships[0].Active = kFalse;  // nothing meets and nothing sounds
    ExtraLifeShowing = kTrue;
    ExtraLifeUntil = TickAdd(dx.TickCount(), 3000);
    EXPECT_EQ(AllocationsOver(3), 0);
    EXPECT_EQ(ExtraLifeShowing, kTrue);
}

TEST_F(Allocations, NoneInFramesOfPlay) {
    // Both players join; one turns and fires, the other thrusts, among the moving rocks.
    for (const char* key : {"Enter", "Q"}) Inject(std::string("key ") + key + " down");
    RunFrame();
    for (const char* key : {"Enter", "Q"}) Inject(std::string("key ") + key + " up");
    for (const char* key : {"Left", "RightCtrl", "F"}) Inject(std::string("key ") + key + " down");
    for (int i = 0; i < 5; ++i) RunFrame();
    ASSERT_EQ(Ships[0].Active, kTrue);
    ASSERT_EQ(Ships[1].Active, kTrue);
    EXPECT_EQ(AllocationsOver(300), 0);
    EXPECT_TRUE(Bullets[0][0].Active || Bullets[1][0].Active);
}

TEST_F(Allocations, NoneInSnapshotsAfterTheFirst) {
    for (const char* key : {"Enter", "Q"}) Inject(std::string("key ") + key + " down");
    RunFrame();
    for (const char* key : {"Enter", "Q"}) Inject(std::string("key ") + key + " up");
    for (const char* key : {"Left", "RightCtrl", "F", "Down"}) Inject(std::string("key ") + key + " down");
    const auto snapshot = std::make_unique<GameSnapshot>();
    SaveSnapshot(*snapshot);  // makes the storage
    EXPECT_EQ(AllocationsOverRewinds(*snapshot, 30, 8), 0);
}
