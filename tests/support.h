// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests share: running the game executable, reading its dumps and screenshots,
// the error code a call raises, and running the game inside the test's own process on the
// headless host.
#pragma once

#include "core.h"
#include "fixtures.h"
#include "test_hooks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the game executable with these arguments (and environment variables such as
// "SDL_VIDEODRIVER=dummy", which replace the test's own; a bare "DISPLAY" removes that
// one) and waits for it to end. The run is expected to write nothing
// to standard error: anything there fails the test. A test that expects a message runs
// the game with RunGameWithMessage and checks `err` itself.
Run RunGame(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
Run RunGameWithMessage(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
// Starts a program (a path, or a name found on the PATH) in the background, with standard
// input from /dev/null, its output into the files `out` and `err`, `pass` (if given) as its
// file descriptor 3, and `environment` over the test's own as for RunGame. -1 when it
// cannot be started.
pid_t Spawn(std::vector<std::string> words, const std::vector<std::string>& environment, const std::string& out,
            const std::string& err, int pass = -1);
// A status from waitpid as a shell gives it: the exit status, or 128 + the signal.
int ExitStatus(int status);
std::string WriteFile(const std::string& path, const std::string& content);
// The whole file, or nothing when it cannot be read.
std::string ReadWhole(const std::string& path);
nlohmann::json ReadJson(const std::string& path);

// The code of the PlatformError that `call` raises, or 0 when it raises none.
template <typename Call>
int32_t ErrorCode(Call&& call) {
    try {
        call();
    } catch (const PlatformError& e) {
        return e.Code();
    }
    return 0;
}

// A screenshot as palette-free RGB pixels.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool Has(int x0, int y0, int x1, int y1, picfile::Rgb colour) const;  // in [x0, x1) x [y0, y1)
    picfile::Rgb At(int x, int y) const;
};
Shot ReadShot(const std::string& path);

// A display in the game's mode with its flip chain, made directly on the platform.
struct FlipChain {
    DirectDraw7 dd = DirectX7().DirectDrawCreate("");
    DirectDrawSurface7 front, back;
    FlipChain();
};

// The game in this process, started headless on the fixture pictures. Every test starts
// from a clean world: the world state and the frame loop's values at zero, the headless
// clock at its start value, no key held, no event pending, the joysticks of `start`
// attached; then InitGame. A fixture that wants joysticks or another clock start passes
// them up: `TwoSticks() : InProcessGame({.joysticks = 2}) {}`.
class InProcessGame : public ::testing::Test {
protected:
    explicit InProcessGame(const headless::Start& start = {}) : start_(start) {}
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A script event (a script line without its time) taking effect at once, or when the
    // run time (milliseconds since the test's start, as script times) reaches `runMs`:
    // that is how a test ends a wait the call under test is blocked in.
    static void Inject(const std::string& event);
    static void InjectAt(int64_t runMs, const std::string& event);
    static int64_t RunTime() { return headless::RunTime(); }
    // The sounds played since the test began, as sound log lines ("1203 dsbLaser(0) 124").
    static const std::vector<std::string>& SoundsPlayed() { return headless::SoundsPlayed(); }
    // True if the screen shows palette index `index` anywhere in [x0, x1) x [y0, y1).
    static bool ScreenHas(int x0, int y0, int x1, int y1, uint8_t index);
    static bool BackHas(int x0, int y0, int x1, int y1, uint8_t index);
    static std::string folder_;

private:
    headless::Start start_;
};

}  // namespace support
