// One PNG that shows every picture scaled up on a dark background, with transparent
// areas as a grey checker and each picture labelled, so the art can be reviewed at once.
#pragma once

#include <string>
#include <vector>

#include "assets.h"

namespace assetgen {

bool WriteContactSheet(const std::string& path, const std::vector<Picture>& pictures);

}  // namespace assetgen
