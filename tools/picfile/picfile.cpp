// SPDX-License-Identifier: GPL-3.0-or-later
#include "picfile.h"

#include <gif_lib.h>

#include <cstdio>
#include <fstream>

namespace picfile {

// Only the low 16 bits are kept: 0x1234 is stored as 34 12.
void PutLittle16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void PutLittle32(std::string& out, uint32_t v) {
    PutLittle16(out, v & 0xFFFF);
    PutLittle16(out, v >> 16);
}

namespace {

// Writes beside the target and then renames, so `path` keeps its old content until the new bytes
// take its place. The temporary name shares the folder because a rename cannot cross file systems.
bool WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    {
        // The stream lives only in this block, so it is flushed and closed before the rename.
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file.write(bytes.data(), std::streamsize(bytes.size()))) {
            std::remove(temp.c_str());
            return false;
        }
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// The output callback of giflib; UserData is the string handed to EGifOpen, and returning the full
// length reports success.
int AppendToString(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
    return length;
}

}  // namespace

bool WriteGif(const std::string& path, const Indexed& picture, const Palette& palette, int transparent) {
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToString, &error);
    if (!gif) return false;
    // Selects GIF89a, the version that has the graphics control extension. It must come before the
    // screen descriptor, since the header is written with that.
    EGifSetGifVersion(gif, true);

    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map) == GIF_OK;
    // The control block applies to the image that follows it, so it goes out before the image
    // descriptor.
    if (ok && transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < picture.height; ++y) {
        auto* row = const_cast<GifPixelType*>(&picture.pixels[size_t(y) * picture.width]);
        ok = EGifPutLine(gif, row, picture.width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The close stands left of `&&` so that it runs after a failure too and frees the encoder. It
    // also writes the trailer, so `bytes` is complete only from here on.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok && WriteWhole(path, bytes);
}

bool WriteBmp8(const std::string& path, const Indexed& picture, const Palette& palette) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8, and 8
    // stays 8.
    const uint32_t stride = (uint32_t(picture.width) + 3) & ~3u;
    // File header, info header and 256 colour entries of four bytes: the pixels start at 1078.
    const uint32_t dataOffset = 14 + 40 + 256 * 4;
    const uint32_t imageSize = stride * uint32_t(picture.height);
    std::string out;
    out += "BM";
    PutLittle32(out, dataOffset + imageSize);
    PutLittle32(out, 0);
    PutLittle32(out, dataOffset);
    PutLittle32(out, 40);
    PutLittle32(out, uint32_t(picture.width));
    // A positive height declares bottom-up rows, which the loop at the end must match.
    PutLittle32(out, uint32_t(picture.height));
    PutLittle16(out, 1);
    PutLittle16(out, 8);
    PutLittle32(out, 0);  // no compression
    PutLittle32(out, imageSize);
    PutLittle32(out, 3780);  // 96 dpi
    PutLittle32(out, 3780);
    PutLittle32(out, 256);
    PutLittle32(out, 0);
    // Colour entries are stored blue, green, red and a zero byte.
    for (const Rgb& c : palette) {
        out.push_back(char(c.b));
        out.push_back(char(c.g));
        out.push_back(char(c.r));
        out.push_back(0);
    }
    for (int y = picture.height - 1; y >= 0; --y) {  // bottom-up rows
        out.append(reinterpret_cast<const char*>(&picture.pixels[size_t(y) * picture.width]), size_t(picture.width));
        out.append(stride - uint32_t(picture.width), '\0');
    }
    return WriteWhole(path, out);
}

}  // namespace picfile
