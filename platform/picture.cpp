// Decoding GIF and BMP pictures and copying them into 8-bit surfaces in the display palette.
#include "objects.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr double kHimetricPerInch = 2540.0;
constexpr double kDotsPerInch = 96.0;

struct SurfaceCloser {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceCloser>;

// Opens a GIF or BMP file; other formats are not pictures to this game.
SurfacePtr DecodeFile(const std::string& path) {
    if (!FileExists(path)) RaiseError(ERR_FILE_NOT_FOUND, "File not found: " + path);
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) RaiseError(ERR_FILE_NOT_FOUND, "File not found: " + path);
    if (!IMG_isGIF(file) && !IMG_isBMP(file)) {
        SDL_RWclose(file);
        RaiseError(ERR_INVALID_PICTURE, "Invalid picture: " + path);
    }
    SurfacePtr decoded(IMG_Load_RW(file, 1));
    if (!decoded) RaiseError(ERR_INVALID_PICTURE, "Invalid picture: " + path + " (" + IMG_GetError() + ")");
    return decoded;
}

int32_t PixelsToHimetric(int32_t pixels) { return int32_t(std::nearbyint(pixels * kHimetricPerInch / kDotsPerInch)); }

void TakeColourTable(const SDL_Surface& s, PictureObject& picture) {
    const SDL_Palette* palette = s.format->palette;
    picture.colourCount = palette->ncolors;
    for (int i = 0; i < palette->ncolors && i < 256; ++i)
        picture.colours[i] = {palette->colors[i].r, palette->colors[i].g, palette->colors[i].b, 0};
    picture.indexed.width = s.w;
    picture.indexed.height = s.h;
    picture.indexed.data.resize(size_t(s.w) * s.h);
    for (int y = 0; y < s.h; ++y) {
        const auto* row = static_cast<const uint8_t*>(s.pixels) + size_t(y) * s.pitch;
        std::copy(row, row + s.w, &picture.indexed.data[size_t(y) * s.w]);
    }
}

void TakeTrueColour(SDL_Surface& s, PictureObject& picture) {
    SurfacePtr rgb(SDL_ConvertSurfaceFormat(&s, SDL_PIXELFORMAT_RGB888, 0));
    if (!rgb) RaiseError(ERR_INVALID_PICTURE, std::string("Invalid picture: ") + SDL_GetError());
    picture.rgb.resize(size_t(s.w) * s.h);
    for (int y = 0; y < s.h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + size_t(y) * rgb->pitch);
        for (int x = 0; x < s.w; ++x) picture.rgb[size_t(y) * s.w + x] = row[x] & 0xFFFFFF;
    }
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

}  // namespace

PictureObject& StdPicture::Object() const {
    if (!object_) RaiseError(ERR_OBJECT_NOT_SET, "operation on an empty picture handle");
    return *object_;
}

int32_t StdPicture::Width() const { return PixelsToHimetric(Object().widthPixels); }
int32_t StdPicture::Height() const { return PixelsToHimetric(Object().heightPixels); }

StdPicture LoadPicture(const std::string& path) {
    SurfacePtr decoded = DecodeFile(path);
    auto picture = std::make_shared<PictureObject>();
    picture->widthPixels = decoded->w;
    picture->heightPixels = decoded->h;
    if (decoded->format->BitsPerPixel == 8 && decoded->format->palette)
        TakeColourTable(*decoded, *picture);
    else
        TakeTrueColour(*decoded, *picture);
    return StdPicture(picture);
}

double HimetricToPixels(int32_t himetric) { return himetric * kDotsPerInch / kHimetricPerInch; }

void StretchBltPicture(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, const StdPicture& picture,
                       int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (!dest.surface || !dest.surface->dcTaken) RaiseError(E_INVALIDARG_CODE, "StretchBlt needs a device context");
    const PictureObject& from = picture.Object();
    const auto screen = display::ScreenPalette();
    if (!screen) RaiseError(E_FAIL_CODE, "a picture copy needs the display palette");
    PixelBuffer& to = *dest.surface->pixels;
    const bool indexed = !from.indexed.data.empty();
    const auto map = indexed ? MapColourTable(from, screen->entries) : std::array<uint8_t, 256>{};
    std::map<uint32_t, uint8_t> nearest;
    for (int32_t row = 0; row < height; ++row) {
        const int32_t ty = y + row;
        const int32_t fy = sy + int32_t(int64_t(row) * sh / height);
        if (ty < 0 || ty >= to.height || fy < 0 || fy >= from.heightPixels) continue;
        for (int32_t col = 0; col < width; ++col) {
            const int32_t tx = x + col;
            const int32_t fx = sx + int32_t(int64_t(col) * sw / width);
            if (tx < 0 || tx >= to.width || fx < 0 || fx >= from.widthPixels) continue;
            const size_t at = size_t(fy) * from.widthPixels + fx;
            uint8_t index;
            if (indexed) {
                index = map[from.indexed.data[at]];
            } else {
                const uint32_t c = from.rgb[at];
                auto found = nearest.find(c);
                if (found == nearest.end())
                    found = nearest
                                .emplace(c, display::NearestIndex(screen->entries, uint8_t(c >> 16), uint8_t(c >> 8),
                                                                  uint8_t(c)))
                                .first;
                index = found->second;
            }
            to.data[size_t(ty) * to.width + tx] = index;
        }
    }
}

void GetTextMetricsA(HDC dc, TEXTMETRIC& metrics) {
    if (!dc.surface || !dc.surface->dcTaken) RaiseError(E_INVALIDARG_CODE, "GetTextMetrics needs a device context");
    metrics = TEXTMETRIC{};
    metrics.tmAveCharWidth = text::AverageCharWidth(dc.surface->font);
}

DirectDrawPalette7 DirectDraw7::LoadPaletteFromBitmap(const std::string& path) const {
    if (IsEmpty()) RaiseError(ERR_OBJECT_NOT_SET, "operation on an empty display handle");
    if (!FileExists(path)) RaiseError(ERR_FILE_NOT_FOUND, "File not found: " + path);
    SurfacePtr bitmap(SDL_LoadBMP(path.c_str()));
    if (!bitmap || !bitmap->format->palette) RaiseError(ERR_INVALID_PICTURE, "no colour table in " + path);
    auto palette = std::make_shared<PaletteObject>();
    const SDL_Palette& table = *bitmap->format->palette;
    for (int i = 0; i < table.ncolors && i < 256; ++i)
        palette->entries[i] = {table.colors[i].r, table.colors[i].g, table.colors[i].b, 0};
    return DirectDrawPalette7(palette);
}
