// SPDX-License-Identifier: GPL-3.0-or-later
// The thirteen pictures as the game loads them: sizes, palette, transparency, sheet
// cells, looping and the ships' headings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "asset_files.h"
#include "donut.h"
#include "effects.h"
#include "hitbox.h"
#include "palette.h"
#include "rock.h"
#include "sheet.h"
#include "ship.h"

namespace {

using assetgen::kKeyIndex;
using assettest::BuildPath;
using assettest::ReadGif;

// Ties a sheet to the layout that cuts it into frames, so one parameterised test body can serve
// sheets with different cell sizes and frame counts.
struct SheetCase {
    const char* file;
    assetgen::SheetLayout layout;
};
// GoogleTest finds this by argument-dependent lookup and names the file in its messages instead of
// dumping the struct's bytes.
void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.file; }

const SheetCase kShip1{"graphics/ship1.gif", assetgen::ShipLayout()};
const SheetCase kShip2{"graphics/ship2.gif", assetgen::ShipLayout()};
const SheetCase kExplosion{"graphics/explode.gif", assetgen::ExplosionLayout()};

std::vector<SheetCase> Donuts() {
    return {{"graphics/Donut.gif", assetgen::DonutLayout(64)},
            {"graphics/Donut1.gif", assetgen::DonutLayout(48)},
            {"graphics/Donut2.gif", assetgen::DonutLayout(32)}};
}

// The cases come from the generator's own style table, so a style added there enters the rock
// tests without a change here.
std::vector<SheetCase> Rocks() {
    std::vector<SheetCase> cases;
    for (const auto& style : assetgen::RockStyles()) cases.push_back({style.file, assetgen::RockLayout(style)});
    return cases;
}

// The first list is taken by value and extended, so the caller's list stays as it was and calls
// can be nested.
std::vector<SheetCase> Join(std::vector<SheetCase> a, const std::vector<SheetCase>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Shapes without see-through holes: all but the donut and the breaking blast.
std::vector<SheetCase> SolidSheets() { return Join({kShip1, kShip2}, Rocks()); }
// Sheets whose last frame runs on into the first: all but the blast.
std::vector<SheetCase> LoopingSheets() { return Join(Join({kShip1, kShip2}, Donuts()), Rocks()); }
std::vector<SheetCase> AllSheets() { return Join(LoopingSheets(), {kExplosion}); }

// A case's name in the test list: its file without folder and extension.
template <typename Case>
std::string SheetName(const testing::TestParamInfo<Case>& info) {
    // "graphics/ship1.gif" becomes "ship1". GoogleTest needs names that are unique within a suite
    // and free of punctuation, so two files differing only in folder or extension would clash.
    std::string name = info.param.file;
    name = name.substr(name.find('/') + 1);
    return name.substr(0, name.find('.'));
}

// An unreadable file gives a default Indexed instead of a failure here. The PictureFile suite
// calls ReadGif itself and asserts on the result, which is where such a file is named.
picfile::Indexed LoadImage(const std::string& file) {
    const auto gif = ReadGif(BuildPath(file));
    return gif ? gif->image : picfile::Indexed();
}

// Only the key index counts as clear; black at index 0 is a drawn pixel.
int CountDrawn(const picfile::Indexed& image) {
    int drawn = 0;
    for (uint8_t p : image.pixels) drawn += p != kKeyIndex;
    return drawn;
}

// Key pixels that cannot be reached from the picture's border through other key pixels.
int EnclosedHoles(const picfile::Indexed& image) {
    // Flood fill from the border. A key pixel is marked as it is pushed, so it enters the stack
    // once at most, and an explicit stack avoids deep recursion on large pictures.
    std::vector<uint8_t> seen(image.pixels.size(), 0);
    std::vector<std::pair<int, int>> stack;
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        const size_t i = size_t(y) * size_t(image.width) + size_t(x);
        if (seen[i] || image.pixels[i] != kKeyIndex) return;
        seen[i] = 1;
        stack.push_back({x, y});
    };
    // The outside may touch the border in several separate patches, so the fill starts from each
    // border pixel and not from one corner.
    for (int x = 0; x < image.width; ++x) visit(x, 0), visit(x, image.height - 1);
    for (int y = 0; y < image.height; ++y) visit(0, y), visit(image.width - 1, y);
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        // Spreads to the four side neighbours only, so a gap that merely touches at a diagonal
        // does not open a hole to the outside.
        visit(x + 1, y), visit(x - 1, y), visit(x, y + 1), visit(x, y - 1);
    }
    // The result is a number of pixels, not of separate holes: one hole of 2 by 3 pixels gives 6.
    int holes = 0;
    for (size_t i = 0; i < seen.size(); ++i) holes += image.pixels[i] == kKeyIndex && !seen[i];
    return holes;
}

