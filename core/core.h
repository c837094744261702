// SPDX-License-Identifier: GPL-3.0-or-later
// The game core: the world state, the frame loop and its heads-up display, the flow of a
// game, input polling with the pause, start-up and shut-down, and the window's own keys.
//
// All game state is plain global data, defined in world.cpp and read and written
// directly by every procedure of the game; one thread, no locks. Every global is zero
// (numbers 0, flags false, handles empty) when the process starts.
#pragma once

#include "platform.h"

#include <cstdint>
#include <string>

// ---- Conventions -----------------------------------------------------------------------

// Flags are 16-bit: -1 for true, 0 for false; any non-zero value tests true.
using Flag = int16_t;
constexpr Flag kTrue = -1;
constexpr Flag kFalse = 0;

// A text colour: red in the lowest byte, then green, then blue.
constexpr int32_t RGB(int32_t r, int32_t g, int32_t b) { return r | (g << 8) | (b << 16); }

// Rounds to the nearest integer, halves to even, from the exact value given. Every
// float-to-integer conversion of the game goes through this one helper.
double RoundHalfEven(double value);
// RoundHalfEven, then into the width; a result that does not fit raises ERR_OVERFLOW.
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);
// value + addend and minuend - value rounded from their exact results (no rounding to
// single precision in between), halves to even; a result outside 32 bits raises
// ERR_OVERFLOW. Screen clipping and hit-box edges round this way.
int32_t RoundSum(float value, int32_t addend);
int32_t RoundDifference(int32_t minuend, float value);
// value x factor rounded from the exact product (not from the product rounded to a
// double), halves to even; a random draw scaled to a range rounds this way.
int32_t RoundProduct(double value, double factor);
// The difference of two tick counts in signed 32-bit arithmetic (wrapping like the clock).
int32_t TickDiff(int32_t later, int32_t earlier);
// A tick plus an interval, wrapping like the clock.
int32_t TickAdd(int32_t tick, int32_t interval);

// The one random source: uniform in [0, 1), never 1.
void Randomize(uint32_t seed);
double Rnd();

// The playfield is the whole 640 x 480 screen (kScreenWidth, kScreenHeight). A ship out
// of play is parked off it, at (kParked, kParked). Every kPointsPerLife points earn a life.
constexpr float kParked = -500;
constexpr int32_t kPointsPerLife = 10000;

// ---- Records ---------------------------------------------------------------------------

// Each record's fields, one line a field: F(type, name, dimensions). The record is
// declared from the list and the state dump writes every field from it, in this order.
#define SHIP_FIELDS(F)         \
    F(float, X, )              \
    F(float, Y, )              \
    F(int16_t, SrcLeft, )      \
    F(int16_t, SrcTop, )       \
    F(float, VX, )             \
    F(float, VY, )             \
    F(float, MaxSpeed, )       \
    F(float, Thrust, )         \
    F(int16_t, Frame, )        \
    F(uint8_t, FramesPerRow, ) \
    F(uint8_t, Width, )        \
    F(uint8_t, Height, )       \
    F(Flag, Active, )

#define BULLET_FIELDS(F)   \
    F(float, X, )          \
    F(float, Y, )          \
    F(float, VX, )         \
    F(float, VY, )         \
    F(int16_t, Width, )    \
    F(int16_t, Height, )   \
    F(Flag, Active, )      \
    F(uint8_t, Lifetime, ) \
    F(uint8_t, Age, )

constexpr int kHitFrames = 60;

#define SPRITE_FIELDS(F)               \
    F(float, X, )                      \
    F(float, Y, )                      \
    F(float, VX, )                     \
    F(float, VY, )                     \
    F(Flag, Active, )                  \
    F(int16_t, Points, )               \
    F(uint8_t, Frame, )                \
    F(uint8_t, LastFrame, )            \
    F(uint8_t, FrameDelay, )           \
    F(uint8_t, DelayCount, )           \
    F(uint8_t, FramesPerRow, )         \
    F(int16_t, Width, )                \
    F(int16_t, Height, )               \
    F(int16_t, HitLeft, [kHitFrames])  \
    F(int16_t, HitRight, [kHitFrames]) \
    F(int16_t, HitTop, [kHitFrames])   \
    F(int16_t, HitBottom, [kHitFrames])

