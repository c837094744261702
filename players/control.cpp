// SPDX-License-Identifier: GPL-3.0-or-later
// Ship control: turning, thrust, firing, hyperspace and joining.
#include "devices.h"
#include "player_keys.h"
#include "players.h"

namespace {

constexpr int32_t kTurnInterval = 50, kThrustInterval = 80, kHyperspaceInterval = 2000, kFireInterval = 100;
constexpr int32_t kJoystickRest = 32768;

// The thrust direction of each rotation frame: rounded cosines and sines of multiples of
// 22.5 degrees, kept as the constants the ships have always flown with.
struct Factors {
    double x, y;
};
constexpr Factors kThrustFactors[16] = {
    {1, 0},  {0.93, 0.38},   {0.7, 0.7},   {0.38, 0.93},   {0, 1},  {-0.38, 0.93}, {-0.7, 0.7}, {-0.93, 0.38},
    {-1, 0}, {-0.93, -0.38}, {-0.7, -0.7}, {-0.38, -0.93}, {0, -1}, {0.38, -0.93}, {0.7, -0.7}, {0.93, -0.38},
};

bool Down(const KeyboardState& keys, uint8_t p, PlayerAction action) {
    return (keys.key[KeyFor(p, action).scanCode] & kDown) != 0;
}

// The difference is signed 32-bit, so pacing goes on unharmed when the clock wraps.
bool IntervalPassed(int32_t lastTick, Flag timerSet, int32_t interval) {
    const int32_t now = dx.TickCount();
    return timerSet == 0 || TickDiff(now, lastTick) > interval;
}

// The tick is read again to be stored.
void Restart(int32_t& lastTick, Flag& timerSet) {
    lastTick = dx.TickCount();
    timerSet = kTrue;
}

// An axis pushed along the frame's direction gains the thrust and is held to the speed
// cap on that side only; an axis across the direction is pulled towards zero by half the
// thrust, stepping past zero and back when it is already smaller than that.
float Pushed(float velocity, float thrust, double factor) { return float(double(velocity) + double(thrust) * factor); }

float Pulled(float velocity, float thrust) {
    if (velocity > 0) velocity = float(double(velocity) - double(thrust) / 2);
    if (velocity < 0) velocity = float(double(velocity) + double(thrust) / 2);
    return velocity;
}

float Capped(float velocity, float maxSpeed, double factor) {
    const double cap = double(maxSpeed) * factor;
    if (factor > 0 && velocity > cap) return float(cap);
    if (factor < 0 && velocity < cap) return float(cap);
    return velocity;
}

void ApplyThrust(ShipState& ship) {
    if (ship.Frame < 0 || ship.Frame > 15) return;
    const Factors f = kThrustFactors[ship.Frame];
    ship.VX = f.x != 0 ? Pushed(ship.VX, ship.Thrust, f.x) : Pulled(ship.VX, ship.Thrust);
    ship.VY = f.y != 0 ? Pushed(ship.VY, ship.Thrust, f.y) : Pulled(ship.VY, ship.Thrust);
    ship.VX = Capped(ship.VX, ship.MaxSpeed, f.x);
    ship.VY = Capped(ship.VY, ship.MaxSpeed, f.y);
}

void TurnLeft(ShipState& ship) {
    ship.Frame = int16_t(ship.Frame - 1);
    if (ship.Frame == -1) ship.Frame = 15;
}

void TurnRight(ShipState& ship) {
    ship.Frame = int16_t(ship.Frame + 1);
    if (ship.Frame == 16) ship.Frame = 0;
}

// Each action is taken when its control is held and its interval has passed. The keyboard
// and the joystick share the timers, so within one call the joystick does not repeat what
// the keyboard has just done.
void TryThrust(uint8_t p) {
    if (!IntervalPassed(LastThrustTick[p], ThrustTimerSet[p], kThrustInterval)) return;
    Restart(LastThrustTick[p], ThrustTimerSet[p]);
    ApplyThrust(Ships[p]);
}

void TryHyperspace(uint8_t p) {
    if (!IntervalPassed(LastHyperspaceTick[p], HyperspaceTimerSet[p], kHyperspaceInterval)) return;
    Hyperspace(p);
    Restart(LastHyperspaceTick[p], HyperspaceTimerSet[p]);
}

template <void (*Turn)(ShipState&)>
void TryTurn(uint8_t p) {
    if (!IntervalPassed(LastTurnTick[p], TurnTimerSet[p], kTurnInterval)) return;
    Turn(Ships[p]);
    Restart(LastTurnTick[p], TurnTimerSet[p]);
}

void TryFire(uint8_t p) {
    if (!IntervalPassed(LastFireTick[p], FireTimerSet[p], kFireInterval)) return;
    FireBullet(p);
    Restart(LastFireTick[p], FireTimerSet[p]);
}

void KeyboardActions(uint8_t p, const KeyboardState& keys) {
    if (Down(keys, p, PlayerAction::Thrust)) TryThrust(p);
    if (Down(keys, p, PlayerAction::Hyperspace)) TryHyperspace(p);
    if (Down(keys, p, PlayerAction::TurnLeft)) TryTurn<TurnLeft>(p);
    if (Down(keys, p, PlayerAction::TurnRight)) TryTurn<TurnRight>(p);
    if (Down(keys, p, PlayerAction::Fire)) TryFire(p);
}

// There is no dead zone: any reading off exactly 32768 counts as pushed.
void JoystickActions(uint8_t p, const JoystickState& stick) {
    if (stick.lY < kJoystickRest) TryThrust(p);
    if (stick.lY > kJoystickRest) TryHyperspace(p);
    if (stick.lX > kJoystickRest) TryTurn<TurnRight>(p);
    if (stick.lX < kJoystickRest) TryTurn<TurnLeft>(p);
    if ((stick.rgbButtons[0] & kDown) != 0) TryFire(p);
}

bool StartsNewGame(uint8_t p) {
    if (Lives[0] != 0 || Lives[1] != 0) return false;
    // Player 2 joining a fresh game (nobody has scored) joins the level already running.
    if (p == 1 && Score[0] == 0 && Score[1] == 0) return false;
    return true;
}

void Join(uint8_t p) {
    PlaceAtSpawn(p);
    Ships[p].Active = kTrue;
    if (StartsNewGame(p)) {
        NewGame();
        Lives[p] = 3;
        Ships[p].Active = kTrue;
    } else if (Lives[p] == 0) {
        Lives[p] = 3;
        Score[p] = 0;
        NextLifeScore[p] = kPointsPerLife;
    }
}

}  // namespace

// The subtraction is in integers, the halving in floating point: 361.5 and 261.5.
void PlaceAtSpawn(uint8_t p) {
    ShipState& ship = Ships[p];
    const double centreX = double(kScreenWidth - ship.Width) / 2;
    ship.X = float(p == 0 ? centreX + 50 : centreX - 50);
    ship.Y = float(double(kScreenHeight - ship.Height) / 2);
    ship.VX = 0;
    ship.VY = 0;
    ship.Frame = 12;
}

void UpdatePlayer(uint8_t p) {
    KeyboardState keys;
    JoystickState stick;
    ReadKeyboard(keys);
    ReadJoystick(p, stick);
    if (Ships[p].Active == 0) {
        if (Down(keys, p, PlayerAction::Join) || (stick.rgbButtons[1] & kDown) != 0) Join(p);
        return;
    }
    KeyboardActions(p, keys);
    if (JoystickReadable(p)) JoystickActions(p, stick);
}
