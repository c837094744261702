// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host as in-process tests drive it: events due at a virtual time, joysticks
// attached per test, and a clean start for every test.
#include "support.h"

using support::InProcessGame;

namespace {

class TimedEvents : public InProcessGame {};

}  // namespace

TEST_F(TimedEvents, AnEventTakesEffectWhenTheRunTimeReachesItsTime) {
    EXPECT_LT(RunTime(), 900);  // the clock started again for this test (the start-up fade takes 834 ms)
    InjectAt(1400, "key T down");
    InjectAt(1300, "key Z down");  // out of order: still in time order
    InjectAt(1420, "key T up");
    InjectAt(1420, "key Z up");
    int64_t toggledAt = -1;
    while (RunTime() < 1600) {
        RunFrame();
        EXPECT_EQ(ShowFps, ShowTime);
        if (ShowTime && toggledAt < 0) toggledAt = RunTime();
    }
    EXPECT_GE(toggledAt, 1420);
    EXPECT_LT(toggledAt, 1420 + 21);       // in the first frame whose event processing came after it
    InjectAt(RunTime() - 50, "key X up");  // a time already passed: at once
    RunFrame();
    EXPECT_EQ(MaxFrameRate, kTrue);
}

namespace {

class Joysticks : public InProcessGame, public ::testing::WithParamInterface<int> {
protected:
    Joysticks() : InProcessGame({.joysticks = GetParam()}) {}
};

}  // namespace

TEST_P(Joysticks, AsManyAttachedAsTheTestAsksAndOnlyThoseTakeEvents) {
    const DirectInput7 input = dx.DirectInputCreate();
    EXPECT_EQ(input.GetDIEnumDevices(DIDEVTYPE_JOYSTICK, DIEDFL_ATTACHEDONLY).GetCount(), GetParam());
    for (int stick = 0; stick < 2; ++stick) {
        std::string error;
        EXPECT_EQ(headless::InjectEvent("joy " + std::to_string(stick) + " 0 65535 1 0", error), stick < GetParam())
            << stick;
    }
}

INSTANTIATE_TEST_SUITE_P(Attached, Joysticks, ::testing::Values(0, 1, 2),
                         [](const auto& test) { return std::to_string(test.param) + "Sticks"; });

namespace {

// A short 16-bit mono WAV file.
std::string WriteWave(const std::string& folder) {
    const int16_t samples[4] = {0, 1000, -1000, 0};
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::string data(reinterpret_cast<const char*>(samples), sizeof samples);
    const std::string wave = "RIFF" + u32(36 + uint32_t(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                             u32(22050) + u32(44100) + u16(2) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
    return support::WriteFile(folder + "/beep.wav", wave);
}

class Sounds : public InProcessGame {};

}  // namespace

TEST_F(Sounds, EachSoundPlayedIsNotedWithItsRunTimeBufferAndPan) {
    EXPECT_TRUE(SoundsPlayed().empty());
    const DirectSound device = dx.DirectSoundCreate("");
    const DirectSoundBuffer laser = device.CreateSoundBufferFromFile(WriteWave(folder_));
    const DirectSoundBuffer fanfare = device.DuplicateSoundBuffer(laser);
    laser.SetLogName("dsbLaser(0)");
    fanfare.SetLogName("dsbFanfare(1)");
    while (RunTime() < 40) DoEvents();
    const int64_t at = RunTime();
    laser.SetPan(-124);
    laser.Play(DSBPLAY_DEFAULT);
    fanfare.Play(DSBPLAY_DEFAULT);
    const std::vector<std::string> expected = {std::to_string(at) + " dsbLaser(0) -124",
                                               std::to_string(at) + " dsbFanfare(1) -"};
    EXPECT_EQ(SoundsPlayed(), expected);
}
