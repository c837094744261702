// SPDX-License-Identifier: GPL-3.0-or-later
// The process: command line, host choice, the program's folder, the end, and what testers
// ask for (state dumps and screenshots).
#include "process.h"
#include "display.h"
#include "host.h"
#include "netgame.h"
#include "recording.h"
#include "text.h"
#include "window.h"

#include <SDL.h>
#include <SDL_image.h>

#ifdef QUIB_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

#ifdef QUIB_LEAK_CHECK
constexpr int kLeakStatus = 23;  // the leak checker's own status at a normal exit
#endif

Options gOptions;
const host::Host* gHost = &host::kHeadlessHost;
int64_t gFrames = 0;
bool gQuitRequested = false;
void (*gDumpWriter)(std::string&) = nullptr;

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

bool gOutputFailed = false;  // a requested output could not be written, or never came

void OutputFailed(const std::string& message) {
    std::cerr << "quibbleton: " << message << "\n";
    gOutputFailed = true;
}

void WriteTextFile(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const int error = errno;
    if (file && std::fclose(file) != 0) written = false;
    if (!written) OutputFailed("cannot write " + path + ": " + std::strerror(file ? errno : error));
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
                               process::ExecutableFolder() + "/quibbleton.png",
                               gOptions.script,
                               gOptions.replay};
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

bool CheckOutputs(std::string& error) {
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"--dump", gOptions.dump}, {"--sound-log", gOptions.soundLog}, {"--record", gOptions.record}};
    for (const FrameFile& shot : gOptions.shots) outputs.emplace_back("--shot", shot.path);
    for (const FrameFile& dump : gOptions.dumpsAt) outputs.emplace_back("--dump-at", dump.path);
    for (const auto& [option, path] : outputs)
        if (!path.empty() && !process::CheckOutput(path, error)) return error = option + " " + error, false;
    return true;
}

// Each --shot and --dump-at whose frame never came.
void ReportFramesNotReached() {
    for (const auto* files : {&gOptions.shots, &gOptions.dumpsAt})
        for (const FrameFile& file : *files)
            if (file.frame > gFrames)
                OutputFailed(std::string(files == &gOptions.shots ? "--shot " : "--dump-at ") +
                             std::to_string(file.frame) + ":" + file.path + ": not written, the run ended after " +
                             std::to_string(gFrames) + " frames");
}

// The recording layer or the replay host around the chosen host, and their file.
recording::FileSink gRecordFile;
recording::Encoder gEncoder(gRecordFile);
recording::FileSource gReplayFile;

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

// The host's stream goes into the link, and into the recording's file too with --record.
recording::TeeSink gFileAndLink(gRecordFile, netgame::LinkSink());
recording::Encoder gLinkEncoder(netgame::LinkSink());
recording::Encoder gFileAndLinkEncoder(gFileAndLink);

bool StartLayers(std::string& error) {
    if (!gOptions.joinAddress.empty()) {
        // The joining machine plays the host's stream as it arrives, never paced by its clock.
        if (!netgame::StartJoining(gOptions, HeaderText(ThisGame()), error)) return false;
        gHost = &netgame::JoinerLayer(recording::ReplayHost(*gHost, netgame::LinkSource(), false), *gHost);
    } else if (gOptions.host) {
        if (!netgame::StartHosting(gOptions, HeaderText(ThisGame()), error)) return false;
        if (!gOptions.record.empty() && !gRecordFile.Open(gOptions.record, error)) return false;
        gHost = &recording::RecordingHost(netgame::HostLayer(*gHost, gOptions.headless),
                                          gOptions.record.empty() ? gLinkEncoder : gFileAndLinkEncoder);
    } else if (!gOptions.replay.empty()) {
        if (!gReplayFile.Open(gOptions.replay, error)) return false;
        gHost = &recording::ReplayHost(*gHost, gReplayFile, !gOptions.headless);
    } else if (!gOptions.record.empty()) {
        if (!gRecordFile.Open(gOptions.record, error)) return false;
        gHost = &recording::RecordingHost(*gHost, gEncoder);
    }
    return true;
}

