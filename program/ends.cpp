// SPDX-License-Identifier: GPL-3.0-or-later
// How a run ends: after the frames --frames asks for (as Tab would), held at the frame
// --hold names until the window goes, or at EndProcess, which writes what the testers
// asked for, closes the stack from the top and leaves with the run's status.
#include "process.h"
#include "program.h"
#include "text.h"
#include "window.h"

#ifdef QUIB_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

#ifdef QUIB_LEAK_CHECK
constexpr int kLeakStatus = 23;  // the leak checker's own status at a normal exit
#endif

}  // namespace

bool process::TakeQuitRequest() {
    const bool requested = gProgram.quitRequested;
    gProgram.quitRequested = false;
    return recording::QuitRequested(requested);
}

void FrameShown() {
    const int64_t frame = ++gProgram.frames;
    WriteFrameOutputs();
    if (gProgram.layers.network) gProgram.layers.network->FrameShown(frame, WorldHash);
    if (frame == gProgram.options.frames) gProgram.quitRequested = true;
    // The window keeps showing this frame and still hears its keys; Tab ends the process.
    if (frame == gProgram.options.hold) RunUntilWindowUnloaded();
}

void EndProcess(int status) {
    WriteEndOutputs();
    host::Current().Close();
    if (gProgram.layers.network) gProgram.layers.network->End(status);
    std::string error;
    if (!gProgram.options.record.empty() && !gProgram.layers.recordFile.Close(error))
        process::ReportOutputFailure(error);
    // A run whose outputs could not all be written is not a success.
    if (gProgram.outputFailed && status == 0) status = 1;
    text::Shutdown();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#ifdef QUIB_LEAK_CHECK
    // _Exit skips the leak check the sanitizer build makes at a normal exit, so it is made
    // here; a leak fails the run. What the world's globals still hold is not a leak.
    if (__lsan_do_recoverable_leak_check() != 0) status = kLeakStatus;
#endif
    // The world's handles are abandoned, not destroyed: the process simply ends.
    std::_Exit(status);
}

void RunUntilWindowUnloaded() {
    while (window::Current()) {
        host::WindowEvent event;
        if (!host::Current().WaitWindowEvent(event)) event = host::WindowEvent{host::WindowEvent::Close, 0, 0};
        window::Dispatch(event);
    }
    EndProcess(0);
}
