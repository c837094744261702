// SPDX-License-Identifier: GPL-3.0-or-later
// One PNG that shows every picture scaled up on a dark background, with transparent
// areas as a grey checker and each picture labelled, so the art can be reviewed at once.
#pragma once

#include <string>
#include <vector>

#include "assets.h"

namespace assetgen {

bool WriteContactSheet(const std::string& path, const std::vector<Picture>& pictures);

// Two 640 x 480 screens side by side, at twice their size: a busy moment of play (both
// ships, every rock, explosions at several stages, shots and the score lines) and the
// title over a field of rocks, each drawn as the game draws its sprites.
bool WritePlayfield(const std::string& path, const std::vector<Picture>& pictures);

}  // namespace assetgen
