// The SDL host's window events and input snapshots: key events become the old system's
// virtual-key codes, the keyboard snapshot is indexed by DirectInput scan code, and up to
// two joysticks are read as axes of 0 to 65535 and two buttons.
#include "host_sdl_internal.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace host::sdl {
namespace {

// Turns SDL's input into what the game's host table promises, in two separate ways. Window events
// are pulled from SDL's queue one at a time, and those with no counterpart are dropped until one
// translates. Snapshots instead read the state as it stands: the keyboard through a scan-code
// table or the layout, the joysticks through handles opened at start-up. Both ways share the
// virtual-key mapping, so a key means the same in an event and in a held-key test. The joystick
// handles have to be opened after SDL starts and closed before it quits.
constexpr int kMaxJoysticks = 2;

// Open handles in the order they were opened; a position here is the index ReadJoystick takes,
// which need not be SDL's device index.
std::vector<SDL_Joystick*> gJoysticks;

}  // namespace

void OpenJoysticks() {
    const int attached = SDL_NumJoysticks();
    for (int i = 0; i < attached && int(gJoysticks.size()) < kMaxJoysticks; ++i) {
        // A device that fails to open is skipped without using up a place, so with three attached
        // and the first failing, the second and third become 0 and 1.
        if (SDL_Joystick* joystick = SDL_JoystickOpen(i)) {
            gJoysticks.push_back(joystick);
        }
    }
}

void CloseJoysticks() {
    for (SDL_Joystick* joystick : gJoysticks) {
        SDL_JoystickClose(joystick);
    }
    // Emptied so that JoystickCount falls to 0 and no closed handle can be read or closed again.
    gJoysticks.clear();
}

// ---- Window events ---------------------------------------------------------------------

