// SPDX-License-Identifier: GPL-3.0-or-later
#include "asset_files.h"

#include <gif_lib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace assettest {

namespace {

// Little-endian: bytes 34 12 (hex) give 0x1234. The casts to uint8_t keep a byte above 0x7F from
// sign-extending where char is signed. The caller makes sure that both bytes exist.
uint32_t Get16(const std::string& b, size_t at) { return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

}  // namespace

std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Gives a picture only for a file with exactly one image and a global colour map; whatever the
// outcome, an opened file is closed before the return.
std::optional<GifPicture> ReadGif(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return std::nullopt;
    std::optional<GifPicture> out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
        const SavedImage& frame = gif->SavedImages[0];
        GifPicture p;
        p.image = picfile::Indexed(gif->SWidth, gif->SHeight);
        // The raster is copied in one block, which fits only when the frame covers the whole
        // logical screen; otherwise the pixels stay as Indexed made them.
        if (frame.ImageDesc.Width == gif->SWidth && frame.ImageDesc.Height == gif->SHeight)
            std::memcpy(p.image.pixels.data(), frame.RasterBits, p.image.pixels.size());
        p.colours = gif->SColorMap->ColorCount;
        for (int i = 0; i < p.colours && i < 256; ++i) {
            const GifColorType c = gif->SColorMap->Colors[i];
            p.palette[size_t(i)] = {c.Red, c.Green, c.Blue};
        }
        GraphicsControlBlock gcb{};
        // Without a graphics control block, transparent keeps its -1.
        if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) p.transparent = gcb.TransparentColor;
        out = std::move(p);
    }
    DGifCloseFile(gif, &error);
    return out;
}

std::optional<BmpPicture> ReadBmp(const std::string& path) {
    const auto bytes = ReadBytes(path);
    // 54 bytes are the 14-byte file header and a 40-byte info header, so the fixed offsets read
    // below all exist.
    if (!bytes || bytes->size() < 54 || bytes->compare(0, 2, "BM") != 0) return std::nullopt;
    const std::string& b = *bytes;
    BmpPicture p;
    const uint32_t offset = Get32(b, 10), header = Get32(b, 14);
    const int width = int(Get32(b, 18)), height = int(Get32(b, 22));
    p.bitsPerPixel = int(Get16(b, 28));
    // Only the depth is filled in here, so a caller can tell another format from an unreadable
    // file. A negative height, which marks a top-down bitmap, ends here too.
    if (p.bitsPerPixel != 8 || width <= 0 || height <= 0) return p;
    // Rows are padded to four bytes: a width of 5 gives a stride of 8. The 256 four-byte colours
    // must end before the pixels start.
    const size_t table = 14 + header, stride = (size_t(width) + 3) & ~size_t(3);
    if (b.size() < offset + stride * size_t(height) || table + 1024 > offset) return std::nullopt;
    // Entries are stored blue, green, red, unused.
    for (size_t i = 0; i < 256; ++i)
        p.palette[i] = {uint8_t(b[table + 4 * i + 2]), uint8_t(b[table + 4 * i + 1]), uint8_t(b[table + 4 * i])};
    p.image = picfile::Indexed(width, height);
    // Rows are stored bottom up, so file row 0 lands at height - 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.image.at(x, height - 1 - y) = uint8_t(b[offset + size_t(y) * stride + size_t(x)]);
    return p;
}

std::optional<Wav> ReadWav(const std::string& path) {
    const auto bytes = ReadBytes(path);
    if (!bytes || bytes->size() < 44) return std::nullopt;
    const std::string& b = *bytes;
    // The RIFF size leaves out its own first 8 bytes.
    if (b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0 || Get32(b, 4) != b.size() - 8)
        return std::nullopt;
    Wav wav;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const size_t size = Get32(b, at + 4), body = at + 8;
        if (body + size > b.size()) return std::nullopt;
        if (id == "fmt ") {
            wav.format = int(Get16(b, body));
            wav.channels = int(Get16(b, body + 2));
            wav.sampleRate = int(Get32(b, body + 4));
            wav.bitsPerSample = int(Get16(b, body + 14));
        } else if (id == "data") {
            // Samples are read as 16-bit whatever the format chunk says, in file order with
            // channels interleaved.
            for (size_t i = 0; i + 1 < size; i += 2) wav.samples.push_back(int16_t(uint16_t(Get16(b, body + i))));
        }
        // Chunks are padded to even length: a size of 5 moves on 6 bytes past the body's start.
        at = body + size + (size & 1);
    }
    return wav;
}

}  // namespace assettest