// After the host has opened: the recording's header written, or the replay's checked.
bool StartStream(std::string& error) {
    recording::Header header = ThisGame();
    if (!gOptions.replay.empty() || !gOptions.joinAddress.empty()) return recording::StartReplay(header, error);
    if (gOptions.record.empty() && !gOptions.host) return true;
    const host::TesterHooks* tester = host::Current().tester;
    header.clockStart = gOptions.headless ? tester->PeekTickCount() : host::kSdlHost.TickCount();
    return recording::StartRecording(header, error);
}

}  // namespace

namespace host {
const Host& Current() { return *gHost; }
}  // namespace host

namespace process {

std::string ExecutableFolder() {
    char* base = SDL_GetBasePath();
    std::string folder = base ? base : ".";
    SDL_free(base);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool WindowLoaded() { return window::Current() != nullptr; }
bool CursorShown() { return window::CursorCount() >= 0; }

const std::string& WindowCaption() {
    static const std::string none;
    return window::Last() ? window::Last()->Caption() : none;
}

int64_t FramesShown() { return gFrames; }

uint64_t WorldHash() {
    std::string json;
    if (gDumpWriter) gDumpWriter(json);
    return recording::HashBytes(json.data(), json.size());
}

bool TakeQuitRequest() {
    const bool requested = gQuitRequested;
    gQuitRequested = false;
    return recording::QuitRequested(requested);
}

void ResetCounters() {
    gFrames = 0;
    gQuitRequested = false;
}

std::string StateDump() {
    std::string json = "{";
    if (gDumpWriter) {
        gDumpWriter(json);
        json += ",\n";
    }
    const host::TesterHooks* tester = host::Current().tester;
    json += "\"tick\": " + std::to_string(tester ? tester->PeekTickCount() : host::Current().TickCount());
    json += ",\n\"frames\": " + std::to_string(gFrames);
    json += ",\n\"caption\": ";
    AppendJsonString(json, WindowCaption());
    json += ",\n\"windowLoaded\": " + std::string(WindowLoaded() ? "true" : "false");
    json += ",\n\"cursorShown\": " + std::string(CursorShown() ? "true" : "false");
    json += ",\n\"exclusive\": " + std::string(display::Exclusive() ? "true" : "false");
    json += "\n}\n";
    return json;
}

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
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 24, SDL_PIXELFORMAT_RGB24);
    if (!shot) return OutputFailed("cannot write " + path + ": " + SDL_GetError());
    const PixelBuffer& pixels = *primary->pixels;
    for (int y = 0; y < pixels.height; ++y) {
        auto* row = static_cast<uint8_t*>(shot->pixels) + size_t(y) * shot->pitch;
        for (int x = 0; x < pixels.width; ++x) {
            const PALETTEENTRY& c = palette->entries[pixels.data[size_t(y) * pixels.width + x]];
            row[3 * x] = c.peRed;
            row[3 * x + 1] = c.peGreen;
            row[3 * x + 2] = c.peBlue;
        }
    }
    // Closed here, not by the PNG writer, so that an error on closing (a full disk) is seen.
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "wb");
    bool written = file && IMG_SavePNG_RW(shot, file, 0) == 0;
    if (file && SDL_RWclose(file) != 0) written = false;
    if (!written) OutputFailed("cannot write " + path + ": " + SDL_GetError());
    SDL_FreeSurface(shot);
}

}  // namespace process

