// The keys testers can name in a headless script: each reaches the keyboard snapshot by
// its DirectInput scan code and the window's key events by its virtual-key code.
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
