// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's column of the keyboard table (keynames.cpp): SDL's scan code of every key,
// by the table's name for it.
#include "keynames.h"
#include "sdl_host.h"

#include <SDL_scancode.h>

#include <array>
#include <iterator>

namespace host::sdl {
namespace {

// Pairs SDL's scan codes with key names, and through those names joins them to the keyboard table
// that FindKey searches. SdlKeysBegin and SdlKeysEnd hand out the pairs as they stand, while
// DirectInputScanCode makes the join once, into an array indexed by SDL scan code, and from then
// on only reads it. The name is the sole link between the two tables, so a spelling changed here
// must still be one FindKey knows. The order of the entries doesn't affect the lookup.
constexpr SdlKey kSdlKeys[] = {
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_1, "1"},
    {SDL_SCANCODE_2, "2"},
    {SDL_SCANCODE_3, "3"},
    {SDL_SCANCODE_4, "4"},
    {SDL_SCANCODE_5, "5"},
    {SDL_SCANCODE_6, "6"},
    {SDL_SCANCODE_7, "7"},
    {SDL_SCANCODE_8, "8"},
    {SDL_SCANCODE_9, "9"},
    {SDL_SCANCODE_0, "0"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equals"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_Q, "Q"},
    {SDL_SCANCODE_W, "W"},
    {SDL_SCANCODE_E, "E"},
    {SDL_SCANCODE_R, "R"},
    {SDL_SCANCODE_T, "T"},
    {SDL_SCANCODE_Y, "Y"},
    {SDL_SCANCODE_U, "U"},
    {SDL_SCANCODE_I, "I"},
    {SDL_SCANCODE_O, "O"},
    {SDL_SCANCODE_P, "P"},
    {SDL_SCANCODE_LEFTBRACKET, "LeftBracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "RightBracket"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_LCTRL, "LeftCtrl"},
    {SDL_SCANCODE_A, "A"},
    {SDL_SCANCODE_S, "S"},
    {SDL_SCANCODE_D, "D"},
    {SDL_SCANCODE_F, "F"},
    {SDL_SCANCODE_G, "G"},
    {SDL_SCANCODE_H, "H"},
    {SDL_SCANCODE_J, "J"},
    {SDL_SCANCODE_K, "K"},
    {SDL_SCANCODE_L, "L"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "Apostrophe"},
    {SDL_SCANCODE_GRAVE, "Grave"},
    {SDL_SCANCODE_LSHIFT, "LeftShift"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_NONUSHASH, "Hash"},
    {SDL_SCANCODE_Z, "Z"},
    {SDL_SCANCODE_X, "X"},
    {SDL_SCANCODE_C, "C"},
    {SDL_SCANCODE_V, "V"},
    {SDL_SCANCODE_B, "B"},
    {SDL_SCANCODE_N, "N"},
    {SDL_SCANCODE_M, "M"},
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_RSHIFT, "RightShift"},
    {SDL_SCANCODE_KP_MULTIPLY, "KeypadMultiply"},
    {SDL_SCANCODE_LALT, "LeftAlt"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_KP_7, "Keypad7"},
    {SDL_SCANCODE_KP_8, "Keypad8"},
    {SDL_SCANCODE_KP_9, "Keypad9"},
    {SDL_SCANCODE_KP_MINUS, "KeypadMinus"},
    {SDL_SCANCODE_KP_4, "Keypad4"},
    {SDL_SCANCODE_KP_5, "Keypad5"},
    {SDL_SCANCODE_KP_6, "Keypad6"},
    {SDL_SCANCODE_KP_PLUS, "KeypadPlus"},
    {SDL_SCANCODE_KP_1, "Keypad1"},
    {SDL_SCANCODE_KP_2, "Keypad2"},
    {SDL_SCANCODE_KP_3, "Keypad3"},
    {SDL_SCANCODE_KP_0, "Keypad0"},
    {SDL_SCANCODE_KP_PERIOD, "KeypadPeriod"},
    {SDL_SCANCODE_NONUSBACKSLASH, "Iso"},
    {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_KP_ENTER, "KeypadEnter"},
    {SDL_SCANCODE_RCTRL, "RightCtrl"},
    {SDL_SCANCODE_KP_DIVIDE, "KeypadDivide"},
    {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
    {SDL_SCANCODE_RALT, "RightAlt"},
    {SDL_SCANCODE_PAUSE, "Pause"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_LGUI, "LeftWindows"},
    {SDL_SCANCODE_RGUI, "RightWindows"},
    {SDL_SCANCODE_APPLICATION, "Menu"},
};

}  // namespace

// Points into a constant array of static storage, so the caller frees nothing and may keep the
// pointer for the whole run.
const SdlKey* SdlKeysBegin() { return std::begin(kSdlKeys); }
// One past the last pair: a bound to stop at, not to read through.
const SdlKey* SdlKeysEnd() { return std::end(kSdlKeys); }

// 0 also answers a code outside SDL's range, so callers can pass a code without checking it first.
uint8_t DirectInputScanCode(int sdlScanCode) {
    // Built on the first call; the language lets one thread build it while others wait, and as it
    // is constant afterwards, reads need no lock.
    static const std::array<uint8_t, SDL_NUM_SCANCODES> kScanCodes = [] {
        // The braces zero every slot, which is what makes a code without an entry read as 0.
        std::array<uint8_t, SDL_NUM_SCANCODES> codes{};
        // A name FindKey doesn't know is passed over silently and its slot stays 0. Were two
        // entries to share an SDL code, the later would win.
        for (const SdlKey& key : kSdlKeys)
            if (const KeyName* named = FindKey(key.name)) codes[size_t(key.sdlScanCode)] = named->scanCode;
        return codes;
    }();
    // Checked while still signed: -1 cast to size_t would be a huge index. With SDL2's 512 codes,
    // 511 is the last one looked up and 512 gives 0.
    if (sdlScanCode < 0 || sdlScanCode >= int(kScanCodes.size())) return 0;
    return kScanCodes[size_t(sdlScanCode)];
}

}  // namespace host::sdl
