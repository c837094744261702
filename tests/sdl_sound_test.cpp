// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's sound: the pan law as mixer gains, the output's peak limiter, a panned
// voice measured in the output of SDL's disk audio driver (before and after a restart), and
// the game without a sound device, with and without --nosound.
#include "sdl_host.h"
#include "support.h"
#include "wave.h"

#include <SDL_mixer.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

TEST(PanGains, TheFarSideIsAttenuatedByHundredthsOfADecibel) {
    // Pan is in hundredths of a decibel and its sign picks the quieter side: negative lowers the
    // right gain, positive the left, while the other stays at 255. The lowered gain is 255 x
    // 10^(-|pan| / 2000), rounded: -960 gives 255 x 0.331 = 84.4, so 84. At 10000 either way it
    // rounds to 0, and values beyond stay there.
    const struct {
        int32_t pan;
        int left, right;
    } cases[] = {
        {0, 255, 255},    {-960, 255, 84},  {960, 84, 255},   {900, 90, 255},  {-1080, 255, 74}, {1, 255, 255},
        {-600, 255, 128}, {-2000, 255, 26}, {-10000, 255, 0}, {10000, 0, 255}, {-20000, 255, 0},
    };
    for (const auto& c : cases) {
        const host::sdl::PanGains g = host::sdl::GainsOfPan(c.pan);
        EXPECT_EQ(int(g.left), c.left) << c.pan;
        EXPECT_EQ(int(g.right), c.right) << c.pan;
    }
}

// At 44100 Hz one period of the 441 Hz sine is exactly 100 samples, and the 12000 peak stays well
// inside 16 bits.
std::vector<int16_t> Tone(int frames, int rate) {
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) samples[size_t(i)] = int16_t(12000 * std::sin(2 * M_PI * 441.0 * i / rate));
    return samples;
}

// Root of the summed squares of one window, not divided by the sample count, so only ratios
// between the two sides mean anything.
struct Levels {
    double left = 0, right = 0;
};

// Plays a 0.3 s tone panned at -960 through the disk driver, restarts it 0.15 s in and
// lets it finish; returns the levels of every 10 ms of the written output that sounds.
std::vector<Levels> PlayThroughDisk(const std::string& file, int& rate, int& channels) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::string error;
    if (!host::sdl::OpenSound(error)) {
        ADD_FAILURE() << error;
        return {};
    }
    int frequency = 0, count = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &count);
    rate = frequency;
    channels = count;
    host::SoundClip clip;
    const std::string wav = fixture::WavBytes(1, 44100, Tone(13230, 44100));
    EXPECT_TRUE(DecodeWave(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), clip.wave, error)) << error;
    EXPECT_TRUE(host::sdl::PrepareClip(clip));
    const int voice = host::sdl::NewVoice();
    host::sdl::RewindVoice(voice);
    host::sdl::SetVoicePan(voice, -960);
    host::sdl::PlayVoice(voice, clip);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The recipe again: rewind, the pan set once more, play.
    host::sdl::RewindVoice(voice);
    host::sdl::SetVoicePan(voice, -960);
    host::sdl::PlayVoice(voice, clip);
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    host::sdl::FreeVoice(voice);
    host::sdl::FreeClip(clip);
    host::sdl::CloseSound();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    // The disk driver writes the mixer's own format: floats.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    std::vector<Levels> windows;
    const size_t window = size_t(rate / 100) * 2;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        Levels l;
        for (size_t i = start; i < start + window; i += 2) {
            l.left += double(samples[i]) * samples[i];
            l.right += double(samples[i + 1]) * samples[i + 1];
        }
        if (l.left > 0.003 * 0.003 * double(window / 2)) windows.push_back({std::sqrt(l.left), std::sqrt(l.right)});
    }
    return windows;
}

