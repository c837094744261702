// SPDX-License-Identifier: GPL-3.0-or-later
// What --version prints: the game's version, as the window's caption gives it, and the
// build's (the commit and the build type), which the build writes at every build.
#include "build_version.h"
#include "options.h"

std::string VersionText() {
    return std::string("Quibbleton! 2 version ") + QUIB_VERSION + "\nbuild " + QUIB_BUILD_VERSION + "\n";
}
