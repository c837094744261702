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

int32_t Squared(int32_t d) { return d * d; }

// The display entries that can be the nearest colour of some colour of the cell whose
// lowest corner is (r, g, b): those no farther from the cell than the entry whose farthest
// point of the cell is nearest. In index order, so that equals resolve as NearestIndex does.
std::vector<uint8_t> CellCandidates(const std::array<PALETTEENTRY, 256>& screen, int r, int g, int b, int size) {
    auto near = [size](int p, int low) { return p < low ? low - p : p > low + size - 1 ? p - (low + size - 1) : 0; };
    auto far = [size](int p, int low) { return std::max(std::abs(p - low), std::abs(p - (low + size - 1))); };
    int32_t bound = INT32_MAX;
    for (const PALETTEENTRY& e : screen)
        bound = std::min(bound, Squared(far(e.peRed, r)) + Squared(far(e.peGreen, g)) + Squared(far(e.peBlue, b)));
    std::vector<uint8_t> candidates;
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = screen[size_t(i)];
        if (Squared(near(e.peRed, r)) + Squared(near(e.peGreen, g)) + Squared(near(e.peBlue, b)) <= bound)
            candidates.push_back(uint8_t(i));
    }
    return candidates;
}

// True-colour pixels: the nearest display colour (as display::NearestIndex finds it). The
// colour cube is cut into cells of 8 x 8 x 8, and each cell a pixel falls in keeps the few
// entries that can be nearest inside it, so that a picture of a million colours maps fast.
void CopyTrueColour(const PictureObject& from, const std::array<PALETTEENTRY, 256>& screen, PixelBuffer& to) {
    constexpr int kCell = 8, kCells = 256 / kCell;
    std::vector<std::vector<uint8_t>> cells(size_t(kCells) * kCells * kCells);
    std::vector<bool> made(cells.size());
    uint32_t lastColour = 0;
    uint8_t lastIndex = display::NearestIndex(screen, 0, 0, 0);
    for (int32_t y = 0; y < std::min(from.heightPixels, to.height); ++y)
        for (int32_t x = 0; x < std::min(from.widthPixels, to.width); ++x) {
            const uint32_t c = from.rgb[size_t(y) * from.widthPixels + x];
            if (c != lastColour) {
                const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
                const size_t cell = (size_t(r / kCell) * kCells + size_t(g / kCell)) * kCells + size_t(b / kCell);
                if (!made[cell]) {
                    cells[cell] =
                        CellCandidates(screen, r / kCell * kCell, g / kCell * kCell, b / kCell * kCell, kCell);
                    made[cell] = true;
                }
                int32_t best = INT32_MAX;
                for (const uint8_t i : cells[cell]) {
                    const PALETTEENTRY& e = screen[i];
                    const int32_t d = Squared(e.peRed - r) + Squared(e.peGreen - g) + Squared(e.peBlue - b);
                    if (d < best) best = d, lastIndex = i;
                }
                lastColour = c;
            }
            to.data[size_t(y) * to.width + x] = lastIndex;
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
    PixelBuffer& to = *dest.Object().pixels;
    display::CheckDisplay();  // a copy onto a surface, as every drawing operation
    const auto screen = display::ScreenPalette();
    if (!screen) RaiseError(E_FAIL_CODE, "a picture copy needs the display palette");
    if (from.indexed.data.empty()) return CopyTrueColour(from, screen->entries, to);
    const auto map = MapColourTable(from, screen->entries);
    for (int32_t y = 0; y < std::min(from.heightPixels, to.height); ++y)
        for (int32_t x = 0; x < std::min(from.widthPixels, to.width); ++x)
            to.data[size_t(y) * to.width + x] = map[from.indexed.data[size_t(y) * from.widthPixels + x]];
}

void GetTextMetricsA(HDC dc, TEXTMETRIC& metrics) {
    if (!dc.surface || !dc.surface->dcTaken) RaiseError(E_INVALIDARG_CODE, "GetTextMetrics needs a device context");
    metrics = TEXTMETRIC{};
    metrics.tmAveCharWidth = text::AverageCharWidth(dc.surface->font);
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
