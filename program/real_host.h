// SPDX-License-Identifier: GPL-3.0-or-later
// The host of the real game. Only the executables that open a window link it in
// (program_sdl); the tests and benchmarks that run headless link program_headless, which
// has none, and so carry no SDL.
#pragma once

#include "host.h"

// Null in a headless-only build.
const host::Host* RealHost();
