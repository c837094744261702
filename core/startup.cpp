// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, shut-down and the window's own keys.
#include "core.h"
#include "devices.h"
#include "presentation.h"

Form frmZephyrine({Form_Load, Form_KeyDown, Form_KeyUp, Form_QueryUnload}, StdFont{"Arial", 9}, kAppTitle);

namespace {

// Every release step is tried; a step that fails is skipped, so shutting down works after
// a partial start-up and more than once.
template <typename Step>
void Attempt(Step step) {
    try {
        step();
    } catch (const PlatformError&) {
    }
}

void Toggle(Flag& flag) { flag = flag == 0 ? kTrue : kFalse; }

void ReleaseInput() {
    Attempt([] { didKeyboard.Unacquire(); });
    for (DirectInputDevice7& joystick : didJoystick) {
        Attempt([&] {
            if (joystick.IsEmpty()) return;
            joystick.Unacquire();
            joystick.Release();
        });
    }
    didKeyboard.Release();
    di.Release();
}

void ReleaseSound() {
    dsbPrimary.Release();
    for (auto* pair : {dsbExplode, dsbFanfare, dsbHyper})
        for (int p = 0; p < 2; ++p) pair[p].Release();
    dsbHit.Release();
    for (DirectSoundBuffer& copy : dsbHits) copy.Release();
    for (DirectSoundBuffer& laser : dsbLaser) laser.Release();
    ds.Release();
}

void ReleaseDisplay() {
    for (DirectDrawSurface7* surface :
         {&ddsBullet, &ddsDonutsBig, &ddsDonutMed, &ddsDonutSmall, &ddsExplosion, &ddsTitle})
        surface->Release();
    for (DirectDrawSurface7& ship : ddsShip) ship.Release();
    for (DirectDrawSurface7& asteroid : ddsAsteroid) asteroid.Release();
    ddPalette.Release();
    ddsBack.Release();
    ddsFront.Release();
    Attempt([] { dd.RestoreDisplayMode(); });
    Attempt([] { dd.SetCooperativeLevel(0, DDSCL_NORMAL); });
    dd.Release();
}

void QuitGame() {
    ShutdownGame();
    frmZephyrine.Unload();
}

}  // namespace

void InitGame() {
    Randomize(TimerSeed());
    ChDir(AppPath());
    frmZephyrine.Load();
    ShowCursor(false);
    InitDirectSound();
    InitDirectInput();
    InitDirectDraw();
    NewGame();
    // Set only now: the new game's set-up above runs while it is still 0, and reads it nowhere.
    PlayerCount = 2;
}

void ShutdownGame() {
    Attempt([] { ShowCursor(true); });
    ReleaseInput();
    ReleaseSound();
    ReleaseDisplay();
}

void Form_Load() { frmZephyrine.SetCaption(std::string(kAppTitle) + " " + kVersion); }

void Form_KeyDown(int16_t keyCode, int16_t) {
    if (keyCode == VK_TAB) QuitGame();
}

void Form_KeyUp(int16_t keyCode, int16_t) {
    if (keyCode == 'Z') Toggle(ShowFps);
    if (keyCode == 'X') Toggle(MaxFrameRate);
    if (keyCode == 'T') Toggle(ShowTime);
}

// Closing the window from the desktop ends the game as Tab does.
void Form_QueryUnload() { QuitGame(); }
