// SPDX-License-Identifier: GPL-3.0-or-later
// The five WAV files: format, length, loudness and level limits, and the shapes of the
// sounds that overlap in play.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "asset_files.h"

namespace {

constexpr double kRate = 22050;
// The SDL host limits its output mix to this (hosts/sdl/sound.cpp); one sound alone stays
// under it, so the limiter leaves it alone.
constexpr double kLimiterCeilingDb = -1;

struct SoundCase {
    const char* file;
    double seconds;
    double loudness;  // A-weighted level of the loudest 100 ms, dB relative to full scale
    double peak;      // the highest the true peak may reach, dBTP
};
void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.file; }

// The levels keep the sounds in proportion (the laser 3.4 dB under the hit, the explosion
// loudest), loud enough that busy play integrates to -16.5 LUFS, and each under the SDL
// host's limiter.
const SoundCase kSounds[] = {
    {"sound/Laser.wav", 0.12, -25.5, -13.5},  {"sound/Hit.wav", 0.26, -22.1, -9},
    {"sound/Explode.wav", 1.2, -15.8, -5.5},  {"sound/Hyper.wav", 0.6, -18.6, -10},
    {"sound/Fanfare.wav", 1.15, -16.6, -7.5},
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

// The mean square of s[from, from + length), as dB relative to full scale.
double LevelDb(const std::vector<double>& s, size_t from, size_t length) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < from + length && i < s.size(); ++i, ++n) sum += s[i] * s[i];
    return 10 * std::log10(std::max(sum / double(std::max<size_t>(n, 1)), 1e-12));
}

// The level of each 5 ms piece, the loudest first found.
struct Envelope {
    std::vector<double> db;
    double loudest = -120;
};
Envelope EnvelopeOf(const std::vector<double>& s) {
    Envelope e;
    const size_t piece = size_t(0.005 * kRate);
    for (size_t from = 0; from < s.size(); from += piece) {
        e.db.push_back(LevelDb(s, from, piece));
        e.loudest = std::max(e.loudest, e.db.back());
    }
    return e;
}
double EnvelopeAt(const Envelope& e, double seconds) {
    return e.db[std::min(e.db.size() - 1, size_t(seconds / 0.005))];
}

// The share of the energy between two frequencies, in dB.
double BandShareDb(const std::vector<double>& s, double low, double high) {
    size_t n = 1;
    while (n < s.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < s.size(); ++i) a[i] = s[i];
    Fft(a);
    double band = 0, total = 0;
    for (size_t k = 1; k < n / 2; ++k) {
        const double f = double(k) * kRate / double(n), e = std::norm(a[k]);
        total += e;
        if (f >= low && f < high) band += e;
    }
    return 10 * std::log10(band / total);
}

// The sound four times oversampled, band-limited: what a resampler makes of it.
std::vector<double> Oversampled(const std::vector<double>& s) {
    size_t n = 1;
    while (n < s.size()) n <<= 1;
    std::vector<std::complex<double>> a(n), b(4 * n);
    for (size_t i = 0; i < s.size(); ++i) a[i] = s[i];
    Fft(a);
    b[0] = a[0];
    for (size_t k = 1; k < n / 2; ++k) b[k] = a[k], b[4 * n - k] = a[n - k];
    for (auto& v : b) v = std::conj(v);  // the inverse transform, through the forward one
    Fft(b);
    std::vector<double> out(4 * s.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = b[i].real() / double(n);
    return out;
}

// The peak between the samples too, as dBTP.
double TruePeakDb(const std::vector<double>& s) { return PeakDb(Oversampled(s)); }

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
    std::printf("%s: loudest 100 ms %.1f dBFS A-weighted, true peak %.1f dBTP\n", GetParam().file,
                LoudestTenthOfASecond(s), TruePeakDb(s));
    EXPECT_NEAR(LoudestTenthOfASecond(s), GetParam().loudness, 1.5);
    EXPECT_LE(TruePeakDb(s), std::min(GetParam().peak, kLimiterCeilingDb));
    double sum = 0;
    for (double v : s) sum += v;
    EXPECT_LT(std::fabs(sum / double(s.size())), 0.002) << "DC offset";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LT(std::fabs(s[i]), 0.01) << "start " << i;
        EXPECT_LT(std::fabs(s[s.size() - 1 - i]), 0.01) << "end " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllSounds, SoundFile, testing::ValuesIn(kSounds), [](const auto& test) {
    const std::string file = test.param.file;
    return file.substr(6, file.find('.') - 6);
});

