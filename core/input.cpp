// SPDX-License-Identifier: GPL-3.0-or-later
// Input polling for both players and the pause.
#include "core.h"
#include "devices.h"
#include "players.h"
#include "presentation.h"

namespace {

constexpr int32_t kPauseInk = RGB(255, 50, 100);

// The screen stays frozen on the message, written over the older picture the back buffer
// still holds, until a continue key or either joystick's second button. The first test
// uses the states as they are, so a continue key held with Backspace ends it at once.
void Pause(KeyboardState& keys) {
    JoystickState sticks[2];
    AcquireJoysticks();
    const int32_t pauseStart = dx.TickCount();
    DrawText(200, 200, "Paused...press Enter to start again", kPauseInk);
    ddsFront.Flip(nullptr, 0);
    while (!ContinuePressed(keys, sticks)) {
        ReadWaitInputs(keys, sticks);
        DoEvents();
    }
    // The level time leaves the pause out.
    LevelStartTick = TickAdd(LevelStartTick, TickDiff(dx.TickCount(), pauseStart));
}

}  // namespace

void PollInput() {
    UpdatePlayer(0);
    UpdatePlayer(1);
    KeyboardState keys;
    ReadKeyboard(keys);
    if ((keys.key[DIK_BACK] & kDown) != 0) Pause(keys);
}
