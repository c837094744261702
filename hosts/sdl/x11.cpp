// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's watch on the X server: losing the connection (the server killed, or the
// game's client killed by another) or the window (destroyed by another client) is a lost
// display like any other. Xlib's own handlers would end the process from inside whichever
// thread met the loss, with exit() running the static destructors under the game's and
// the presenter's feet; these record the loss instead, and once it is recorded the host
// makes no further call into SDL's video, so the game ends the ordinary way.
#include "sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace host::sdl {
namespace {

std::atomic<bool> gLost{false};
std::atomic<bool> gSaid{false};
std::atomic<unsigned long> gWatched{0};  // the game's X window, 0 while it has none
Display* gConnection = nullptr;
int (*gOtherErrors)(Display*, XErrorEvent*) = nullptr;

// Where a thread inside a guarded call goes when the connection breaks under it.
thread_local std::jmp_buf* tEscape = nullptr;

// One line, written at once from whichever thread met the loss.
void SayLost(const char* why) {
    gLost = true;
    if (gSaid.exchange(true)) return;
    const std::string line = std::string("quibbleton: the display was lost: ") + why + "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

// Xlib has let go of the display's lock before it calls this, and nothing below the
// guarded call holds another: the thread leaves Xlib and SDL where they stand (returning
// into them would wait for ever on a connection that is gone) and the host calls neither
// again.
int ConnectionBroke(Display*) {
    SayLost("the connection to the X server ended");
    if (tEscape) std::longjmp(*tEscape, 1);
    return 0;
}

// A thread outside every guarded call (none of the host's) comes back to its caller.
void StayAfterBreak(Display*, void*) {}

// An error about the game's window means another client destroyed it; any other error is
// handed on as before (SDL's safety net, then Xlib's default).
int ProtocolError(Display* display, XErrorEvent* error) {
    const unsigned long watched = gWatched;
    if (gLost || (watched != 0 && error->resourceid == watched)) {
        SayLost("another program destroyed the window");
        return 0;
    }
    return gOtherErrors ? gOtherErrors(display, error) : 0;
}

}  // namespace

void WatchX11Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (gConnection != info.info.x11.display) {
        gConnection = info.info.x11.display;
        XSetIOErrorHandler(ConnectionBroke);
        XSetIOErrorExitHandler(gConnection, StayAfterBreak, nullptr);
        gOtherErrors = XSetErrorHandler(ProtocolError);
        // The window's destruction reaches SDL's queue only as a window-manager event.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    gWatched = info.info.x11.window;
}

void ForgetX11Window() { gWatched = 0; }

namespace {

// A manager that follows the desktop's conventions names its own window on the root window.
bool HasWindowManager(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* value = nullptr;
    const int read =
        XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False),
                           0, 1, False, XA_WINDOW, &type, &format, &count, &left, &value);
    if (value) XFree(value);
    return read == Success && type == XA_WINDOW && count == 1;
}

}  // namespace

void FillX11ScreenWithoutManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* const display = info.info.x11.display;
    if (HasWindowManager(display)) return;
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds) != 0) return;
    XMoveResizeWindow(display, info.info.x11.window, bounds.x, bounds.y, unsigned(bounds.w), unsigned(bounds.h));
    XRaiseWindow(display, info.info.x11.window);
    // Focus can be given only to a window on the screen (SDL waits for the window's mapping).
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(display, info.info.x11.window, RevertToParent, CurrentTime);
    XFlush(display);
}

void NoteX11Event(const union SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && gWatched != 0 && x.xdestroywindow.window == gWatched)
        SayLost("another program destroyed the window");
}

bool DisplayConnectionLost() { return gLost; }

// The check comes under the caller's lock: a thread that left Xlib by the escape has
// left it in no state to be entered again.
bool GuardXlib(void (*call)(void*), void* data) {
    if (gLost) return false;
    std::jmp_buf escape;
    std::jmp_buf* const outer = tEscape;
    if (setjmp(escape) != 0) {
        tEscape = outer;
        return false;
    }
    tEscape = &escape;
    call(data);
    tEscape = outer;
    return true;
}

bool AwaitX11Input(int milliseconds) {
    if (!gConnection) return false;
    pollfd connection{ConnectionNumber(gConnection), POLLIN, 0};
    poll(&connection, 1, milliseconds);
    return true;
}

// Whether pumping could bring anything from the X server: events already read and queued,
// or bytes waiting on the connection (read without blocking). Called under the video lock.
bool X11InputWaiting() {
    if (!gConnection || gLost) return true;
    return XEventsQueued(gConnection, QueuedAfterReading) > 0;
}

namespace {

// A busy server's refusals: the connection not taken (its queue full) or dropped unread.
bool RefusedForNow(int error) { return error == EAGAIN || error == ECONNRESET || error == EINTR; }

constexpr int kBusyDisplayTries = 50;
constexpr auto kBusyDisplayPause = std::chrono::milliseconds(20);

}  // namespace

// SDL gives no reason when its X driver cannot start, so a connection of this process's
// own tells a busy server (try again) from none at all (a free display number, an unknown
// host: the display set-up fails as before). A tester who names a driver gets that one.
void RetryBusyX11Display() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || SDL_GetHint(SDL_HINT_VIDEODRIVER)) return;
    for (int attempt = 0; attempt < kBusyDisplayTries && DriverShowsNothing(SDL_GetCurrentVideoDriver()); ++attempt) {
        errno = 0;
        Display* probe = XOpenDisplay(nullptr);
        if (!probe) {
            if (!RefusedForNow(errno)) return;
            std::this_thread::sleep_for(kBusyDisplayPause);
            continue;
        }
        XCloseDisplay(probe);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
}

}  // namespace host::sdl
