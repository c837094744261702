// SPDX-License-Identifier: GPL-3.0-or-later
// Readers for the generated files, written independently of the generator so that the
// tests check what the game will actually load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picfile.h"

namespace assettest {

inline std::string BuildPath(const std::string& relative) { return std::string(QUIB_ASSET_DIR) + "/" + relative; }

struct GifPicture {
    picfile::Indexed image;
    picfile::Palette palette{};
    int colours = 0;       // entries in the colour map
    int transparent = -1;  // from the graphics control block
};

std::optional<GifPicture> ReadGif(const std::string& path);

struct BmpPicture {
    int bitsPerPixel = 0;
    picfile::Indexed image;
    picfile::Palette palette{};
};

std::optional<BmpPicture> ReadBmp(const std::string& path);

struct Wav {
    int format = 0, channels = 0, sampleRate = 0, bitsPerSample = 0;
    std::vector<int16_t> samples;
};

std::optional<Wav> ReadWav(const std::string& path);

std::optional<std::string> ReadBytes(const std::string& path);

}  // namespace assettest