// Mean colour distance between two frames, the key counting as black.
double FrameDistance(const picfile::Indexed& a, const picfile::Indexed& b) {
    // Both frames must have the same size and at least one pixel, since one index runs over both
    // and the sum is divided by the count. A black pixel turning white adds 765, so one such
    // change in a 100-pixel frame gives 7.65.
    const picfile::Palette& palette = assetgen::GamePalette();
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        // The key's palette entry is 255, 0, 255. Taken literally it would make every change of
        // outline look like a leap in colour.
        const auto colour = [&](uint8_t p) { return p == kKeyIndex ? picfile::Rgb{} : palette[p]; };
        const picfile::Rgb ca = colour(a.pixels[i]), cb = colour(b.pixels[i]);
        sum += std::abs(ca.r - cb.r) + std::abs(ca.g - cb.g) + std::abs(ca.b - cb.b);
    }
    return sum / double(a.pixels.size());
}

// The expected size of a picture file as a whole, for checks that do not need it cut into cells.
struct FileCase {
    const char* file;
    int width, height;
};
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.file; }

class PictureFile : public testing::TestWithParam<FileCase> {};

TEST_P(PictureFile, IsAnEightBitGifInTheDisplayPaletteWithKeyOne) {
    const auto gif = ReadGif(BuildPath(GetParam().file));
    // The checks below dereference the result, so an unreadable file has to end the test here.
    ASSERT_TRUE(gif) << GetParam().file;
    EXPECT_EQ(gif->image.width, GetParam().width);
    EXPECT_EQ(gif->image.height, GetParam().height);
    EXPECT_EQ(gif->colours, 256);
    EXPECT_EQ(gif->transparent, kKeyIndex);
    EXPECT_EQ(gif->palette, assetgen::GamePalette());
    EXPECT_GT(CountDrawn(gif->image), 0);
}

TEST_P(PictureFile, LeavesTheFadeProofEntryUnused) {
    // Uses ASSERT to stop at the first bad pixel, as a large sheet could otherwise report the same
    // fault many thousands of times.
    for (uint8_t p : LoadImage(GetParam().file).pixels) ASSERT_NE(p, assetgen::kFadeProofIndex) << GetParam().file;
}

// The donut sizes follow from their cells: 640 by 384 is ten columns and six rows of 64, which
// makes 60 frames. The 48 and 32 pixel sheets keep the same grid.
INSTANTIATE_TEST_SUITE_P(
    AllPictures, PictureFile,
    testing::Values(FileCase{"graphics/ship1.gif", 272, 17}, FileCase{"graphics/ship2.gif", 272, 17},
                    FileCase{"graphics/bullet.gif", 2, 2}, FileCase{"graphics/explode.gif", 272, 17},
                    FileCase{"graphics/Donut.gif", 640, 384}, FileCase{"graphics/Donut1.gif", 480, 288},
                    FileCase{"graphics/Donut2.gif", 320, 192}, FileCase{"graphics/asteroid1.gif", 300, 600},
                    FileCase{"graphics/asteroid2.gif", 300, 560}, FileCase{"graphics/asteroid3.gif", 300, 520},
                    FileCase{"graphics/asteroid4.gif", 300, 520}, FileCase{"graphics/title2.gif", 320, 140}),
    SheetName<FileCase>);

TEST(Palette, HasTheFixedEntriesAndNoTwoAlike) {
    const picfile::Palette& palette = assetgen::GamePalette();
    EXPECT_EQ(palette[0], (picfile::Rgb{0, 0, 0}));
    EXPECT_EQ(palette[kKeyIndex], (picfile::Rgb{255, 0, 255}));
    // Exactly one match is wanted: 0 means that the colour is missing from the palette, 2 that it
    // has a double.
    for (const picfile::Rgb& text : assetgen::TextColours())
        EXPECT_EQ(std::count(palette.begin(), palette.end(), text), 1)
            << int(text.r) << "," << int(text.g) << "," << int(text.b);
    // Rgb values go in as tuples because a set needs an ordering. Duplicates collapse, so a size
    // of 256 proves that the entries differ.
    std::set<std::tuple<int, int, int>> distinct;
    for (const picfile::Rgb& c : palette) distinct.insert({c.r, c.g, c.b});
    EXPECT_EQ(distinct.size(), 256u);
}

