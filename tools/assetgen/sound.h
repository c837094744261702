// SPDX-License-Identifier: GPL-3.0-or-later
// The game's sounds, synthesised: 16-bit mono PCM at 22050 Hz. Each one has its mean
// removed, a few milliseconds of fade at both ends and its peak set to a level of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets.h"

namespace assetgen {

constexpr int kSampleRate = 22050;

std::vector<int16_t> LaserSound();    // a soft falling zap, 0.12 s (sounding for about 60 ms)
std::vector<int16_t> HitSound();      // a crunch dying away, 0.26 s
std::vector<int16_t> ExplodeSound();  // a deep boom, a slow roar and crackle, 1.2 s
std::vector<int16_t> HyperSound();    // a rising, warbling sweep, 0.6 s
std::vector<int16_t> FanfareSound();  // short-short-short-long in two voices, ending on a chord, 1.15 s

std::vector<Sound> SynthesiseAllSounds();

// The bytes of a canonical 44-byte-header WAV file holding `samples`.
std::string WavBytes(const std::vector<int16_t>& samples);

}  // namespace assetgen