namespace {

// The old system's virtual-key code of a key, or 0 for a key the game never hears of.
int16_t VirtualKeyOf(SDL_Keycode key) {
    // SDL's letter keycodes are lower-case ASCII and virtual keys are the capitals: SDLK_c gives
    // 'A' + 2 = 67.
    if (key >= SDLK_a && key <= SDLK_z) {
        return int16_t('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return int16_t('0' + (key - SDLK_0));
    }
    // F1 to F12 are consecutive in both numberings, so F5 gives 112 + 4 = 116.
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return int16_t(112 + (key - SDLK_F1));
    }
    switch (key) {
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            // The left and right keys share one code, so the game cannot tell them apart here.
            return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return 18;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_SPACE:
            return 32;
        case SDLK_LEFT:
            return 37;
        case SDLK_UP:
            return 38;
        case SDLK_RIGHT:
            return 39;
        case SDLK_DOWN:
            return 40;
        default:
            return 0;
    }
}

// Packs the modifiers into bits, 1 for Shift, 2 for Ctrl and 4 for Alt: Shift with Alt held gives
// 5.
int16_t ShiftStateOf(Uint16 modifiers) {
    return int16_t(((modifiers & KMOD_SHIFT) ? 1 : 0) | ((modifiers & KMOD_CTRL) ? 2 : 0) |
                   ((modifiers & KMOD_ALT) ? 4 : 0));
}

// Key repeats arrive as further key-downs, as they did on the old system.
bool TranslateKey(const SDL_KeyboardEvent& key, WindowEvent& event) {
    const int16_t code = VirtualKeyOf(key.keysym.sym);
    // The event is still untouched here, so the caller can go on to the next one with the same
    // object.
    if (code == 0) {
        return false;
    }
    event.kind = key.type == SDL_KEYDOWN ? WindowEvent::KeyDown : WindowEvent::KeyUp;
    event.keyCode = code;
    event.shift = ShiftStateOf(key.keysym.mod);
    return true;
}

bool Translate(const SDL_Event& sdlEvent, WindowEvent& event) {
    switch (sdlEvent.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return TranslateKey(sdlEvent.key, event);
        case SDL_QUIT:
            // The whole event is replaced, which sets its key code and shift state back to 0.
            event = WindowEvent{WindowEvent::Close};
            return true;
        case SDL_WINDOWEVENT:
            if (sdlEvent.window.event == SDL_WINDOWEVENT_CLOSE) {
                event = WindowEvent{WindowEvent::Close};
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

void PumpEvents() { SDL_PumpEvents(); }

// Skips past untranslated events, so false means the queue has run dry and not merely that the
// next event was of no interest. Without a started SDL it returns false at once.
bool PollWindowEvent(WindowEvent& event) {
    SDL_Event sdlEvent;
    while (gStarted && SDL_PollEvent(&sdlEvent)) {
        if (Translate(sdlEvent, event)) {
            return true;
        }
    }
    return false;
}

// Sleeps through events the game has no use for and returns only with one it knows; false means
// SDL is not started or its wait failed.
bool WaitWindowEvent(WindowEvent& event) {
    SDL_Event sdlEvent;
    while (gStarted && SDL_WaitEvent(&sdlEvent)) {
        if (Translate(sdlEvent, event)) {
            return true;
        }
    }
    return false;
}

// ---- Input snapshots -------------------------------------------------------------------

namespace {

using ScanCodeTable = std::array<uint8_t, SDL_NUM_SCANCODES>;

// Gives one keyboard row consecutive codes from firstCode. The letters must be capitals, since
// each one's distance from 'A' picks its SDL scan code: in the top row W is at position 1 and gets
// 0x11.
constexpr void MapLetters(ScanCodeTable& table, const char* letters, uint8_t firstCode) {
    for (int i = 0; letters[i] != '\0'; ++i) {
        table[SDL_SCANCODE_A + (letters[i] - 'A')] = uint8_t(firstCode + i);
    }
}

// SDL's scan codes are the keys' positions, as DirectInput's are; only the numbers differ.
constexpr ScanCodeTable MakeDirectInputCodes() {
    // Starts all zero, and a key left at 0 has no DirectInput code and is passed over by
    // ReadKeyboard.
    ScanCodeTable table{};
    MapLetters(table, "QWERTYUIOP", 0x10);
    MapLetters(table, "ASDFGHJKL", 0x1E);
    MapLetters(table, "ZXCVBNM", 0x2C);
    for (int i = 0; i < 10; ++i) {
        table[SDL_SCANCODE_1 + i] = uint8_t(0x02 + i);  // 1..9 then 0 in both numberings
        // Reaches only F10 (0x44); F11 and F12 do not follow on from it and are listed below.
        table[SDL_SCANCODE_F1 + i] = uint8_t(0x3B + i);
    }
    // Keys with a twin elsewhere on the board differ by 0x80: left Ctrl is 0x1D, right Ctrl 0x9D.
    const std::pair<SDL_Scancode, uint8_t> others[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_MINUS, 0x0C},        {SDL_SCANCODE_EQUALS, 0x0D},
        {SDL_SCANCODE_BACKSPACE, 0x0E},    {SDL_SCANCODE_TAB, 0x0F},          {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},       {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_SEMICOLON, 0x27},    {SDL_SCANCODE_APOSTROPHE, 0x28},   {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x2A},       {SDL_SCANCODE_BACKSLASH, 0x2B},    {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34},       {SDL_SCANCODE_SLASH, 0x35},        {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37},  {SDL_SCANCODE_LALT, 0x38},         {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_CAPSLOCK, 0x3A},     {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
        {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_KP_8, 0x48},         {SDL_SCANCODE_KP_9, 0x49},
        {SDL_SCANCODE_KP_MINUS, 0x4A},     {SDL_SCANCODE_KP_4, 0x4B},         {SDL_SCANCODE_KP_5, 0x4C},
        {SDL_SCANCODE_KP_6, 0x4D},         {SDL_SCANCODE_KP_PLUS, 0x4E},      {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_KP_2, 0x50},         {SDL_SCANCODE_KP_3, 0x51},         {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_F11, 0x57},          {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_ENTER, 0x9C},     {SDL_SCANCODE_RCTRL, 0x9D},        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_RALT, 0xB8},         {SDL_SCANCODE_HOME, 0xC7},         {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_PAGEUP, 0xC9},       {SDL_SCANCODE_LEFT, 0xCB},         {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_END, 0xCF},          {SDL_SCANCODE_DOWN, 0xD0},         {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_INSERT, 0xD2},       {SDL_SCANCODE_DELETE, 0xD3},
    };
    for (const auto& [scanCode, code] : others) {
        table[scanCode] = code;
    }
    return table;
}

constexpr ScanCodeTable kDirectInputCodes = MakeDirectInputCodes();

// Pumping moves the machine's events into SDL's queue, which updates the key state without
// handing the window's key events out: those still wait for PollWindowEvent.
const Uint8* CurrentKeyState(int& count) {
    SDL_PumpEvents();
    const Uint8* state = SDL_GetKeyboardState(&count);
    // Keeps every index the callers use inside kDirectInputCodes.
    count = std::min(count, int(SDL_NUM_SCANCODES));
    return state;
}

}  // namespace

void ReadKeyboard(uint8_t keys[256]) {
    // Cleared first because only held keys are written below; a released key would otherwise stay
    // down from an earlier snapshot.
    std::memset(keys, 0, 256);
    int count = 0;
    const Uint8* state = CurrentKeyState(count);
    for (int scanCode = 0; scanCode < count; ++scanCode) {
        if (state[scanCode] && kDirectInputCodes[scanCode] != 0) {
            keys[kDirectInputCodes[scanCode]] = 0x80;
        }
    }
}

// Virtual keys name what a key means in the keyboard layout, so each held key is read
// through the layout, the way the window's key events are.
bool AsyncKeyDown(int virtualKey) {
    int count = 0;
    const Uint8* state = CurrentKeyState(count);
    for (int scanCode = 0; scanCode < count; ++scanCode) {
        // Zero is ruled out because VirtualKeyOf also returns 0 for unmapped keys, and any of
        // those being held would match it.
        if (state[scanCode] && virtualKey != 0 &&
            VirtualKeyOf(SDL_GetKeyFromScancode(SDL_Scancode(scanCode))) == virtualKey) {
            return true;
        }
    }
    return false;
}

int JoystickCount() { return int(gJoysticks.size()); }

namespace {

// Shifts SDL's signed range of -32768 to 32767 up to 0 to 65535, so a centred axis reads 32768.
int32_t AxisReading(SDL_Joystick* joystick, int axis) { return int32_t(SDL_JoystickGetAxis(joystick, axis)) + 32768; }

}  // namespace

void ReadJoystick(int index, JoystickReading& reading) {
    // Reset before the index is checked, so an index with no joystick yields centred axes and no
    // buttons.
    reading = JoystickReading{};
    if (index < 0 || index >= JoystickCount()) {
        return;
    }
    // Refreshes SDL's joystick state, so the reading is current even if no events have been
    // pumped.
    SDL_JoystickUpdate();
    SDL_Joystick* joystick = gJoysticks[size_t(index)];
    reading.x = AxisReading(joystick, 0);
    // SDL reports 0 for an axis the device lacks, which comes out here as centred.
    reading.y = AxisReading(joystick, 1);
    reading.button0 = SDL_JoystickGetButton(joystick, 0) != 0;
    reading.button1 = SDL_JoystickGetButton(joystick, 1) != 0;
}

}  // namespace host::sdl
