// SPDX-License-Identifier: GPL-3.0-or-later
#include "palette.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// Builds the one indexed palette that the pictures share and matches true colours back to its
// entries. Each ramp is a short list of key colours stretched over a run of consecutive indices,
// laid out after two special entries and the text colours. The same table of ramps gives both the
// palette's contents and the index ranges, so the two agree. Renderers can take a smooth colour
// from a ramp, then let a colour set pick the closest entry among the ramps they allow.
struct RampKeys {
    int count;
    std::vector<Vec3> keys;  // evenly spaced from t = 0 (darkest) to t = 1 (lightest)
};

// Rows are looked up by the Ramp value, so their order must follow the enum. The counts add up to
// 246, filling indices 9 to 254; a uint8_t index leaves room for just one more. Changing a count
// moves the ramps after it.
const std::array<RampKeys, size_t(Ramp::Count)>& AllRamps() {
    static const std::array<RampKeys, size_t(Ramp::Count)> ramps = {{
        {26, {{38, 18, 8}, {110, 58, 22}, {178, 104, 45}, {222, 160, 88}, {246, 214, 160}}},    // dough
        {26, {{62, 12, 32}, {150, 40, 85}, {226, 96, 150}, {250, 162, 202}, {255, 232, 244}}},  // icing
        {3, {{150, 110, 0}, {255, 214, 36}, {255, 250, 190}}},                                  // sprinkles
        {3, {{24, 60, 170}, {66, 134, 255}, {192, 222, 255}}},
        {3, {{20, 110, 36}, {70, 210, 80}, {204, 255, 204}}},
        {3, {{150, 150, 160}, {226, 226, 234}, {252, 250, 242}}},
        {3, {{170, 64, 0}, {255, 132, 28}, {255, 212, 152}}},
        // The rocks' darkest shades stay clear of black, so their shadowed sides read.
        {19, {{54, 51, 47}, {104, 97, 88}, {156, 146, 132}, {208, 200, 186}, {240, 236, 226}}},  // rocks
        {19, {{76, 46, 42}, {132, 80, 68}, {182, 114, 98}, {220, 162, 146}, {244, 212, 200}}},
        {19, {{54, 62, 76}, {98, 110, 132}, {142, 156, 178}, {190, 204, 222}, {230, 238, 248}}},
        {19, {{68, 56, 28}, {120, 98, 48}, {180, 150, 80}, {222, 198, 130}, {246, 232, 188}}},
        {14, {{10, 12, 60}, {40, 58, 182}, {88, 126, 250}, {172, 196, 255}, {236, 242, 255}}},  // ship 1
        {6, {{0, 78, 90}, {40, 220, 232}, {202, 255, 255}}},
        {14, {{8, 30, 4}, {42, 112, 14}, {112, 198, 40}, {198, 246, 122}, {242, 255, 222}}},  // ship 2
        {6, {{92, 60, 0}, {242, 190, 30}, {255, 246, 172}}},
        {5, {{72, 76, 84}, {150, 156, 166}, {238, 242, 248}}},                // the ships' debris
        {8, {{6, 10, 26}, {40, 60, 112}, {122, 172, 232}, {216, 236, 252}}},  // canopy
        {26,
         {{60, 8, 4}, {130, 20, 6}, {205, 50, 10}, {246, 112, 20}, {255, 190, 52}, {255, 240, 150}, {255, 255, 240}}},
        {8, {{34, 28, 24}, {62, 54, 48}, {96, 86, 76}, {132, 122, 110}, {166, 158, 146}}},  // smoke
        {12, {{124, 50, 0}, {232, 122, 10}, {255, 202, 42}, {255, 248, 192}}},              // title
        {4, {{12, 8, 42}, {86, 76, 172}}},
    }};
    return ramps;
}

