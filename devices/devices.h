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
void PlayPanned(const DirectSoundBuffer& Buffer, int32_t Pan);
void PlayUnpanned(const DirectSoundBuffer& Buffer);
void InitDirectInput();
