// SPDX-License-Identifier: GPL-3.0-or-later
// What a palette fade costs on the SDL host (SDL's dummy video driver, no sound device):
// one step written to the palette and presented, and a whole fade-out paced by the
// display's refresh.
#include "core.h"
#include "fixtures.h"
#include "presentation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

void StartGame() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string data = BUILD_DIR;
    if (!std::filesystem::exists(data + "/graphics/title2.gif")) {
        data = fixture::NewFolder("fadebench");
        fixture::WriteDataFolder(data);
    }
    std::vector<std::string> words = {"quibbleton", "--window", "--nosound", "--seed", "1", "--data", data};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    StartPlatform(int(argv.size()), argv.data());
    InitGame();
    RunFrame();
}

void PaletteStepPresented(benchmark::State& state) {
    StartGame();
    PALETTEENTRY saved[256] = {}, working[256] = {};
    ddPalette.GetEntries(0, 255, saved);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(std::begin(saved), std::end(saved), working);
        state.ResumeTiming();
        StepFadeOut(working);
        ddPalette.SetEntries(0, 255, working);
    }
    ddPalette.SetEntries(0, 255, saved);
}
BENCHMARK(PaletteStepPresented)->Unit(benchmark::kMicrosecond);

void WholeFadeOut(benchmark::State& state) {
    StartGame();
    for (auto _ : state) FadePalette(kFalse);
}
BENCHMARK(WholeFadeOut)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
