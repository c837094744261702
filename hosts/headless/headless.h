// SPDX-License-Identifier: GPL-3.0-or-later
// What the program asks of the headless host beyond its table (host.h). What tests running
// the game in their own process ask of it is in tests/hooks/test_hooks.h.
#pragma once

namespace headless {

// From now on SIGTERM, SIGINT and SIGHUP end the run as the window's close does, at the
// next look at the script (a second one, before the run has ended, ends the process).
void CloseOnSignals();

}  // namespace headless
