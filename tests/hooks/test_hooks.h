// SPDX-License-Identifier: GPL-3.0-or-later
// What tests and benchmarks running the game in their own process reach that the game, its
// view and the program never call: the world and the frame loop put back to zero, a
// surface's single pixels, the program's counters and the cursor back as at start, and the
// headless host's run driven from the test. Each is defined beside the data it touches.
#pragma once

#include "platform.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- The game (core/) ----------------------------------------------------------------------

// Puts every global of the world's lists back to zero (handles empty), as at process start.
// Tests run one game after another in one process and start each from a clean world.
void ResetWorld();
// Puts the frame loop's own values back to zero, as at process start.
void ResetFrameLoop();

// ---- The view (platform/) ------------------------------------------------------------------

// One pixel's palette index; DDERR_INVALIDRECT outside the surface.
uint8_t PixelAt(const DirectDrawSurface7& surface, int32_t x, int32_t y);
void SetPixelAt(const DirectDrawSurface7& surface, int32_t x, int32_t y, uint8_t index);
// Every pixel's palette index, row by row.
std::vector<uint8_t> PixelsOf(const DirectDrawSurface7& surface);

namespace window {
// The cursor count back at 0 (shown), for a test's new run.
void ResetCursor();
}  // namespace window

// ---- The program (program/) ----------------------------------------------------------------

namespace process {
// Back to no frames shown and no quit request, for a test's new run.
void ResetCounters();
}  // namespace process

// ---- The headless host (hosts/headless/) ---------------------------------------------------

namespace headless {

// How a test's run begins: the clock back at `clockStart`, run time 0, no key held, no
// event pending or scheduled, the display not lost, `joysticks` joysticks attached (at
// rest).
struct Start {
    int joysticks = 0;
    int32_t clockStart = 0;
    bool noteSounds = true;  // keep the sounds played for SoundsPlayed()
};
void Reset(const Start& start);

// One script event (a script line without its time, such as "key Z down"), taking effect
// at once, or when the run time reaches `runMs` (as a script line's time would).
bool InjectEvent(const std::string& event, std::string& error);
bool InjectEventAt(int64_t runMs, const std::string& event, std::string& error);

// The tick count as it reads now, without moving the clock.
int32_t PeekTickCount();
// Milliseconds since the run began (what script times count), without moving the clock.
int64_t RunTime();

// The sounds played since Reset, one line each as the sound log writes them:
// "<run ms> <buffer> <pan or ->", for example "1203 dsbLaser(0) 124".
const std::vector<std::string>& SoundsPlayed();

}  // namespace headless
