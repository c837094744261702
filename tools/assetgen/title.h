// SPDX-License-Identifier: GPL-3.0-or-later
// The title art: "Quibbleton!" in gold over a big pink "2" between two donuts, every
// letter ringed by a dark outline and shadow so it reads over space and over donuts.
#pragma once

#include <optional>

#include "picfile.h"

namespace assetgen {

constexpr int kTitleWidth = 320;
constexpr int kTitleHeight = 140;

// Nothing when the font cannot be read.
std::optional<picfile::Indexed> DrawTitle();

}  // namespace assetgen
