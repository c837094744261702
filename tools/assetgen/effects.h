// The shot and the explosion: small pictures drawn straight from formulas of heat.
#pragma once

#include "picfile.h"
#include "sheet.h"

namespace assetgen {

constexpr int kExplosionCell = 17;
constexpr int kExplosionFrames = 16;

picfile::Indexed DrawBullet();  // 2 x 2

SheetLayout ExplosionLayout();
// A white flash that swells into a fireball, breaks into glowing chunks and fades out.
picfile::Indexed DrawExplosionFrame(int frame);

}  // namespace assetgen
