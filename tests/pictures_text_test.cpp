// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures loaded into surfaces in the display palette, and text output.
#include "fixtures.h"
#include "host.h"
#include "presentation.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

// A display with the fixture palette, as the display set-up leaves it.
struct Display : support::FlipChain {
    std::string folder = fixture::NewFolder("display");
    DirectDrawPalette7 palette;

    // The data folder is written first because the palette is read from one of its bitmaps. The
    // palette must be on the front surface before a test loads a picture, since loading matches
    // colours to the display's palette.
    Display() {
        fixture::WriteDataFolder(folder);
        palette = dd.LoadPaletteFromBitmap(folder + "/graphics/Ship1.bmp");
        front.SetPalette(palette);
    }

    // The picture copied into a new surface of its own size.
    DirectDrawSurface7 Load(const std::string& path) const { return LoadSurface(dd, path); }

    // Sets transparency, colour and font again on each call, so no call depends on what an earlier
    // one left behind. rgb holds red in its lowest byte and blue in its highest.
    void Text(int32_t x, int32_t y, const std::string& text, int32_t rgb) const {
        back.SetFontTransparency(true);
        back.SetForeColor(rgb);
        back.SetFont(StdFont{"Arial", 9});
        back.DrawText(x, y, text);
    }

    int Count(int x0, int y0, int x1, int y1, uint8_t index) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += PixelAt(back, x, y) == index;
        return n;
    }
};

// Discards the picture and keeps just the code of the failure that LoadPicture raises.
int32_t CodeOfLoad(const std::string& path) {
    return support::ErrorCode([&] { LoadPicture(path); });
}

}  // namespace

TEST(Pictures, APictureInTheDisplayPaletteKeepsItsIndicesAndSize) {
    Display display;
    for (const fixture::Picture& p : fixture::Pictures()) {
        const DirectDrawSurface7 s = display.Load(display.folder + "/graphics/" + p.file);
        ASSERT_EQ(s.Width(), p.width) << p.file;
        ASSERT_EQ(s.Height(), p.height) << p.file;
        EXPECT_EQ(PixelAt(s, 0, 0), p.ink) << p.file;
        EXPECT_EQ(PixelAt(s, p.width - 1, p.height - 1), p.ink) << p.file;
        if (p.width > 2) {
            EXPECT_EQ(PixelAt(s, 1, 1), fixture::kBlack) << p.file;
            EXPECT_EQ(PixelAt(s, p.width / 2, p.height / 2), fixture::kKey) << p.file;
        }
    }
}

TEST(Pictures, OtherColoursBecomeTheNearestDisplayColour) {
    Display display;
    picfile::Palette reversed{};
    for (int i = 0; i < 256; ++i) reversed[i] = fixture::Palette()[255 - i];
    reversed[0] = {250, 240, 160};  // nearest fixture colour: the white of index 3
    reversed[1] = {150, 250, 150};  // nearest: the HUD green of index 2
    picfile::Indexed picture(4, 1);
    picture.pixels = {uint8_t(255 - fixture::kTitleInk), 0, 1, uint8_t(255 - fixture::kKey)};
    const std::string path = display.folder + "/other.gif";
    ASSERT_TRUE(picfile::WriteGif(path, picture, reversed, -1));
    const DirectDrawSurface7 s = display.Load(path);
    EXPECT_EQ(PixelAt(s, 0, 0), fixture::kTitleInk);
    EXPECT_EQ(PixelAt(s, 1, 0), fixture::kWhite);
    EXPECT_EQ(PixelAt(s, 2, 0), fixture::kHudGreen);
    EXPECT_EQ(PixelAt(s, 3, 0), fixture::kKey);
}

