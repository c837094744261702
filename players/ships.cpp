// SPDX-License-Identifier: GPL-3.0-or-later
// Ship motion and drawing.
#include "players.h"

namespace {

constexpr int32_t kBlitFlags = DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT;
constexpr int16_t kIconFrame = 12;  // reserve ships point up
constexpr int32_t kIconRow = 30;

RECT CellOf(const ShipState& ship, int16_t frame) {
    const int16_t left = int16_t(ship.Width * (frame % ship.FramesPerRow));
    const int16_t top = int16_t(ship.Height * (frame / ship.FramesPerRow));
    return RECT{left, top, left + ship.Width, top + ship.Height};
}

// Ships wrap onto the opposite edge without carrying the overshoot; the edges are 1 and
// 640 - Width (480 - Height), so a wrapped ship lies wholly on the screen.
void Wrap(ShipState& ship) {
    if (ship.X < 1) ship.X = float(kScreenWidth - 1 - ship.Width);
    if (ship.Y < 1) ship.Y = float(kScreenHeight - 1 - ship.Height);
    if (ship.X >= kScreenWidth - ship.Width) ship.X = 1;
    if (ship.Y >= kScreenHeight - ship.Height) ship.Y = 1;
}

void MoveAndDraw(uint8_t p) {
    ShipState& ship = Ships[p];
    const RECT cell = CellOf(ship, ship.Frame);
    ship.SrcLeft = int16_t(cell.Left);
    ship.SrcTop = int16_t(cell.Top);
    ship.X = ship.X + ship.VX;
    ship.Y = ship.Y + ship.VY;
    Wrap(ship);
    ddsBack.BltFast(RoundToInt32(ship.X), RoundToInt32(ship.Y), ddsShip[p], cell, kBlitFlags);
}

// One icon per ship in reserve, player 1's from x = 447 rightwards and player 2's from
// x = 27. Icons that would not fit wholly on the screen are left out.
void DrawReserveIcons(uint8_t p) {
    const ShipState& ship = Ships[p];
    const int n = ship.Active != 0 ? Lives[p] - 1 : Lives[p];
    const RECT cell = CellOf(ship, kIconFrame);
    for (int j = 1; j <= n; ++j) {
        const int32_t x = 430 + ship.Width * j - 420 * p;
        if (x + ship.Width > kScreenWidth) break;
        ddsBack.BltFast(x, kIconRow, ddsShip[p], cell, kBlitFlags);
    }
}

}  // namespace

void DrawShips() {
    for (uint8_t p = 0; p < 2; ++p) {
        if (Ships[p].Active != 0) MoveAndDraw(p);
        DrawReserveIcons(p);
    }
}
