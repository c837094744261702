// What a frame costs: one whole headless frame on the title screen (the frame cap
// switched off, so only the work is timed), and presenting a frame on the SDL host
// (palette indices to screen pixels), and a frame of play with both ships and every bullet
// flying. A frame has 19 ms; it should need a small part.
#include "core.h"
#include "fixtures.h"
#include "headless.h"
#include "host.h"
#include "presentation.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

std::string DataFolder() {
    if (std::filesystem::exists(BUILD_DIR "/graphics/title2.gif")) return BUILD_DIR;
    const std::string folder = fixture::NewFolder("bench");
    fixture::WriteDataFolder(folder);
    return folder;
}

void StartGame() {
    static bool started = false;
    if (started) return;
    started = true;
    std::vector<std::string> words = {"quibbleton", "--headless", "--seed", "1", "--data", DataFolder()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    StartPlatform(int(argv.size()), argv.data());
    InitGame();
    MaxFrameRate = kTrue;
    ShowFps = kTrue;
    ShowTime = kTrue;
}

void TitleScreenFrame(benchmark::State& state) {
    StartGame();
    for (auto _ : state) RunFrame();
}
BENCHMARK(TitleScreenFrame)->Unit(benchmark::kMicrosecond);

void PresentFrame(benchmark::State& state) {
    std::vector<uint8_t> pixels(640 * 480);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 640);
    PALETTEENTRY palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    std::vector<uint32_t> out(pixels.size());
    for (auto _ : state) {
        host::ConvertToArgb(pixels.data(), palette, out.data(), int(pixels.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(PresentFrame)->Unit(benchmark::kMicrosecond);

// Both ships in play, turning and thrusting on held keys, with all twelve bullets kept
// flying (each frame gives every bullet its age back and brings back a lost ship); Enter
// held ends any statistics screen at once.
void BothShipsAndTwelveBulletsFrame(benchmark::State& state) {
    StartGame();
    std::string error;
    for (const char* key : {"Enter", "Q", "Up", "Right", "R", "G"})
        headless::InjectEvent(std::string("key ") + key + " down", error);
    RunFrame();
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 6; ++i)
            Bullets[i][p] = BulletState{float(40 + 100 * i), float(60 + 300 * p), 3.5f, -3.5f, 2, 2, kTrue, 50, 0};
    for (auto _ : state) {
        for (int p = 0; p < 2; ++p) {
            Ships[p].Active = kTrue;
            Lives[p] = 3;
            for (int i = 0; i < 6; ++i) {
                Bullets[i][p].Active = kTrue;
                Bullets[i][p].Age = 0;
            }
        }
        RunFrame();
    }
}
BENCHMARK(BothShipsAndTwelveBulletsFrame)->Unit(benchmark::kMicrosecond);

// A palette fade-out on the headless host's virtual 60 Hz refresh: its length in virtual
// milliseconds, and the work of its 50 steps.
void HeadlessFadeOut(benchmark::State& state) {
    StartGame();
    int32_t virtualMs = 0;
    for (auto _ : state) {
        const int32_t start = headless::PeekTickCount();
        FadePalette(kFalse);
        virtualMs = headless::PeekTickCount() - start;
    }
    state.counters["virtual_ms"] = virtualMs;
}
BENCHMARK(HeadlessFadeOut)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
