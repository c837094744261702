// SPDX-License-Identifier: GPL-3.0-or-later
// The start: the command line read, the host chosen, and the layers stacked on it (a
// recording, a replay, either side of a two-machine game). The program is the only code
// that names a host; everything above it calls the top of the stack through host::Current.
#include "headless.h"
#include "process.h"
#include "program.h"
#include "real_host.h"
#include "text.h"
#include "window.h"

#include <csignal>
#include <filesystem>
#include <iostream>

Program gProgram;

namespace {

// Until the start has stacked its layers, the view calls the headless host, as the tests
// that use the view without a command line need.
const bool kHeadlessFirst = (host::Choose(host::kHeadlessHost), true);

host::HostOptions HostOptionsOf(const Options& options) {
    return {options.window, options.noSound, options.joysticks, options.clockStart, options.script, options.soundLog};
}

recording::Header ThisGame() {
    recording::Header header;
    header.gameVersion = recording::kGameVersion;
    header.dataHash = recording::HashDataFiles(AppPath(), text::FontPath());
    return header;
}

// What the two machines of a two-machine game compare: the header's format, game version
// and data files' hash.
std::string HeaderText(const recording::Header& header) {
    return std::to_string(header.format) + " " + header.gameVersion + " " + std::to_string(header.dataHash);
}

// A two-machine game that cannot start: on a host for players, who may have started the
// game from a menu, the message is shown in a box too.
bool NetworkFailed(const host::Host& chosen, const std::string& error) {
    if (!chosen.tester) chosen.ShowMessageBox(netgame::kBoxCaption, error);
    return false;
}

// What the recording and replay layers are told of the program.
const recording::Surroundings kAround = {process::ReportOutputFailure, process::FramesShown};

bool StartLayers(std::string& error) {
    const Options& options = gProgram.options;
    LayerStack& layers = gProgram.layers;
    const host::Host& chosen = *gProgram.chosen;
    if (!options.joinAddress.empty()) {
        // The joining machine plays the host's stream as it arrives, never paced by its clock.
        auto joining = std::make_unique<netgame::Joining>(EndProcess);
        if (!joining->Start(options.joinAddress, options.joinPort, HeaderText(ThisGame()), error))
            return NetworkFailed(chosen, error);
        if (!options.record.empty()) {
            if (!layers.recordFile.Open(options.record, error)) return false;
            joining->RecordInto(layers.recordFile);
        }
        host::Choose(joining->Layer(layers.player.emplace(chosen, joining->Source(), kAround, false).Table(), chosen));
        layers.network = std::move(joining);
    } else if (options.host) {
        auto hosting = std::make_unique<netgame::Hosting>(EndProcess);
        if (!hosting->Start(options.hostPort, options.headless, HeaderText(ThisGame()), error))
            return NetworkFailed(chosen, error);
        if (!options.record.empty() && !layers.recordFile.Open(options.record, error)) return false;
        recording::Sink* sink = &hosting->Sink();
        if (!options.record.empty()) {
            layers.fileAndLink = std::make_unique<recording::TeeSink>(layers.recordFile, *sink);
            sink = layers.fileAndLink.get();
        }
        layers.linkEncoder = std::make_unique<recording::Encoder>(*sink);
        const host::Host& hostLayer = hosting->Layer(chosen);
        host::Choose(layers.recorder.emplace(hostLayer, *layers.linkEncoder, kAround, hosting->SendInterval()).Table());
        layers.network = std::move(hosting);
    } else if (!options.replay.empty()) {
        if (!layers.replayFile.Open(options.replay, error)) return false;
        host::Choose(
            layers.player.emplace(chosen, layers.replayFile, kAround, !options.headless, "replay of " + options.replay)
                .Table());
    } else if (!options.record.empty()) {
        if (!layers.recordFile.Open(options.record, error)) return false;
        host::Choose(layers.recorder.emplace(chosen, layers.fileEncoder, kAround).Table());
    }
    return true;
}

// After the host has opened: the recording's header written, or the replay's checked.
bool StartStream(std::string& error) {
    LayerStack& layers = gProgram.layers;
    recording::Header header = ThisGame();
    if (layers.player) return layers.player->Start(header, error);
    if (!layers.recorder) return true;
    // The host's own clock, read below the recording layer, which would record the read.
    const host::Host& chosen = *gProgram.chosen;
    header.clockStart = chosen.tester ? chosen.tester->PeekTickCount() : chosen.TickCount();
    return layers.recorder->Start(header, error);
}

}  // namespace

int StartPlatform(int argc, char** argv) {
    Options& options = gProgram.options;
    bool help = false;
    std::string error;
    if (!ParseOptions(argc, argv, options, help, error)) {
        std::cerr << "quibbleton: " << error << "\n(quibbleton --help lists the options)\n";
        return 2;
    }
    if (help || options.version) {
        std::cout << (help ? UsageText() : VersionText());
        return 0;
    }
    if (!CheckOutputs(error)) {
        std::cerr << "quibbleton: " << error << "\n";
        return 2;
    }
    // A file-size limit makes a write fail (EFBIG), which the output reports, instead of
    // killing the process halfway through it.
    std::signal(SIGXFSZ, SIG_IGN);
    // A headless game ends on a signal as on the window's close (the SDL host hears the
    // signals as its window's close itself); a headless replay, whose window events come
    // from its recording, ends on it as a paced replay ends on Tab.
    if (options.headless) headless::CloseOnSignals();
    headless::UseProgram({
        .WriteScreenshot = process::WriteScreenshot,
        .OutputPath =
            [](const std::string& path, std::string& absolute, std::string& problem) {
                return PathFromStartFolder(path, absolute, problem) && process::CheckOutput(absolute, problem);
            },
        .ReportOutputFailure = process::ReportOutputFailure,
        .FramesShown = process::FramesShown,
    });
    gProgram.chosen = options.headless ? &host::kHeadlessHost : RealHost();
    if (gProgram.chosen) {
        host::Choose(*gProgram.chosen);
        window::SetQuitRequest(process::TakeQuitRequest);
    }
    // An installed game's font is a link to the system's (dist/CMakeLists.txt); a build
    // folder holds a copy.
    std::error_code unreadable;
    if (!FileExists(text::FontPath()))
        error = "the font " + text::FontPath() + " is missing " +
                (std::filesystem::is_symlink(text::FontPath(), unreadable) ? "(install the fonts-liberation package)"
                                                                           : "(the build puts it beside the game)");
    else if (!gProgram.chosen)
        error = "this build runs headless only (--headless)";
    else if (StartLayers(error) && host::Current().Open(HostOptionsOf(options), error) && StartStream(error))
        return -1;
    std::cerr << "quibbleton: " << error << "\n";
    // The dump is written however the run ends, a failed start included.
    WriteDump();
    return 1;
}