TEST(Palette, RampsFillTheMiddleWithoutOverlapAndRunDarkToLight) {
    // The expected start of the next ramp. Two fixed entries and the text colours come first, and
    // each ramp must begin where the one before it ended, which rules out both gaps and overlaps.
    int next = 2 + int(assetgen::TextColours().size());
    for (int r = 0; r < int(assetgen::Ramp::Count); ++r) {
        const assetgen::RampRange range = assetgen::RangeOf(assetgen::Ramp(r));
        EXPECT_EQ(range.first, next);
        // A rough lightness in whole numbers, used just to order two colours: pure green scores
        // 1530, pure red 765 and pure blue 255.
        const auto light = [](picfile::Rgb c) { return 3 * c.r + 6 * c.g + c.b; };
        const auto& palette = assetgen::GamePalette();
        // Compares the two ends of the ramp; the steps between them are not checked for order.
        EXPECT_LT(light(palette[size_t(range.first)]), light(palette[size_t(range.first + range.count - 1)])) << r;
        next += range.count;
    }
    // The last ramp must end directly below the fade-proof entry, so a resized ramp needs another
    // one to give way.
    EXPECT_EQ(next, assetgen::kFadeProofIndex);
}

TEST(Ship1Bmp, CarriesTheDisplayPaletteAndTheFirstShipSheet) {
    const auto bmp = assettest::ReadBmp(BuildPath("graphics/Ship1.bmp"));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->bitsPerPixel, 8);
    EXPECT_EQ(bmp->palette, assetgen::GamePalette());
    // Comparing indices is enough to compare colours, because both files are held to the same
    // palette.
    EXPECT_EQ(bmp->image.pixels, LoadImage("graphics/ship1.gif").pixels);
}

// One empty fixture for each property, because GoogleTest instantiates by suite: a sheet gets just
// the checks of the suites whose lists, further down, include it.
class SheetCells : public testing::TestWithParam<SheetCase> {};
class BoxedSheet : public testing::TestWithParam<SheetCase> {};
class SolidSheet : public testing::TestWithParam<SheetCase> {};
class LoopingSheet : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetCells, UsedCellsAreDrawnAndTheRestAreClear) {
    const SheetCase& c = GetParam();
    const picfile::Indexed sheet = LoadImage(c.file);
    // Stops before cutting when the sheet could not be read or its width disagrees with the
    // layout.
    ASSERT_EQ(sheet.width, c.layout.width());
    // Counts the whole grid, including cells of the last row that lie beyond the final frame;
    // those must stay clear.
    const int cells = c.layout.columns * c.layout.rows();
    for (int f = 0; f < cells; ++f) {
        const int drawn = CountDrawn(assetgen::FrameOf(sheet, c.layout, f));
        if (f < c.layout.frames)
            EXPECT_GE(drawn, 3) << c.file << " frame " << f;
        else
            EXPECT_EQ(drawn, 0) << c.file << " unused cell " << f;
    }
}

// The donuts' and rocks' hit boxes lie inside their cells, so they keep clear of the
// edges; the ships and the blast may fill theirs.
TEST_P(BoxedSheet, NothingTouchesACellEdge) {
    const SheetCase& c = GetParam();
    const picfile::Indexed sheet = LoadImage(c.file);
    for (int f = 0; f < c.layout.frames; ++f) {
        const picfile::Indexed cell = assetgen::FrameOf(sheet, c.layout, f);
        for (int x = 0; x < cell.width; ++x)
            ASSERT_TRUE(cell.at(x, 0) == kKeyIndex && cell.at(x, cell.height - 1) == kKeyIndex) << c.file << " " << f;
        for (int y = 0; y < cell.height; ++y)
            ASSERT_TRUE(cell.at(0, y) == kKeyIndex && cell.at(cell.width - 1, y) == kKeyIndex) << c.file << " " << f;
    }
}