int StartPlatform(int argc, char** argv) {
    bool help = false;
    std::string error;
    if (!ParseOptions(argc, argv, gOptions, help, error)) {
        std::cerr << "quibbleton: " << error << "\n(quibbleton --help lists the options)\n";
        return 2;
    }
    if (help || gOptions.version) {
        std::cout << (help ? UsageText() : VersionText());
        return 0;
    }
    if (!CheckOutputs(error)) {
        std::cerr << "quibbleton: " << error << "\n";
        return 2;
    }
    if (!FileExists(text::FontPath())) {
        std::cerr << "quibbleton: the font " << text::FontPath() << " is missing (the build puts it beside the game)\n";
        return 1;
    }
    gHost = gOptions.headless ? &host::kHeadlessHost : &host::kSdlHost;
    if (!StartLayers(error) || !gHost->Open(gOptions, error) || !StartStream(error)) {
        std::cerr << "quibbleton: " << error << "\n";
        return 1;
    }
    return -1;
}

void SetStateDumpWriter(void (*writer)(std::string&)) { gDumpWriter = writer; }

std::string AppPath() { return gOptions.dataDir.empty() ? process::ExecutableFolder() : gOptions.dataDir; }

void ChDir(const std::string& path) {
    if (::chdir(path.c_str()) != 0) RaiseError(76, "Path not found: " + path);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileRead ReadBoundedFile(const std::string& path, size_t limit, bool startOnly, std::vector<uint8_t>& bytes,
                         std::string& problem) {
    bytes.clear();
    // Checked before the file is opened, since opening a pipe would wait for a writer.
    if (!FileExists(path)) return problem = path + ": not a regular file", FileRead::NotAFile;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    struct stat info {};
    if (!file || ::fstat(fileno(file.get()), &info) != 0)
        return problem = path + ": cannot be read: " + std::strerror(errno), FileRead::Failed;
    if (!S_ISREG(info.st_mode)) return problem = path + ": not a regular file", FileRead::NotAFile;
    if (uint64_t(info.st_size) > limit && !startOnly)
        return problem = path + ": larger than " + std::to_string(limit) + " bytes", FileRead::TooLarge;
    // Read on while a file that grew since fills the buffer, up to one byte past the bound.
    bytes.resize(size_t(std::min<uint64_t>(uint64_t(info.st_size), limit)) + 1);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    while (got == bytes.size() && bytes.size() <= limit) {
        bytes.resize(std::min(2 * bytes.size(), limit + 1));
        got += std::fread(bytes.data() + got, 1, bytes.size() - got, file.get());
    }
    if (std::ferror(file.get())) return problem = path + ": cannot be read", FileRead::Failed;
    bytes.resize(got);
    if (bytes.size() > limit) {
        if (!startOnly) return problem = path + ": larger than " + std::to_string(limit) + " bytes", FileRead::TooLarge;
        bytes.resize(limit);
    }
    return FileRead::Read;
}

uint32_t TimerSeed() {
    if (gOptions.seed) return recording::Seed(*gOptions.seed);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return recording::Seed(uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

int16_t FirstLevel() { return recording::Level(gOptions.warp); }

void FrameShown() {
    ++gFrames;
    for (const FrameFile& shot : gOptions.shots)
        if (shot.frame == gFrames) process::WriteScreenshot(shot.path);
    for (const FrameFile& dump : gOptions.dumpsAt)
        if (dump.frame == gFrames) WriteTextFile(dump.path, process::StateDump());
    if (netgame::Active()) netgame::FrameShown(gFrames, process::WorldHash());
    if (gFrames == gOptions.frames) gQuitRequested = true;
    // The window keeps showing this frame and still hears its keys; Tab ends the process.
    if (gFrames == gOptions.hold) RunUntilWindowUnloaded();
}

void EndProcess(int status) {
    if (!gOptions.dump.empty()) WriteTextFile(gOptions.dump, process::StateDump());
    ReportFramesNotReached();
    gHost->Close();
    netgame::End(status);
    std::string error;
    if (!gOptions.record.empty() && !gRecordFile.Close(error)) OutputFailed(error);
    // A run whose outputs could not all be written is not a success.
    if (gOutputFailed && status == 0) status = 1;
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
        if (!gHost->WaitWindowEvent(event)) event = host::WindowEvent{host::WindowEvent::Close, 0, 0};
        window::Dispatch(event);
    }
    EndProcess(0);
}
