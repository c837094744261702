// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a WAV file's bytes into the samples a host prepares: the one judge of which
// files are sounds, for both hosts. Pure work on the bytes given, so a fuzzer can feed it
// anything.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Takes 8- or 16-bit PCM WAV bytes of 1 to 8 channels, a format chunk before the first data
// chunk, into `wave`. Returns false with the reason for anything else: no bytes, another
// format, a chunk declaring more bytes than the file holds (up to the data), a data chunk
// ending inside a frame, no samples at all, more than 8 channels, a block size that is not
// one frame's, or a sample rate outside 100 to 100000 Hz. A RIFF size that disagrees with
// the chunks inside it is common and harmless; chunks after the data are not read.
bool DecodeWave(const uint8_t* bytes, size_t size, host::Wave& wave, std::string& error);
