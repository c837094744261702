// SPDX-License-Identifier: GPL-3.0-or-later
// The real window's cost to the game and the machine: the game on the SDL host in this
// process, on the real clock. Prints the length of a frame (the game's speed) on the
// title screen, in play and in play with a key pressed and let go every 100 ms, what a flip
// costs the game's thread, the process's CPU (whole and per thread: game, presenter, sound)
// on the title screen, in play, in the pause and in the statistics wait, the pace of a
// fade, the presenter's cost per frame, and the process's resident memory, threads and
// whether any OpenGL library was loaded. Keys are pressed through the X server (xdotool),
// as a player's would be. Run by scripts/bench-window, which gives it an X server of its
// own; other arguments go to the game (--host PORT: the same while hosting). `--only MODE`
// (title, play, keys, uncapped, pause or statistics) gives the other modes half a second
// each, for profiling one.
#include "core.h"
#include "presentation.h"

#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The mode measured at length (all of them when empty) and how long a measurement lasts.
std::string gOnly;
double gSeconds = 10;

double SecondsOf(const char* mode) { return gOnly.empty() || gOnly == mode ? gSeconds : 0.5; }

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0) return line.substr(line.find_first_not_of(" \t", std::strlen(name)));
    return "?";
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

double Mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// User + system CPU milliseconds in a /proc stat file.
double CpuMilliseconds(const std::string& statPath) {
    std::string stat;
    std::getline(std::ifstream(statPath), stat);
    if (stat.empty()) return 0;
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The process's CPU so far, whole and by thread: the game's (the main thread), the
// presenter's, SDL's sound threads' and the rest.
struct Cpu {
    double process = 0, game = 0, presenter = 0, sound = 0, other = 0;
};

Cpu ReadCpu() {
    Cpu cpu;
    cpu.process = CpuMilliseconds("/proc/self/stat");
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return cpu;
    const std::string self = std::to_string(getpid());
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(folder + "/comm"), comm);
        const double ms = CpuMilliseconds(folder + "/stat");
        if (entry->d_name == self)
            cpu.game += ms;
        else if (comm == "presenter")
            cpu.presenter += ms;
        else if (comm.rfind("SDLAudio", 0) == 0)
            cpu.sound += ms;
        else
            cpu.other += ms;
    }
    closedir(tasks);
    return cpu;
}

// CPU as a share of one core over `wallMs`, since `before`.
void PrintCpu(const char* mode, const Cpu& before, double wallMs) {
    const Cpu after = ReadCpu();
    const auto share = [&](double a, double b) { return 100.0 * (a - b) / wallMs; };
    std::printf("CPU %-13s %5.1f %% of a core (game %.1f, presenter %.1f, sound %.1f, other %.1f) over %.1f s\n", mode,
                share(after.process, before.process), share(after.game, before.game),
                share(after.presenter, before.presenter), share(after.sound, before.sound),
                share(after.other, before.other), wallMs / 1000.0);
}

// A key pressed through the X server, as the player presses it.
void Press(const char* action, const char* key) {
    const std::string command = std::string("xdotool ") + action + " " + key;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "window_bench: %s failed\n", command.c_str());
}

void PrintFrames(const char* mode, const std::vector<double>& frameMs) {
    const auto within =
        std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms >= 18.5 && ms <= 19.5; });
    std::printf("ms per frame %-8s mean %.3f, %.1f %% within 18.5-19.5, p99 %.2f, max %.2f (%zu frames)\n", mode,
                Mean(frameMs), 100.0 * double(within) / double(frameMs.size()), Percentile(frameMs, 0.99),
                *std::max_element(frameMs.begin(), frameMs.end()), frameMs.size());
}