// Two lasers, two hits and an explosion started within 50 ms of each other (at 10 ms
// steps, as the frames and the mixer's buffers start them), all centred: the busiest moment
// of play. The SDL host's limiter holds its output at -1 dBFS; here it turns the sum down by
// 3 dB at most, between the samples too.
TEST(Mix, TheBusyMomentNeedsAtMostThreeDecibelsOfLimiting) {
    const std::vector<double> laser = Oversampled(Samples("sound/Laser.wav")),
                              hit = Oversampled(Samples("sound/Hit.wav")),
                              boom = Oversampled(Samples("sound/Explode.wav"));
    ASSERT_FALSE(laser.empty() || hit.empty() || boom.empty());
    const size_t step = size_t(0.01 * 4 * kRate), length = 5 * step + std::max(laser.size(), hit.size());
    // Each sound started at each step, and each pair of the same sound at every two steps.
    const auto startedAt = [&](const std::vector<double>& s, size_t at) {
        std::vector<double> out(length);
        for (size_t i = 0; i < s.size() && at + i < length; ++i) out[at + i] = s[i];
        return out;
    };
    const auto pairs = [&](const std::vector<double>& s) {
        std::vector<std::vector<double>> out;
        for (size_t a = 0; a <= 5; ++a)
            for (size_t b = a; b <= 5; ++b) {
                std::vector<double> two = startedAt(s, a * step), second = startedAt(s, b * step);
                for (size_t i = 0; i < length; ++i) two[i] += second[i];
                out.push_back(std::move(two));
            }
        return out;
    };
    const std::vector<std::vector<double>> lasers = pairs(laser), hits = pairs(hit);
    double loudest = 0;
    for (size_t b = 0; b <= 5; ++b) {
        const std::vector<double> explosion = startedAt(boom, b * step);
        for (const std::vector<double>& l : lasers)
            for (const std::vector<double>& h : hits)
                for (size_t i = 0; i < length; ++i) loudest = std::max(loudest, std::fabs(explosion[i] + l[i] + h[i]));
    }
    const double limiting = 20 * std::log10(loudest) - kLimiterCeilingDb;
    std::printf("the busiest moment peaks at %.2f dBFS: %.2f dB of limiting\n", 20 * std::log10(loudest), limiting);
    EXPECT_LE(limiting, 3.0);
}

// The power-weighted mean frequency of s[from, from + length), Hann-windowed.
double SpectralCentroidHz(const std::vector<double>& s, size_t from, size_t length) {
    const size_t n = 4096;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < length && from + i < s.size(); ++i)
        a[i] = s[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(length)));
    Fft(a);
    double weighted = 0, total = 0;
    for (size_t k = 1; k < n / 2; ++k) {
        weighted += double(k) * kRate / double(n) * std::norm(a[k]);
        total += std::norm(a[k]);
    }
    return weighted / total;
}

// The laser bites at once, bright, then dies fast: held fire restarts it every 100 ms, and
// it must be silent long before, or each restart clicks and a stream of shots tires the ear.
TEST(Laser, BitesBrightAndDiesFast) {
    const std::vector<double> s = Samples("sound/Laser.wav");
    ASSERT_GT(s.size(), size_t(0.095 * kRate));
    const double centroid = SpectralCentroidHz(s, 0, size_t(0.015 * kRate));
    std::printf("the first 15 ms centred at %.0f Hz\n", centroid);
    EXPECT_GE(centroid, 1500);
    EXPECT_LE(PeakDb(s, size_t(0.095 * kRate)), -40);
    const Envelope e = EnvelopeOf(s);
    for (double t = 0.06; t < double(s.size()) / kRate; t += 0.005)
        EXPECT_LE(EnvelopeAt(e, t), e.loudest - 40) << "at " << t << " s";
}

// A hit rewards: clearly louder than the shot that made it, dying away rather than cut.
TEST(Hit, StandsAboveTheLaserAndDiesAway) {
    const std::vector<double> s = Samples("sound/Hit.wav");
    ASSERT_GT(s.size(), size_t(0.2 * kRate));
    EXPECT_GE(LoudestTenthOfASecond(s) - LoudestTenthOfASecond(Samples("sound/Laser.wav")), 3);
    const Envelope e = EnvelopeOf(s);
    EXPECT_GE(EnvelopeAt(e, 0.15), e.loudest - 45) << "still heard at 150 ms";
    EXPECT_LE(LevelDb(s, s.size() - size_t(0.02 * kRate), size_t(0.02 * kRate)), e.loudest - 50) << "cut off";
}

// The peak of each 100 ms from `from` on, as dBFS, the last one ending at the sound's end.
std::vector<double> TenthPeaksDb(const std::vector<double>& s, double from) {
    std::vector<double> peaks;
    const size_t length = size_t(0.1 * kRate);
    for (size_t at = size_t(from * kRate); at < s.size(); at += length) {
        double peak = 1e-9;
        for (size_t i = at; i < std::min(at + length, s.size()); ++i) peak = std::max(peak, std::fabs(s[i]));
        peaks.push_back(20 * std::log10(peak));
    }
    return peaks;
}

