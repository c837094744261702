// The real window's cost to the game: the game on the SDL host in this process, on the
// real clock, for a few hundred title-screen frames. Prints the length of a frame (the
// game's speed), what a flip costs the game's thread, what the presenter thread spends,
// and the process's resident memory, threads and whether any OpenGL library was loaded.
// Run by scripts/bench-window, which gives it an X server of its own.
#include "core.h"

#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0) return line.substr(line.find_first_not_of(" \t", std::strlen(name)));
    return "?";
}

// CPU milliseconds of the thread named `name`, or -1 when there is none.
double ThreadCpuMilliseconds(const char* name) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    double total = -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(folder + "/comm"), comm);
        if (comm != name) continue;
        std::string stat;
        std::getline(std::ifstream(folder + "/stat"), stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i) fields >> skip;
        long user = 0, system = 0;
        fields >> user >> system;
        total = double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    closedir(tasks);
    return total;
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

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

double Mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words = {"quibbleton", "--seed", "1"};
    int frames = 500;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(10, std::atoi(argv[++i]));
        } else {
            words.push_back(argv[i]);
        }
    }
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    if (const int status = StartPlatform(int(args.size()), args.data()); status >= 0) return status;
    InitGame();
    for (int i = 0; i < 50; ++i) RunFrame();

    // The game's frames, as the player gets them.
    std::vector<double> frameMs;
    const double presenterBefore = ThreadCpuMilliseconds("presenter");
    const auto start = Clock::now();
    auto last = start;
    for (int i = 0; i < frames; ++i) {
        RunFrame();
        const auto now = Clock::now();
        frameMs.push_back(Milliseconds(now - last));
        last = now;
    }
    const double wallMs = Milliseconds(last - start);
    const double presenterMs = ThreadCpuMilliseconds("presenter") - presenterBefore;
    const auto within =
        std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms >= 18.5 && ms <= 19.5; });

    // The flip alone, once a frame, as the frame loop calls it.
    std::vector<double> flipMs;
    for (int i = 0; i < frames; ++i) {
        const int32_t begin = dx.TickCount();
        ddsBack.BltColorFill(RECT{}, i & 255);
        while (TickDiff(dx.TickCount(), begin) <= 18) {
        }
        const auto before = Clock::now();
        ddsFront.Flip(nullptr, 0);
        flipMs.push_back(Milliseconds(Clock::now() - before));
    }

    std::printf("ms per frame      mean %.3f, %.1f %% within 18.5-19.5, p99 %.2f, max %.2f (%d frames)\n",
                Mean(frameMs), 100.0 * double(within) / double(frames), Percentile(frameMs, 0.99),
                *std::max_element(frameMs.begin(), frameMs.end()), frames);
    std::printf("flip (game)       mean %.3f ms, p99 %.3f ms, max %.3f ms\n", Mean(flipMs), Percentile(flipMs, 0.99),
                *std::max_element(flipMs.begin(), flipMs.end()));
    if (presenterBefore >= 0) {
        std::printf("presenter thread  %.1f %% of a core, %.2f ms a frame\n", 100.0 * presenterMs / wallMs,
                    presenterMs / double(frames));
    } else {
        std::printf("presenter thread  none (frames shown on the game's thread)\n");
    }
    std::printf("resident memory   %s\n", StatusField("VmRSS:").c_str());
    std::printf("threads           %s (%s)\n", StatusField("Threads:").c_str(), ThreadNames().c_str());
    std::printf("OpenGL loaded     %s\n", OpenGlLoaded() ? "yes" : "no");
    std::fflush(stdout);
    EndProcess(0);
}
