// SPDX-License-Identifier: GPL-3.0-or-later
// The one keyboard table: every key of an ordinary 104/105-key keyboard with the name a
// headless script gives it, its DirectInput scan code (the index of its byte in the
// keyboard snapshot) and the virtual-key code its window key events carry. Both hosts read
// keys through it: the SDL host finds its own scan codes' keys by their names here.
#pragma once

#include <cstdint>
#include <string>

struct KeyName {
    const char* name;
    uint8_t scanCode;
    int16_t virtualKey;
};

// The key of that name (letters and names compare without case), or nullptr.
const KeyName* FindKey(const std::string& name);
// Every key that can be named, for lookups by code.
const KeyName* KeysBegin();
const KeyName* KeysEnd();
