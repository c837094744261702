// SPDX-License-Identifier: GPL-3.0-or-later
// What a recording costs: ten minutes of seeded two-player play on the real data files,
// recorded headless, then replayed headless. Prints the recording's bytes per minute of
// play, and how fast the replay runs (frames a second, and times faster than the game).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int kMinutes = 10;

// Both players' hands: keys pressed and let go at random, fire mostly held, Enter and Q now
// and then so that a lost game is joined again, a pause now and then.
std::string Hands() {
    std::mt19937 random(2024);
    const char* keys[] = {"Up", "Left", "Right", "Down", "RightCtrl", "R", "D", "G", "F", "LeftCtrl"};
    std::ostringstream script;
    for (int64_t t = 900; t < kMinutes * 60000 - 3000; t += 40 + random() % 400) {
        const char* key = keys[random() % 10];
        script << t << " key " << key << " down\n" << t + 30 + random() % 600 << " key " << key << " up\n";
        if (random() % 40 == 0) script << t + 5 << " key Enter down\n" << t + 60 << " key Enter up\n";
        if (random() % 40 == 0) script << t + 7 << " key Q down\n" << t + 70 << " key Q up\n";
        if (random() % 300 == 0)
            script << t + 9 << " key Backspace down\n"
                   << t + 50 << " key Backspace up\n"
                   << t + 2000 << " key Enter down\n"
                   << t + 2050 << " key Enter up\n";
    }
    // Lines must not go back in time: sorted by their times.
    script << kMinutes * 60000 << " key Tab down\n";
    std::istringstream lines(script.str());
    std::multimap<int64_t, std::string> sorted;
    for (std::string line; std::getline(lines, line);) sorted.emplace(std::stoll(line), line);
    std::string out;
    for (const auto& [time, line] : sorted) out += line + "\n";
    return out;
}

double Run(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

}  // namespace

int main() {
    char folder[] = "/tmp/replay-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string dir = folder, game = BUILD_DIR "/quibbleton";
    std::ofstream(dir + "/script") << Hands();
    const double recording = Run(game + " --headless --seed 5 --script " + dir + "/script --record " + dir +
                                 "/game.rec --dump " + dir + "/recorded.json");
    const double replaying = Run(game + " --headless --replay " + dir + "/game.rec --dump " + dir + "/replayed.json");
    const double plain = Run(game + " --headless --seed 5 --script " + dir + "/script");
    std::ifstream a(dir + "/recorded.json"), b(dir + "/replayed.json");
    std::stringstream da, db;
    da << a.rdbuf();
    db << b.rdbuf();
    const std::string dump = da.str();
    const size_t at = dump.find("\"frames\": ");
    const long frames = at == std::string::npos ? 0 : std::atol(dump.c_str() + at + 10);
    const long bytes = FileSize(dir + "/game.rec");
    std::printf("recording of %d minutes of two-player play: %ld frames, %ld bytes, %.0f bytes per minute\n", kMinutes,
                frames, bytes, double(bytes) / kMinutes);
    std::printf("headless run: %.3f s without recording, %.3f s recording\n", plain, recording);
    std::printf("headless replay: %.3f s, %.0f frames a second, %.0f times the game's own speed; dumps %s\n", replaying,
                double(frames) / replaying, kMinutes * 60.0 / replaying, da.str() == db.str() ? "identical" : "DIFFER");
    std::system(("rm -rf " + dir).c_str());
    return da.str() == db.str() ? 0 : 1;
}
