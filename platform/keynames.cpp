// SPDX-License-Identifier: GPL-3.0-or-later
#include "keynames.h"
#include "platform.h"

#include <SDL_scancode.h>

#include <array>
#include <cctype>
#include <iterator>

namespace {

// Keys of the main block whose DirectInput codes are their set-1 make codes; Right Ctrl,
// Right Alt, keypad Enter and Divide, the arrows and the editing block are the extended
// codes (0x80 and up). Main Enter (0x1C) and keypad Enter (0x9C) are different keys.
constexpr KeyName kKeys[] = {
    {"Escape", SDL_SCANCODE_ESCAPE, 0x01, VK_ESCAPE},
    {"1", SDL_SCANCODE_1, 0x02, '1'},
    {"2", SDL_SCANCODE_2, 0x03, '2'},
    {"3", SDL_SCANCODE_3, 0x04, '3'},
    {"4", SDL_SCANCODE_4, 0x05, '4'},
    {"5", SDL_SCANCODE_5, 0x06, '5'},
    {"6", SDL_SCANCODE_6, 0x07, '6'},
    {"7", SDL_SCANCODE_7, 0x08, '7'},
    {"8", SDL_SCANCODE_8, 0x09, '8'},
    {"9", SDL_SCANCODE_9, 0x0A, '9'},
    {"0", SDL_SCANCODE_0, 0x0B, '0'},
    {"Minus", SDL_SCANCODE_MINUS, 0x0C, 0xBD},
    {"Equals", SDL_SCANCODE_EQUALS, 0x0D, 0xBB},
    {"Backspace", SDL_SCANCODE_BACKSPACE, 0x0E, VK_BACK},
    {"Tab", SDL_SCANCODE_TAB, 0x0F, VK_TAB},
    {"Q", SDL_SCANCODE_Q, 0x10, 'Q'},
    {"W", SDL_SCANCODE_W, 0x11, 'W'},
    {"E", SDL_SCANCODE_E, 0x12, 'E'},
    {"R", SDL_SCANCODE_R, 0x13, 'R'},
    {"T", SDL_SCANCODE_T, 0x14, 'T'},
    {"Y", SDL_SCANCODE_Y, 0x15, 'Y'},
    {"U", SDL_SCANCODE_U, 0x16, 'U'},
    {"I", SDL_SCANCODE_I, 0x17, 'I'},
    {"O", SDL_SCANCODE_O, 0x18, 'O'},
    {"P", SDL_SCANCODE_P, 0x19, 'P'},
    {"LeftBracket", SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB},
    {"RightBracket", SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD},
    {"Enter", SDL_SCANCODE_RETURN, 0x1C, VK_RETURN},
    {"LeftCtrl", SDL_SCANCODE_LCTRL, 0x1D, VK_CONTROL},
    {"A", SDL_SCANCODE_A, 0x1E, 'A'},
    {"S", SDL_SCANCODE_S, 0x1F, 'S'},
    {"D", SDL_SCANCODE_D, 0x20, 'D'},
    {"F", SDL_SCANCODE_F, 0x21, 'F'},
    {"G", SDL_SCANCODE_G, 0x22, 'G'},
    {"H", SDL_SCANCODE_H, 0x23, 'H'},
    {"J", SDL_SCANCODE_J, 0x24, 'J'},
    {"K", SDL_SCANCODE_K, 0x25, 'K'},
    {"L", SDL_SCANCODE_L, 0x26, 'L'},
    {"Semicolon", SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},
    {"Apostrophe", SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE},
    {"Grave", SDL_SCANCODE_GRAVE, 0x29, 0xC0},
    {"LeftShift", SDL_SCANCODE_LSHIFT, 0x2A, VK_SHIFT},
    {"Backslash", SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},
    // The key beside Enter on ISO keyboards sits where the US backslash does.
    {"Hash", SDL_SCANCODE_NONUSHASH, 0x2B, 0xDC},
    {"Z", SDL_SCANCODE_Z, 0x2C, 'Z'},
    {"X", SDL_SCANCODE_X, 0x2D, 'X'},
    {"C", SDL_SCANCODE_C, 0x2E, 'C'},
    {"V", SDL_SCANCODE_V, 0x2F, 'V'},
    {"B", SDL_SCANCODE_B, 0x30, 'B'},
    {"N", SDL_SCANCODE_N, 0x31, 'N'},
    {"M", SDL_SCANCODE_M, 0x32, 'M'},
    {"Comma", SDL_SCANCODE_COMMA, 0x33, 0xBC},
    {"Period", SDL_SCANCODE_PERIOD, 0x34, 0xBE},
    {"Slash", SDL_SCANCODE_SLASH, 0x35, 0xBF},
    {"RightShift", SDL_SCANCODE_RSHIFT, 0x36, VK_SHIFT},
    {"KeypadMultiply", SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A},
    {"LeftAlt", SDL_SCANCODE_LALT, 0x38, VK_MENU},
    {"Space", SDL_SCANCODE_SPACE, 0x39, VK_SPACE},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
    {"F1", SDL_SCANCODE_F1, 0x3B, VK_F1},
    {"F2", SDL_SCANCODE_F2, 0x3C, VK_F1 + 1},
    {"F3", SDL_SCANCODE_F3, 0x3D, VK_F1 + 2},
    {"F4", SDL_SCANCODE_F4, 0x3E, VK_F1 + 3},
    {"F5", SDL_SCANCODE_F5, 0x3F, VK_F1 + 4},
    {"F6", SDL_SCANCODE_F6, 0x40, VK_F1 + 5},
    {"F7", SDL_SCANCODE_F7, 0x41, VK_F1 + 6},
    {"F8", SDL_SCANCODE_F8, 0x42, VK_F1 + 7},
    {"F9", SDL_SCANCODE_F9, 0x43, VK_F1 + 8},
    {"F10", SDL_SCANCODE_F10, 0x44, VK_F1 + 9},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x90},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91},
    {"Keypad7", SDL_SCANCODE_KP_7, 0x47, 0x67},
    {"Keypad8", SDL_SCANCODE_KP_8, 0x48, 0x68},
    {"Keypad9", SDL_SCANCODE_KP_9, 0x49, 0x69},
    {"KeypadMinus", SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D},
    {"Keypad4", SDL_SCANCODE_KP_4, 0x4B, 0x64},
    {"Keypad5", SDL_SCANCODE_KP_5, 0x4C, 0x65},
    {"Keypad6", SDL_SCANCODE_KP_6, 0x4D, 0x66},
    {"KeypadPlus", SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {"Keypad1", SDL_SCANCODE_KP_1, 0x4F, 0x61},
    {"Keypad2", SDL_SCANCODE_KP_2, 0x50, 0x62},
    {"Keypad3", SDL_SCANCODE_KP_3, 0x51, 0x63},
    {"Keypad0", SDL_SCANCODE_KP_0, 0x52, 0x60},
    {"KeypadPeriod", SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E},
    {"Iso", SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},  // the 105th key, beside Left Shift
    {"F11", SDL_SCANCODE_F11, 0x57, VK_F1 + 10},
    {"F12", SDL_SCANCODE_F12, 0x58, VK_F1 + 11},
    {"KeypadEnter", SDL_SCANCODE_KP_ENTER, 0x9C, VK_RETURN},
    {"RightCtrl", SDL_SCANCODE_RCTRL, 0x9D, VK_CONTROL},
    {"KeypadDivide", SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x6F},
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, 0xB7, 0x2C},
    {"RightAlt", SDL_SCANCODE_RALT, 0xB8, VK_MENU},
    {"Pause", SDL_SCANCODE_PAUSE, 0xC5, 0x13},
    {"Home", SDL_SCANCODE_HOME, 0xC7, 0x24},
    {"Up", SDL_SCANCODE_UP, 0xC8, VK_UP},
    {"PageUp", SDL_SCANCODE_PAGEUP, 0xC9, 0x21},
    {"Left", SDL_SCANCODE_LEFT, 0xCB, VK_LEFT},
    {"Right", SDL_SCANCODE_RIGHT, 0xCD, VK_RIGHT},
    {"End", SDL_SCANCODE_END, 0xCF, 0x23},
    {"Down", SDL_SCANCODE_DOWN, 0xD0, VK_DOWN},
    {"PageDown", SDL_SCANCODE_PAGEDOWN, 0xD1, 0x22},
    {"Insert", SDL_SCANCODE_INSERT, 0xD2, 0x2D},
    {"Delete", SDL_SCANCODE_DELETE, 0xD3, 0x2E},
    {"LeftWindows", SDL_SCANCODE_LGUI, 0xDB, 0x5B},
    {"RightWindows", SDL_SCANCODE_RGUI, 0xDC, 0x5C},
    {"Menu", SDL_SCANCODE_APPLICATION, 0xDD, 0x5D},
};

using ScanCodeMap = std::array<uint8_t, SDL_NUM_SCANCODES>;

constexpr ScanCodeMap MakeScanCodeMap() {
    ScanCodeMap map{};
    for (const KeyName& key : kKeys) map[size_t(key.sdlScanCode)] = key.scanCode;
    return map;
}

constexpr ScanCodeMap kScanCodeMap = MakeScanCodeMap();

bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return i == a.size() && !b[i];
}

}  // namespace

const KeyName* FindKey(const std::string& name) {
    for (const KeyName& key : kKeys)
        if (SameName(name, key.name)) return &key;
    return nullptr;
}

const KeyName* KeysBegin() { return std::begin(kKeys); }
const KeyName* KeysEnd() { return std::end(kKeys); }

uint8_t DirectInputScanCode(int sdlScanCode) {
    if (sdlScanCode < 0 || sdlScanCode >= int(kScanCodeMap.size())) return 0;
    return kScanCodeMap[size_t(sdlScanCode)];
}
