// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures that are hostile, damaged or lie about their size: every one ends the start-up
// in the display set-up's failure path, quickly and in little memory. And the decoders'
// own paths: the BMP forms and interlaced GIFs give the pixels they hold.
#include "palette.h"
#include "presentation.h"
#include "support.h"

#include <gif_lib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using support::ReadWhole;

namespace {

// Compared with the whole error text of a run, so a single extra line of output fails the case.
const char kSetUpMessage[] = "Error: \nReport this error at www.example.org/quibbleton\n";

std::string Hostile(const std::string& name) { return ReadWhole(TEST_DATA_DIR "/hostile-pictures/" + name); }
// Comes from the build's output, not the source tree, so the graphics must be built before these
// tests run.
std::string OwnSheet(const std::string& name) { return ReadWhole(BUILD_DIR "/graphics/" + name); }

// Where the first image's LZW code size byte is (after the colour table, the extensions
// and the image descriptor).
size_t LzwCodeSizeAt(const std::string& gif) {
    // The header and screen descriptor take 13 bytes. Bit 7 of byte 10 says a colour table follows
    // and the low three bits give its size: 7 means 3 << 8 = 768 bytes, so the walk starts at 781.
    size_t at = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
    while (gif[at] == 0x21) {
        // Steps over the extension's marker and label, then over its blocks by their length bytes
        // until the zero that ends them. The length is read unsigned, as one above 127 could
        // otherwise move the position backwards.
        at += 2;
        while (gif[at] != 0) at += 1 + uint8_t(gif[at]);
        ++at;
    }
    // The image descriptor is 10 bytes with its separator. This holds only for an image without a
    // colour table of its own, which would lie in between.
    return at + 10;
}

// Overwrites two bytes in place, low byte first, unlike Put32 below, which appends. 60000 is
// 0xEA60 and becomes 0x60, 0xEA.
void Put16(std::string& bytes, size_t at, uint32_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

struct Damage {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::string file;  // below graphics/
    // A function rather than the bytes, so that listing the cases reads no picture; the test body
    // makes them when it runs.
    std::function<std::string()> bytes;
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

std::string CutAt(const std::string& bytes, size_t size) { return bytes.substr(0, size); }

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> cases = {
        {"LzwHeapOverflow", "title2.gif", [] { return Hostile("gif_lzw_heap_overflow_min.gif"); }},
        {"Gif65535Square", "bullet.gif", [] { return Hostile("gif_65535x65535_from_bullet.gif"); }},
        {"Bmp24Of60000SquareAsPalette", "Ship1.bmp", [] { return Hostile("bmp24_60000x60000_palette.bmp"); }},
        {"BmpRunLengthOverflowAsSheet", "Donut.gif", [] { return Hostile("bmp_rle_signed_overflow.gif"); }},
        {"BmpRunLengthOverflowAsPalette", "Ship1.bmp", [] { return Hostile("bmp_rle_signed_overflow.gif"); }},
        {"GifCutPastItsColourTable", "Donut.gif", [] { return CutAt(OwnSheet("Donut.gif"), 13 + 768); }},
        {"GifCutInItsImageData", "Donut.gif",
         [] {
             const std::string gif = OwnSheet("Donut.gif");
             return CutAt(gif, gif.size() / 2);
         }},
        {"GifWithoutItsLastByte", "Donut.gif",
         [] {
             const std::string gif = OwnSheet("Donut.gif");
             // Even a file that lacks nothing but its end must be refused, though the pixels come
             // before it.
             return CutAt(gif, gif.size() - 1);
         }},
        {"GifWithGarbageLzwData", "asteroid1.gif",
         [] {
             std::string gif = OwnSheet("asteroid1.gif");
             const size_t data = LzwCodeSizeAt(gif) + 2;  // past the code size and the block length
             // A xorshift generator with a fixed start gives the same garbage on each run. The
             // start must not be 0, from which it would never move.
             uint32_t x = 2463534242u;
             for (size_t i = 0; i < 200; ++i) {
                 x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                 gif[data + i] = char(x);
             }
             return gif;
         }},
        {"GifLzwCodeSize0", "explode.gif",
         [] {
             std::string gif = OwnSheet("explode.gif");
             // The format allows code sizes from 2 to 8 for pictures of up to 256 colours; 0 here
             // and 12 in the next case lie on either side.
             gif[LzwCodeSizeAt(gif)] = 0;
             return gif;
         }},
        {"GifLzwCodeSize12", "explode.gif",
         [] {
             std::string gif = OwnSheet("explode.gif");
             gif[LzwCodeSizeAt(gif)] = 12;
             return gif;
         }},
        {"BmpCutInItsPixels", "Ship1.bmp",
         [] {
             const std::string bmp = OwnSheet("Ship1.bmp");
             return CutAt(bmp, bmp.size() - 100);
         }},
        {"Bmp8Of60000SquareIn2KB", "Ship1.bmp",
         [] {
             std::string bmp = CutAt(OwnSheet("Ship1.bmp"), 2048);
             // Offsets 18 and 22 are the low halves of the 4-byte width and height. At one byte a
             // pixel the header now claims 3,600,000,000 bytes, more than a signed 32-bit number
             // holds, from a 2048-byte file.
             Put16(bmp, 18, 60000);
             Put16(bmp, 22, 60000);
             return bmp;
         }},
    };
    return cases;
}

class DamagedPicture : public ::testing::TestWithParam<Damage> {};

}  // namespace

TEST_P(DamagedPicture, EndsTheStartUpWithTheSetUpMessage) {
    const Damage& damage = GetParam();
    const std::string data = fixture::NewFolder("damaged");
    // The folder is complete and valid before one file in it is replaced, so only the damaged
    // picture can end the start-up.
    fixture::WriteDataFolder(data);
    support::WriteFile(data + "/graphics/" + damage.file, damage.bytes());
    // The frame limit ends the run even if the picture is wrongly accepted, so the case then fails
    // on its status instead of playing on.
    const auto run = support::RunGameWithMessage({"--headless", "--data", data, "--frames", "3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, kSetUpMessage);
}

INSTANTIATE_TEST_SUITE_P(Pictures, DamagedPicture, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& test) { return test.param.name; });

namespace {

// A display with the fixture palette, and pictures loaded into surfaces of their size.
struct Display : support::FlipChain {
    std::string folder = fixture::NewFolder("decode");
    DirectDrawPalette7 palette;

    explicit Display(const picfile::Palette& colours = fixture::Palette()) {
        const std::string path = folder + "/palette.bmp";
        // A single pixel is enough, since only the colour table is wanted. EXPECT is used because
        // ASSERT returns from the function, which a constructor doesn't allow.
        EXPECT_TRUE(picfile::WriteBmp8(path, picfile::Indexed(1, 1), colours));
        palette = dd.LoadPaletteFromBitmap(path);
        front.SetPalette(palette);
    }

    std::vector<uint8_t> Pixels(const std::string& bytes) const {
        // The name has no extension and serves GIF and BMP alike, so the loader must tell the form
        // from the bytes. Each call replaces the picture before it.
        const std::string path = support::WriteFile(folder + "/picture", bytes);
        const DirectDrawSurface7 surface = LoadSurface(dd, path);
        std::vector<uint8_t> pixels;
        // Gives palette indexes row by row from the top, whatever order the file stores its rows
        // in.
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x) pixels.push_back(PixelAt(surface, x, y));
        return pixels;
    }
};

void Put32(std::string& out, uint32_t v) { picfile::PutLittle32(out, v); }

// A BMP of 3 x 2 pixels: headers, colour table (entries of 4 bytes) and the given rows.
std::string Bmp(int32_t height, uint16_t bits, uint32_t compression, const std::string& table,
                const std::string& pixels) {
    std::string out = "BM";
    Put32(out, 0);
    Put32(out, 0);
    // Where the pixels start: 54 bytes of headers plus the table, so 1078 with 256 colours and 54
    // with none.
    Put32(out, uint32_t(14 + 40 + table.size()));
    Put32(out, 40);
    Put32(out, 3);
    // A negative height marks rows stored top-down; the cast keeps its two's complement bits.
    Put32(out, uint32_t(height));
    picfile::PutLittle16(out, 1);
    picfile::PutLittle16(out, bits);
    Put32(out, compression);
    // The remaining header fields. Zero in the colours-used field stands for the full table of the
    // depth, so 8-bit pictures need Table(256) and 4-bit ones Table(16).
    for (int i = 0; i < 5; ++i) Put32(out, 0);
    return out + table + pixels;
}

// The fixture palette's first sixteen colours, blue green red unused.
std::string Table(int count) {
    std::string table;
    for (int i = 0; i < count; ++i) {
        const picfile::Rgb c = fixture::Palette()[size_t(i)];
        // The list form keeps zero bytes, where appending a C string would stop at the first one.
        table += {char(c.b), char(c.g), char(c.r), 0};
    }
    return table;
}

std::string Colour(uint8_t index, int bytes) {
    const picfile::Rgb c = fixture::Palette()[index];
    std::string out = {char(c.b), char(c.g), char(c.r)};
    if (bytes == 4) out += '\0';
    return out;
}

struct BmpCase {
    std::string name;
    std::string bytes;
};

}  // namespace

// The top row holds white, red, pink and the bottom row green, key, title ink.
TEST(DecodedPictures, EveryBmpFormGivesTheSamePixels) {
    using fixture::kGreen, fixture::kKey, fixture::kTitleInk, fixture::kWhite, fixture::kRed, fixture::kPink;
    const std::vector<uint8_t> expected = {kWhite, kRed, kPink, kGreen, kKey, kTitleInk};
    // BMP rows fill up to a multiple of 4 bytes: three pixels of 3 bytes make 9, so 3 zeros
    // follow. The 32-bit rows below are 12 bytes already and need none.
    auto row24 = [](uint8_t a, uint8_t b, uint8_t c) {
        return Colour(a, 3) + Colour(b, 3) + Colour(c, 3) + std::string(3, '\0');
    };
    auto row32 = [](uint8_t a, uint8_t b, uint8_t c) { return Colour(a, 4) + Colour(b, 4) + Colour(c, 4); };
    // In the run-length forms, 0 followed by 3 or more starts that many literal pixels, filled up
    // to an even number of bytes; 0, 0 ends a row and 0, 1 the picture. Other pairs are a count
    // and a value, so in the 4-bit form a count of 2 draws both halves of the byte, white then
    // red.
    const std::vector<BmpCase> cases = {
        {"8-bit bottom-up",
         Bmp(2, 8, 0, Table(256),
             {char(kGreen), char(kKey), char(kTitleInk), 0, char(kWhite), char(kRed), char(kPink), 0})},
        {"8-bit top-down",
         Bmp(-2, 8, 0, Table(256),
             {char(kWhite), char(kRed), char(kPink), 0, char(kGreen), char(kKey), char(kTitleInk), 0})},
        {"4-bit",
         Bmp(2, 4, 0, Table(16),
             {char(kGreen << 4 | kKey), char(kTitleInk << 4), 0, 0, char(kWhite << 4 | kRed), char(kPink << 4), 0, 0})},
        {"8-bit run-length", Bmp(2, 8, 1, Table(256),
                                 {0, 3, char(kGreen), char(kKey), char(kTitleInk), 0, 0, 0, 1, char(kWhite), 1,
                                  char(kRed), 1, char(kPink), 0, 1})},
        {"4-bit run-length", Bmp(2, 4, 2, Table(16),
                                 {0, 3, char(kGreen << 4 | kKey), char(kTitleInk << 4), 0, 0, 2,
                                  char(kWhite << 4 | kRed), 1, char(kPink << 4), 0, 1})},
        {"24-bit", Bmp(2, 24, 0, "", row24(kGreen, kKey, kTitleInk) + row24(kWhite, kRed, kPink))},
        {"32-bit", Bmp(2, 32, 0, "", row32(kGreen, kKey, kTitleInk) + row32(kWhite, kRed, kPink))},
    };
    Display display;
    for (const BmpCase& c : cases) EXPECT_EQ(display.Pixels(c.bytes), expected) << c.name;
}

TEST(DecodedPictures, RunLengthDataThatLeavesItsRowOrEndsTooSoonIsRefused) {
    Display display;
    // In order: four pixels in a row of three; a move up three rows in a picture of two; both rows
    // filled but no 0, 1 after them; and three literal pixels announced with only two present.
    const std::vector<BmpCase> cases = {
        {"a run past the row", Bmp(2, 8, 1, Table(256), {4, 2, 0, 1})},
        {"a move below the picture", Bmp(2, 8, 1, Table(256), {0, 2, 0, 3, 0, 1})},
        {"no end mark", Bmp(2, 8, 1, Table(256), {3, 2, 0, 0, 3, 2})},
        {"a stretch cut short", Bmp(2, 8, 1, Table(256), {0, 3, 2, 2})},
    };
    for (const BmpCase& c : cases)
        EXPECT_EQ(support::ErrorCode([&] { display.Pixels(c.bytes); }), ERR_INVALID_PICTURE) << c.name;
}

TEST(DecodedPictures, TheGamesSheetCutAnywherePastItsColourTableIsRefused) {
    Display display;
    const std::string gif = OwnSheet("explode.gif");
    // The first cut keeps just the header and the 256-colour table, and the last one drops a
    // single byte. ASSERT stops at the first cut that is accepted, so a failure names one size.
    for (size_t size = 13 + 768; size < gif.size(); ++size) {
        const std::string path = support::WriteFile(display.folder + "/cut.gif", gif.substr(0, size));
        ASSERT_EQ(support::ErrorCode([&] { LoadPicture(path); }), ERR_INVALID_PICTURE) << "cut at " << size;
    }
    // The whole file must still load, which shows that the refusals come from the cuts and not
    // from the sheet.
    EXPECT_EQ(display.Pixels(gif).size(), size_t(272 * 17));
}

// A palette whose second half repeats its first: ties go to the lower index.
TEST(DecodedPictures, TrueColourPixelsTakeExactlyTheNearestDisplayColour) {
    picfile::Palette colours{};
    uint32_t x = 88172645u;
    // Moves x on and returns its new value, the last of the three steps. The fixed start makes
    // palette and pixels the same on each run.
    auto next = [&x] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
    for (int i = 0; i < 128; ++i) colours[i] = {uint8_t(next()), uint8_t(next()), uint8_t(next())};
    for (int i = 128; i < 256; ++i) colours[i] = colours[i - 128];
    // A row is 96 * 3 = 288 bytes, a multiple of 4, so the rows can follow each other without
    // filling.
    constexpr int kSide = 96;
    std::string rows;
    for (int i = 0; i < kSide * kSide; ++i) {
        const uint32_t c = next();
        rows += {char(c), char(c >> 8), char(c >> 16)};
    }
    std::string bmp = Bmp(kSide, 24, 0, "", rows);
    // Bmp writes a width of 3, so the real one is put over its low half; the height was passed in.
    Put16(bmp, 18, kSide);
    Display display(colours);
    // The colours are read back from the display's palette, so the comparison uses what the
    // display holds, not what was asked for.
    std::array<PALETTEENTRY, 256> entries{};
    display.palette.GetEntries(0, 256, entries.data());
    const std::vector<uint8_t> pixels = display.Pixels(bmp);
    ASSERT_EQ(pixels.size(), size_t(kSide * kSide));
    for (int y = 0; y < kSide; ++y)
        for (int px = 0; px < kSide; ++px) {
            // The top row, y = 0, is the file's last, so its pixels start at 95 * 96 = 9120.
            const size_t at = size_t(kSide - 1 - y) * kSide + size_t(px);  // rows bottom-up
            const uint8_t b = uint8_t(rows[3 * at]), g = uint8_t(rows[3 * at + 1]), r = uint8_t(rows[3 * at + 2]);
            ASSERT_EQ(pixels[size_t(y) * kSide + size_t(px)], display::NearestIndex(entries, r, g, b))
                << px << "," << y;
        }
}

namespace {

int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
    // The library hands back the string given to EGifOpen as UserData. The full length must be
    // returned, as a smaller count means a failed write.
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
    return length;
}

}  // namespace

