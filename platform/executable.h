// SPDX-License-Identifier: GPL-3.0-or-later
// Where the running executable lies: the game's font and window icon stand beside it, and
// its data folder too unless a tester names another.
#pragma once

#include <string>

// The folder of the executable, without a trailing separator ("." if it cannot be told).
std::string ExecutableFolder();
