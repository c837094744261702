// SPDX-License-Identifier: GPL-3.0-or-later
// What the program asks of the headless host beyond its table (host.h). What tests running
// the game in their own process ask of it is in tests/hooks/test_hooks.h.
#pragma once

#include <cstdint>
#include <string>

namespace headless {

// What the headless host asks of the program, which lends it before any host opens: a
// script's shot written as --shot writes one, where a path the script names goes (taken
// from the start folder and checked as every output is: false with the problem), an
// output's failure reported, and the frames counted so far (its messages name them).
struct ProgramHooks {
    void (*WriteScreenshot)(const std::string& path);
    bool (*OutputPath)(const std::string& path, std::string& absolute, std::string& problem);
    void (*ReportOutputFailure)(const std::string& message);
    int64_t (*FramesShown)();
};
void UseProgram(const ProgramHooks& hooks);

// From now on SIGTERM, SIGINT and SIGHUP end the run as the window's close does, at the
// next look at the script (a second one, before the run has ended, ends the process).
void CloseOnSignals();

}  // namespace headless
