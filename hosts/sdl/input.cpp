// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's window events and input snapshots: key events become the old system's
// virtual-key codes, the keyboard snapshot is indexed by DirectInput scan code through the
// one keyboard table (keynames.cpp, with SDL's column in keys.cpp), and up to two
// joysticks are read as axes of 0 to 65535 and two buttons.
#include "sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace host::sdl {
namespace {

constexpr int kMaxJoysticks = 2;

std::vector<SDL_Joystick*>& gJoysticks = *new std::vector<SDL_Joystick*>;  // never destroyed, as gSound

}  // namespace

void OpenJoysticks() {
    const int attached = SDL_NumJoysticks();
    for (int i = 0; i < attached && int(gJoysticks.size()) < kMaxJoysticks; ++i) {
        if (SDL_Joystick* joystick = SDL_JoystickOpen(i)) {
            gJoysticks.push_back(joystick);
        }
    }
}

void CloseJoysticks() {
    for (SDL_Joystick* joystick : gJoysticks) {
        SDL_JoystickClose(joystick);
    }
    gJoysticks.clear();
}

// ---- Window events ---------------------------------------------------------------------

namespace {

// The old system's virtual-key code of a key, or 0 for a key the game never hears of.
int16_t VirtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return int16_t('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return int16_t('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return int16_t(VK_F1 + (key - SDLK_F1));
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
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_DOWN:
            return VK_DOWN;
        default:
            return 0;
    }
}

int16_t ShiftStateOf(Uint16 modifiers) {
    return int16_t(((modifiers & KMOD_SHIFT) ? 1 : 0) | ((modifiers & KMOD_CTRL) ? 2 : 0) |
                   ((modifiers & KMOD_ALT) ? 4 : 0));
}

// Key repeats arrive as further key-downs, as they did on the old system.
bool TranslateKey(const SDL_KeyboardEvent& key, WindowEvent& event) {
    const int16_t code = VirtualKeyOf(key.keysym.sym);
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

void PumpEvents() {
    if (DisplayConnectionLost()) return;
    ShowKeptFrameIfWaiting();
    const auto video = EnterSdlVideo();
    Guarded([] { SDL_PumpEvents(); });
}

namespace {

// While the game polls for events (a pause, the statistics screen), an empty poll waits
// this long for one. A key, the window's close or a lost display wakes the wait at once,
// since they come over the X connection; a joystick's button does not, so while a joystick
// is open the wait is short enough that a press is not noticed later than a turn of the
// game's loop would notice it.
constexpr int kEventWait = 10;              // ms
constexpr int kEventWaitWithJoysticks = 1;  // ms
constexpr int kBlockingEventWait = 10;      // ms at a time, while it waits for one

// Takes the events SDL has gathered until one means something to the window; false when
// none is left.
bool NextWindowEvent(WindowEvent& event) {
    SDL_Event sdlEvent;
    const auto video = EnterSdlVideo();
    for (;;) {
        bool polled = false;
        const auto take = [&] {
            polled = SDL_PeepEvents(&sdlEvent, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
        };
        if (!gStarted || DisplayConnectionLost() || !Guarded(take) || !polled) return false;
        if (Translate(sdlEvent, event)) {
            return true;
        }
    }
    return false;
}

// Rests until the window may have an event or `milliseconds` have passed. With no X
// connection (another driver, where no presenter runs) SDL's own wait does it.
void AwaitEvents(int milliseconds) {
    if (AwaitX11Input(milliseconds)) return;
    const auto video = EnterSdlVideo();
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

}  // namespace

// A lost display's window reads as closed (once), so that every wait for its events ends. Events
// polled for and found missing are waited for (kEventWait) when the game is waiting on them
// (it read no tick since it last found none): the pause and the statistics screen then
// rest the machine, while a frame loop running uncapped is not slowed.
bool PollWindowEvent(WindowEvent& event) {
    if (DisplayConnectionLost()) {
        static bool closed = false;
        event = WindowEvent{WindowEvent::Close};
        return !std::exchange(closed, true);
    }
    ShowKeptFrameIfWaiting();
    if (NextWindowEvent(event)) return true;
    if (!TicksReadSinceEventsAsked()) {
        AwaitEvents(JoystickCount() > 0 ? kEventWaitWithJoysticks : kEventWait);
        PumpEvents();
        return NextWindowEvent(event);
    }
    return false;
}

bool WaitWindowEvent(WindowEvent& event) {
    ShowKeptFrame();
    for (;;) {
        if (DisplayConnectionLost() || !gStarted) return false;
        PumpEvents();
        if (NextWindowEvent(event)) return true;
        AwaitEvents(kBlockingEventWait);
    }
}

// ---- Input snapshots -------------------------------------------------------------------

namespace {

// Pumping moves the machine's events into SDL's queue, which updates the key state without
// handing the window's key events out: those still wait for PollWindowEvent. The key state
// changes only with the X server's events, so with no joystick to update and nothing from
// the server the pump is left out (the game reads the keyboard several times a frame).
const Uint8* CurrentKeyState(int& count) {
    if (!DisplayConnectionLost())
        Guarded([] {
            if (!gJoysticks.empty() || X11InputWaiting()) SDL_PumpEvents();
        });
    const Uint8* state = SDL_GetKeyboardState(&count);
    count = std::min(count, int(SDL_NUM_SCANCODES));
    return state;
}

}  // namespace

void ReadKeyboard(uint8_t keys[256]) {
    std::memset(keys, 0, 256);
    const auto video = EnterSdlVideo();
    int count = 0;
    const Uint8* state = CurrentKeyState(count);
    for (int scanCode = 0; scanCode < count; ++scanCode) {
        const uint8_t code = DirectInputScanCode(scanCode);
        if (state[scanCode] && code != 0) {
            keys[code] = 0x80;
        }
    }
}

// Virtual keys name what a key means in the keyboard layout, so each held key is read
// through the layout, the way the window's key events are.
bool AsyncKeyDown(int virtualKey) {
    const auto video = EnterSdlVideo();
    int count = 0;
    const Uint8* state = CurrentKeyState(count);
    for (int scanCode = 0; scanCode < count; ++scanCode) {
        if (state[scanCode] && virtualKey != 0 &&
            VirtualKeyOf(SDL_GetKeyFromScancode(SDL_Scancode(scanCode))) == virtualKey) {
            return true;
        }
    }
    return false;
}

int JoystickCount() { return int(gJoysticks.size()); }

namespace {

int32_t AxisReading(SDL_Joystick* joystick, int axis) { return int32_t(SDL_JoystickGetAxis(joystick, axis)) + 32768; }

}  // namespace

void ReadJoystick(int index, JoystickReading& reading) {
    reading = JoystickReading{};
    if (index < 0 || index >= JoystickCount()) {
        return;
    }
    SDL_JoystickUpdate();
    SDL_Joystick* joystick = gJoysticks[size_t(index)];
    reading.x = AxisReading(joystick, 0);
    reading.y = AxisReading(joystick, 1);
    reading.button0 = SDL_JoystickGetButton(joystick, 0) != 0;
    reading.button1 = SDL_JoystickGetButton(joystick, 1) != 0;
    // A joystick unplugged stays gone for this run, even if it is plugged in again.
    reading.attached = SDL_JoystickGetAttached(joystick) == SDL_TRUE;
}

}  // namespace host::sdl
