// SPDX-License-Identifier: GPL-3.0-or-later
// Sound and input devices: the sound effects, their buffers and the one way a sound is
// played; the keyboard and joystick devices and their state records.
//
// The sound set-up writes ds and the dsb buffers; the input set-up writes di, the did
// devices and JoysticksOn.
#pragma once

#include "core.h"

using KeyboardState = DIKEYBOARDSTATE;
using JoystickState = DIJOYSTATE;

void InitDirectSound();
// The one way a sound is played: back to its start, the pan set, played once. The
// fanfare plays through PlayUnpanned, which keeps its buffer's pan.
void PlayPanned(const DirectSoundBuffer& buffer, int32_t pan);
void PlayUnpanned(const DirectSoundBuffer& buffer);
// The pan of a sound made at screen column x: 3 units a pixel from the screen's middle,
// rounded halves to even.
int32_t PanAt(double x);
void InitDirectInput();

// The reading protocol shared by every reader. A key or button is down while bit 7 of
// its byte is set.
constexpr uint8_t kDown = 0x80;
// Acquires the keyboard and reads all 256 key bytes.
void ReadKeyboard(KeyboardState& state);
// Whether player p's joystick is read at all: it was found and joysticks are on.
bool JoystickReadable(uint8_t p);
// Acquires, polls and reads player p's joystick when it is readable; otherwise leaves
// `state` as it was (all zero for a fresh record).
void ReadJoystick(uint8_t p, JoystickState& state);
// Whether a player asks to go on: button 1 of player 2's or player 1's joystick, Enter or Q.
bool ContinuePressed(const KeyboardState& keys, const JoystickState (&sticks)[2]);
// A wait for a player to go on (the pause, the statistics screen) acquires the readable
// joysticks once before it, then on each pass reads the keyboard and polls and reads
// each readable joystick.
void AcquireJoysticks();
void ReadWaitInputs(KeyboardState& keys, JoystickState (&sticks)[2]);
