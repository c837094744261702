// SPDX-License-Identifier: GPL-3.0-or-later
// The real game's host, on SDL2: starting and ending SDL, the tick clock, and the table of
// the host's functions, which the other host_sdl_*.cpp files provide by concern.
#include "sdl_host.h"

#include <SDL.h>

#include <sys/prctl.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <utility>

namespace host::sdl {

bool gStarted = false;
bool gWindowed = false;

bool Fail(std::string& error, const char* what) {
    error = std::string(what) + ": " + SDL_GetError();
    return false;
}

int64_t NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepUntilNanoseconds(int64_t when) {
    const timespec until{time_t(when / 1000000000), long(when % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// A thread's sleeps end within this many nanoseconds of their time (Linux's default, 50
// microseconds, would shift a frame's end by as much).
void SetSmallTimerSlack() { prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); }

namespace {

void SetHints() {
    // The window's surface stays plain shared memory: an OpenGL texture behind it would load
    // a software rasteriser where there is no GPU, and could not be shown from a second thread.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The game's own frame cap sets its speed, so presenting must never wait for a refresh.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
    // Switching away from the full-screen game gives the desktop back, as it always did.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, gWindowed ? "0" : "1");
    // The window's close already arrives as its own event; a second Close would be a repeat.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

bool Open(const HostOptions& options, std::string& error) {
    if (gStarted) {
        return true;
    }
    gWindowed = options.window;
    SetHints();
    if (options.noSound) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // A write to an X server that has gone away would otherwise end the process by SIGPIPE;
    // ignored, it fails, and the loss reaches the watch on the server like any other.
    std::signal(SIGPIPE, SIG_IGN);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
        Fail(error, "cannot start SDL video");
        SDL_Quit();
        return false;
    }
    RetryBusyX11Display();
    gStarted = true;
    SetSmallTimerSlack();
    // The game reads keys, never text; an input method left on could swallow key presses.
    SDL_StopTextInput();
    StartVideo();
    OpenJoysticks();
    return true;
}

void Close() {
    CloseSound();
    DestroyWindow();
    CloseJoysticks();
    if (gStarted) {
        StopVideo();
        // A lost X connection is left as it is: quitting SDL would talk to it.
        if (!DisplayConnectionLost()) SDL_Quit();
        gStarted = false;
    }
}

// The tick count in whole milliseconds of the monotonic clock.
uint64_t Milliseconds(int64_t nanoseconds) { return uint64_t(nanoseconds) / 1000000u; }

// How many tick reads in a row have returned this millisecond, with nothing else done in
// between (any other call of the host starts the count again).
int gRepeatedTickReads = 0;
uint64_t gLastTickMilliseconds = 0;
// The game's own procedures read the clock at most about sixteen times in a row (both
// players' timers with every control held); a wait on it reads it thousands of times a
// millisecond.
constexpr int kReadsOfAWait = 32;
// The sleep ends a little after the millisecond begins: the machine's own timer tick
// falls on the millisecond, and the game's thread is then asleep rather than running.
constexpr int64_t kPastTheMillisecond = 20000;  // ns
bool gTicksReadSinceEventsAsked = false;

// Milliseconds since the machine started, wrapping through the whole int32 range. Many
// reads in a row of the same millisecond, with nothing else done in between, are a wait
// on the tick count: instead of answering the same value yet again the read sleeps until
// the next millisecond has begun, so the waiting game sees the same values (each a little
// later within its millisecond) while the machine rests. A frame waiting for 19 ms of
// ticks still ends in its 19th millisecond.
int32_t TickCount() {
    int64_t now = NowNanoseconds();
    if (Milliseconds(now) != gLastTickMilliseconds) {
        gRepeatedTickReads = 0;
    } else if (++gRepeatedTickReads >= kReadsOfAWait) {
        SleepUntilNanoseconds(int64_t(gLastTickMilliseconds + 1) * 1000000 + kPastTheMillisecond);
        now = NowNanoseconds();
        gRepeatedTickReads = 0;
    }
    gTicksReadSinceEventsAsked = true;
    gLastTickMilliseconds = Milliseconds(now);
    // A frame waiting to be shown on the game's thread goes out just after the tick is
    // read, so its cost falls inside the frame that read it rather than between two frames.
    ShowKeptFrame();
    return static_cast<int32_t>(static_cast<uint32_t>(gLastTickMilliseconds));
}

// Every entry of the table but the tick read notes that the game did something else.
template <auto Function>
struct Noted;
template <typename Result, typename... Arguments, Result (*Function)(Arguments...)>
struct Noted<Function> {
    static Result Call(Arguments... arguments) {
        gRepeatedTickReads = 0;
        return Function(arguments...);
    }
};

}  // namespace

bool TicksReadSinceEventsAsked() { return std::exchange(gTicksReadSinceEventsAsked, false); }

}  // namespace host::sdl

namespace host {

const Host kSdlHost = {
    .name = "sdl",
    .Open = sdl::Noted<sdl::Open>::Call,
    .Close = sdl::Noted<sdl::Close>::Call,
    .TickCount = sdl::TickCount,
    .CreateWindow = sdl::Noted<sdl::CreateWindow>::Call,
    .DestroyWindow = sdl::Noted<sdl::DestroyWindow>::Call,
    .SetCaption = sdl::Noted<sdl::SetCaption>::Call,
    .SetCursorVisible = sdl::Noted<sdl::SetCursorVisible>::Call,
    .SetExclusive = sdl::Noted<sdl::SetExclusive>::Call,
    .Present = sdl::Noted<sdl::Present>::Call,
    .WaitForVerticalBlank = sdl::Noted<sdl::WaitForVerticalBlank>::Call,
    .CheckDisplayLoss = sdl::Noted<sdl::CheckDisplayLoss>::Call,
    .PumpEvents = sdl::Noted<sdl::PumpEvents>::Call,
    .PollWindowEvent = sdl::Noted<sdl::PollWindowEvent>::Call,
    .WaitWindowEvent = sdl::Noted<sdl::WaitWindowEvent>::Call,
    .ReadKeyboard = sdl::Noted<sdl::ReadKeyboard>::Call,
    .AsyncKeyDown = sdl::Noted<sdl::AsyncKeyDown>::Call,
    .JoystickCount = sdl::Noted<sdl::JoystickCount>::Call,
    .ReadJoystick = sdl::Noted<sdl::ReadJoystick>::Call,
    .ShowMessageBox = sdl::Noted<sdl::ShowMessageBox>::Call,
    .OpenSound = sdl::Noted<sdl::OpenSound>::Call,
    .CloseSound = sdl::Noted<sdl::CloseSound>::Call,
    .PrepareClip = sdl::Noted<sdl::PrepareClip>::Call,
    .FreeClip = sdl::Noted<sdl::FreeClip>::Call,
    .NewVoice = sdl::Noted<sdl::NewVoice>::Call,
    .FreeVoice = sdl::Noted<sdl::FreeVoice>::Call,
    .RewindVoice = sdl::Noted<sdl::RewindVoice>::Call,
    .SetVoicePan = sdl::Noted<sdl::SetVoicePan>::Call,
    .PlayVoice = sdl::Noted<sdl::PlayVoice>::Call,
    .tester = nullptr,
};

}  // namespace host
