// SPDX-License-Identifier: GPL-3.0-or-later
// One PNG that shows every picture scaled up on a dark background, with transparent
// areas as a grey checker and each picture labelled, so the art can be reviewed at once.
#pragma once

#include <string>
#include <vector>

#include "assets.h"

namespace assetgen {

bool WriteContactSheet(const std::string& path, const std::vector<Picture>& pictures);

// Two of the game's 640 x 480 screenshots side by side, at twice their size: a busy moment
// of play and the title over the rock field. False, with the reason in `error`, when one
// cannot be read or the picture cannot be written.
bool WritePlayfield(const std::string& path, const std::string& play, const std::string& title, std::string& error);

}  // namespace assetgen
