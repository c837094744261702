// SPDX-License-Identifier: GPL-3.0-or-later
// The sound effects: the device, the five sounds with a buffer per player, the hit copies
// played in turn, and the one way a sound is played.
#include "devices.h"

#include <exception>
#include <string>

namespace {

constexpr const char* kSoundMessage =
    "Unable to create Direct Sound object.\r\n"
    "Check to ensure that a sound card is installed and working properly.";

struct SoundStep {
    const char* file;
    const char* name;
    DirectSoundBuffer* buffers;
    int copies;  // the loaded buffer, then duplicates of it
};

// In load order. The hit sound is loaded once and only its copies are played.
const SoundStep kSounds[] = {
    {"/sound/Explode.wav", "dsbExplode", dsbExplode, 2},
    {"/sound/Fanfare.wav", "dsbFanfare", dsbFanfare, 2},
    {"/sound/Hit.wav", "dsbHit", &dsbHit, 1},
    {"/sound/Hyper.wav", "dsbHyper", dsbHyper, 2},
    {"/sound/Laser.wav", "dsbLaser", dsbLaser, 2},
};

std::string Indexed(const char* name, int index) { return std::string(name) + "(" + std::to_string(index) + ")"; }

void LoadSounds() {
    for (const SoundStep& step : kSounds) {
        step.buffers[0] = ds.CreateSoundBufferFromFile(AppPath() + step.file);
        for (int i = 1; i < step.copies; ++i) step.buffers[i] = ds.DuplicateSoundBuffer(step.buffers[0]);
        for (int i = 0; i < step.copies; ++i)
            step.buffers[i].SetLogName(step.copies == 1 ? std::string(step.name) : Indexed(step.name, i));
    }
    for (int i = 0; i < 19; ++i) {
        dsbHits[i] = ds.DuplicateSoundBuffer(dsbHit);
        dsbHits[i].SetLogName(Indexed("dsbHits", i));
    }
}

[[noreturn]] void SoundSetupFailed() {
    ShutdownGame();
    MessageBox(kSoundMessage, kAppTitle);
    EndProcess(1);
}

}  // namespace

void InitDirectSound() {
    try {
        ds = dx.DirectSoundCreate("");
        ds.SetCooperativeLevel(frmZephyrine.hWnd(), DSSCL_NORMAL);
        dsbPrimary = ds.CreateSoundBuffer(DSBUFFERDESC{DSBCAPS_PRIMARYBUFFER});
        LoadSounds();
    } catch (const std::exception&) {
        SoundSetupFailed();
    }
}

int32_t PanAt(double x) { return RoundToInt32((x - kScreenWidth / 2) * 3); }

void PlayPanned(const DirectSoundBuffer& buffer, int32_t pan) {
    buffer.SetCurrentPosition(0);
    buffer.SetPan(pan);
    buffer.Play(0);
}

void PlayUnpanned(const DirectSoundBuffer& buffer) {
    buffer.SetCurrentPosition(0);
    buffer.Play(0);
}
