// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, for players and testers. With no arguments the game runs as shipped.
#pragma once

#include "whole_number.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FrameFile {
    int64_t frame = 0;
    std::string path;
    bool operator==(const FrameFile&) const = default;
};

struct Options {
    bool version = false;  // print the versions and end
    bool headless = false;
    bool window = false;
    bool noSound = false;  // SDL's dummy audio driver: silence, for machines without sound
    std::optional<uint32_t> seed;
    int16_t warp = 1;     // the level every new game starts on
    int64_t frames = -1;  // end as Tab would after this many frame-loop flips
    int64_t hold = -1;    // stop the frames after this flip, keeping the window until Tab
    std::string dataDir;  // absolute; empty = the executable's folder
    std::string script;
    int joysticks = 0;
    int32_t clockStart = 0;  // (headless) what the tick count reads when the run begins
    bool clockStartSet = false;
    std::string record;  // write everything the game reads into this file
    std::string replay;  // answer everything the game reads from this recording
    std::string dump;
    std::string soundLog;
    std::vector<FrameFile> shots;
    std::vector<FrameFile> dumpsAt;
    // The two-machine game: this machine hosts it on hostPort, or joins the one at
    // joinAddress:joinPort.
    bool host = false;
    uint16_t hostPort = 7410;
    std::string joinAddress;
    uint16_t joinPort = 7410;
};

// Parses argv into options. Returns false with a message for a bad command line; sets
// `help` when --help was asked for. Only the options usage.h lists are accepted.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error);
const std::string& UsageText();  // what --help prints
std::string VersionText();       // what --version prints
// A path given by the tester, taken from the folder the game was started in (the start-up
// later moves into the game's folder). Returns false with the problem for an empty path or
// a relative one whose start folder is gone.
bool PathFromStartFolder(const std::string& path, std::string& absolute, std::string& problem);
