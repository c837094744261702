// SPDX-License-Identifier: GPL-3.0-or-later
// Loading GIF and BMP picture files and copying them into 8-bit surfaces in the display
// palette; the display palette from a BMP's colour table.
#include "decode.h"
#include "display.h"
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The whole file, which must be a regular file of at most decode::kMaxFileBytes.
std::vector<uint8_t> ReadPictureFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string problem;
    const FileRead read = ReadBoundedFile(path, decode::kMaxFileBytes, false, bytes, problem);
    if (read == FileRead::NotAFile) RaiseError(ERR_FILE_NOT_FOUND, "File not found: " + problem);
    if (read != FileRead::Read) RaiseError(ERR_INVALID_PICTURE, "Invalid picture: " + problem);
    return bytes;
}

// For each colour of the picture's table: the same index where the display palette holds
// the same colour there (so pictures made in that palette keep their indices), else the
// nearest display colour.
std::array<uint8_t, 256> MapColourTable(const PictureObject& picture, const std::array<PALETTEENTRY, 256>& screen) {
    std::array<uint8_t, 256> map{};
    for (int i = 0; i < picture.colourCount && i < 256; ++i) {
        const PALETTEENTRY& c = picture.colours[i];
        const PALETTEENTRY& same = screen[i];
        const bool keeps = same.peRed == c.peRed && same.peGreen == c.peGreen && same.peBlue == c.peBlue;
        map[i] = keeps ? uint8_t(i) : display::NearestIndex(screen, c.peRed, c.peGreen, c.peBlue);
    }
    return map;
}

// True-colour pixels: the nearest display colour each (the game ships none).
void CopyTrueColour(const PictureObject& from, const std::array<PALETTEENTRY, 256>& screen, PixelBuffer& to) {
    for (int32_t y = 0; y < std::min(from.heightPixels, to.height); ++y)
        for (int32_t x = 0; x < std::min(from.widthPixels, to.width); ++x) {
            const uint32_t c = from.rgb[size_t(y) * from.widthPixels + x];
            to.data[size_t(y) * to.width + x] =
                display::NearestIndex(screen, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        }
}

}  // namespace

int32_t StdPicture::Width() const { return Object().widthPixels; }
int32_t StdPicture::Height() const { return Object().heightPixels; }

StdPicture LoadPicture(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadPictureFile(path);
    const decode::Bytes file{bytes.data(), bytes.size()};
    auto picture = std::make_shared<PictureObject>();
    std::string reason = "neither a GIF nor a BMP";
    const bool decoded = decode::IsGif(file)   ? decode::DecodeGif(file, *picture, reason)
                         : decode::IsBmp(file) ? decode::DecodeBmp(file, *picture, reason)
                                               : false;
    if (!decoded) RaiseError(ERR_INVALID_PICTURE, "Invalid picture: " + path + " (" + reason + ")");
    return StdPicture(picture);
}

void CopyPicture(const DirectDrawSurface7& dest, const StdPicture& picture) {
    const PictureObject& from = picture.Object();
    display::CheckDisplay();  // a copy onto a surface, as every drawing operation
    const auto screen = display::ScreenPalette();
    if (!screen) RaiseError(E_FAIL_CODE, "a picture copy needs the display palette");
    PixelBuffer& to = display::WritablePixels(dest.Object());
    display::NoteRowsWritten(to, 0, std::min(from.heightPixels, to.height));
    if (from.indexed.data.empty()) return CopyTrueColour(from, screen->entries, to);
    const auto map = MapColourTable(from, screen->entries);
    for (int32_t y = 0; y < std::min(from.heightPixels, to.height); ++y)
        for (int32_t x = 0; x < std::min(from.widthPixels, to.width); ++x)
            to.data[size_t(y) * to.width + x] = map[from.indexed.data[size_t(y) * from.widthPixels + x]];
}

DirectDrawPalette7 DirectDraw7::LoadPaletteFromBitmap(const std::string& path) const {
    Object();
    const std::vector<uint8_t> bytes = ReadPictureFile(path);
    auto palette = std::make_shared<PaletteObject>();
    int32_t count = 0;
    std::string reason;
    if (!decode::BmpColourTable({bytes.data(), bytes.size()}, palette->entries, count, reason))
        RaiseError(ERR_INVALID_PICTURE, "no colour table in " + path + " (" + reason + ")");
    return DirectDrawPalette7(palette);
}
