// SPDX-License-Identifier: GPL-3.0-or-later
// What a player hears: busy two-player play, recorded on the headless host with the
// generated sounds and replayed at its pace on the SDL host, whose mix SDL's disk audio
// driver writes to a file. Its loudness (ITU-R BS.1770, through libebur128) and its peak.
#include "support.h"

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sound log of the recorded run, counted by buffer name without its index.
std::map<std::string, int> SoundsPlayed(const std::string& log, int& lasersOfPlayer2) {
    std::map<std::string, int> counts;
    std::istringstream lines(log);
    std::string ms, buffer, pan;
    while (lines >> ms >> buffer >> pan) {
        lasersOfPlayer2 += buffer == "dsbLaser(1)";
        ++counts[buffer.substr(0, buffer.find('('))];
    }
    return counts;
}

TEST(Output, BusyPlayIsLoudAndStaysUnderTheCeiling) {
    const std::string folder = fixture::NewFolder("output");
    const std::string recording = folder + "/busy.rec", log = folder + "/sounds.log", mix = folder + "/mix.raw";
    const support::Run recorded =
        support::RunGame({"--headless", "--seed", "4", "--warp", "12", "--data", BUILD_DIR, "--script",
                          TEST_DATA_DIR "/busy-play.script", "--record", recording, "--sound-log", log});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    int lasersOfPlayer2 = 0;
    std::map<std::string, int> played = SoundsPlayed(support::ReadWhole(log), lasersOfPlayer2);
    EXPECT_GE(lasersOfPlayer2, 80) << "player 2 fires";
    EXPECT_GE(played["dsbLaser"] - lasersOfPlayer2, 80) << "player 1 fires";
    EXPECT_GE(played["dsbHits"], 40);
    EXPECT_GE(played["dsbExplode"], 5);

    // The disk driver says on standard error that it writes a file.
    const support::Run replayed =
        support::RunGameWithMessage({"--window", "--data", BUILD_DIR, "--replay", recording},
                                    {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mix});
    ASSERT_EQ(replayed.status, 0) << replayed.err;

    // The mixer's own format: interleaved stereo floats at 44.1 kHz.
    const std::string bytes = support::ReadWhole(mix);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    const size_t frames = samples.size() / 2;
    ASSERT_GE(frames, size_t(20 * 44100)) << "the replay plays at its pace";

    const std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
        ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK),
        [](ebur128_state* state) { ebur128_destroy(&state); });
    ASSERT_TRUE(meter);
    ASSERT_EQ(ebur128_add_frames_float(meter.get(), samples.data(), frames), EBUR128_SUCCESS);
    double loudness = 0, samplePeak = 0, truePeak = 0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double peak = 0;
        ASSERT_EQ(ebur128_sample_peak(meter.get(), channel, &peak), EBUR128_SUCCESS);
        samplePeak = std::max(samplePeak, peak);
        ASSERT_EQ(ebur128_true_peak(meter.get(), channel, &peak), EBUR128_SUCCESS);
        truePeak = std::max(truePeak, peak);
    }
    ASSERT_EQ(ebur128_loudness_global(meter.get(), &loudness), EBUR128_SUCCESS);
    std::printf("%.1f s of busy play: %.2f LUFS integrated, sample peak %.2f dBFS, true peak %.2f dBTP\n",
                double(frames) / 44100, loudness, 20 * std::log10(samplePeak), 20 * std::log10(truePeak));
    EXPECT_GE(loudness, -18);
    EXPECT_LE(20 * std::log10(samplePeak), -1.0);
}

}  // namespace
