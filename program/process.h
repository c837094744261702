// SPDX-License-Identifier: GPL-3.0-or-later
// What the hosts and layers ask of the program: its folder, the testers' outputs and their
// failures, and the frames counted so far.
#pragma once

#include <cstdint>
#include <string>

namespace process {

void WriteScreenshot(const std::string& path);
// Whether a tester's output may be written at this absolute path: not over one of the game's
// own files (its pictures, sounds, hit boxes, font, executable or script), and only to a
// regular file, a new one or /dev/null. Returns false with the problem, the path first.
bool CheckOutput(const std::string& path, std::string& problem);
// An output the tester asked for could not be written: says so on standard error, and the
// run will end with status 1.
void ReportOutputFailure(const std::string& message);
// Frame-loop flips so far.
int64_t FramesShown();
// The frame count set by --frames has been reached: the next DoEvents delivers Tab.
bool TakeQuitRequest();

}  // namespace process
