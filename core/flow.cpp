// SPDX-License-Identifier: GPL-3.0-or-later
// The flow of a game: a new game, the levels with their statistics screen and time bonus,
// and the extra lives.
#include "core.h"
#include "devices.h"
#include "players.h"
#include "presentation.h"
#include "rocks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr int32_t kBannerMs = 3000;
constexpr int32_t kStatsGreen = RGB(51, 153, 1);
constexpr int32_t kStatsGrey = RGB(136, 143, 172);
constexpr int32_t kBannerRed = RGB(255, 50, 50);
constexpr int16_t kLastLevel = INT16_MAX;

// Tenths of a second in the shortest decimal form: 12.3, 12, 0.5.
std::string ShortestTenths(int32_t tenths) {
    const int64_t magnitude = tenths < 0 ? -int64_t(tenths) : int64_t(tenths);
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) {
        text += '.';
        text += char('0' + magnitude % 10);
    }
    return text;
}

// The statistics screen's lines (and the next level's) are put together here; once grown
// they are reused, so a level's end allocates nothing.
std::string gStatisticsText[5];

// Shows the statistics of the level just finished, pays its time bonus and waits for a
// player to continue.
void ShowLevelStatistics() {
    const LevelStatistics stats = MeasureLevel(TickDiff(dx.TickCount(), LevelStartTick), Level);
    if (Lives[0] >= 1 && Lives[1] >= 1) {
        AddToScore(0, stats.bonus / 2.0);
        AddToScore(1, stats.bonus / 2.0);
    } else if (Lives[0] >= 1) {
        AddToScore(0, stats.bonus);
    } else {
        AddToScore(1, stats.bonus);
    }
    StatisticsLines(stats, gStatisticsText);
    gStatisticsText[4].assign("Next Level: ");
    gStatisticsText[4] += std::to_string(Level);
    std::string* const lines = gStatisticsText;
    constexpr std::string_view prompt = "(Press Enter/Q to continue)";

    KeyboardState keyboard;
    JoystickState joysticks[2];

    FadePalette(kTrue);
    didKeyboard.Acquire();
    AcquireJoysticks();
    for (;;) {
        // The back buffer is not cleared between passes: the two buffers of the flip chain
        // take turns, one cleared for this screen and one still holding the last playfield,
        // so the statistics alternate with the old field under them, as they always did.
        DrawText(CenterTextX(lines[0]), 80, lines[0], kStatsGreen);
        for (int i = 1; i < 4; ++i) DrawText(200, 100 + 20 * i, lines[i], kStatsGreen);
        DrawText(CenterTextX(lines[4]), 240, lines[4], kStatsGrey);
        DrawText(CenterTextX(prompt), 450, prompt, kStatsGrey);

        ReadWaitInputs(keyboard, joysticks);
        if (ContinuePressed(keyboard, joysticks)) break;
        ddsFront.Flip(nullptr, 0);
        DoEvents();
    }
    FadePalette(kFalse);
}

// Randomly placed in the band either side of the left/right wrap edge, moving at least
// half a pixel a frame on each axis; draws X, Y, VX, VY, Frame in that order.
void PlaceRock(SpriteState& rock, double speedSpread) {
    rock.Active = kTrue;
    rock.X = float(RoundProduct(Rnd(), 80) - 40);
    rock.Y = float(RoundProduct(Rnd(), kScreenHeight));
    if (rock.X < 0) rock.X += kScreenWidth;
    rock.VX = float(Rnd() * speedSpread - speedSpread / 2);
    rock.VY = float(Rnd() * speedSpread - speedSpread / 2);
    if (std::abs(rock.VX) < 0.5f) rock.VX = 1;
    if (std::abs(rock.VY) < 0.5f) rock.VY = -1;
    rock.Frame = uint8_t(RoundProduct(Rnd(), rock.LastFrame));
}

