// SPDX-License-Identifier: GPL-3.0-or-later
// The program's state, one object for the whole process: what the command line asked for,
// the host it chose and the layers stacked on it, and what the testers' outputs count.
// Private to program/: the rest of the tree sees the program through process.h and the
// view's platform.h.
#pragma once

#include "host.h"
#include "netgame.h"
#include "options.h"
#include "recording.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The layers the program stacks on the chosen host, and the files and streams they write
// and read.
struct LayerStack {
    recording::FileSink recordFile;
    recording::Encoder fileEncoder{recordFile};
    recording::FileSource replayFile;
    // The two-machine game's side of this machine, when it plays one; the host's stream
    // goes into the link, and into the recording's file too with --record.
    std::unique_ptr<netgame::Side> network;
    std::unique_ptr<recording::TeeSink> fileAndLink;
    std::unique_ptr<recording::Encoder> linkEncoder;
    // The recording layer or the replay layer, when the command line asks for one.
    std::optional<recording::RecordingLayer> recorder;
    std::optional<recording::ReplayLayer> player;
};

struct Program {
    Options options;
    // The host itself, below every layer; what the view calls, the outermost layer, is
    // host::Current.
    const host::Host* chosen = &host::kHeadlessHost;
    LayerStack layers;
    int64_t frames = 0;  // frame-loop flips so far
    bool quitRequested = false;
    bool outputFailed = false;  // a requested output could not be written, or never came
    void (*dumpWriter)(std::string& json) = nullptr;
};

extern Program gProgram;

// The testers' outputs (outputs.cpp).
// Every output the command line names may be written where it points; false with the
// problem, the option first.
bool CheckOutputs(std::string& error);
std::string StateDump();
// A hash of every world-state global (the dump's part that the game writes), which two
// machines playing one game compare.
uint64_t WorldHash();
// The outputs due after the frame-loop's flip that has just been counted.
void WriteFrameOutputs();
// The --dump, written however the run ends.
void WriteDump();
// The outputs due at the end: the --dump, and a report of the frames never reached.
void WriteEndOutputs();
