// SPDX-License-Identifier: GPL-3.0-or-later
// Ship loss, hyperspace and respawn.
#include "devices.h"
#include "players.h"

// Takes a ship out of play, starts explosions and jumps ships to random places. KillShip copies
// the ship's rectangle before parking the ship, because the sound's panning and the explosion both
// need the old position. SpawnExplosion then centres the first idle explosion on that rectangle,
// or shows none when all are busy.
void KillShip(uint8_t p) {
    ShipState& ship = Ships[p];
    RECT area;
    area.Left = RoundSum(ship.X, 0);
    area.Top = RoundSum(ship.Y, 0);
    area.Right = area.Left + ship.Width;
    area.Bottom = area.Top + ship.Height;

    PlayPanned(dsbExplode[p], PanAt(area.Left));
    // Only a ship in play is destroyed, and it always has a life; never wrap below none.
    if (Lives[p] > 0) Lives[p] = uint8_t(Lives[p] - 1);
    SpawnExplosion(area);

    ship.X = kParked;
    ship.Y = kParked;
    ship.VX = 0;
    ship.VY = 0;
    ship.Frame = 12;
    ship.Active = kFalse;
}

void SpawnExplosion(const RECT& area) {
    for (SpriteState& explosion : Explosions) {
        if (explosion.Active != kFalse) continue;
        explosion.Active = kTrue;
        explosion.Frame = 0;
        // Both halves are cut to integers: a 17-pixel ship at 100 and a 17-pixel explosion give 8
        // + 100 - 8 = 100.
        explosion.X = float((area.Right - area.Left) / 2 + area.Left - explosion.Width / 2);
        explosion.Y = float((area.Bottom - area.Top) / 2 + area.Top - explosion.Height / 2);
        return;
    }
}

void Hyperspace(uint8_t p) {
    ShipState& ship = Ships[p];
    ship.X = float(RoundProduct(Rnd(), kScreenWidth));
    ship.Y = float(RoundProduct(Rnd(), kScreenHeight));
    ship.VX = 0;
    ship.VY = 0;
    PlayPanned(dsbHyper[p], PanAt(RoundSum(ship.X, 0)));
}