TEST(DecodedPictures, InterlacedGifRowsComeBackInOrder) {
    // With 11 rows, none of the four passes is empty: 0 and 8; 4; 2, 6 and 10; then the odd rows.
    constexpr int kHeight = 11;
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendBytes, &error);
    ASSERT_NE(gif, nullptr);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {fixture::Palette()[i].r, fixture::Palette()[i].g, fixture::Palette()[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    ASSERT_EQ(EGifPutScreenDesc(gif, 2, kHeight, 8, 0, map), GIF_OK);
    // The flag only marks the image as interlaced; the library writes rows as they come, so the
    // loop below must send them in pass order.
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 2, kHeight, true, nullptr), GIF_OK);
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < kHeight; y += step) {
            // The values differ from row to row and between the columns, so a row in the wrong
            // place shows up.
            GifPixelType row[2] = {GifPixelType(20 + y), GifPixelType(40 + y)};
            ASSERT_EQ(EGifPutLine(gif, row, 2), GIF_OK);
        }
    // Closing writes the end of the file, so the string is complete only after this. The colour
    // map still belongs to the caller, who frees it next.
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    std::vector<uint8_t> expected;
    for (int y = 0; y < kHeight; ++y) expected.insert(expected.end(), {uint8_t(20 + y), uint8_t(40 + y)});
    Display display;
    EXPECT_EQ(display.Pixels(bytes), expected);
}
