// SPDX-License-Identifier: GPL-3.0-or-later
// What tests running the game in their own process ask of the headless host. A real host
// has nothing of this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// How a test's run begins: the clock back at `clockStart`, run time 0, no key held, no
// event pending or scheduled, the display not lost, `joysticks` joysticks attached (at
// rest), and the platform's own state (frames shown, the cursor count, the display mode)
// as at process start.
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

// Moves the run time on to `runMs` (never back), applying the script events due by then:
// a joining machine's script runs on the host's replayed clock.
void AdvanceTo(int64_t runMs);
// Input from another machine (a two-machine game's joiner) took effect (`changed`), and more
// may come: until none can, a wait for input is not ended for want of script.
void OtherInput(bool changed, bool more);
// Whether the script holds events not yet due.
bool ScriptLeft();

// The tick count as it reads now, without moving the clock.
int32_t PeekTickCount();

// Milliseconds since the run began (what script times count), without moving the clock.
int64_t RunTime();

// Sets the run time; a replay's clock drives the sound log's times this way.
void SetRunTime(int64_t runMs);

// From now on SIGTERM, SIGINT and SIGHUP end the run as the window's close does, at the
// next look at the script (a second one, before the run has ended, ends the process).
void CloseOnSignals();

// The sounds played since Reset, one line each as the sound log writes them:
// "<run ms> <buffer> <pan or ->", for example "1203 dsbLaser(0) 124".
const std::vector<std::string>& SoundsPlayed();

}  // namespace headless