#define DECLARE_FIELD(type, name, dimensions) type name dimensions;
struct ShipState {
    SHIP_FIELDS(DECLARE_FIELD)
};
struct BulletState {
    BULLET_FIELDS(DECLARE_FIELD)
};
struct SpriteState {
    SPRITE_FIELDS(DECLARE_FIELD)
};
#undef DECLARE_FIELD

// ---- World state -----------------------------------------------------------------------

// Every global of the world state, one line a global: X(type, name, dimensions). Each is
// declared here, defined in world.cpp, put back to zero by ResetWorld and written by the
// state dump (under its own name, in this order) from these lists, so a new global is one
// line in the list of its group.

// Records: constants written by the display set-up; per-level values by the game flow;
// motion by the players' and rocks' procedures. Bullets[i][p] is slot i of player p.
#define WORLD_RECORDS(X)              \
    X(ShipState, Ships, [2])          \
    X(BulletState, Bullets, [6][2])   \
    X(SpriteState, DonutsBig, [6])    \
    X(SpriteState, DonutsMed, [12])   \
    X(SpriteState, DonutsSmall, [24]) \
    X(SpriteState, Asteroids, [4])    \
    X(SpriteState, Explosions, [2])

// Per player (index 0 is player 1): the game flow, joining and scoring write Lives, Score
// and NextLifeScore; ship control its control timers and whether each has been set yet
// (the first action of each kind is allowed whatever the clock reads, since a clock
// reading negative would never pass a timer still 0).
#define WORLD_PER_PLAYER(X)             \
    X(uint8_t, Lives, [2])              \
    X(int32_t, Score, [2])              \
    X(int32_t, NextLifeScore, [2])      \
    X(int32_t, LastTurnTick, [2])       \
    X(int32_t, LastThrustTick, [2])     \
    X(int32_t, LastHyperspaceTick, [2]) \
    X(int32_t, LastFireTick, [2])       \
    X(Flag, TurnTimerSet, [2])          \
    X(Flag, ThrustTimerSet, [2])        \
    X(Flag, HyperspaceTimerSet, [2])    \
    X(Flag, FireTimerSet, [2])

// Scalars: Level, SpeedFactor, RocksLeft and LevelStartTick by the game flow (the pause
// moves LevelStartTick on, collisions count RocksLeft); PlayerCount by the start-up; the
// three display flags by the window's keys; JoysticksOn by the input set-up; the banner
// by the game flow; NextHit by the collisions.
#define WORLD_SCALARS(X)         \
    X(int16_t, Level, )          \
    X(float, SpeedFactor, )      \
    X(int16_t, RocksLeft, )      \
    X(int32_t, LevelStartTick, ) \
    X(uint8_t, PlayerCount, )    \
    X(Flag, ShowFps, )           \
    X(Flag, ShowTime, )          \
    X(Flag, MaxFrameRate, )      \
    X(Flag, JoysticksOn, )       \
    X(Flag, ExtraLifeShowing, )  \
    X(int32_t, ExtraLifeUntil, ) \
    X(int16_t, NextHit, )

// The game's own state, in the dump's order.
#define WORLD_STATE(X) WORLD_RECORDS(X) WORLD_PER_PLAYER(X) WORLD_SCALARS(X)

