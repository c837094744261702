// The world state: every global of the game, zero until start-up writes it.
#include "core.h"

#include <cmath>
#include <limits>
#include <random>

ShipState Ships[2];
BulletState Bullets[6][2];
SpriteState DonutsBig[6];
SpriteState DonutsMed[12];
SpriteState DonutsSmall[24];
SpriteState Asteroids[4];
SpriteState Explosions[2];

uint8_t Lives[2];
int32_t Score[2];
int32_t NextLifeScore[2];
int32_t LastTurnTick[2];
int32_t LastThrustTick[2];
int32_t LastHyperspaceTick[2];
int32_t LastFireTick[2];
Flag TurnTimerSet[2];
Flag ThrustTimerSet[2];
Flag HyperspaceTimerSet[2];
Flag FireTimerSet[2];

int16_t Level;
float SpeedFactor;
int16_t RocksLeft;
int32_t LevelStartTick;
uint8_t PlayerCount;
Flag ShowFps;
Flag ShowTime;
Flag MaxFrameRate;
Flag JoysticksOn;
Flag ExtraLifeShowing;
int32_t ExtraLifeUntil;
int16_t NextHit;

DirectX7 dx;
DirectDraw7 dd;
DirectDrawSurface7 ddsFront;
DirectDrawSurface7 ddsBack;
DirectDrawPalette7 ddPalette;
DirectDrawSurface7 ddsTitle;
DirectDrawSurface7 ddsShip[2];
DirectDrawSurface7 ddsBullet;
DirectDrawSurface7 ddsDonutsBig;
DirectDrawSurface7 ddsDonutMed;
DirectDrawSurface7 ddsDonutSmall;
DirectDrawSurface7 ddsAsteroid[4];
DirectDrawSurface7 ddsExplosion;
DirectSound ds;
DirectSoundBuffer dsbExplode[2];
DirectSoundBuffer dsbFanfare[2];
DirectSoundBuffer dsbHyper[2];
DirectSoundBuffer dsbLaser[2];
DirectSoundBuffer dsbHit;
DirectSoundBuffer dsbHits[19];
DirectSoundBuffer dsbPrimary;
DirectInput7 di;
DirectInputDevice7 didKeyboard;
DirectInputDevice7 didJoystick[2];
DDSURFACEDESC2 ddsdPrimary;
DDSCAPS2 ddscapsBack;

namespace {

template <typename T>
void Clear(T& value) {
    value = T{};
}

template <typename T, size_t N>
void Clear(T (&values)[N]) {
    for (T& value : values) Clear(value);
}

}  // namespace

void ResetWorld() {
    Clear(Ships);
    Clear(Bullets);
    Clear(DonutsBig);
    Clear(DonutsMed);
    Clear(DonutsSmall);
    Clear(Asteroids);
    Clear(Explosions);
    Clear(Lives);
    Clear(Score);
    Clear(NextLifeScore);
    Clear(LastTurnTick);
    Clear(LastThrustTick);
    Clear(LastHyperspaceTick);
    Clear(LastFireTick);
    Clear(TurnTimerSet);
    Clear(ThrustTimerSet);
    Clear(HyperspaceTimerSet);
    Clear(FireTimerSet);
    Clear(Level);
    Clear(SpeedFactor);
    Clear(RocksLeft);
    Clear(LevelStartTick);
    Clear(PlayerCount);
    Clear(ShowFps);
    Clear(ShowTime);
    Clear(MaxFrameRate);
    Clear(JoysticksOn);
    Clear(ExtraLifeShowing);
    Clear(ExtraLifeUntil);
    Clear(NextHit);
    Clear(dd);
    Clear(ddsFront);
    Clear(ddsBack);
    Clear(ddPalette);
    Clear(ddsTitle);
    Clear(ddsShip);
    Clear(ddsBullet);
    Clear(ddsDonutsBig);
    Clear(ddsDonutMed);
    Clear(ddsDonutSmall);
    Clear(ddsAsteroid);
    Clear(ddsExplosion);
    Clear(ds);
    Clear(dsbExplode);
    Clear(dsbFanfare);
    Clear(dsbHyper);
    Clear(dsbLaser);
    Clear(dsbHit);
    Clear(dsbHits);
    Clear(dsbPrimary);
    Clear(di);
    Clear(didKeyboard);
    Clear(didJoystick);
    Clear(ddsdPrimary);
    Clear(ddscapsBack);
}

const char* const kAppTitle = "Quibbleton! 2";
const char* const kVersion = "v2.12";
const char* const kSupportAddress = "www.example.org/quibbleton";

// ---- Numbers ---------------------------------------------------------------------------

double RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;  // exact for every finite double
    if (fraction > 0.5) return below + 1;
    if (fraction < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

namespace {

template <typename T>
T RoundInto(double value) {
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX)) ||
        rounded < double(std::numeric_limits<T>::min()) || rounded > double(std::numeric_limits<T>::max()))
        RaiseError(ERR_OVERFLOW, "Overflow");
    return T(rounded);
}

std::mt19937_64 g_random;

}  // namespace

int16_t RoundToInt16(double value) { return RoundInto<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundInto<int32_t>(value); }

int32_t RoundSum(float value, int32_t addend) {
    // The float's whole part plus the integer is exact in a double; only its fraction
    // (also exact) decides the rounding, with ties going to the even neighbour.
    const double whole = std::floor(double(value));
    const double fraction = double(value) - whole;
    const double base = whole + double(addend);
    double rounded = base + 1;
    if (fraction < 0.5 || (fraction == 0.5 && std::fmod(base, 2.0) == 0)) rounded = base;
    return RoundToInt32(rounded);
}

int32_t RoundDifference(int32_t minuend, float value) { return RoundSum(-value, minuend); }

int32_t RoundProduct(double value, double factor) {
    // The double product is the nearest double to the exact one, so only a product that
    // lands on a half needs the exact remainder (which fma gives) to break the tie.
    const double product = value * factor;
    const double remainder = std::fma(value, factor, -product);
    const double below = std::floor(product);
    if (product - below == 0.5 && remainder != 0) return RoundToInt32(remainder > 0 ? below + 1 : below);
    return RoundToInt32(product);
}

int32_t TickDiff(int32_t later, int32_t earlier) { return int32_t(uint32_t(later) - uint32_t(earlier)); }
int32_t TickAdd(int32_t tick, int32_t interval) { return int32_t(uint32_t(tick) + uint32_t(interval)); }

void Randomize(uint32_t seed) { g_random.seed(seed); }

double Rnd() { return double(g_random() >> 11) * 0x1.0p-53; }