TEST(DiskAudio, APannedVoiceKeepsThePanLawBeforeAndAfterItsRestart) {
    const std::string folder = fixture::NewFolder("diskaudio");
    int rate = 0, channels = 0;
    const std::vector<Levels> sounding = PlayThroughDisk(folder + "/out.raw", rate, channels);
    EXPECT_EQ(channels, 2);
    // Longer than the tone itself: the restart's part is in the output too.
    EXPECT_GT(sounding.size(), 33u);
    // -960 is -9.6 dB; the whole-number gains give 20 x log10(84 / 255) = -9.65, well within the
    // tolerance. Checking each window catches a pan lost at the restart.
    for (size_t i = 0; i < sounding.size(); ++i)
        EXPECT_NEAR(20 * std::log10(sounding[i].right / sounding[i].left), -9.6, 0.5) << "window " << i;
    std::printf("disk audio at %d Hz: %zu sounding 10 ms windows, right side %.2f dB below the left\n", rate,
                sounding.size(), sounding.empty() ? 0.0 : 20 * std::log10(sounding[0].left / sounding[0].right));
}

// A stereo buffer of `frames` frames: a 1 kHz tone at `level` (full scale 1) from `from` on.
std::vector<float> ToneBurst(int frames, int from, float level) {
    std::vector<float> out(size_t(2 * frames));
    for (int i = from; i < frames; ++i)
        out[size_t(2 * i)] = out[size_t(2 * i + 1)] = level * float(std::sin(2 * M_PI * 1000.0 * (i - from) / 44100));
    return out;
}

// The limiter in 512-frame buffers, as the mixer runs it.
std::vector<float> Limited(std::vector<float> samples) {
    host::sdl::OutputLimiter limiter;
    for (size_t at = 0; at < samples.size(); at += 1024)
        host::sdl::LimitOutput(limiter, samples.data() + at, int(std::min<size_t>(1024, samples.size() - at) / 2), 2,
                               44100);
    return samples;
}

TEST(OutputLimiter, LeavesAMixUnderTheCeilingAsItIs) {
    const std::vector<float> quiet = ToneBurst(4096, 100, 0.89f);
    EXPECT_EQ(Limited(quiet), quiet);
}

// A tone 6 dB over the ceiling, starting inside a buffer and at a buffer's start (where the
// last buffer could not see it coming): the output stays under the ceiling, the gain is what
// the peaks need and no less, and it changes smoothly from one sample to the next (nothing
// is clipped), except at the unforeseen start.
TEST(OutputLimiter, LowersTheGainJustEnoughAndThenLetsItBackUp) {
    for (const int from : {300, 512}) {
        // The tone for 4096 frames, then a steady 0.5 for 0.4 s: the release.
        constexpr int kToneEnd = 4096, kEnd = kToneEnd + 17640;
        std::vector<float> in = ToneBurst(kEnd, from, 1.78f);
        std::fill(in.begin() + 2 * kToneEnd, in.end(), 0.5f);
        const std::vector<float> out = Limited(in);
        float peak = 0, previousGain = 1, biggestStep = 0;
        for (int i = 0; i < kToneEnd; ++i) {
            peak = std::max(peak, std::fabs(out[size_t(2 * i)]));
            if (std::fabs(in[size_t(2 * i)]) < 0.2f) continue;
            const float gain = out[size_t(2 * i)] / in[size_t(2 * i)];
            if (i > from + 2) biggestStep = std::max(biggestStep, std::fabs(gain - previousGain));
            previousGain = gain;
        }
        EXPECT_LE(peak, host::sdl::kOutputCeiling) << from;
        EXPECT_GE(peak, 0.999f * host::sdl::kOutputCeiling) << from;
        EXPECT_LT(biggestStep, 0.01f) << from;  // the steepest attack: to half in 1.5 ms
        EXPECT_LT(out[2 * kToneEnd] / 0.5f, 0.6f) << "no jump back after the tone";
        EXPECT_GT(out[2 * (kEnd - 1)] / 0.5f, 0.999f) << "released after 0.4 s";
    }
}

TEST(NoSoundDevice, TheGameEndsWithTheSoundMessageUnlessNosoundIsGiven) {
    const std::string folder = fixture::NewFolder("nodevice");
    fixture::WriteDataFolder(folder);
    const std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=nosuchdriver"};
    const auto without = support::RunGameWithMessage({"--data", folder, "--frames", "3"}, environment);
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.err.find("Unable to create Direct Sound object.\nCheck to ensure that a sound card is "
                               "installed and working properly.\n"),
              std::string::npos)
        << without.err;
    const auto with = support::RunGame(
        {"--nosound", "--data", folder, "--frames", "3", "--dump", folder + "/dump.json"}, environment);
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(support::ReadJson(folder + "/dump.json")["frames"], 3);
}

}  // namespace
