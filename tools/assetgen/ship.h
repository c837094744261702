// The two player ships: a swept arrowhead with a canopy, a bright nose cone and a
// glowing engine, drawn in 16 headings of 22.5 degrees, clockwise from pointing right.
#pragma once

#include "picfile.h"
#include "sheet.h"

namespace assetgen {

constexpr int kShipCell = 17;
constexpr int kShipHeadings = 16;

SheetLayout ShipLayout();
picfile::Indexed DrawShipCell(int player, int heading);  // player 1 or 2

}  // namespace assetgen
