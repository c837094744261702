// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV decoder, fed as the sound buffers' loader feeds it: a sound file's whole bytes.
#include "fuzz.h"
#include "wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    host::Wave wave;
    DecodeWave(data, size, wave, error);
    return 0;
}