// With five keys, t = 0.6 scales to 2.4, which is 0.4 of the way from key 2 to key 3, counting
// from zero.
Vec3 KeyColour(const RampKeys& ramp, float t) {
    const float scaled = Clamp01(t) * float(ramp.keys.size() - 1);
    // At t = 1 the cap picks the last pair with a fraction of 1, giving the last key without
    // reading past the end. A ramp therefore needs at least two keys.
    const size_t low = std::min(size_t(scaled), ramp.keys.size() - 2);
    return Lerp(ramp.keys[low], ramp.keys[low + 1], scaled - float(low));
}

uint8_t ToByte(float v) { return uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, v)))); }

// Runs inside GamePalette's static initialiser, so it must not call GamePalette or build a
// ColourSet, which would enter that initialiser again.
picfile::Palette BuildPalette() {
    picfile::Palette palette{};
    palette[kClearIndex] = {0, 0, 0};
    palette[kKeyIndex] = {255, 0, 255};
    for (size_t i = 0; i < TextColours().size(); ++i) palette[2 + i] = TextColours()[i];
    for (int r = 0; r < int(Ramp::Count); ++r) {
        const RampRange range = RangeOf(Ramp(r));
        for (int i = 0; i < range.count; ++i) {
            // Spreads the shades from t = 0 to t = 1 inclusive, which needs a count of at least 2.
            const Vec3 c = KeyColour(AllRamps()[size_t(r)], float(i) / float(range.count - 1));
            palette[size_t(range.first + i)] = {ToByte(c.x), ToByte(c.y), ToByte(c.z)};
        }
    }
    // Set after the ramps, so this entry would win if a ramp ever grew into its index.
    palette[kFadeProofIndex] = {0, 128, 128};
    return palette;
}

}  // namespace

// The number of colours here decides where the ramps start: 2 + 7 = 9.
const std::array<picfile::Rgb, 7>& TextColours() {
    static const std::array<picfile::Rgb, 7> colours = {
        {{149, 248, 153}, {255, 255, 255}, {56, 78, 56}, {255, 50, 50}, {255, 50, 100}, {51, 153, 1}, {136, 143, 172}}};
    return colours;
}

const picfile::Palette& GamePalette() {
    static const picfile::Palette palette = BuildPalette();
    return palette;
}

// Sums the counts of the ramps before this one: the second starts at 9 + 26 = 35.
RampRange RangeOf(Ramp ramp) {
    int first = 2 + int(TextColours().size());
    for (int r = 0; r < int(ramp); ++r) first += AllRamps()[size_t(r)].count;
    return {first, AllRamps()[size_t(ramp)].count};
}

// Gives the blended colour before any rounding to a shade in the palette.
Vec3 RampColour(Ramp ramp, float t) { return KeyColour(AllRamps()[size_t(ramp)], t); }

ColourSet::ColourSet(std::initializer_list<Ramp> ramps) {
    for (Ramp ramp : ramps) {
        const RampRange range = RangeOf(ramp);
        for (int i = range.first; i < range.first + range.count; ++i) {
            // Read back from the palette, so distances are measured to the rounded colours that
            // will be shown. The two vectors grow together, and a position means the same entry in
            // both.
            const picfile::Rgb c = GamePalette()[size_t(i)];
            indices_.push_back(uint8_t(i));
            colours_.push_back({float(c.r), float(c.g), float(c.b)});
        }
    }
}

// The set must hold at least one ramp, as an empty one has no index to return.
uint8_t ColourSet::Nearest(Vec3 colour) const {
    // Weighted RGB distance: the eye is most sensitive to green, least to blue.
    size_t best = 0;
    float bestDistance = 1e30f;
    for (size_t i = 0; i < colours_.size(); ++i) {
        const Vec3 d = colour - colours_[i];
        // An error of 10 costs 300 in red, 400 in green and 200 in blue. The root is left out,
        // since it would not change which is smallest.
        const float distance = 3 * d.x * d.x + 4 * d.y * d.y + 2 * d.z * d.z;
        // Strictly less, so on a tie the entry added first wins and the order of the ramps
        // matters.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return indices_[best];
}

}  // namespace assetgen
