// SPDX-License-Identifier: GPL-3.0-or-later
// The frame loop run frame by frame inside the test, on the fixture pictures: the order
// of drawing, the HUD, the title overlay, the prompts, the FPS line and the frame cap.
#include "presentation.h"
#include "support.h"

using support::InProcessGame;

namespace {

using fixture::kHudGreen, fixture::kTitleGrey, fixture::kTitleInk, fixture::kWhite;

class Frames : public InProcessGame {
protected:
    explicit Frames(const headless::Start& start = {}) : InProcessGame(start) {}
    // Runs one frame and returns its length in ticks (from its start to the next's).
    static int32_t FrameLength() {
        RunFrame();
        const int32_t first = CurrentFrameLoopValues().FrameStartTick;
        RunFrame();
        return TickDiff(CurrentFrameLoopValues().FrameStartTick, first);
    }
    static void Release(const std::string& key) {
        Inject("key " + key + " down");
        Inject("key " + key + " up");
    }
};

}  // namespace

TEST_F(Frames, StartUpLeavesLevelOneWithNobodyPlayingAndTheGeometryWritten) {
    EXPECT_EQ(frmZephyrine.Caption(), "Quibbleton! 2 v2.12");
    EXPECT_EQ(Level, 1);
    EXPECT_EQ(PlayerCount, 2);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(Lives[p], 0);
        EXPECT_EQ(Ships[p].Active, kFalse);
        EXPECT_EQ(NextLifeScore[p], 10000);
        EXPECT_EQ(Ships[p].X, p == 0 ? 361.5f : 261.5f);  // the new game's spawn points
        EXPECT_EQ(Ships[p].Y, 231.5f);
        EXPECT_EQ(Ships[p].Frame, 12);
        EXPECT_EQ(Ships[p].MaxSpeed, 3.0f);
    }
    const struct {
        const SpriteState& s;
        int width, height, lastFrame, perRow, delay, points;
    } records[] = {{DonutsBig[5], 64, 64, 59, 10, 0, 10},     {DonutsMed[11], 48, 48, 59, 10, 0, 50},
                   {DonutsSmall[23], 32, 32, 59, 10, 0, 100}, {Asteroids[0], 75, 75, 29, 4, 4, 0},
                   {Asteroids[1], 75, 70, 28, 4, 4, 0},       {Asteroids[3], 75, 65, 28, 4, 4, 0},
                   {Explosions[1], 17, 17, 15, 16, 0, 0}};
    for (const auto& r : records) {
        EXPECT_EQ(r.s.Width, r.width);
        EXPECT_EQ(r.s.Height, r.height);
        EXPECT_EQ(r.s.LastFrame, r.lastFrame);
        EXPECT_EQ(r.s.FramesPerRow, r.perRow);
        EXPECT_EQ(r.s.FrameDelay, r.delay);
        EXPECT_EQ(r.s.Points, r.points);
    }
    EXPECT_EQ(Asteroids[2].HitTop[0], 14);
    EXPECT_EQ(Asteroids[2].HitLeft[0], 12);
    EXPECT_EQ(Bullets[5][1].Width, 2);
    EXPECT_EQ(Bullets[5][1].Lifetime, 10);
}

TEST_F(Frames, TitleOverlayAndBothPromptsShowWhileNobodyHasLives) {
    RunFrame();
    EXPECT_TRUE(ScreenHas(160, 50, 161, 51, kTitleInk));     // the title's corner at (160, 50)
    EXPECT_TRUE(ScreenHas(479, 189, 480, 190, kTitleInk));   // and its far corner
    EXPECT_TRUE(ScreenHas(300, 200, 340, 215, kTitleGrey));  // the version line
    EXPECT_TRUE(ScreenHas(200, 350, 440, 385, kTitleGrey));  // credits and address
    EXPECT_TRUE(ScreenHas(480, 460, 640, 475, kWhite));      // (Press Enter to Continue)
    EXPECT_TRUE(ScreenHas(30, 460, 180, 475, kWhite));       // (Press Q to Continue)

    Lives[1] = 1;
    Ships[0].Active = kTrue;
    RunFrame();
    EXPECT_FALSE(ScreenHas(150, 40, 490, 200, kTitleInk));
    EXPECT_FALSE(ScreenHas(0, 190, 640, 400, kTitleGrey));
    EXPECT_FALSE(ScreenHas(480, 455, 640, 480, kWhite));
    EXPECT_TRUE(ScreenHas(30, 460, 180, 475, kWhite));
}

TEST_F(Frames, ScoresStandOnTheSideOfTheirPlayersPromptAndZeroPrintsNoDigits) {
    RunFrame();
    // "Score: " alone ends well before x = 80; digits would follow it.
    EXPECT_FALSE(ScreenHas(80, 10, 160, 24, kHudGreen));
    EXPECT_FALSE(ScreenHas(500, 10, 600, 24, kHudGreen));
    Score[1] = 1234567;
    NextLifeScore[1] = INT32_MAX;  // the HUD alone, no extra life
    RunFrame();
    EXPECT_TRUE(ScreenHas(80, 10, 160, 24, kHudGreen));
    EXPECT_FALSE(ScreenHas(500, 10, 600, 24, kHudGreen));
    EXPECT_TRUE(ScreenHas(300, 10, 350, 20, kHudGreen));  // "Level: 1"
}

