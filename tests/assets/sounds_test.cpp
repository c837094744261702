// The five WAV files: format, length and level limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "asset_files.h"

namespace {

struct SoundCase {
    const char* file;
    double seconds;
};
void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.file; }

class SoundFile : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundFile, IsSixteenBitMonoPcmOfTheRightLength) {
    const auto wav = assettest::ReadWav(assettest::BuildPath(GetParam().file));
    ASSERT_TRUE(wav) << GetParam().file;
    EXPECT_EQ(wav->format, 1);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->sampleRate, 22050);
    EXPECT_EQ(wav->bitsPerSample, 16);
    EXPECT_NEAR(double(wav->samples.size()) / 22050, GetParam().seconds, 0.1 * GetParam().seconds);
}

TEST_P(SoundFile, StaysBelowMinusOneDecibelWithoutOffsetOrClicks) {
    const auto wav = assettest::ReadWav(assettest::BuildPath(GetParam().file));
    ASSERT_TRUE(wav && wav->samples.size() > 100);
    const std::vector<int16_t>& s = wav->samples;
    int peak = 0;
    double sum = 0;
    for (int16_t v : s) {
        peak = std::max(peak, std::abs(int(v)));
        sum += v;
    }
    EXPECT_LE(peak, int(32767 * std::pow(10.0, -1.0 / 20)));
    EXPECT_GT(peak, 16000) << "too quiet";
    EXPECT_LT(std::fabs(sum / double(s.size())), 0.002 * 32768) << "DC offset";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LT(std::abs(int(s[i])), 300) << "start " << i;
        EXPECT_LT(std::abs(int(s[s.size() - 1 - i])), 300) << "end " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllSounds, SoundFile,
                         testing::Values(SoundCase{"sound/Laser.wav", 0.2}, SoundCase{"sound/Hit.wav", 0.15},
                                         SoundCase{"sound/Explode.wav", 1.0}, SoundCase{"sound/Hyper.wav", 0.6},
                                         SoundCase{"sound/Fanfare.wav", 1.0}),
                         [](const auto& info) {
                             const std::string file = info.param.file;
                             return file.substr(6, file.find('.') - 6);
                         });

}  // namespace
