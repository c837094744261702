// SPDX-License-Identifier: GPL-3.0-or-later
// The two player ships: a swept arrowhead filling its cell, with a canopy, a nose cone and
// wing tips in trim colour and a dark nozzle, drawn in 16 headings of 22.5 degrees,
// clockwise from pointing right.
#pragma once

#include "picfile.h"
#include "sheet.h"

namespace assetgen {

constexpr int kShipCell = 17;
constexpr int kShipHeadings = 16;

SheetLayout ShipLayout();
picfile::Indexed DrawShipCell(int player, int heading);  // player 1 or 2

}  // namespace assetgen
