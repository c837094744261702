// SPDX-License-Identifier: GPL-3.0-or-later
// Checking a WAV file's bytes before a host prepares them. Pure work on the bytes given,
// so a fuzzer can feed it anything.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Takes 8- or 16-bit PCM WAV bytes of 1 to 8 channels (what SDL reads of them). Returns false
// with the reason for anything else: no bytes, another format, a chunk declaring more bytes
// than the file holds, no samples at all, more than 8 channels, or a sample rate outside
// 100 to 100000 Hz. Both hosts take every sound this accepts.
bool DecodeWave(const uint8_t* bytes, size_t size, std::string& error);
