// SPDX-License-Identifier: GPL-3.0-or-later
// What the SDL host's files share: the host's start-up state and each concern's entry
// points. Video lives in host_sdl_video.cpp and the presenter thread in
// host_sdl_present.cpp, window events and the keyboard and joystick snapshots in
// host_sdl_input.cpp, sound in host_sdl_sound.cpp and message boxes in
// host_sdl_dialogs.cpp; host_sdl.cpp starts and ends SDL and holds the host's table.
#pragma once

#include "host.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Rect;
struct SDL_Surface;
union SDL_Event;

namespace host::sdl {

extern bool gStarted;
extern bool gWindowed;

// Puts SDL's last error after `what` into `error`; returns false.
bool Fail(std::string& error, const char* what);

// The monotonic clock in nanoseconds, and a sleep until a moment of it (host_sdl.cpp).
int64_t NowNanoseconds();
void SleepUntilNanoseconds(int64_t when);
// Whether the game has read the tick count since it last processed events and found none
// (the call asks and starts counting again): a wait for events in between ticks would
// slow a game running uncapped, while a wait with no tick read is the game waiting.
bool TicksReadSinceEventsAsked();

// Video and presentation. StartVideo runs once SDL is started, StopVideo before it quits.
void StartVideo();
void StopVideo();
// SDL's drivers that show nothing: dummy, offscreen and evdev.
bool DriverShowsNothing(const char* driver);
void CreateWindow(const std::string& caption);
void DestroyWindow();
void SetCaption(const std::string& caption);
void SetCursorVisible(bool visible);
bool SetExclusive(bool on, std::string& error);
void Present(const std::shared_ptr<const PixelBuffer>& frame, const ScreenRows& changed, const PALETTEENTRY* palette);
void WaitForVerticalBlank();
// The display's refresh periods, numbered from a fixed epoch, and where one begins.
int64_t RefreshPeriodNow();
int64_t RefreshPeriodStart(int64_t period);
DisplayLoss CheckDisplayLoss();

// The presenter thread (host_sdl_present.cpp). StartPresenter makes the window's surface
// and starts showing posted frames in it; false means the window has no surface. While
// the lock ParkPresenter returns is held the presenter shows no frame at all, and
// SetPresenterVisible (called while parked) says whether the window is there to draw in.
//
// The threading contract: no two threads are ever inside SDL's video at once. The
// presenter makes only two SDL calls, SDL_GetWindowSurface and SDL_UpdateWindowSurface,
// each under the lock EnterSdlVideo returns; the game's thread makes every other one
// (creating, changing and destroying the window, pumping events, reading the keyboard)
// while holding that lock or with the presenter parked. The presenter converts a frame
// outside the lock, so the game's thread waits at most for one window update. (Xlib
// itself is thread-safe, but a window resize seen by the game's pumping changes the
// surface state the presenter's calls use, and after a lost connection a second thread
// inside Xlib may never come out.)
bool StartPresenter(SDL_Window* window);
void StopPresenter();
bool PresenterRunning();
std::unique_lock<std::mutex> ParkPresenter();
std::unique_lock<std::mutex> EnterSdlVideo();
void SetPresenterVisible(const std::unique_lock<std::mutex>& parked, bool visible);
// Lends the presenter a frame (it lets go of the buffer once it has drawn it, or a newer
// frame replaced it), with the rows where it can differ from the frame posted before.
void PostFrame(const std::shared_ptr<const PixelBuffer>& frame, const ScreenRows& changed, const PALETTEENTRY* palette);
// A frame given to the host and not posted: the next frame posted is compared whole.
void ForgetPostedRows();
// What the presenter does with a frame: the palette indices converted into the surface's
// pixels, scaled by the largest whole factor that fits and centred on black.
void DrawFrameInto(SDL_Surface* surface, const uint8_t* pixels, const PALETTEENTRY* palette);
// What a surface holds, as the frame (and palette) last drawn into it and the surface it
// was drawn into, which carries a mark of it in its `userdata` (a surface SDL makes anew
// at the same address has none); a surface that is not the one held, or a new palette, is
// drawn whole.
struct SurfaceContents {
    std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
    std::array<PALETTEENTRY, 256> palette{};
    const SDL_Surface* surface = nullptr;  // none: the next frame is drawn whole
};
constexpr int kMostChangedBands = 30;
// Draws into `surface` only the parts of the frame that differ from what it holds, and
// gives the rectangles of the surface that changed (none when nothing did): one for the
// whole surface when it is drawn whole, else one per band of rows with a change.
// Only the rows in `candidates` are compared: the others must be as the surface holds them.
int DrawChangesInto(SDL_Surface* surface, const uint8_t* pixels, const PALETTEENTRY* palette,
                    const ScreenRows& candidates, SurfaceContents& held, SDL_Rect changed[kMostChangedBands]);
void RedrawPresentedFrame();

// Where frames are shown on the game's thread, the frame kept by the last flip is shown
// at the next of these: a tick read (so its cost falls inside the next frame's hold), a
// wait for the vertical blank, a wait for window events, or event processing once the
// frame has waited a few milliseconds (a pause shows its frame this way).
void ShowKeptFrame();
void ShowKeptFrameIfWaiting();

// The watch on the X server (host_sdl_x11.cpp). Once the connection or the window is
// lost, DisplayConnectionLost is true for good and the host calls no SDL video function
// again: the display reads as lost, the window's events as its close.
void WatchX11Window(SDL_Window* window);
void ForgetX11Window();
void NoteX11Event(const union SDL_Event& event);
// A full-screen window on an X server without a window manager: nobody answers SDL's
// request, so the window covers the display's bounds itself and takes the keyboard.
// Nothing happens under a window manager or on another driver. Inside a guarded call.
void FillX11ScreenWithoutManager(SDL_Window* window);
bool DisplayConnectionLost();
// Runs `call` (which calls into SDL's video) unless the connection is already lost; when
// the X connection breaks inside it, the call is left where it stands and the result is
// false. Every SDL video call either thread makes while a window exists goes through it,
// under the video lock (or with the presenter parked).
bool GuardXlib(void (*call)(void*), void* data);
template <typename Call>
bool Guarded(const Call& call) {
    return GuardXlib([](void* data) { (*static_cast<const Call*>(data))(); }, const_cast<Call*>(&call));
}
// Waits up to `milliseconds` for the X server to send something, outside every lock;
// false (at once) when the game has no X connection.
bool AwaitX11Input(int milliseconds);
// Whether the X connection holds anything a pump of SDL's events would take in (true when
// the game has no X connection); under the video lock.
bool X11InputWaiting();
// Where SDL fell back on a driver that shows nothing because the X server named by DISPLAY
// was too busy to take the connection (its queue of new clients full), starts SDL's video
// again once the server takes one, for a moment at most.
void RetryBusyX11Display();

// Window events and the input snapshots.
void OpenJoysticks();
void CloseJoysticks();
void PumpEvents();
bool PollWindowEvent(WindowEvent& event);
bool WaitWindowEvent(WindowEvent& event);
void ReadKeyboard(uint8_t keys[256]);
// SDL's scan code of every key of the keyboard table (keys.cpp), by the table's name for it.
struct SdlKey {
    int sdlScanCode;
    const char* name;
};
const SdlKey* SdlKeysBegin();
const SdlKey* SdlKeysEnd();
// The DirectInput scan code of the key at SDL's scan code, or 0 for a key not in the table.
uint8_t DirectInputScanCode(int sdlScanCode);
bool AsyncKeyDown(int virtualKey);
int JoystickCount();
void ReadJoystick(int index, JoystickReading& reading);

// Dialogs.
void ShowMessageBox(const std::string& caption, const std::string& text);

// Sound.
bool OpenSound(std::string& error);
void CloseSound();
bool PrepareClip(SoundClip& clip);
void FreeClip(SoundClip& clip);
int NewVoice();
void FreeVoice(int voice);
void RewindVoice(int voice);
void SetVoicePan(int voice, int32_t pan);
void PlayVoice(int voice, const SoundClip& clip);
// The mixer's channel gains (0 to 255) for a pan in hundredths of a decibel.
struct PanGains {
    uint8_t left, right;
};
PanGains GainsOfPan(int32_t pan);
// The output's peak limiter, run on every mixed buffer of interleaved float frames: it
// lowers the gain just enough, and just in time, that no sample passes kOutputCeiling, and
// lets it back up to 1 over tens of milliseconds. A mix under the ceiling passes unchanged.
constexpr float kOutputCeiling = 0.8912509f;  // -1 dBFS, rounded down
struct OutputLimiter {
    float gain = 1;
    std::vector<float> allowed;  // each frame's highest gain, kept to spare the mixer's thread an allocation
};
void LimitOutput(OutputLimiter& limiter, float* samples, int frames, int channels, int rate);

}  // namespace host::sdl
