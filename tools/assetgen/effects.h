// SPDX-License-Identifier: GPL-3.0-or-later
// The shot and the explosion: small pictures drawn straight from formulas of heat.
#pragma once

#include "picfile.h"
#include "sheet.h"

namespace assetgen {

constexpr int kExplosionCell = 17;
constexpr int kExplosionFrames = 16;

picfile::Indexed DrawBullet();  // 2 x 2

SheetLayout ExplosionLayout();
// A white-yellow flash, a ragged fireball that burns down while sparks fly out of it, and
// brown-grey smoke that billows out and thins away.
picfile::Indexed DrawExplosionFrame(int frame);

}  // namespace assetgen
