// The sound effects.
#include "devices.h"

void InitDirectSound() {}

void PlayPanned(const DirectSoundBuffer& Buffer, int32_t Pan) {
    Buffer.SetCurrentPosition(0);
    Buffer.SetPan(Pan);
    Buffer.Play(0);
}

void PlayUnpanned(const DirectSoundBuffer& Buffer) {
    Buffer.SetCurrentPosition(0);
    Buffer.Play(0);
}