// Platform objects: created by the display, sound and input set-ups, released by
// ShutdownGame. The dump says for each whether it holds an object.
#define WORLD_HANDLES(X)                    \
    X(DirectDraw7, dd, )                    \
    X(DirectDrawSurface7, ddsFront, )       \
    X(DirectDrawSurface7, ddsBack, )        \
    X(DirectDrawPalette7, ddPalette, )      \
    X(DirectDrawSurface7, ddsTitle, )       \
    X(DirectDrawSurface7, ddsShip, [2])     \
    X(DirectDrawSurface7, ddsBullet, )      \
    X(DirectDrawSurface7, ddsDonutsBig, )   \
    X(DirectDrawSurface7, ddsDonutMed, )    \
    X(DirectDrawSurface7, ddsDonutSmall, )  \
    X(DirectDrawSurface7, ddsAsteroid, [4]) \
    X(DirectDrawSurface7, ddsExplosion, )   \
    X(DirectSound, ds, )                    \
    X(DirectSoundBuffer, dsbExplode, [2])   \
    X(DirectSoundBuffer, dsbFanfare, [2])   \
    X(DirectSoundBuffer, dsbHyper, [2])     \
    X(DirectSoundBuffer, dsbLaser, [2])     \
    X(DirectSoundBuffer, dsbHit, )          \
    X(DirectSoundBuffer, dsbHits, [19])     \
    X(DirectSoundBuffer, dsbPrimary, )      \
    X(DirectInput7, di, )                   \
    X(DirectInputDevice7, didKeyboard, )    \
    X(DirectInputDevice7, didJoystick, [2])

// Filled once by the display set-up; not in the dump.
#define WORLD_DESCRIPTIONS(X)        \
    X(DDSURFACEDESC2, ddsdPrimary, ) \
    X(DDSCAPS2, ddscapsBack, )

#define WORLD_GLOBALS(X) WORLD_STATE(X) WORLD_HANDLES(X) WORLD_DESCRIPTIONS(X)

#define DECLARE_GLOBAL(type, name, dimensions) extern type name dimensions;
WORLD_GLOBALS(DECLARE_GLOBAL)
#undef DECLARE_GLOBAL

// The platform itself: holds no state, so it is never released nor reset.
extern DirectX7 dx;

// ---- The window and the program's texts ------------------------------------------------

extern Form frmZephyrine;
extern const char* const kAppTitle;  // the caption of every message box
extern const char* const kVersion;   // "v2.12"
extern const char* const kSupportAddress;

// ---- Procedures ------------------------------------------------------------------------

// The entry point's work: start-up, then one frame after another. Returns only when a
// failure other than a lost display has stopped the frames.
void Main();
void RunFrame();

// The frame loop's own values, for the state dump and snapshots (which also put them back).
struct FrameLoopValues {
    int32_t FrameStartTick, FrameCount, Fps, LastFpsTick;
};
FrameLoopValues CurrentFrameLoopValues();
void SetFrameLoopValues(const FrameLoopValues& values);

// The HUD's number patterns: the score as "###,###,###" (0 prints nothing) and a time
// given in tenths of a second as "#.#" (5.0 s prints "5.").
std::string FormatScore(int32_t score);
std::string FormatTenths(int32_t tenths);
// The level time in tenths of a second, rounded from the milliseconds / 100.
int32_t LevelTenths(int32_t milliseconds);
// The time line's tenths: the seconds (milliseconds / 1000 as a double) rounded to one
// decimal place by the double's exact value, an exact tie to even.
int32_t TimeLineTenths(int32_t milliseconds);

void InitGame();
void ShutdownGame();
void Form_Load();
void Form_KeyDown(int16_t keyCode, int16_t shift);
void Form_KeyUp(int16_t keyCode, int16_t shift);
void Form_QueryUnload();

// Adds points to player p's score, rounded half to even; a score stops at INT32_MAX.
void AddToScore(uint8_t p, double points);
// A finished level: its time in tenths of a second (at most 32767), the target time in
// seconds of the level now beginning, and the time bonus (never negative).
struct LevelStatistics {
    int16_t tenths = 0;
    int16_t target = 0;
    int32_t bonus = 0;
};
LevelStatistics MeasureLevel(int32_t milliseconds, int16_t level);
// The statistics screen's four lines, written into lines[0] to lines[3]: heading, level
// time, target time, bonus.
void StatisticsLines(const LevelStatistics& stats, std::string* lines);
void NewGame();
void StartLevel();
void CheckExtraLives();

void PollInput();

// The state dump for testers: every world-state global under its own name.
void WriteStateDump(std::string& json);
