// What the SDL host's files share: the host's start-up state and each concern's entry
// points. Video lives in host_sdl_video.cpp and the presenter thread in
// host_sdl_present.cpp, window events and the keyboard and joystick snapshots in
// host_sdl_input.cpp, sound in host_sdl_sound.cpp and message boxes in
// host_sdl_dialogs.cpp; host_sdl.cpp starts and ends SDL and holds the host's table.
#pragma once

#include "host.h"

#include <cstdint>
#include <mutex>
#include <string>

struct SDL_Window;

namespace host::sdl {

extern bool gStarted;
extern bool gWindowed;

// Puts SDL's last error after `what` into `error`; returns false.
bool Fail(std::string& error, const char* what);

// Video and presentation. StartVideo runs once SDL is started, StopVideo before it quits.
void StartVideo();
void StopVideo();
void CreateWindow(const std::string& caption);
void DestroyWindow();
void SetCaption(const std::string& caption);
void SetCursorVisible(bool visible);
bool SetExclusive(bool on, std::string& error);
void Present(const uint8_t* pixels, const PALETTEENTRY* palette);
void WaitForVerticalBlank();
DisplayLoss CheckDisplayLoss();

// The presenter thread (host_sdl_present.cpp). StartPresenter makes the window's surface
// and starts showing posted frames in it; false means the window has no surface. While
// the lock ParkPresenter returns is held the presenter stays outside every SDL call, and
// SetPresenterVisible (called while parked) says whether the window is there to draw in.
bool StartPresenter(SDL_Window* window);
void StopPresenter();
bool PresenterRunning();
std::unique_lock<std::mutex> ParkPresenter();
void SetPresenterVisible(const std::unique_lock<std::mutex>& parked, bool visible);
void PostFrame(const uint8_t* pixels, const PALETTEENTRY* palette);
void RedrawPresentedFrame();

// Where frames are shown on the game's thread, the frame kept by the last flip is shown
// at the next of these: a tick read (so its cost falls inside the next frame's hold), a
// wait for the vertical blank, a wait for window events, or event processing once the
// frame has waited a few milliseconds (a pause shows its frame this way).
void ShowKeptFrame();
void ShowKeptFrameIfWaiting();

// Window events and the input snapshots.
void OpenJoysticks();
void CloseJoysticks();
void PumpEvents();
bool PollWindowEvent(WindowEvent& event);
bool WaitWindowEvent(WindowEvent& event);
void ReadKeyboard(uint8_t keys[256]);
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

}  // namespace host::sdl