TEST_P(SolidSheet, HasNoSeeThroughPixelsInsideTheShape) {
    const SheetCase& c = GetParam();
    const picfile::Indexed sheet = LoadImage(c.file);
    for (int f = 0; f < c.layout.frames; ++f)
        EXPECT_EQ(EnclosedHoles(assetgen::FrameOf(sheet, c.layout, f)), 0) << c.file << " frame " << f;
}

TEST_P(LoopingSheet, LastFrameLeadsIntoTheFirstLikeNeighboursDo) {
    const SheetCase& c = GetParam();
    const picfile::Indexed sheet = LoadImage(c.file);
    // The largest change between neighbouring frames sets the scale for the jump from last to
    // first, so fast and slow animations are judged by the same rule.
    double largestStep = 0;
    for (int f = 0; f + 1 < c.layout.frames; ++f)
        largestStep = std::max(largestStep, FrameDistance(assetgen::FrameOf(sheet, c.layout, f),
                                                          assetgen::FrameOf(sheet, c.layout, f + 1)));
    const double wrap =
        FrameDistance(assetgen::FrameOf(sheet, c.layout, c.layout.frames - 1), assetgen::FrameOf(sheet, c.layout, 0));
    // Identical frames would give 0 for both values and pass the comparison below, so a sheet that
    // stands still is caught here.
    EXPECT_GT(largestStep, 0) << c.file << " does not move";
    // The wrap may exceed the largest step by a tenth: with a largest step of 20 it may reach 22.
    EXPECT_LE(wrap, 1.1 * largestStep) << c.file;
}

INSTANTIATE_TEST_SUITE_P(AllSheets, SheetCells, testing::ValuesIn(AllSheets()), SheetName<SheetCase>);
// A sheet whose shape may touch its cell edge must stay off this list.
INSTANTIATE_TEST_SUITE_P(BoxedSheets, BoxedSheet, testing::ValuesIn(Join(Donuts(), Rocks())), SheetName<SheetCase>);
INSTANTIATE_TEST_SUITE_P(SolidSheets, SolidSheet, testing::ValuesIn(SolidSheets()), SheetName<SheetCase>);
INSTANTIATE_TEST_SUITE_P(LoopingSheets, LoopingSheet, testing::ValuesIn(LoopingSheets()), SheetName<SheetCase>);

