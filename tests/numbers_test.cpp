// SPDX-License-Identifier: GPL-3.0-or-later
// The number rules the whole game leans on: rounding, the random source, tick
// differences and the HUD's number patterns.
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Rounding, NearestWithHalvesToEven) {
    const struct {
        // A value exactly between two integers goes to the even one. The long literals are the
        // doubles next to 2.5 on either side, so they must not count as ties. 1e15 + 0.5 is still
        // exact in a double and ties down to the even 1e15.
        double value, rounded;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999999999999996, 2},
        {2.5000000000000004, 3},
        {-7.25, -7},
        {361.5, 362},
        {622.5, 622},
        {621.5, 622},
        {1e15 + 0.5, 1e15},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(Rounding, IntoWidthsRaisesOverflowOutsideThem) {
    // The limit applies to the rounded value: -32768.5 ties to the even -32768 and fits, while
    // 32767.5 below ties to 32768 and overflows.
    EXPECT_EQ(RoundToInt16(32767.4), 32767);
    EXPECT_EQ(RoundToInt16(-32768.5), -32768);
    EXPECT_EQ(RoundToInt32(2147483647.0), 2147483647);
    for (double outside : {32767.5, -32769.0, 1e300, std::nan("")})
        EXPECT_EQ(support::ErrorCode([&] { RoundToInt16(outside); }), ERR_OVERFLOW) << outside;
    EXPECT_EQ(support::ErrorCode([] { RoundToInt32(2147483647.5); }), ERR_OVERFLOW);
}

TEST(Random, UniformInUnitIntervalAndRepeatableFromItsSeed) {
    Randomize(42);
    double sum = 0, low = 1, high = 0;
    std::vector<double> first;
    for (int i = 0; i < 100000; ++i) {
        const double r = Rnd();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        if (i < 10) first.push_back(r);
        sum += r;
        low = std::min(low, r);
        high = std::max(high, r);
    }
    // The mean of 100000 uniform draws has a standard deviation near 0.0009, so 0.01 is a wide
    // margin.
    EXPECT_NEAR(sum / 100000, 0.5, 0.01);
    EXPECT_LT(low, 0.001);
    EXPECT_GT(high, 0.999);
    // Seeding again must restart the sequence from its first draw, however many were taken since,
    // and give bit-identical values.
    Randomize(42);
    for (double r : first) EXPECT_EQ(Rnd(), r);
}

TEST(Ticks, DifferencesWrapLikeTheClock) {
    EXPECT_EQ(TickDiff(1019, 1000), 19);
    EXPECT_EQ(TickDiff(1000, 1019), -19);
    // The later tick has wrapped: 4 steps reach INT32_MAX, 1 more reaches INT32_MIN and 5 more the
    // end, 10 in all. A plain signed subtraction would overflow here.
    EXPECT_EQ(TickDiff(INT32_MIN + 5, INT32_MAX - 4), 10);
}

TEST(HudPatterns, ScoreGroupsDigitsAndPrintsNothingForZero) {
    const struct {
        int32_t score;
        const char* text;
    } cases[] = {{0, ""},
                 {7, "7"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1234567, "1,234,567"},
                 {2147483647, "2,147,483,647"},
                 {-1500, "-1,500"},
                 {INT32_MIN, "-2,147,483,648"}};
    // INT32_MIN is the hard case, as its magnitude does not fit in an int32_t.
    for (const auto& c : cases) EXPECT_EQ(FormatScore(c.score), c.text) << c.score;
}

TEST(HudPatterns, TimeRoundsToTenthsAndDropsAZeroTenth) {
    const struct {
        int32_t milliseconds;
        const char* text;
    } cases[] = {{12340, "12.3"}, {5000, "5."}, {4960, "5."},        {3960, "4."},  {500, ".5"},
                 {20, "."},       {49, "."},    {50, ".1"},          {150, ".1"},   {250, ".2"},
                 {350, ".3"},     {0, "."},     {3276700, "3276.7"}, {-500, "-.5"}, {-50, "-.1"}};
    // The odd-looking halves agree with seconds held in a double: 0.05 lies just above its decimal
    // value and gives .1, 0.15 and 0.35 lie just below and give .1 and .3, and 0.25 is a true tie
    // that goes to the even .2.
    for (const auto& c : cases) EXPECT_EQ(FormatTenths(TimeLineTenths(c.milliseconds)), c.text) << c.milliseconds;
    // The statistics' level time rounds the milliseconds / 100 instead: 50 and 150 are ties.
    EXPECT_EQ(LevelTenths(50), 0);
    EXPECT_EQ(LevelTenths(150), 2);
}

TEST(Rounding, SumsAndDifferencesRoundFromTheExactValue) {
    const float justAboveHalf = std::nextafter(0.5f, 1.0f);
    // In single precision 480 - Y would be 479.5 and then 480.
    EXPECT_EQ(float(480 - justAboveHalf), 479.5f);
    EXPECT_EQ(RoundDifference(480, justAboveHalf), 479);
    const struct {
        // Rounding comes after the addition: 2.5 - 1 is 1.5 and gives 2, where rounding 2.5 first
        // would give 1.
        float value;
        int32_t addend, sum;
    } sums[] = {
        {0.5f, 0, 0},
        {1.5f, 0, 2},
        {-10.5f, 63, 52},
        {-10.5f, 64, 54},
        {2.5f, -1, 2},
        {justAboveHalf, 0, 1},
        {-justAboveHalf, 0, -1},
        {std::nextafter(-0.5f, 0.0f), 0, 0},
        {638.5f, 0, 638},
        {639.5f, 0, 640},
        {1e9f, 1000000000, 2000000000},
    };
    for (const auto& c : sums) EXPECT_EQ(RoundSum(c.value, c.addend), c.sum) << c.value << " + " << c.addend;
    EXPECT_EQ(RoundDifference(640, 638.5f), 2);
    EXPECT_EQ(RoundDifference(640, 639.5f), 0);
    EXPECT_THROW(RoundSum(3e9f, 0), PlatformError);
    EXPECT_THROW(RoundSum(std::nanf(""), 1), PlatformError);
}

TEST(Rounding, ProductsRoundFromTheExactValue) {
    EXPECT_EQ(RoundProduct(0.5, 59), 30);  // 29.5
    EXPECT_EQ(RoundProduct(0.75, 2), 2);   // 1.5
    EXPECT_EQ(RoundProduct(0.625, 4), 2);  // 2.5
    EXPECT_EQ(RoundProduct(0.99999, 640), 640);
    // A draw whose exact product with 640 lies just below 301.5; the product rounded to a
    // double is 301.5, which would round to 302.
    const double r = std::ldexp(double(((603ULL << 45) - 1) / 5), -53);
    // The division by 5 is exact, so r * 640 is really 301.5 - 2^-46. That is a quarter of the
    // spacing of doubles there, so the plain product lands on 301.5; this check proves the case
    // still tests what it should.
    ASSERT_EQ(r * 640, 301.5);
    EXPECT_EQ(RoundProduct(r, 640), 301);
    EXPECT_EQ(RoundProduct(-r, 640), -301);
}
