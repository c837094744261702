// SPDX-License-Identifier: GPL-3.0-or-later
// What testers ask for: the state dumps (at the end and at given frames), the screenshots,
// and the check that every output goes somewhere it may be written.
#include "display.h"
#include "executable.h"
#include "output_file.h"
#include "picfile.h"
#include "process.h"
#include "program.h"
#include "text.h"
#include "window.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

void AppendJsonString(std::string& out, const std::string& s) {
    out += '"';
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uint8_t(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(uint8_t(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void OutputFailed(const std::string& message) {
    std::cerr << "quibbleton: " << message << "\n";
    gProgram.outputFailed = true;
}

void WriteOutput(const std::string& path, const std::string& content) {
    std::string error;
    if (!WriteWholeFile(path, content, error)) OutputFailed(error);
}

// The game's own files, which no output may replace: anything in the data folder's
// pictures and sounds folders, its hit-box file, the font, the executable, the window's
// icon and the script.
bool IsGameInput(const std::filesystem::path& output) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path out = fs::weakly_canonical(output, ignored);
    const fs::path data = fs::weakly_canonical(AppPath(), ignored);
    for (const char* folder : {"graphics", "sound"}) {
        // Resolved as the output is: an installed game's folders are links.
        const fs::path inside = fs::weakly_canonical(data / folder, ignored);
        if (std::mismatch(inside.begin(), inside.end(), out.begin(), out.end()).first == inside.end()) return true;
    }
    const fs::path inputs[] = {data / "Donuts.bin",
                               text::FontPath(),
                               fs::read_symlink("/proc/self/exe", ignored),
                               ExecutableFolder() + "/quibbleton.png",
                               gProgram.options.script,
                               gProgram.options.replay};
    for (const fs::path& input : inputs) {
        if (input.empty()) continue;
        if (fs::weakly_canonical(input, ignored) == out || fs::equivalent(input, out, ignored)) return true;
    }
    return false;
}

// An output is written to a regular file, or to /dev/null (thrown away) or /dev/full (a full
// disk, for trying the failed write): opening a FIFO would wait for a reader for ever, and
// another device or a folder is no place for it. A path that cannot be looked at is left to
// the write, which reports why it fails.
bool IsPlainOutput(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return true;
    for (const char* device : {"/dev/null", "/dev/full"}) {
        struct stat allowed {};
        if (::stat(device, &allowed) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == allowed.st_rdev) return true;
    }
    return false;
}

const std::string& WindowCaption() {
    static const std::string none;
    return window::Last() ? window::Last()->Caption() : none;
}

const char* Flag(bool on) { return on ? "true" : "false"; }

}  // namespace

bool CheckOutputs(std::string& error) {
    const Options& options = gProgram.options;
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"--dump", options.dump}, {"--sound-log", options.soundLog}, {"--record", options.record}};
    for (const FrameFile& shot : options.shots) outputs.emplace_back("--shot", shot.path);
    for (const FrameFile& dump : options.dumpsAt) outputs.emplace_back("--dump-at", dump.path);
    for (const auto& [option, path] : outputs)
        if (!path.empty() && !process::CheckOutput(path, error)) return error = option + " " + error, false;
    return true;
}

std::string StateDump() {
    std::string json = "{";
    if (gProgram.dumpWriter) {
        gProgram.dumpWriter(json);
        json += ",\n";
    }
    const host::TesterHooks* tester = host::Current().tester;
    json += "\"tick\": " + std::to_string(tester ? tester->PeekTickCount() : host::Current().TickCount());
    json += ",\n\"frames\": " + std::to_string(gProgram.frames);
    json += ",\n\"caption\": ";
    AppendJsonString(json, WindowCaption());
    json += ",\n\"windowLoaded\": " + std::string(Flag(window::Current() != nullptr));
    json += ",\n\"cursorShown\": " + std::string(Flag(window::CursorCount() >= 0));
    json += ",\n\"exclusive\": " + std::string(Flag(display::Exclusive()));
    json += "\n}\n";
    return json;
}

uint64_t WorldHash() {
    std::string json;
    if (gProgram.dumpWriter) gProgram.dumpWriter(json);
    return recording::HashBytes(json.data(), json.size());
}

void WriteFrameOutputs() {
    for (const FrameFile& shot : gProgram.options.shots)
        if (shot.frame == gProgram.frames) process::WriteScreenshot(shot.path);
    for (const FrameFile& dump : gProgram.options.dumpsAt)
        if (dump.frame == gProgram.frames) WriteOutput(dump.path, StateDump());
}

void WriteDump() {
    if (!gProgram.options.dump.empty()) WriteOutput(gProgram.options.dump, StateDump());
}

void WriteEndOutputs() {
    const Options& options = gProgram.options;
    WriteDump();
    // Each --shot and --dump-at whose frame never came.
    for (const auto* files : {&options.shots, &options.dumpsAt})
        for (const FrameFile& file : *files)
            if (file.frame > gProgram.frames)
                OutputFailed(std::string(files == &options.shots ? "--shot " : "--dump-at ") +
                             std::to_string(file.frame) + ":" + file.path + ": not written, the run ended after " +
                             std::to_string(gProgram.frames) + " frames");
}

namespace process {

bool CheckOutput(const std::string& path, std::string& problem) {
    if (IsGameInput(path)) return problem = path + " would replace one of the game's own files", false;
    if (!IsPlainOutput(path))
        return problem = path + " is not a regular file (outputs go to regular files, /dev/null or /dev/full)", false;
    return true;
}

void ReportOutputFailure(const std::string& message) { OutputFailed(message); }

void WriteScreenshot(const std::string& path) {
    const auto primary = display::Primary();
    const auto palette = display::ScreenPalette();
    if (!primary || !palette) return OutputFailed("no screen to capture for " + path);
    const PixelBuffer& pixels = *primary->pixels;
    std::vector<uint8_t> rgb(size_t(pixels.width) * pixels.height * 3);
    for (size_t i = 0; i < size_t(pixels.width) * pixels.height; ++i) {
        const PALETTEENTRY& c = palette->entries[pixels.data[i]];
        rgb[3 * i] = c.peRed;
        rgb[3 * i + 1] = c.peGreen;
        rgb[3 * i + 2] = c.peBlue;
    }
    std::string png;
    if (!picfile::EncodePng(pixels.width, pixels.height, 3, rgb.data(), png))
        return OutputFailed("cannot write " + path + ": the PNG encoder failed");
    WriteOutput(path, png);
}

}  // namespace process
