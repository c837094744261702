// Small pictures the tests make themselves: a data folder laid out as the game expects,
// with a plain palette, sheets of the right sizes and recognisable pixels.
#pragma once

#include "picfile.h"

#include <string>
#include <vector>

namespace fixture {

// Palette indices of the fixture palette.
constexpr uint8_t kBlack = 0, kKey = 1;
constexpr uint8_t kHudGreen = 2, kWhite = 3, kTitleGrey = 4, kRed = 5, kPink = 6, kGreen = 7, kBlueGrey = 8;
constexpr uint8_t kTitleInk = 9;  // the title picture's frame

picfile::Palette Palette();

struct Picture {
    std::string file;  // below graphics/
    int width, height;
    uint8_t ink;  // the index the fixture draws its marks in
};
// The twelve sprite pictures, in the order the display set-up loads them.
const std::vector<Picture>& Pictures();

// The five sound files, below sound/, in the order the sound set-up loads them.
const std::vector<std::string>& Sounds();
// The bytes of a 16-bit PCM WAV file holding `samples` (frames interleaved).
std::string WavBytes(int channels, int sampleRate, const std::vector<int16_t>& samples);

// Writes graphics/ (Ship1.bmp and every picture), sound/ (a short tone in each file) and a
// Donuts.bin of zeros into `folder`, leaving out `skip`.
void WriteDataFolder(const std::string& folder, const std::string& skip = "");

// A fresh empty folder below the system's temporary folder, removed when the process ends.
std::string NewFolder(const std::string& name);

}  // namespace fixture
