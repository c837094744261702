// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: the platform reads the command line and picks its host, then
// the game runs; when the frames have stopped, the window keeps its events until it goes.
#include "core.h"

int main(int argc, char** argv) {
    SetStateDumpWriter(WriteStateDump);
    const int status = StartPlatform(argc, argv);
    if (status >= 0) return status;
    Main();
    RunUntilWindowUnloaded();
}
