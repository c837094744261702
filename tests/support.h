// What the tests share: running the game executable, reading its dumps and screenshots,
// and running the game inside the test's own process on the headless host.
#pragma once

#include "core.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace support {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the game executable with these arguments (and extra environment variables such as
// "SDL_VIDEODRIVER=dummy") and waits for it to end.
Run RunGame(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
std::string WriteFile(const std::string& path, const std::string& content);
nlohmann::json ReadJson(const std::string& path);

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

// The game in this process, started headless on the fixture pictures.
class InProcessGame : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static void Inject(const std::string& event);
    // True if the screen shows palette index `index` anywhere in [x0, x1) x [y0, y1).
    static bool ScreenHas(int x0, int y0, int x1, int y1, uint8_t index);
    static bool BackHas(int x0, int y0, int x1, int y1, uint8_t index);
    static std::string folder_;
};

}  // namespace support
