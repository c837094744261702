// The real game's host, on SDL2: starting and ending SDL, the tick clock, and the table of
// the host's functions, which the other host_sdl_*.cpp files provide by concern.
#include "host_sdl_internal.h"

#include <SDL.h>

#include <ctime>

namespace host::sdl {

bool gStarted = false;
bool gWindowed = false;

bool Fail(std::string& error, const char* what) {
    error = std::string(what) + ": " + SDL_GetError();
    return false;
}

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

bool Open(const Options& options, std::string& error) {
    if (gStarted) {
        return true;
    }
    gWindowed = options.window;
    SetHints();
    if (options.noSound) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
        Fail(error, "cannot start SDL video");
        SDL_Quit();
        return false;
    }
    gStarted = true;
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
        SDL_Quit();
        gStarted = false;
    }
}

// Milliseconds since the machine started, wrapping through the whole int32 range.
int32_t ReadClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

// A frame waiting to be shown on the game's thread goes out just after the tick is read,
// so its cost falls inside the frame that read it rather than between two frames.
int32_t TickCount() {
    const int32_t tick = ReadClock();
    ShowKeptFrame();
    return tick;
}

}  // namespace
}  // namespace host::sdl

namespace host {

const Host kSdlHost = {
    .name = "sdl",
    .Open = sdl::Open,
    .Close = sdl::Close,
    .TickCount = sdl::TickCount,
    .CreateWindow = sdl::CreateWindow,
    .DestroyWindow = sdl::DestroyWindow,
    .SetCaption = sdl::SetCaption,
    .SetCursorVisible = sdl::SetCursorVisible,
    .SetExclusive = sdl::SetExclusive,
    .Present = sdl::Present,
    .WaitForVerticalBlank = sdl::WaitForVerticalBlank,
    .CheckDisplayLoss = sdl::CheckDisplayLoss,
    .PumpEvents = sdl::PumpEvents,
    .PollWindowEvent = sdl::PollWindowEvent,
    .WaitWindowEvent = sdl::WaitWindowEvent,
    .ReadKeyboard = sdl::ReadKeyboard,
    .AsyncKeyDown = sdl::AsyncKeyDown,
    .JoystickCount = sdl::JoystickCount,
    .ReadJoystick = sdl::ReadJoystick,
    .ShowMessageBox = sdl::ShowMessageBox,
    .OpenSound = sdl::OpenSound,
    .CloseSound = sdl::CloseSound,
    .PrepareClip = sdl::PrepareClip,
    .FreeClip = sdl::FreeClip,
    .NewVoice = sdl::NewVoice,
    .FreeVoice = sdl::FreeVoice,
    .RewindVoice = sdl::RewindVoice,
    .SetVoicePan = sdl::SetVoicePan,
    .PlayVoice = sdl::PlayVoice,
    .tester = nullptr,
};

}  // namespace host