TEST(Explode, HitsHardestAtOnceThenRumblesCracklesAndFades) {
    const std::vector<double> s = Samples("sound/Explode.wav");
    ASSERT_GT(s.size(), size_t(1.1 * kRate));
    size_t loudest = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[loudest])) loudest = i;
    EXPECT_LT(double(loudest) / kRate, 0.010);
    const Envelope e = EnvelopeOf(s);
    EXPECT_GE(LevelDb(s, size_t(0.475 * kRate), size_t(0.05 * kRate)), e.loudest - 20) << "at 0.5 s";
    // Crackle: in every tenth of a second from 0.5 s on, clicks stand far out of the roar.
    for (double t = 0.5; t + 0.2 < double(s.size()) / kRate; t += 0.1) {
        const size_t from = size_t(t * kRate), length = size_t(0.1 * kRate);
        const double rms = std::pow(10.0, LevelDb(s, from, length) / 20);
        double peak = 0;
        for (size_t i = from; i < from + length; ++i) peak = std::max(peak, std::fabs(s[i]));
        EXPECT_GE(peak / rms, 5) << "at " << t << " s";
    }
    // ...and it dies away with the roar: every tenth's peak under the last, 15 dB down by the
    // end, and nothing heard after 1 s.
    const std::vector<double> peaks = TenthPeaksDb(s, 0.5);
    for (size_t i = 1; i < peaks.size(); ++i)
        EXPECT_LT(peaks[i], std::max(peaks[i - 1], -70.0)) << "tenth " << i << " from 0.5 s";
    EXPECT_LE(peaks.back(), peaks.front() - 15);
    EXPECT_LE(PeakDb(s, size_t(1.0 * kRate)), -40);
    std::printf("the peaks of each 100 ms from 0.5 s: %.1f dBFS to %.1f; after 1 s at most %.1f dBFS\n", peaks.front(),
                peaks.back(), PeakDb(s, size_t(1.0 * kRate)));
    EXPECT_GE(BandShareDb(s, 150, 11025), -2) << "the body small speakers play";
}

// The spectrum of a stretch (Hann window), each bin's power relative to the strongest.
struct Spectrum {
    std::vector<double> db;
    double binHz = 0;

    // The strongest partial within 2 % of `hz`.
    double At(double hz) const {
        double near = -300;
        for (size_t k = 1; k < db.size(); ++k)
            if (std::fabs(double(k) * binHz - hz) < 0.02 * hz) near = std::max(near, db[k]);
        return near;
    }
    // The lowest partial within 10 dB of the strongest: the fundamental of the lowest voice.
    double LowestPartialHz() const {
        for (size_t k = 2; k + 1 < db.size(); ++k)
            if (db[k] > -10 && db[k] >= db[k - 1] && db[k] >= db[k + 1]) return double(k) * binHz;
        return 0;
    }
};
Spectrum SpectrumOf(const std::vector<double>& s, double from, double to) {
    const size_t first = size_t(from * kRate), length = size_t((to - from) * kRate), n = 16384;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < length && first + i < s.size(); ++i)
        a[i] = s[first + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(length)));
    Fft(a);
    Spectrum out{std::vector<double>(n / 2), kRate / double(n)};
    double strongest = 1e-30;
    for (size_t k = 1; k < n / 2; ++k) strongest = std::max(strongest, std::norm(a[k]));
    for (size_t k = 1; k < n / 2; ++k) out.db[k] = 10 * std::log10(std::max(std::norm(a[k]), 1e-30) / strongest);
    return out;
}

// Each quick note has a second voice a third or a fifth above it (partials no single
// sawtooth has), and the held note is a major chord.
TEST(Fanfare, HasTwoVoicesAndEndsOnAChord) {
    const std::vector<double> s = Samples("sound/Fanfare.wav");
    ASSERT_GT(s.size(), size_t(1.0 * kRate));
    for (double start : {0.0, 0.12, 0.24}) {
        const Spectrum note = SpectrumOf(s, start + 0.01, start + 0.09);
        const double f = note.LowestPartialHz();
        ASSERT_GT(f, 0) << start;
        const double other = std::max({note.At(f * 1.19), note.At(f * 1.26), note.At(f * 1.5)});
        EXPECT_GE(other, -20) << "note at " << start << " s, " << f << " Hz";
    }
    const Spectrum held = SpectrumOf(s, 0.5, 0.8);
    const double f = held.LowestPartialHz();
    ASSERT_GT(f, 0);
    EXPECT_GE(held.At(f * 1.26), -20) << "the major third over " << f << " Hz";
    EXPECT_GE(held.At(f * 1.5), -20) << "the fifth over " << f << " Hz";
}

}  // namespace