// Runs frames for the mode's time (times `share`), printing their lengths and the CPU they
// cost; with `pressing`, another thread presses and lets go of it every 100 ms meanwhile.
void MeasureFrames(const char* mode, double share = 1, const char* pressing = nullptr) {
    const double seconds = SecondsOf(mode) * share;
    std::atomic<bool> done{false};
    std::thread presser([&] {
        for (bool down = true; pressing && !done; down = !down) {
            Press(down ? "keydown" : "keyup", pressing);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::vector<double> frameMs;
    const Cpu before = ReadCpu();
    const auto start = Clock::now();
    auto last = start;
    while (Milliseconds(last - start) < seconds * 1000) {
        RunFrame();
        const auto now = Clock::now();
        frameMs.push_back(Milliseconds(now - last));
        last = now;
    }
    done = true;
    presser.join();
    if (pressing) Press("keyup", pressing);
    PrintFrames(mode, frameMs);
    PrintCpu(mode, before, Milliseconds(last - start));
}

// Runs `wait` (a loop of the game's waiting for a continue key) while another thread lets
// go of `held` (if any), lets `seconds` pass, measures the CPU and presses Enter to end it.
void MeasureWait(const char* mode, const char* held, void (*wait)()) {
    const double seconds = SecondsOf(mode);
    Cpu before;
    double wallMs = 0;
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (held) Press("keyup", held);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        before = ReadCpu();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        wallMs = Milliseconds(Clock::now() - start);
        PrintCpu(mode, before, wallMs);
        Press("key", "Return");
    });
    wait();
    presser.join();
}

// The names of this process's threads, comma-separated.
std::string ThreadNames() {
    std::string names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::string comm;
        std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), comm);
        names += (names.empty() ? "" : ", ") + comm;
    }
    closedir(tasks);
    return names;
}

bool OpenGlLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        for (const char* library : {"libGL", "libEGL", "libGLX", "libgallium", "swrast"})
            if (line.find(library) != std::string::npos) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words = {"quibbleton", "--seed", "1"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            gSeconds = std::max(0.5, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            gOnly = argv[++i];
        } else {
            words.push_back(argv[i]);
        }
    }
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    if (const int status = StartPlatform(int(args.size()), args.data()); status >= 0) return status;
    InitGame();
    for (int i = 0; i < 50; ++i) RunFrame();

    MeasureFrames("title");

    // Player 1 joins: frames of play, then the pause (Backspace held until it is seen).
    Press("key", "Return");
    for (int i = 0; i < 10; ++i) RunFrame();
    MeasureFrames("play");
    // Player 1 turning, a press or a release every 100 ms, as a player's hands go.
    MeasureFrames("keys", 1, "Left");
    // X switches the frame cap off (on its release) and on again.
    Press("key", "x");
    MeasureFrames("uncapped", 0.5);
    Press("key", "x");
    for (int i = 0; i < 10; ++i) RunFrame();
    Press("keydown", "BackSpace");
    MeasureWait("pause", "BackSpace", [] {
        while (!(GetAsyncKeyState(VK_BACK) & 0x8000)) DoEvents();
        RunFrame();
    });
    for (int i = 0; i < 10; ++i) RunFrame();

    // The statistics of a level just ended, waiting for a continue key.
    Level = 2;
    MeasureWait("statistics", nullptr, [] { StartLevel(); });

    // A fade's steps, one a refresh.
    {
        const auto start = Clock::now();
        FadePalette(kFalse);
        std::printf("fade-out          %.1f ms (its steps are paced by the display's refresh)\n",
                    Milliseconds(Clock::now() - start));
        FadePalette(kTrue);
    }

    // The flip alone, once a frame, as the frame loop calls it.
    std::vector<double> flipMs;
    for (int i = 0; i < 200; ++i) {
        const int32_t begin = dx.TickCount();
        ddsBack.BltColorFill(RECT{}, i & 255);
        while (TickDiff(dx.TickCount(), begin) <= 18) {
        }
        const auto before = Clock::now();
        ddsFront.Flip(nullptr, 0);
        flipMs.push_back(Milliseconds(Clock::now() - before));
    }
    std::printf("flip (game)       mean %.3f ms, p99 %.3f ms, max %.3f ms\n", Mean(flipMs), Percentile(flipMs, 0.99),
                *std::max_element(flipMs.begin(), flipMs.end()));
    std::printf("resident memory   %s\n", StatusField("VmRSS:").c_str());
    std::printf("threads           %s (%s)\n", StatusField("Threads:").c_str(), ThreadNames().c_str());
    std::printf("OpenGL loaded     %s\n", OpenGlLoaded() ? "yes" : "no");
    std::fflush(stdout);
    EndProcess(0);
}