// Clears the field and the bullets, puts the ships at their spawn points and places the
// rocks of the current level.
void SetUpLevel() {
    for (const RockKind& kind : kRockKinds)
        for (int i = 0; i < kind.count; ++i) kind.rocks[i].Active = kFalse;
    for (auto& slot : Bullets)
        for (BulletState& b : slot) b.Active = kFalse;
    for (SpriteState& s : Explosions) s.Active = kFalse;

    for (uint8_t p = 0; p < 2; ++p) {
        PlaceAtSpawn(p);
        if (Lives[p] >= 1) Ships[p].Active = kTrue;
    }

    RocksLeft = int16_t(std::min(Level + 1, kRockKinds[kBigDonutKind].count));
    SpeedFactor = float(Level * 0.85);
    if (SpeedFactor > 11) SpeedFactor = 11;
    if (SpeedFactor < 2) SpeedFactor = 2;
    const int asteroids = std::min(Level / 3, kRockKinds[kAsteroidKind].count);
    for (int i = 0; i < RocksLeft; ++i) PlaceRock(DonutsBig[i], 3);
    for (int i = 0; i < asteroids; ++i) PlaceRock(Asteroids[i], 4);
    LevelStartTick = dx.TickCount();
}

}  // namespace

LevelStatistics MeasureLevel(int32_t milliseconds, int16_t level) {
    LevelStatistics stats;
    // A level longer than 3276.7 s shows the largest time its 16-bit field holds rather
    // than failing.
    stats.tenths = int16_t(std::clamp<int32_t>(LevelTenths(milliseconds), INT16_MIN, INT16_MAX));
    stats.target = int16_t(std::min(5 * int32_t(level) + 10, 50));
    stats.bonus = std::max(RoundToInt32((stats.target - stats.tenths / 10.0) * 100), 0);
    return stats;
}

void StatisticsLines(const LevelStatistics& stats, std::string* lines) {
    const std::string target = std::to_string(stats.target);
    lines[0].assign("Last level statistics:");
    lines[1].assign("Level Time: ");
    lines[1] += FormatTenths(stats.tenths);
    lines[1] += " sec.";
    lines[2].assign("Target Time: ");
    lines[2] += target;
    lines[2] += " sec.";
    lines[3].assign("Bonus Points: (");
    lines[3] += target;
    lines[3] += " - ";
    lines[3] += ShortestTenths(stats.tenths);
    lines[3] += ") * 100 = ";
    lines[3] += std::to_string(stats.bonus);
}

void AddToScore(uint8_t p, double points) {
    // A score stops at the largest value it can hold instead of wrapping.
    Score[p] = RoundToInt32(std::min(double(Score[p]) + points, double(INT32_MAX)));
}

void NewGame() {
    FadePalette(kFalse);
    for (int p = 0; p < 2; ++p) {
        Ships[p].Active = kFalse;
        Lives[p] = 0;
        Score[p] = 0;
        NextLifeScore[p] = kPointsPerLife;
    }
    Level = FirstLevel();
    // A game started past the first level has no level behind it to show statistics of.
    ddsBack.BltColorFill(RECT{}, 0);
    SetUpLevel();
}

void StartLevel() {
    ddsBack.BltColorFill(RECT{}, 0);
    if (Level > 1) ShowLevelStatistics();
    SetUpLevel();
}

void CheckExtraLives() {
    const uint8_t players = PlayerCount;
    for (uint8_t p = 0; p < players; ++p) {
        // Past the last threshold a score can reach, or with a full life counter, nothing
        // more is given.
        if (Score[p] >= NextLifeScore[p] && NextLifeScore[p] <= INT32_MAX - kPointsPerLife) {
            NextLifeScore[p] += kPointsPerLife;
            if (Lives[p] < UINT8_MAX) {
                PlayUnpanned(dsbFanfare[p]);
                ExtraLifeShowing = kTrue;
                ExtraLifeUntil = TickAdd(dx.TickCount(), kBannerMs);
                ++Lives[p];
            }
        }
        if (TickDiff(ExtraLifeUntil, dx.TickCount()) > 0 && ExtraLifeShowing) {
            constexpr std::string_view banner = "Extra Life!!!";
            DrawText(CenterTextX(banner), 250, banner, kBannerRed);
        } else {
            ExtraLifeShowing = kFalse;
        }
        // The level ends inside the loop over the players, as it always did: with two
        // players, player 2's extra life and banner are looked at once the next level has
        // begun (and its bonus been paid), player 1's only in the next frame.
        if (RocksLeft == 0) {
            // The last level repeats rather than overflowing the level number.
            if (Level < kLastLevel) ++Level;
            StartLevel();
        }
    }
}
