// SPDX-License-Identifier: GPL-3.0-or-later
// Donuts.bin: the big donut's hit boxes, and the medium and small boxes the game
// derives from them by scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "asset_files.h"
#include "donut.h"
#include "hitbox.h"
#include "palette.h"
#include "sheet.h"

namespace {

using assetgen::Insets;

// Gives an empty list both for an unreadable file and for a single malformed line, so the callers'
// size checks report either one before a box is indexed.
std::vector<Insets> ReadBoxes() {
    std::vector<Insets> boxes;
    const auto text = assettest::ReadBytes(assettest::BuildPath("Donuts.bin"));
    if (!text) return boxes;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        Insets i;
        char c1 = 0, c2 = 0, c3 = 0;
        std::istringstream fields(line);
        // The field order is top, bottom, left, right: "5,6,7,8" puts 6 at the bottom and 7 at the
        // left.
        fields >> i.top >> c1 >> i.bottom >> c2 >> i.left >> c3 >> i.right;
        // Nothing may follow the fourth number: a trailing space or carriage return rejects the
        // whole file, as does a blank line.
        if (!fields || c1 != ',' || c2 != ',' || c3 != ',' || fields.peek() != EOF) return {};
        boxes.push_back(i);
    }
    return boxes;
}

// As the game scales: to nearest, halves to even.
int Scaled(int inset, double factor) { return int(std::nearbyint(inset * factor)); }

std::vector<picfile::Indexed> Frames(const char* file, int cell) {
    const auto gif = assettest::ReadGif(assettest::BuildPath(file));
    std::vector<picfile::Indexed> frames;
    if (!gif) return frames;
    for (int f = 0; f < assetgen::kDonutFrames; ++f)
        frames.push_back(assetgen::FrameOf(gif->image, assetgen::DonutLayout(cell), f));
    return frames;
}

TEST(DonutsBin, HasSixtyLinesOfFourFieldsInsideTheFrame) {
    const std::vector<Insets> boxes = ReadBoxes();
    ASSERT_EQ(boxes.size(), 60u);
    for (const Insets& b : boxes) {
        for (int v : {b.top, b.bottom, b.left, b.right}) EXPECT_TRUE(v >= 0 && v < 64) << v;
        // At least one row must remain: insets of 20 and 43 leave one of the 64, while 20 and 44
        // leave none.
        EXPECT_LT(b.top + b.bottom, 64);
        EXPECT_LT(b.left + b.right, 64);
    }
}

TEST(DonutsBin, BoxesHugTheBigDonutAsDrawn) {
    const std::vector<Insets> boxes = ReadBoxes();
    const std::vector<picfile::Indexed> frames = Frames("graphics/Donut.gif", 64);
    // Guards the indexing below, and also catches a picture that could not be read, for which
    // Frames returns an empty list.
    ASSERT_EQ(boxes.size(), frames.size());
    for (size_t f = 0; f < frames.size(); ++f) EXPECT_EQ(boxes[f], assetgen::MeasureInsets(frames[f])) << "frame " << f;
}

TEST(DonutsBin, ScaledBoxesHugTheSmallerDonutsWithinTwoPixels) {
    const std::vector<Insets> boxes = ReadBoxes();
    ASSERT_EQ(boxes.size(), 60u);
    // Each factor is the cell size over the big donut's 64: 48 / 64 is 0.75 and 32 / 64 is 0.5. An
    // inset of 10 scales to 7.5 and rounds to 8, while 5 halves to 2.5 and rounds to 2.
    for (const auto& [file, cell, factor] :
         {std::tuple{"graphics/Donut1.gif", 48, 0.75}, std::tuple{"graphics/Donut2.gif", 32, 0.5}}) {
        const std::vector<picfile::Indexed> frames = Frames(file, cell);
        ASSERT_EQ(frames.size(), boxes.size()) << file;
        for (size_t f = 0; f < frames.size(); ++f) {
            const Insets drawn = assetgen::MeasureInsets(frames[f]);
            const Insets& b = boxes[f];
            EXPECT_LE(std::abs(Scaled(b.top, factor) - drawn.top), 2) << file << " frame " << f;
            EXPECT_LE(std::abs(Scaled(b.bottom, factor) - drawn.bottom), 2) << file << " frame " << f;
            EXPECT_LE(std::abs(Scaled(b.left, factor) - drawn.left), 2) << file << " frame " << f;
            EXPECT_LE(std::abs(Scaled(b.right, factor) - drawn.right), 2) << file << " frame " << f;
        }
    }
}

TEST(MeasureInsets, CountsEmptyRowsAndColumnsFromEachEdge) {
    picfile::Indexed frame(8, 6, uint8_t(assetgen::kKeyIndex));
    frame.at(2, 1) = 0;  // black is drawn, not empty
    frame.at(5, 3) = 40;
    // Row 0 is empty above the first pixel and rows 4 and 5 below the second; columns 0 and 1 are
    // empty at the left, 6 and 7 at the right.
    EXPECT_EQ(assetgen::MeasureInsets(frame), (Insets{1, 2, 2, 2}));
    const picfile::Indexed empty(8, 6, uint8_t(assetgen::kKeyIndex));
    // With nothing drawn each inset runs across the whole frame, so opposite insets add up to
    // twice its size.
    EXPECT_EQ(assetgen::MeasureInsets(empty), (Insets{6, 6, 8, 8}));
}

}  // namespace
