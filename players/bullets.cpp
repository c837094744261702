// SPDX-License-Identifier: GPL-3.0-or-later
// Bullets: firing, motion, expiry and drawing.
#include "devices.h"
#include "players.h"

namespace {

constexpr int kSlots = 6;
constexpr uint8_t kLifetime = 50;

// Bullet velocity by the firing ship's rotation frame, about 5 pixels a frame.
struct Velocity {
    float x, y;
};
constexpr Velocity kBulletVelocity[16] = {
    {5, 0},  {4.65f, 1.9f},   {3.5f, 3.5f},   {1.9f, 4.65f},   {0, 5},  {-1.9f, 4.65f}, {-3.5f, 3.5f}, {-4.65f, 1.9f},
    {-5, 0}, {-4.65f, -1.9f}, {-3.5f, -3.5f}, {-1.9f, -4.65f}, {0, -5}, {1.9f, -4.65f}, {3.5f, -3.5f}, {4.65f, -1.9f},
};

// Bullets wrap by their own rule: strictly past an edge, onto the opposite edge.
void Wrap(BulletState& b) {
    if (b.Y < 0) b.Y = float(kScreenHeight - b.Height);
    if (b.X < 0) b.X = float(kScreenWidth - b.Width);
    if (b.Y > kScreenHeight - b.Height) b.Y = 0;
    if (b.X > kScreenWidth - b.Width) b.X = 0;
}

void MoveAndDraw(BulletState& b) {
    b.Age = uint8_t(b.Age + 1);
    b.Y = b.Y + b.VY;
    b.X = b.X + b.VX;
    Wrap(b);
    ddsBack.BltFast(RoundToInt32(b.X), RoundToInt32(b.Y), ddsBullet, RECT{}, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
}

}  // namespace

void FireBullet(uint8_t p) {
    int i = 0;
    while (i < kSlots && Bullets[i][p].Active != 0) ++i;
    if (i == kSlots) return;
    const ShipState& ship = Ships[p];
    BulletState& b = Bullets[i][p];
    b.Width = 2;
    b.Height = 2;
    b.Active = kTrue;
    // Integer halving, as the game always did: from a 17-pixel ship the shot starts 7 pixels
    // in, half a pixel up and left of the ship's true centre.
    b.X = ship.X + float(ship.Width / 2 - 1);
    b.Y = ship.Y + float(ship.Height / 2 - 1);
    b.Lifetime = kLifetime;
    b.Age = 0;
    const Velocity v = ship.Frame >= 0 && ship.Frame < 16 ? kBulletVelocity[ship.Frame] : Velocity{0, 0};
    b.VX = v.x;
    b.VY = v.y;
    PlayPanned(dsbLaser[p], PanAt(ship.X));
}

void UpdateBullets() {
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kSlots; ++i) {
            BulletState& b = Bullets[i][p];
            if (b.Active == 0) continue;
            if (b.Age > b.Lifetime) {
                b.Active = kFalse;
                b.Age = 0;
                continue;
            }
            MoveAndDraw(b);
        }
    }
}
