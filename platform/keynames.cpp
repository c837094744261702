// SPDX-License-Identifier: GPL-3.0-or-later
#include "keynames.h"
#include "platform.h"

#include <cctype>
#include <iterator>

namespace {

// Keys of the main block whose DirectInput codes are their set-1 make codes; Right Ctrl,
// Right Alt, keypad Enter and Divide, the arrows and the editing block are the extended
// codes (0x80 and up). Main Enter (0x1C) and keypad Enter (0x9C) are different keys.
constexpr KeyName kKeys[] = {
    {"Escape", 0x01, VK_ESCAPE},
    {"1", 0x02, '1'},
    {"2", 0x03, '2'},
    {"3", 0x04, '3'},
    {"4", 0x05, '4'},
    {"5", 0x06, '5'},
    {"6", 0x07, '6'},
    {"7", 0x08, '7'},
    {"8", 0x09, '8'},
    {"9", 0x0A, '9'},
    {"0", 0x0B, '0'},
    {"Minus", 0x0C, 0xBD},
    {"Equals", 0x0D, 0xBB},
    {"Backspace", 0x0E, VK_BACK},
    {"Tab", 0x0F, VK_TAB},
    {"Q", 0x10, 'Q'},
    {"W", 0x11, 'W'},
    {"E", 0x12, 'E'},
    {"R", 0x13, 'R'},
    {"T", 0x14, 'T'},
    {"Y", 0x15, 'Y'},
    {"U", 0x16, 'U'},
    {"I", 0x17, 'I'},
    {"O", 0x18, 'O'},
    {"P", 0x19, 'P'},
    {"LeftBracket", 0x1A, 0xDB},
    {"RightBracket", 0x1B, 0xDD},
    {"Enter", 0x1C, VK_RETURN},
    {"LeftCtrl", 0x1D, VK_CONTROL},
    {"A", 0x1E, 'A'},
    {"S", 0x1F, 'S'},
    {"D", 0x20, 'D'},
    {"F", 0x21, 'F'},
    {"G", 0x22, 'G'},
    {"H", 0x23, 'H'},
    {"J", 0x24, 'J'},
    {"K", 0x25, 'K'},
    {"L", 0x26, 'L'},
    {"Semicolon", 0x27, 0xBA},
    {"Apostrophe", 0x28, 0xDE},
    {"Grave", 0x29, 0xC0},
    {"LeftShift", 0x2A, VK_SHIFT},
    {"Backslash", 0x2B, 0xDC},
    // The key beside Enter on ISO keyboards sits where the US backslash does.
    {"Hash", 0x2B, 0xDC},
    {"Z", 0x2C, 'Z'},
    {"X", 0x2D, 'X'},
    {"C", 0x2E, 'C'},
    {"V", 0x2F, 'V'},
    {"B", 0x30, 'B'},
    {"N", 0x31, 'N'},
    {"M", 0x32, 'M'},
    {"Comma", 0x33, 0xBC},
    {"Period", 0x34, 0xBE},
    {"Slash", 0x35, 0xBF},
    {"RightShift", 0x36, VK_SHIFT},
    {"KeypadMultiply", 0x37, 0x6A},
    {"LeftAlt", 0x38, VK_MENU},
    {"Space", 0x39, VK_SPACE},
    {"CapsLock", 0x3A, 0x14},
    {"F1", 0x3B, VK_F1},
    {"F2", 0x3C, VK_F1 + 1},
    {"F3", 0x3D, VK_F1 + 2},
    {"F4", 0x3E, VK_F1 + 3},
    {"F5", 0x3F, VK_F1 + 4},
    {"F6", 0x40, VK_F1 + 5},
    {"F7", 0x41, VK_F1 + 6},
    {"F8", 0x42, VK_F1 + 7},
    {"F9", 0x43, VK_F1 + 8},
    {"F10", 0x44, VK_F1 + 9},
    {"NumLock", 0x45, 0x90},
    {"ScrollLock", 0x46, 0x91},
    {"Keypad7", 0x47, 0x67},
    {"Keypad8", 0x48, 0x68},
    {"Keypad9", 0x49, 0x69},
    {"KeypadMinus", 0x4A, 0x6D},
    {"Keypad4", 0x4B, 0x64},
    {"Keypad5", 0x4C, 0x65},
    {"Keypad6", 0x4D, 0x66},
    {"KeypadPlus", 0x4E, 0x6B},
    {"Keypad1", 0x4F, 0x61},
    {"Keypad2", 0x50, 0x62},
    {"Keypad3", 0x51, 0x63},
    {"Keypad0", 0x52, 0x60},
    {"KeypadPeriod", 0x53, 0x6E},
    {"Iso", 0x56, 0xE2},  // the 105th key, beside Left Shift
    {"F11", 0x57, VK_F1 + 10},
    {"F12", 0x58, VK_F1 + 11},
    {"KeypadEnter", 0x9C, VK_RETURN},
    {"RightCtrl", 0x9D, VK_CONTROL},
    {"KeypadDivide", 0xB5, 0x6F},
    {"PrintScreen", 0xB7, 0x2C},
    {"RightAlt", 0xB8, VK_MENU},
    {"Pause", 0xC5, 0x13},
    {"Home", 0xC7, 0x24},
    {"Up", 0xC8, VK_UP},
    {"PageUp", 0xC9, 0x21},
    {"Left", 0xCB, VK_LEFT},
    {"Right", 0xCD, VK_RIGHT},
    {"End", 0xCF, 0x23},
    {"Down", 0xD0, VK_DOWN},
    {"PageDown", 0xD1, 0x22},
    {"Insert", 0xD2, 0x2D},
    {"Delete", 0xD3, 0x2E},
    {"LeftWindows", 0xDB, 0x5B},
    {"RightWindows", 0xDC, 0x5C},
    {"Menu", 0xDD, 0x5D},
};

// Compares two names in full without regard to case, walking both until either one ends or a pair
// of characters differs.
bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    // The casts to uint8_t matter: char may be signed, and std::tolower is undefined for negative
    // values other than EOF, which bytes above 0x7F in a script's name would otherwise produce.
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    // Both names must end together, so a prefix is no match: "F1" against "F10" stops at i = 2
    // with '0' still left in b, and "F10" against "F1" stops at 2 of 3 characters.
    return i == a.size() && !b[i];
}

}  // namespace

// Scans the table in order; an empty or unknown name gives nullptr, so callers must test the
// result. A found pointer refers to the static table, stays valid for the whole run and must not
// be freed.
const KeyName* FindKey(const std::string& name) {
    // The loop variable has to be a reference: the address of a copy would dangle once the
    // function returned.
    for (const KeyName& key : kKeys)
        if (SameName(name, key.name)) return &key;
    return nullptr;
}

// Codes are not unique in the table, so a lookup by code depends on its order: a forward search
// for scan code 0x2B meets Backslash before Hash, and one for VK_RETURN meets Enter before
// KeypadEnter.
const KeyName* KeysBegin() { return std::begin(kKeys); }
// One past the last key: a bound to compare with, not to dereference.
const KeyName* KeysEnd() { return std::end(kKeys); }