TEST(Pictures, MissingAndUndecodableFilesFail) {
    Display display;
    const std::string text = display.folder + "/notes.gif";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(text) << "not a picture";
    EXPECT_EQ(CodeOfLoad(display.folder + "/absent.gif"), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(CodeOfLoad(text), ERR_INVALID_PICTURE);
    // A folder exists under this path, yet it counts as a file that is not found, not as an
    // undecodable picture.
    EXPECT_EQ(CodeOfLoad(display.folder + "/graphics"), ERR_FILE_NOT_FOUND);
}

TEST(Palette, TakenFromTheBitmapsColourTableAndCheckedOnUse) {
    Display display;
    PALETTEENTRY entries[256];
    display.palette.GetEntries(0, 256, entries);
    const picfile::Palette expected = fixture::Palette();
    for (int i = 0; i < 256; ++i) {
        // A bitmap's colour table stores blue before red, so a swap of the two would show here.
        EXPECT_EQ(entries[i].peRed, expected[i].r) << i;
        EXPECT_EQ(entries[i].peBlue, expected[i].b) << i;
    }
    const PALETTEENTRY grey{9, 9, 9, 0};
    // 255 is the last index, so one entry still fits. Two entries from 255 would reach index 256
    // and must be refused.
    display.palette.SetEntries(255, 1, &grey);
    display.palette.GetEntries(255, 1, entries);
    EXPECT_EQ(entries[0].peGreen, 9);
    EXPECT_EQ(support::ErrorCode([&] { display.palette.SetEntries(255, 2, entries); }), E_INVALIDARG_CODE);
}

TEST(Text, AverageWidthOfTheBoldFontIsSeven) {
    Display display;
    EXPECT_EQ(display.back.AverageCharWidth(), 7);
}

TEST(Text, GlyphsOnlyInTheNearestPaletteColourOfEachCall) {
    Display display;
    // An empty rectangle stands for the whole surface.
    display.back.BltColorFill(RECT{}, 200);
    display.Text(10, 10, "Score: 1,234", 0x99F895);  // (149, 248, 153): the HUD green
    display.Text(10, 40, "Paused", 0x6432FF);        // (255, 50, 100): the pause pink
    const int green = display.Count(0, 0, 200, 30, fixture::kHudGreen);
    EXPECT_GT(green, 60);
    // The second call's colour replaces the first one's, so the band of "Paused" holds no green.
    EXPECT_EQ(display.Count(0, 30, 200, 60, fixture::kHudGreen), 0);
    EXPECT_GT(display.Count(0, 30, 200, 60, fixture::kPink), 30);
    // Between the glyphs the background stays; nothing above or left of the start is drawn.
    EXPECT_EQ(display.Count(0, 0, 200, 30, 200) + green, 200 * 30);
    EXPECT_EQ(display.Count(0, 0, 10, 60, fixture::kHudGreen) + display.Count(0, 0, 200, 10, fixture::kHudGreen), 0);
}

TEST(Text, ClippedAtTheSurfaceEdges) {
    Display display;
    display.back.BltColorFill(RECT{}, 0);
    // Starting outside the surface is no failure: the part that falls inside must still appear,
    // here at the top left and, for the next call, at the bottom right.
    display.Text(-20, -5, "Clipped at the left", 0xFFFFFF);
    display.Text(600, 470, "and past the right and bottom", 0xFFFFFF);
    EXPECT_GT(display.Count(0, 0, 60, 10, fixture::kWhite), 0);
    EXPECT_GT(display.Count(600, 470, 640, 480, fixture::kWhite), 0);
}

// The text looks as it always has: pixel for pixel as SDL_ttf 2.20 drew these lines (solid,
// mono hinting, at 96 dots per inch), which the fingerprint and the picture below were
// taken from. The game's lines, pairs the font kerns, glyphs reaching left of their start,
// lines outside printable ASCII (with a tab, letters of other scripts, a character the font
// lacks and a byte that is no UTF-8), and lines of random printable characters.
TEST(Text, EveryLineLooksAsItAlwaysHas) {
    Display display;
    std::vector<std::string> lines = {
        "Score: 1,234,567",
        "Time: 12.3",
        "FPS: 48",
        "(Press Enter to Continue)",
        "Visit www.example.org/quibbleton",
        "Programmed by: Tolvaine",
        "Extra Life!!!",
        "Tiny AVAWAY To",
        "j",
        "jjj fff",
        " ",
        "Gr\xc3\xb6\xc3\x9f"
        "e",
        "tab\there",
        "\xce\x91\xce\xb2\xce\xb3 \xd0\x96\xd0\xb8\xd0\xb2 \xe2\x82\xac\xe2\x80\x94\xe4\xb8\xad",
        "bad \xff utf8"};
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        std::string line(1 + random() % 40, ' ');
        for (char& c : line) c = char(' ' + random() % 95);
        lines.push_back(line);
    }
    // FNV-1a over every pixel of a 640 x 40 area, lit or not, line after line. Each line is
    // drawn first clipped at the corner in another colour, so the line fingerprinted is one
    // drawn before.
    uint64_t fingerprint = 14695981039346656037ull;
    for (const std::string& line : lines) {
        display.Text(-5, -4, line, 0x99F895);
        display.back.BltColorFill(RECT{}, 0);
        display.Text(7, 3, line, 0xFFFFFF);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 640; ++x)
                fingerprint =
                    (fingerprint ^ uint64_t(PixelAt(display.back, x, y) == fixture::kWhite)) * 1099511628211ull;
    }
    EXPECT_EQ(fingerprint, 0x40e0b2cbf68ee35full);

    const char* const score[] = {
        ".......................................................................",
        ".......................................................................",
        ".#####....................................##.......####...####.....##..",
        "##...##..................................###......##..##.##..##...###..",
        "##.......####...####..####..####..##....#.##..........##.....##...###..",
        "###.....##..##.##..##.##...##..##.##......##..........##.....##..#.##..",
        ".#####..##.....##..##.##...##..##.........##.........##....##....#.##..",
        "....###.##.....##..##.##...######.........##........##.......##.##.##..",
        ".....##.##.....##..##.##...##.............##.......##........##.######.",
        "##...##.##..##.##..##.##...##..##.##......##...##.##.....##..##....##..",
        ".#####...####...####..##....####..##....######.##.######..####.....##..",
        "................................................#......................",
        "...............................................#.......................",
        ".......................................................................",
    };
    display.back.BltColorFill(RECT{}, 0);
    display.Text(7, 3, "Score: 1,234", 0xFFFFFF);
    std::string drawn, expected;
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 71; ++x) drawn += PixelAt(display.back, 7 + x, 3 + y) == fixture::kWhite ? '#' : '.';
        drawn += '\n';
        expected += std::string(score[y]) + '\n';
    }
    EXPECT_EQ(drawn, expected);
}

// The HUD's bold reads even: across each row, the runs of lit pixels (the widths of the
// stems and of the slanted strokes) are mostly two pixels or more.
TEST(Text, TheHudsBoldStemsAreMostlyTwoPixelsWide) {
    Display display;
    display.back.BltColorFill(RECT{}, 0);
    const char* lines[] = {"Score: 12,340", "Level: 3", "Score: 8,150",
                           "Time: 12.3",    "FPS: 48",  "(Press Enter to Continue)",
                           "Extra Life!!!"};
    for (int i = 0; i < 7; ++i) display.Text(10, 10 + 20 * i, lines[i], 0xFFFFFF);
    const auto lit = [&](int x, int y) { return PixelAt(display.back, x, y) == fixture::kWhite; };
    int runs = 0, thin = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 1; x < 300; ++x)
            if (lit(x, y) && !lit(x - 1, y)) {
                ++runs;
                thin += !lit(x + 1, y);
            }
    ASSERT_GT(runs, 300);
    EXPECT_LE(100.0 * thin / runs, 15.0) << thin << " of " << runs << " runs";
}
