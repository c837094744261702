// What the SDL host's files share: the host's start-up state and each concern's entry
// points. Video and presentation live in host_sdl_video.cpp, window events and the
// keyboard and joystick snapshots in host_sdl_input.cpp, sound in host_sdl_sound.cpp and
// message boxes in host_sdl_dialogs.cpp; host_sdl.cpp starts and ends SDL and holds the
// host's table.
#pragma once

#include "host.h"

#include <cstdint>
#include <string>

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
