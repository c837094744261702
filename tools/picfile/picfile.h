// SPDX-License-Identifier: GPL-3.0-or-later
// Writers for the 8-bit picture files the game reads: GIF sheets and the BMP whose
// colour table is the display palette. Used by the asset generator and by the tests
// that build their own small fixture pictures. And the true-colour PNG files: the
// screenshots, the previews and the icons are written, the window's icon and the tests'
// screenshots read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace picfile {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 256>;

// An 8-bit indexed picture: one palette index per pixel, row by row from the top.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Indexed() = default;
    Indexed(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Little-endian fields, as the BMP and WAV formats store them.
void PutLittle16(std::string& out, uint32_t value);
void PutLittle32(std::string& out, uint32_t value);

// Both return false (and leave no partial file behind) when the file cannot be written.
// The GIF carries the whole 256-entry palette and marks `transparent` (if >= 0) as its
// transparent index; the bytes written depend only on the arguments.
bool WriteGif(const std::string& path, const Indexed& picture, const Palette& palette, int transparent = 1);
bool WriteBmp8(const std::string& path, const Indexed& picture, const Palette& palette);

// `rows` holds `height` rows of `width` pixels of `channels` bytes each (3: red, green and
// blue; 4: with alpha after them), one after the other. EncodePng gives the file's bytes;
// WritePng returns false when the file cannot be written whole.
bool EncodePng(int width, int height, int channels, const uint8_t* rows, std::string& png);
bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* rows);
// Any PNG file as rows of `channels` bytes a pixel (3 or 4, as WritePng takes them).
// False, with nothing read, when the file cannot be read or decoded.
bool ReadPng(const std::string& path, int channels, int& width, int& height, std::vector<uint8_t>& rows);

}  // namespace picfile