TEST_F(Frames, WindowKeysToggleOnReleaseTheTimeAndFpsLines) {
    RunFrame();
    EXPECT_FALSE(ScreenHas(300, 22, 360, 34, kHudGreen));
    EXPECT_FALSE(ScreenHas(180, 460, 240, 475, kWhite));
    Inject("key T down");
    Inject("key Z down");
    RunFrame();
    EXPECT_EQ(ShowTime, kFalse);
    EXPECT_EQ(ShowFps, kFalse);
    Inject("key T up");
    Inject("key Z up");
    RunFrame();  // the toggles happen in this frame's event processing
    EXPECT_EQ(ShowTime, kTrue);
    EXPECT_EQ(ShowFps, kTrue);
    RunFrame();
    EXPECT_TRUE(ScreenHas(300, 22, 360, 34, kHudGreen));
    EXPECT_TRUE(ScreenHas(180, 460, 240, 475, kWhite));
    Release("T");
    RunFrame();
    RunFrame();
    EXPECT_FALSE(ScreenHas(300, 22, 360, 34, kHudGreen));
}

namespace {

// The same frames whatever the clock reads when the run begins: at 0, 647 ms before the
// tick count wraps to its negative half, and inside that half.
class FramesAtClock : public Frames, public ::testing::WithParamInterface<int32_t> {
protected:
    FramesAtClock() : Frames({.clockStart = GetParam()}) {}
};

}  // namespace

TEST_P(FramesAtClock, FpsFirstShowsOneAtOnceThenCountsTheFramesOfEachSecond) {
    ShowFps = kTrue;
    RunFrame();
    EXPECT_EQ(CurrentFrameLoopValues().Fps, 1);
    const int32_t firstUpdate = CurrentFrameLoopValues().LastFpsTick;
    for (int frame = 0; frame < 100 && CurrentFrameLoopValues().LastFpsTick == firstUpdate; ++frame) RunFrame();
    // A frame lasts 21 ms of the virtual clock (the cap's 19, its event processing and the
    // next frame's first read), so a period of more than 1000 ms closes on its 48th frame.
    EXPECT_EQ(CurrentFrameLoopValues().Fps, 48);
    EXPECT_EQ(TickDiff(CurrentFrameLoopValues().LastFpsTick, firstUpdate), 48 * 21);
    ShowFps = kFalse;
    const FrameLoopValues hidden = CurrentFrameLoopValues();
    for (int i = 0; i < 60; ++i) RunFrame();
    EXPECT_EQ(CurrentFrameLoopValues().Fps, hidden.Fps);
    EXPECT_EQ(CurrentFrameLoopValues().FrameCount, hidden.FrameCount);
}

TEST_P(FramesAtClock, TheCapHoldsEveryFrameToTheSameLengthUnlessSwitchedOff) {
    while (RunTime() < 1000) EXPECT_EQ(FrameLength(), 21) << RunTime();
    Release("X");
    RunFrame();
    EXPECT_EQ(MaxFrameRate, kTrue);
    EXPECT_LT(FrameLength(), 10);
    EXPECT_TRUE(ScreenHas(300, 460, 440, 475, kWhite));  // "MaxFrameRate enabled"
}

INSTANTIATE_TEST_SUITE_P(Clock, FramesAtClock, ::testing::Values(0, 2147483000, -5000), [](const auto& test) {
    const std::string digits = std::to_string(test.param);
    return "StartingAt" + (test.param < 0 ? "Minus" + digits.substr(1) : digits);
});

TEST_F(Frames, EscapeHeldStartsANewGameOnEveryFrame) {
    Lives[0] = 2;
    Score[0] = 450;
    Ships[0].Active = kTrue;
    Level = 3;
    Inject("key Escape down");
    RunFrame();
    EXPECT_EQ(Level, 1);
    EXPECT_EQ(Lives[0], 0);
    EXPECT_EQ(Score[0], 0);
    EXPECT_EQ(Ships[0].Active, kFalse);
    Level = 4;
    RunFrame();
    EXPECT_EQ(Level, 1);
    Inject("key Escape up");
    Level = 4;
    RunFrame();
    EXPECT_EQ(Level, 4);
}

TEST_F(Frames, CenteringUsesTheAverageCharacterWidth) {
    EXPECT_EQ(CenterTextX("Extra Life!!!"), 275);
    EXPECT_EQ(CenterTextX(""), 320);
    EXPECT_EQ(CenterTextX(std::string(100, 'W')), -30);
}

TEST_F(Frames, ShutdownReleasesEverythingAndIsSafeTwiceAndAfterAPartialStart) {
    ShutdownGame();
    ShutdownGame();
    EXPECT_TRUE(dd.IsEmpty());
    EXPECT_TRUE(ddsFront.IsEmpty());
    EXPECT_TRUE(ddsBack.IsEmpty());
    EXPECT_TRUE(ddPalette.IsEmpty());
    EXPECT_TRUE(ddsTitle.IsEmpty());
    EXPECT_TRUE(ddsAsteroid[3].IsEmpty());
    EXPECT_TRUE(ddsShip[1].IsEmpty());
    // The next frame fails on its first display operation: an operation on an empty handle.
    EXPECT_EQ(support::ErrorCode(RunFrame), ERR_OBJECT_NOT_SET);
}
