// The five WAV files: format, length, loudness and level limits, and the shapes of the
// sounds that overlap in play.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "asset_files.h"

namespace {

constexpr double kRate = 22050;

struct SoundCase {
    const char* file;
    double seconds;
    double loudness;  // A-weighted level of the loudest 100 ms, dB relative to full scale
    double peak;      // the highest the peak may reach, dBFS
};

// The laser and the hit overlap most in play, so they peak lower.
const SoundCase kSounds[] = {
    {"sound/Laser.wav", 0.12, -16, -6}, {"sound/Hit.wav", 0.15, -15, -6},    {"sound/Explode.wav", 1.0, -9, -1},
    {"sound/Hyper.wav", 0.6, -13, -1},  {"sound/Fanfare.wav", 0.9, -11, -1},
};

std::vector<double> Samples(const char* file) {
    const auto wav = assettest::ReadWav(assettest::BuildPath(file));
    std::vector<double> out;
    if (wav)
        for (int16_t v : wav->samples) out.push_back(v / 32768.0);
    return out;
}

void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The standard A-weighting curve as a gain (1 at 1 kHz).
double AWeight(double f) {
    const double f2 = f * f;
    const double ra =
        12194.0 * 12194.0 * f2 * f2 /
        ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    return ra * std::pow(10.0, 2.0 / 20);
}

// The A-weighted mean square of each 100 ms window, taken every 10 ms, loudest first: as dB.
double LoudestTenthOfASecond(const std::vector<double>& s) {
    const size_t window = size_t(0.1 * kRate), hop = size_t(0.01 * kRate), n = 4096;
    double loudest = 0;
    for (size_t start = 0; start + window <= s.size() || start == 0; start += hop) {
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < window && start + i < s.size(); ++i) a[i] = s[start + i];
        Fft(a);
        double energy = 0;
        for (size_t k = 0; k < n; ++k) {
            const double f = double(std::min(k, n - k)) * kRate / double(n);
            energy += std::norm(a[k]) * std::pow(AWeight(f), 2);
        }
        loudest = std::max(loudest, energy / double(n) / double(window));
        if (start + window > s.size()) break;
    }
    return 10 * std::log10(loudest);
}

double PeakDb(const std::vector<double>& s, size_t from = 0) {
    double peak = 1e-9;
    for (size_t i = from; i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
    return 20 * std::log10(peak);
}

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

TEST_P(SoundFile, HasItsLoudnessAndPeakWithoutOffsetOrClicks) {
    const std::vector<double> s = Samples(GetParam().file);
    ASSERT_GT(s.size(), 100u);
    EXPECT_NEAR(LoudestTenthOfASecond(s), GetParam().loudness, 1.5);
    EXPECT_LE(PeakDb(s), GetParam().peak);
    double sum = 0;
    for (double v : s) sum += v;
    EXPECT_LT(std::fabs(sum / double(s.size())), 0.002) << "DC offset";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LT(std::fabs(s[i]), 0.01) << "start " << i;
        EXPECT_LT(std::fabs(s[s.size() - 1 - i]), 0.01) << "end " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllSounds, SoundFile, testing::ValuesIn(kSounds), [](const auto& info) {
    const std::string file = info.param.file;
    return file.substr(6, file.find('.') - 6);
});

// Held fire restarts the laser every 100 ms: it must be silent before then, or each
// restart clicks.
TEST(Laser, IsSilentBeforeHeldFireRestartsIt) {
    const std::vector<double> s = Samples("sound/Laser.wav");
    ASSERT_GT(s.size(), size_t(0.095 * kRate));
    EXPECT_LE(PeakDb(s, size_t(0.095 * kRate)), -40);
}

TEST(Explode, HitsHardestAtOnce) {
    const std::vector<double> s = Samples("sound/Explode.wav");
    ASSERT_FALSE(s.empty());
    size_t loudest = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[loudest])) loudest = i;
    EXPECT_LT(double(loudest) / kRate, 0.010);
}

}  // namespace