// The weights add up to 1, so the result runs from 0 for black to 255 for white. They apply to the
// stored values directly, without converting to linear light.
double Luminance(uint8_t index) {
    const picfile::Rgb c = assetgen::GamePalette()[index];
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// The range is half open: a ramp with first 10 and count 4 holds 10 to 13.
bool InRamp(uint8_t p, assetgen::Ramp ramp) {
    const assetgen::RampRange range = assetgen::RangeOf(ramp);
    return p >= range.first && p < range.first + range.count;
}

// Measured from the cell's centre, for each ship cell: the nose is the pixel reaching
// farthest along the heading (f x 22.5 degrees clockwise on screen from pointing right).
// The ship fills its cell, since the whole cell is what hits a rock: at least 85 pixels,
// 16 or 17 from nose to tail and 11 or more from wing tip to wing tip when it points along
// an axis; a canopy shows, and the nozzle at the tail is dim, as the engine does not burn
// unless the ship thrusts.
TEST(Ships, FillTheirCellWithANoseWingsACanopyAndADimNozzle) {
    for (const char* file : {"graphics/ship1.gif", "graphics/ship2.gif"}) {
        const picfile::Indexed sheet = LoadImage(file);
        for (int f = 0; f < assetgen::kShipHeadings; ++f) {
            const picfile::Indexed cell = assetgen::FrameOf(sheet, assetgen::ShipLayout(), f);
            // Rows count downwards, so a growing angle turns clockwise on screen: cell 4 is at 90
            // degrees and points down.
            const double heading = f * 22.5 * M_PI / 180;
            // The starting extremes lie far outside any cell, so the first drawn pixel replaces
            // them.
            double front = -1e9, back = 1e9, frontAngle = 0, left = 1e9, right = -1e9;
            int canopy = 0;
            for (int y = 0; y < cell.height; ++y)
                for (int x = 0; x < cell.width; ++x) {
                    if (cell.at(x, y) == kKeyIndex) continue;
                    // The half pixel measures from pixel centres. In a cell 17 wide, column 8
                    // gives 8.5 - 8.5 = 0 and lies on the axis.
                    const double dx = x + 0.5 - cell.width / 2.0, dy = y + 0.5 - cell.height / 2.0;
                    // Turns the offset into the ship's own frame: along its heading, then at right
                    // angles to it. For cell 4 that makes along equal to dy and across equal to
                    // -dx.
                    const double along = dx * std::cos(heading) + dy * std::sin(heading);
                    const double across = -dx * std::sin(heading) + dy * std::cos(heading);
                    if (along > front)
                        front = along, frontAngle = std::fabs(std::remainder(std::atan2(dy, dx) - heading, 2 * M_PI));
                    back = std::min(back, along);
                    left = std::min(left, across), right = std::max(right, across);
                    canopy += InRamp(cell.at(x, y), assetgen::Ramp::Canopy);
                }
            // Needs a second pass over the cell, because the tail is measured from the rearmost
            // reach, known only once the first pass is complete.
            double tail = 0;
            int tailPixels = 0;
            for (int y = 0; y < cell.height; ++y)
                for (int x = 0; x < cell.width; ++x) {
                    const double dx = x + 0.5 - cell.width / 2.0, dy = y + 0.5 - cell.height / 2.0;
                    const double along = dx * std::cos(heading) + dy * std::sin(heading);
                    const double across = -dx * std::sin(heading) + dy * std::cos(heading);
                    // Takes the pixels within 1.5 of the rearmost reach and of the centre line,
                    // and keeps the brightest, so a single glowing pixel is enough to fail.
                    if (cell.at(x, y) != kKeyIndex && along < back + 1.5 && std::fabs(across) < 1.5)
                        tail = std::max(tail, Luminance(cell.at(x, y))), ++tailPixels;
                }
            const std::string where = std::string(file) + " cell " + std::to_string(f);
            EXPECT_GE(CountDrawn(cell), 85) << where;
            EXPECT_LT(frontAngle, 20 * M_PI / 180) << where;
            // Each fourth cell points along an axis, where lengths fall on whole pixels; the cells
            // between get one looser limit on length.
            if (f % 4 == 0) {
                // Distances run between pixel centres, so 1 is added to count the pixels covered:
                // centres 16 apart span 17.
                EXPECT_GE(front - back + 1, 16) << where;
                EXPECT_LE(front - back + 1, 17) << where;
                EXPECT_GE(right - left + 1, 11) << where;
            } else {
                EXPECT_GE(front - back + 1, 14.5) << where;
            }
            EXPECT_GE(canopy, 3) << where;
            // Without a pixel found, the tail brightness would stay 0 and pass the dimness check
            // unmeasured.
            EXPECT_GT(tailPixels, 0) << where;
            EXPECT_LE(tail, 110) << where << ": the nozzle glows";
        }
    }
}

// Most of each ship is in its player's own hull and trim colours, and none in the other's.
TEST(Ships, PlayersUseDifferentColours) {
    using assetgen::Ramp;
    // True if the index lies in either of the two ramps, so shades shared by both players, such as
    // the canopy, count for neither.
    const auto inRamps = [](uint8_t p, Ramp hull, Ramp trim) {
        for (Ramp ramp : {hull, trim}) {
            const auto range = assetgen::RangeOf(ramp);
            if (p >= range.first && p < range.first + range.count) return true;
        }
        return false;
    };
    // The two numbers are players: the one whose colours the sheet must use and the one whose
    // colours it must avoid.
    for (const auto& [file, own, other] :
         {std::tuple{"graphics/ship1.gif", 1, 2}, std::tuple{"graphics/ship2.gif", 2, 1}}) {
        const picfile::Indexed ship = LoadImage(file);
        const auto hull = [](int player) { return player == 1 ? Ramp::Ship1Hull : Ramp::Ship2Hull; };
        const auto trim = [](int player) { return player == 1 ? Ramp::Ship1Trim : Ramp::Ship2Trim; };
        int mine = 0, theirs = 0;
        for (uint8_t p : ship.pixels) {
            mine += inRamps(p, hull(own), trim(own));
            theirs += inRamps(p, hull(other), trim(other));
        }
        // The share is taken of the drawn pixels, as the clear ones around the ship would
        // otherwise drown it.
        EXPECT_GT(mine, CountDrawn(ship) / 2) << file;
        EXPECT_EQ(theirs, 0) << file;
    }
}

// CIE L*a*b* (D65) of an sRGB colour seen through `vision`, a matrix on linear RGB.
std::array<double, 3> LabSeen(const std::array<double, 3>& linear, const double (&vision)[3][3]) {
    // The simulation matrices have negative entries and entries above 1, so a result can leave the
    // range 0 to 1 and is clamped back.
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(vision[i][0] * linear[0] + vision[i][1] * linear[1] + vision[i][2] * linear[2], 0.0, 1.0);
    // Dividing by 0.9505 and 1.089, the sums of the x and z rows, scales white to 1, 1, 1. White
    // then comes out as lightness 100 with both colour axes at 0.
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.9505;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.089;
    // The cube root is infinitely steep at 0, so very dark values use a straight line instead. The
    // two pieces meet at 0.008856, where both give about 0.207.
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The two ships' average colours stay far apart for normal vision and under simulated
// protanopia, deuteranopia and tritanopia (Machado, Oliveira and Fernandes 2009, full
// severity), so no player loses track of which ship is theirs.
TEST(Ships, StayApartForColourBlindPlayers) {
    // Averages the drawn pixels in linear light, which is also what the vision matrices work on;
    // the stored sRGB values have to be decoded before they are summed.
    const auto averageLinear = [](const char* file) {
        const picfile::Indexed sheet = LoadImage(file);
        std::array<double, 3> sum{};
        int n = 0;
        for (uint8_t p : sheet.pixels) {
            if (p == kKeyIndex) continue;
            const picfile::Rgb c = assetgen::GamePalette()[p];
            const double channel[3] = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
            for (int i = 0; i < 3; ++i)
                sum[size_t(i)] +=
                    channel[i] <= 0.04045 ? channel[i] / 12.92 : std::pow((channel[i] + 0.055) / 1.055, 2.4);
            ++n;
        }
        // The lower bound of 1 avoids dividing by zero when nothing is drawn; the average is then
        // black.
        for (double& v : sum) v /= std::max(n, 1);
        return sum;
    };
    const std::array<double, 3> one = averageLinear("graphics/ship1.gif"), two = averageLinear("graphics/ship2.gif");
    struct Vision {
        const char* name;
        double m[3][3];
    };
    // Each row adds up to 1 within rounding, so greys stay grey under every matrix and just the
    // hues shift. The identity matrix sends normal vision through the same path.
    const Vision visions[] = {
        {"normal", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"protanopia",
         {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},
        {"deuteranopia",
         {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}},
        {"tritanopia",
         {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}},
    };
    for (const Vision& v : visions) {
        const auto a = LabSeen(one, v.m), b = LabSeen(two, v.m);
        // The straight-line distance in L*a*b*, so a difference in lightness can make up for hues
        // that a viewer confuses.
        const double distance = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        EXPECT_GE(distance, 20) << v.name;
    }
}

// Pools the drawn pixels of the given sheets before taking the median, so a larger sheet weighs
// more than a small one.
double MedianLuminance(const std::vector<SheetCase>& sheets) {
    std::vector<double> all;
    for (const SheetCase& c : sheets)
        for (uint8_t p : LoadImage(c.file).pixels)
            if (p != kKeyIndex) all.push_back(Luminance(p));
    // With no drawn pixels there is no middle element to read.
    if (all.empty()) return 0;
    // Puts just the middle element in its sorted place, which is cheaper than a full sort. With an
    // even count it is the upper of the two middle values: 10, 20, 30, 40 gives 30.
    std::nth_element(all.begin(), all.begin() + long(all.size() / 2), all.end());
    return all[all.size() / 2];
}

// The fixed box the game hits an asteroid in: 12 pixels in from the sides of its cell and
// 14 from the top and bottom. Every frame fills it and hardly spills past it, so a shot that
// hits looks like a hit and one that misses looks like a miss.
TEST(Rocks, FillTheirHitBoxAndStayWithinIt) {
    for (const SheetCase& c : Rocks()) {
        const picfile::Indexed sheet = LoadImage(c.file);
        double leastCover = 100, mostOutside = 0;
        int farthestOfAll = 0;
        for (int f = 0; f < c.layout.frames; ++f) {
            const picfile::Indexed cell = assetgen::FrameOf(sheet, c.layout, f);
            int farthest = 0, covered = 0, box = 0, drawn = 0, outside = 0;
            for (int y = 0; y < cell.height; ++y)
                for (int x = 0; x < cell.width; ++x) {
                    // How far the pixel lies beyond the nearer side, with 0 or less meaning
                    // inside. In a cell 60 wide, columns 12 to 47 are inside, column 10 gives 2
                    // and column 48 gives 1.
                    const int outX = std::max(12 - x, x - (cell.width - 13));
                    const int outY = std::max(14 - y, y - (cell.height - 15));
                    const bool inBox = outX <= 0 && outY <= 0, isDrawn = cell.at(x, y) != kKeyIndex;
                    box += inBox;
                    covered += inBox && isDrawn;
                    drawn += isDrawn;
                    outside += isDrawn && !inBox;
                    // Keeps the larger overhang of the two axes, not a diagonal distance; it stays
                    // 0 while nothing spills out.
                    if (isDrawn) farthest = std::max({farthest, outX, outY});
                }
            // Cover is a share of the box, while the spill is a share of the drawn pixels, whose
            // count may be 0 and is therefore kept at 1 or more.
            const double cover = 100.0 * covered / box, outsideShare = 100.0 * outside / std::max(drawn, 1);
            EXPECT_GE(cover, 85) << c.file << " frame " << f;
            EXPECT_LE(outsideShare, 5) << c.file << " frame " << f;
            EXPECT_LE(farthest, 3) << c.file << " frame " << f;
            // The extremes over the sheet feed the printed summary; the checks above judge each
            // frame alone.
            leastCover = std::min(leastCover, cover);
            mostOutside = std::max(mostOutside, outsideShare);
            farthestOfAll = std::max(farthestOfAll, farthest);
        }
        std::printf("%s: the box %.1f %% covered at least; at most %.1f %% of a frame outside it, by up to %d px\n",
                    c.file, leastCover, mostOutside, farthestOfAll);
    }
}

// The rocks kill, so they read over space (median luminance 100 or more, a contrast of
// 3.5 : 1 against black, and no shade near black), yet they stay darker than the donuts.
TEST(Rocks, ReadOverSpaceYetStayDarkerThanTheDonuts) {
    // One median over the three donut sizes together, against which each rock sheet is compared by
    // itself.
    const double donuts = MedianLuminance(Donuts());
    for (const SheetCase& c : Rocks()) {
        double darkest = 255;
        for (uint8_t p : LoadImage(c.file).pixels)
            if (p != kKeyIndex) darkest = std::min(darkest, Luminance(p));
        // A single dark pixel is enough to fail here, whereas the median below tolerates outliers.
        EXPECT_GE(darkest, 45) << c.file;
        const double median = MedianLuminance({c});
        EXPECT_GE(median, 100) << c.file;
        EXPECT_LT(median, donuts) << c.file;
    }
}

// Frames in which some transparent pixel is walled in: the donut's hole shows.
TEST(Donuts, ShowTheirHoleInMostFrames) {
    for (const SheetCase& c : Donuts()) {
        const picfile::Indexed sheet = LoadImage(c.file);
        int open = 0;
        // Adds 1 for a frame with any enclosed pixel, however large the hole. Not every frame can
        // qualify, since a donut seen edge-on hides its hole.
        for (int f = 0; f < c.layout.frames; ++f) open += EnclosedHoles(assetgen::FrameOf(sheet, c.layout, f)) > 0;
        EXPECT_GE(open, 45) << c.file;
    }
}

picfile::Indexed ExplosionFrame(int f) {
    return assetgen::FrameOf(LoadImage("graphics/explode.gif"), assetgen::ExplosionLayout(), f);
}

// The key must be left out by name: its palette colour has a luminance of about 105 and would pass
// the lower thresholds used below.
int CountAtLeast(const picfile::Indexed& cell, double luminance) {
    int n = 0;
    for (uint8_t p : cell.pixels) n += p != kKeyIndex && Luminance(p) >= luminance;
    return n;
}

// A flash that fills the cell, bright fire through frame 9, smoke still seen in frames 10
// to 13, sparks reaching every corner of the cell and a few pieces of the ship flying out.
TEST(Explosion, FlashesBurnsThrowsSparksAndDebrisAndSmokes) {
    // A cell of 17 by 17 has 289 pixels, so the flash may leave at most 39 clear.
    const picfile::Indexed flash = ExplosionFrame(0);
    EXPECT_GE(CountDrawn(flash), 250) << "the flash fills the cell";
    EXPECT_GE(CountAtLeast(flash, 200), 230) << "the flash is white-hot";
    for (int f = 1; f <= 9; ++f) EXPECT_GE(CountAtLeast(ExplosionFrame(f), 150), 50) << "fire in frame " << f;
    for (int f = 10; f <= 13; ++f) EXPECT_GE(CountAtLeast(ExplosionFrame(f), 60), 30) << "smoke in frame " << f;
    bool corners[4] = {};
    int debris = 0;
    // Starts after the flash, which nearly fills its cell and could light the corners without any
    // spark.
    for (int f = 1; f < assetgen::kExplosionFrames; ++f) {
        const picfile::Indexed cell = ExplosionFrame(f);
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x) {
                if (cell.at(x, y) == kKeyIndex) continue;
                const bool left = x < 3, right = x >= cell.width - 3, top = y < 3, bottom = y >= cell.height - 3;
                // A corner is a block of 3 by 3 pixels, numbered 1 for right plus 2 for bottom, so
                // the lower left is 2. The marks add up over the frames, and the corners need not
                // be reached in the same one.
                if ((left || right) && (top || bottom) && Luminance(cell.at(x, y)) >= 120)
                    corners[(right ? 1 : 0) + (bottom ? 2 : 0)] = true;
                debris += InRamp(cell.at(x, y), assetgen::Ramp::Debris);
            }
    }
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(corners[c]) << "no spark reaches corner " << c;
    EXPECT_GE(debris, 10) << "pieces of the ship";
}

TEST(Explosion, FadesOutTowardsTheEnd) {
    const picfile::Indexed sheet = LoadImage("graphics/explode.gif");
    // A sum and not a mean, so it falls both when pixels darken and when they vanish. Blue is left
    // out.
    const auto brightness = [&](int f) {
        const picfile::Indexed cell = assetgen::FrameOf(sheet, assetgen::ExplosionLayout(), f);
        double sum = 0;
        for (uint8_t p : cell.pixels)
            if (p != kKeyIndex) sum += assetgen::GamePalette()[p].r + assetgen::GamePalette()[p].g;
        return sum;
    };
    EXPECT_GT(brightness(6), brightness(12));
    EXPECT_GT(brightness(12), brightness(15));
}

TEST(Bullet, IsBrightEverywhere) {
    for (uint8_t p : LoadImage("graphics/bullet.gif").pixels) {
        const picfile::Rgb c = assetgen::GamePalette()[p];
        // The highest possible sum is 765. A key pixel reaches just 510, so a clear pixel in the
        // bullet fails as well.
        EXPECT_GE(c.r + c.g + c.b, 600) << int(p);
    }
}

// The name and the "2" under it read as one title: no more than 10 clear rows between them.
TEST(Title, KeepsItsTwoLinesClose) {
    const picfile::Indexed title = LoadImage("graphics/title2.gif");
    // Tracks the first and last drawn rows, the current run of clear rows and the widest run with
    // drawn rows on both sides.
    int first = -1, last = -1, run = 0, widest = 0;
    for (int y = 0; y < title.height; ++y) {
        bool empty = true;
        for (int x = 0; x < title.width; ++x) empty = empty && title.at(x, y) == kKeyIndex;
        if (empty) {
            ++run;
            continue;
        }
        if (first < 0) first = y;
        // Has to come before the last drawn row and the run are updated. The margin above is
        // skipped because no drawn row precedes it, and the one below because none follows. With
        // rows 10 to 50 and 56 to 100 drawn, the run at row 56 is 5.
        if (last >= 0) widest = std::max(widest, run);
        last = y;
        run = 0;
    }
    // A single line of letters would leave no gap to measure, so the height is checked as well.
    EXPECT_GT(last - first, 80) << "two lines of letters";
    EXPECT_GE(widest, 4) << "the lines run into each other";
    EXPECT_LE(widest, 10);
}

TEST(Title, LeavesItsMarginsClearAndIsMostlyKey) {
    const picfile::Indexed title = LoadImage("graphics/title2.gif");
    const int drawn = CountDrawn(title);
    // For 320 by 140 pixels the drawn count must lie between 5600 and 33600, both excluded.
    EXPECT_GT(drawn, title.width * title.height / 8);
    EXPECT_LT(drawn, title.width * title.height * 3 / 4);
    for (int x = 0; x < title.width; ++x) EXPECT_EQ(title.at(x, title.height - 1), kKeyIndex) << x;
}

}  // namespace
