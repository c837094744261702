// Reading a WAV file's bytes into a sound clip. Pure work on the bytes given, so a fuzzer
// can feed it anything.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes 8- or 16-bit PCM WAV bytes into 16-bit samples. Returns false with the reason
// for anything else: no bytes, another format, a truncated chunk, or no samples at all.
bool DecodeWave(const uint8_t* bytes, size_t size, host::SoundClip& clip, std::string& error);
