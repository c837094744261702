// SPDX-License-Identifier: GPL-3.0-or-later
// The frame loop and its heads-up display.
#include "core.h"
#include "players.h"
#include "presentation.h"
#include "rocks.h"
#include "test_hooks.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int32_t kHudGreen = RGB(149, 248, 153);
constexpr int32_t kWhite = RGB(255, 255, 255);
constexpr int32_t kTitleGrey = RGB(56, 78, 56);
constexpr int32_t kShortestFrame = 18;  // a frame ends once more than this many ms have passed

int32_t FrameStartTick;
int32_t FrameCount;
int32_t Fps;
int32_t LastFpsTick;

// One HUD line at a time is put together here; once grown it is reused, so drawing the
// HUD allocates nothing.
std::string gHudLine;

const std::string& Labelled(std::string_view label, const std::string& value) {
    gHudLine.assign(label);
    gHudLine += value;
    return gHudLine;
}

void DrawScoreLines() {
    DrawText(30, 10, Labelled("Score: ", FormatScore(Score[1])), kHudGreen);
    DrawText(450, 10, Labelled("Score: ", FormatScore(Score[0])), kHudGreen);
    if (ShowTime) {
        const int32_t tenths = TimeLineTenths(TickDiff(dx.TickCount(), LevelStartTick));
        DrawText(300, 20, Labelled("Time: ", FormatTenths(tenths)), kHudGreen);
    }
    DrawText(300, 10, Labelled("Level: ", std::to_string(Level)), kHudGreen);
}

void DrawTitleOverlay() {
    const RECT whole{};
    ddsBack.BltFast(160, 50, ddsTitle, whole, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    constexpr std::string_view credits = "Programmed by: Tolvaine";
    static const std::string visit = "Visit " + std::string(kSupportAddress);
    DrawText(CenterTextX(kVersion), 200, kVersion, kTitleGrey);
    DrawText(CenterTextX(credits), 350, credits, kTitleGrey);
    DrawText(CenterTextX(visit), 370, visit, kTitleGrey);
}

// The figure counts the frames of the last period of just over a second, including the
// frame that closes it; the very first update (Fps still 0) comes at once and shows 1,
// whatever the clock reads.
void DrawFpsLine() {
    ++FrameCount;
    const int32_t tick = dx.TickCount();
    if (Fps == 0 || TickDiff(tick, LastFpsTick) > 1000) {
        Fps = FrameCount;
        FrameCount = 0;
        LastFpsTick = dx.TickCount();
    }
    DrawText(180, 460, Labelled("FPS: ", std::to_string(Fps)), kWhite);
}

// The frame cap is a busy wait on the tick count, measured from the frame's start: every
// velocity is in pixels per frame, so this sets the game's speed.
void HoldFrame() {
    if (MaxFrameRate) {
        DrawText(300, 460, "MaxFrameRate enabled", kWhite);
        return;
    }
    while (TickDiff(dx.TickCount(), FrameStartTick) <= kShortestFrame) {
    }
}

void DrawPrompts() {
    if (!Ships[0].Active) DrawText(480, 460, "(Press Enter to Continue)", kWhite);
    if (!Ships[1].Active) DrawText(30, 460, "(Press Q to Continue)", kWhite);
}

}  // namespace

void RunFrame() {
    FrameStartTick = dx.TickCount();
    PollInput();
    ddsBack.BltColorFill(RECT{}, 0);
    UpdateRocks();
    UpdateBullets();
    DrawExplosions();
    DrawShips();
    CheckCollisions();
    DrawScoreLines();
    CheckExtraLives();
    if (Lives[0] < 1 && Lives[1] < 1) DrawTitleOverlay();
    if (ShowFps) DrawFpsLine();
    HoldFrame();
    DrawPrompts();
    ddsFront.Flip(nullptr, 0);
    FrameShown();
    DoEvents();
    // Escape starts a new game, and keeps starting one on every frame it is held.
    if (GetAsyncKeyState(VK_ESCAPE) & 0x8000) NewGame();
}

namespace {

// The frames stop here; the window stays open and its keys still work. After Tab the
// window is gone and the failure is just how the loop ends.
void FramesStopped(const std::exception& failure, int32_t code) {
    if (frmZephyrine.Loaded())
        std::cerr << "quibbleton: the game stopped: " << failure.what() << " (error " << code << ")\n";
}

}  // namespace

void Main() {
    try {
        InitGame();
        for (;;) RunFrame();
    } catch (const PlatformError& failure) {
        if (failure.Code() == DDERR_NOEXCLUSIVEMODE || failure.Code() == DDERR_SURFACELOST) {
            ShutdownGame();
            EndProcess(0);
        }
        FramesStopped(failure, failure.Code());
    } catch (const std::exception& failure) {
        FramesStopped(failure, E_FAIL_CODE);
    }
}

FrameLoopValues CurrentFrameLoopValues() { return {FrameStartTick, FrameCount, Fps, LastFpsTick}; }

void SetFrameLoopValues(const FrameLoopValues& values) {
    FrameStartTick = values.FrameStartTick;
    FrameCount = values.FrameCount;
    Fps = values.Fps;
    LastFpsTick = values.LastFpsTick;
}

void ResetFrameLoop() { FrameStartTick = FrameCount = Fps = LastFpsTick = 0; }

std::string FormatScore(int32_t score) {
    if (score == 0) return "";
    const std::string digits = std::to_string(score < 0 ? -int64_t(score) : int64_t(score));
    std::string text = score < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string FormatTenths(int32_t tenths) {
    const bool negative = tenths < 0;
    const int64_t magnitude = negative ? -int64_t(tenths) : int64_t(tenths);
    std::string text = negative ? "-" : "";
    if (magnitude >= 10) text += std::to_string(magnitude / 10);
    text += '.';
    if (magnitude % 10 != 0) text += char('0' + magnitude % 10);
    return text;
}

int32_t LevelTenths(int32_t milliseconds) { return RoundToInt32(milliseconds / 100.0); }

// 50 ms is the double 0.05000000000000000277 s, so it rounds up to ".1"; 150 ms is just
// below 0.15 s and rounds down.
int32_t TimeLineTenths(int32_t milliseconds) { return RoundProduct(milliseconds / 1000.0, 10); }
