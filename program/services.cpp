// SPDX-License-Identifier: GPL-3.0-or-later
// What the game and its view ask of the program: the data folder, the random seed and the
// first level (which a tester may fix, and a replay answers), the executable's folder, the
// frames counted so far, and the game's part of the state dump.
#include "executable.h"
#include "process.h"
#include "program.h"
#include "test_hooks.h"

#include <chrono>

std::string AppPath() { return gProgram.options.dataDir.empty() ? ExecutableFolder() : gProgram.options.dataDir; }

uint32_t TimerSeed() {
    if (gProgram.options.seed) return recording::Seed(*gProgram.options.seed);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return recording::Seed(uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

int16_t FirstLevel() { return recording::Level(gProgram.options.warp); }

void SetStateDumpWriter(void (*writer)(std::string&)) { gProgram.dumpWriter = writer; }

namespace process {

int64_t FramesShown() { return gProgram.frames; }

void ResetCounters() {
    gProgram.frames = 0;
    gProgram.quitRequested = false;
}

}  // namespace process
