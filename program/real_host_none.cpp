// SPDX-License-Identifier: GPL-3.0-or-later
#include "real_host.h"

// Without --headless, StartPlatform turns this null into an error and returns 1.
const host::Host* RealHost() { return nullptr; }
