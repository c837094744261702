// SPDX-License-Identifier: GPL-3.0-or-later
// The one keyboard table: SDL's scan codes (the SDL host's column) to the DirectInput codes
// the game reads, and the headless script's key names reaching the same bytes of the snapshot.
#include "devices.h"
#include "keynames.h"
#include "sdl_host.h"
#include "support.h"

#include <SDL_keyboard.h>

#include <map>
#include <set>

namespace {

TEST(KeyboardTable, EveryKeyTheGameReadsHasItsDirectInputCode) {
    const struct {
        SDL_Scancode sdl;
        uint8_t code;
    } keys[] = {
        {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_R, 0x13},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_F, 0x21},
        {SDL_SCANCODE_G, 0x22},
        {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_TAB, 0x0F},
        // Keys the game does not read, from each part of the keyboard.
        {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_LGUI, 0xDB},
        {SDL_SCANCODE_APPLICATION, 0xDD},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_SLASH, 0x35},
    };
    using host::sdl::DirectInputScanCode;
    for (const auto& key : keys) EXPECT_EQ(DirectInputScanCode(key.sdl), key.code) << SDL_GetScancodeName(key.sdl);
    EXPECT_EQ(DirectInputScanCode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(DirectInputScanCode(-1), 0);
    EXPECT_EQ(DirectInputScanCode(SDL_NUM_SCANCODES), 0);
}

TEST(KeyboardTable, NamesAndScanCodesAreEachTheKeyOfOneRow) {
    std::map<uint8_t, int> rowsPerCode;
    for (const KeyName* key = KeysBegin(); key != KeysEnd(); ++key) {
        EXPECT_EQ(FindKey(key->name), key) << key->name;
        EXPECT_NE(key->scanCode, 0) << key->name;
        ++rowsPerCode[key->scanCode];
    }
    // Only the ISO keyboard's key beside Enter shares the US backslash's position.
    for (const auto& [code, rows] : rowsPerCode) EXPECT_EQ(rows, code == 0x2B ? 2 : 1) << int(code);
    EXPECT_EQ(FindKey("rightctrl"), FindKey("RightCtrl"));
    EXPECT_EQ(FindKey("NoSuchKey"), nullptr);

    // The SDL host's column: one scan code of SDL for every key of the table, and no other.
    std::set<int> sdlCodes;
    std::set<const KeyName*> named;
    for (const host::sdl::SdlKey* key = host::sdl::SdlKeysBegin(); key != host::sdl::SdlKeysEnd(); ++key) {
        const KeyName* row = FindKey(key->name);
        ASSERT_NE(row, nullptr) << key->name;
        EXPECT_TRUE(named.insert(row).second) << key->name << " has two of SDL's scan codes";
        EXPECT_TRUE(sdlCodes.insert(key->sdlScanCode).second) << key->name << " shares SDL's scan code";
        EXPECT_EQ(host::sdl::DirectInputScanCode(key->sdlScanCode), row->scanCode) << key->name;
    }
    EXPECT_EQ(named.size(), size_t(KeysEnd() - KeysBegin()));
}

using support::InProcessGame;

TEST_F(InProcessGame, ScriptKeyNamesReachTheSnapshotThroughTheTable) {
    Inject("key KeypadEnter down");
    Inject("key RightCtrl down");
    KeyboardState keys;
    ReadKeyboard(keys);
    EXPECT_EQ(keys.key[0x9C], 0x80);
    EXPECT_EQ(keys.key[0x9D], 0x80);
    EXPECT_EQ(keys.key[0x1C], 0);  // keypad Enter is not Enter
    EXPECT_EQ(keys.key[0x1D], 0);
}

}  // namespace
