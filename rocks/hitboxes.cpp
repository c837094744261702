// SPDX-License-Identifier: GPL-3.0-or-later
// The hit-box table file.
#include "rocks.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number with an optional sign and fraction, rounded to the nearest integer
// with halves to even from its exact digits; false if it is not one or does not fit 16 bits.
bool ConvertField(const char* begin, const char* end, int16_t& value) {
    const char* c = begin;
    bool negative = false;
    if (c != end && (*c == '+' || *c == '-')) negative = *c++ == '-';
    int64_t whole = 0;
    int digits = 0;
    for (; c != end && *c >= '0' && *c <= '9'; ++c, ++digits)
        if (whole <= 100000) whole = whole * 10 + (*c - '0');
    int roundUp = 0;  // -1 below a half, 0 exactly a half, 1 above
    bool anyFraction = false;
    if (c != end && *c == '.') {
        ++c;
        for (; c != end && *c >= '0' && *c <= '9'; ++c, ++digits) {
            const int d = *c - '0';
            if (!anyFraction)
                roundUp = d > 5 ? 1 : d < 5 ? -1 : 0;
            else if (roundUp == 0 && d > 0)
                roundUp = 1;
            anyFraction = true;
        }
    }
    if (digits == 0 || c != end) return false;
    if (anyFraction && (roundUp > 0 || (roundUp == 0 && whole % 2 == 1))) ++whole;
    const int64_t signedValue = negative ? -whole : whole;
    if (signedValue < INT16_MIN || signedValue > INT16_MAX) return false;
    value = int16_t(signedValue);
    return true;
}

// Reads the field at `at`: blanks, the value (perhaps in double quotes), blanks, then a
// comma, a line break (LF, CR or CR LF) or the end. False for an empty or bad field.
bool ReadField(const char*& at, const char* end, int16_t& value) {
    while (at != end && IsBlank(*at)) ++at;
    const char *begin = at, *stop;
    if (at != end && *at == '"') {
        begin = ++at;
        while (at != end && *at != '"') ++at;
        if (at == end) return false;
        stop = at++;
        while (begin != stop && IsBlank(*begin)) ++begin;
        while (stop != begin && IsBlank(stop[-1])) --stop;
        while (at != end && IsBlank(*at)) ++at;
    } else {
        while (at != end && *at != ',' && *at != '\n' && *at != '\r') ++at;
        stop = at;
        while (stop != begin && IsBlank(stop[-1])) --stop;
    }
    if (at != end) {
        if (*at == '\r' && at + 1 != end && at[1] == '\n')
            ++at;
        else if (*at != ',' && *at != '\n' && *at != '\r')
            return false;
        ++at;
    }
    return begin != stop && ConvertField(begin, stop, value);
}

}  // namespace

int ParseHitBoxFields(const char* data, size_t size, int16_t (&fields)[kHitBoxFields]) {
    const char* at = data;
    const char* const end = data + size;
    for (int n = 0; n < kHitBoxFields; ++n) {
        if (at == end || !ReadField(at, end, fields[n])) return n;
    }
    return kHitBoxFields;
}

bool StoreHitBoxes(const char* data, size_t size) {
    int16_t fields[kHitBoxFields];
    const int read = ParseHitBoxFields(data, size, fields);
    // A record is stored only once all four of its fields have been read.
    for (int f = 0; f < kHitFrames && 4 * f + 4 <= read; ++f) {
        for (SpriteState& donut : DonutsBig) {
            donut.HitTop[f] = fields[4 * f];
            donut.HitBottom[f] = fields[4 * f + 1];
            donut.HitLeft[f] = fields[4 * f + 2];
            donut.HitRight[f] = fields[4 * f + 3];
        }
    }
    if (read < kHitBoxFields) return false;

    // The smaller donuts' boxes are scaled from the big one's by their sizes: 48/64 and 32/64.
    const SpriteState& big = DonutsBig[0];
    const double bigSize = kRockKinds[kBigDonutKind].size;
    auto scale = [&big](SpriteState& donut, double factor) {
        for (int f = 0; f < kHitFrames; ++f) {
            donut.HitLeft[f] = RoundToInt16(big.HitLeft[f] * factor);
            donut.HitRight[f] = RoundToInt16(big.HitRight[f] * factor);
            donut.HitTop[f] = RoundToInt16(big.HitTop[f] * factor);
            donut.HitBottom[f] = RoundToInt16(big.HitBottom[f] * factor);
        }
    };
    for (int kind : {kMediumDonutKind, kSmallDonutKind})
        for (int i = 0; i < kRockKinds[kind].count; ++i)
            scale(kRockKinds[kind].rocks[i], kRockKinds[kind].size / bigSize);
    return true;
}

namespace {

// Sixty records of four numbers take a few kilobytes; a larger file is read only this far.
constexpr size_t kMostBytesRead = size_t(1) << 20;

// The start of Donuts.bin, or false when it is not a regular file or cannot be read. A file
// longer than the bound is cut back to its last separator within it, so that no field is
// split: the fields the table needs lie far inside it anyway.
bool ReadHitBoxFile(const std::string& path, std::vector<uint8_t>& content) {
    std::string problem;
    // A byte past the bound tells a longer file from one that ends there.
    if (ReadBoundedFile(path, kMostBytesRead + 1, true, content, problem) != FileRead::Read) return false;
    if (content.size() > kMostBytesRead) {
        content.resize(kMostBytesRead);
        const auto last = std::find_if(content.rbegin(), content.rend(),
                                       [](uint8_t c) { return c == ',' || c == '\r' || c == '\n'; });
        content.resize(size_t(content.rend() - last));
    }
    return true;
}

}  // namespace

void LoadHitBoxes() {
    std::vector<uint8_t> content;
    if (!ReadHitBoxFile(AppPath() + "/Donuts.bin", content) ||
        !StoreHitBoxes(reinterpret_cast<const char*>(content.data()), content.size()))
        MessageBox("Error!", kAppTitle);
}
