// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding GIF and BMP files held in memory. Every size a file declares is checked against
// a sane bound and against what the file can hold before anything is decoded, and a file
// that is cut short or damaged anywhere is refused: no picture file makes the loader use
// more than a few megabytes. Pure code: no SDL, no files.
#pragma once

#include "picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace decode {

// The largest side of a picture accepted; the game's largest sheet is 640 x 600.
constexpr int32_t kMaxSide = 1024;
// The largest picture file read (a 24-bit BMP of kMaxSide squared is 3 MiB).
constexpr size_t kMaxFileBytes = size_t(8) << 20;

struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

bool IsGif(Bytes file);
bool IsBmp(Bytes file);

// Fills `picture` from the file (a GIF's first image in its own colour table; a BMP of 1,
// 4 or 8 bits in its colour table, else in true colour). False with a reason otherwise.
bool DecodeGif(Bytes file, PictureObject& picture, std::string& reason);
bool DecodeBmp(Bytes file, PictureObject& picture, std::string& reason);

// A BMP's colour table alone, its header checked as DecodeBmp checks it; entries past
// `count` are left as they are. False with a reason for a BMP without a colour table.
bool BmpColourTable(Bytes file, std::array<PALETTEENTRY, 256>& colours, int32_t& count, std::string& reason);

}  // namespace decode
