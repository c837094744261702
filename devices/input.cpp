// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard and the joysticks.
#include "devices.h"
#include "player_keys.h"

namespace {

// The wait functions below loop over two joysticks with a literal 2, so raising this alone would
// open devices they never acquire or read.
constexpr int kMaxJoysticks = 2;

void OpenJoystick(const DirectInputEnumDevices& attached, int p) {
    // The enumeration counts from 1 while players count from 0: p = 0 takes item 1.
    didJoystick[p] = di.CreateDevice(attached.GetItem(p + 1).GetGuidInstance());
    didJoystick[p].SetCommonDataFormat(DIFORMAT_JOYSTICK);
    didJoystick[p].SetCooperativeLevel(frmZephyrine.hWnd(), DISCL_EXCLUSIVE | DISCL_BACKGROUND);
}

}  // namespace

// Any failing call ends the set-up at once and reaches the frame loop's handler.
void InitDirectInput() {
    di = dx.DirectInputCreate();
    didKeyboard = di.CreateDevice(GUID_SysKeyboard);
    didKeyboard.SetCommonDataFormat(DIFORMAT_KEYBOARD);
    didKeyboard.SetCooperativeLevel(frmZephyrine.hWnd(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    // ReadWaitInputs reads the keyboard without acquiring it, so it relies on this call or on an
    // earlier ReadKeyboard.
    didKeyboard.Acquire();
    DirectInputEnumDevices attached = di.GetDIEnumDevices(DIDEVTYPE_JOYSTICK, DIEDFL_ATTACHEDONLY);
    // The first two joysticks found are player 1's and player 2's; any further one is ignored.
    for (int p = 0; p < kMaxJoysticks && attached.GetCount() > p; ++p) {
        // Set only when a joystick is found; with none attached the flag keeps the value it had.
        JoysticksOn = kTrue;
        OpenJoystick(attached, p);
    }
    attached.Release();
}

void ReadKeyboard(KeyboardState& state) {
    didKeyboard.Acquire();
    didKeyboard.GetDeviceState(int32_t(sizeof state), state);
}

bool JoystickReadable(uint8_t p) { return !didJoystick[p].IsEmpty() && JoysticksOn != 0; }

void ReadJoystick(uint8_t p, JoystickState& state) {
    if (!JoystickReadable(p)) return;
    didJoystick[p].Acquire();
    // Polling comes before the read because some devices deliver new data only when polled.
    didJoystick[p].Poll();
    didJoystick[p].GetDeviceState(int32_t(sizeof state), state);
}

void AcquireJoysticks() {
    for (uint8_t p = 0; p < 2; ++p)
        if (JoystickReadable(p)) didJoystick[p].Acquire();
}

void ReadWaitInputs(KeyboardState& keys, JoystickState (&sticks)[2]) {
    didKeyboard.GetDeviceState(int32_t(sizeof keys), keys);
    for (uint8_t p = 0; p < 2; ++p) {
        // A skipped joystick's record keeps its old contents, so a button last read as down still
        // counts in ContinuePressed unless the caller clears it.
        if (!JoystickReadable(p)) continue;
        didJoystick[p].Poll();
        didJoystick[p].GetDeviceState(int32_t(sizeof sticks[p]), sticks[p]);
    }
}

// The keys come from each player's Join binding, so rebinding Join also changes what ends a wait.
bool ContinuePressed(const KeyboardState& keys, const JoystickState (&sticks)[2]) {
    return (sticks[1].rgbButtons[1] & kDown) != 0 || (sticks[0].rgbButtons[1] & kDown) != 0 ||
           (keys.key[KeyFor(0, PlayerAction::Join).scanCode] & kDown) != 0 ||
           (keys.key[KeyFor(1, PlayerAction::Join).scanCode] & kDown) != 0;
}
