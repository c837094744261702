// SPDX-License-Identifier: GPL-3.0-or-later
// What the presenter's work on a frame costs (palette indices converted into a window
// surface of 4-byte pixels at 1x and 2x), next to a plain copy of as many bytes: the
// conversion can hardly be cheaper than the copy, since both are bound by the memory.
// In play only what changed is drawn: frames that differ from the last in a tenth or a half
// of their 64-pixel blocks (second argument, in per cent) cost that much less.
#include "sdl_host.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenWidth * kScreenHeight);
    PALETTEENTRY palette[256];
    Picture() {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 640);
        for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    }
};

void WindowSurfaceFrame(benchmark::State& state) {
    const int scale = int(state.range(0));
    const Picture picture;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth * scale, kScreenHeight * scale, 32, SDL_PIXELFORMAT_RGB888);
    for (auto _ : state) {
        host::sdl::DrawFrameInto(surface, picture.pixels.data(), picture.palette);
        benchmark::DoNotOptimize(surface->pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * surface->pitch * surface->h);
    SDL_FreeSurface(surface);
}
BENCHMARK(WindowSurfaceFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void WindowSurfaceChanges(benchmark::State& state) {
    const int scale = int(state.range(0));
    Picture pictures[2];
    // The blocks where the second picture differs from the first, spread over the frame.
    const size_t blocks = pictures[1].pixels.size() / 64;
    for (size_t n = 0; n < blocks * size_t(state.range(1)) / 100; ++n) {
        const size_t block = n * 7919 % blocks;
        for (size_t i = block * 64; i < block * 64 + 64; ++i) pictures[1].pixels[i] ^= 0x55;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth * scale, kScreenHeight * scale, 32, SDL_PIXELFORMAT_RGB888);
    host::sdl::SurfaceContents held;
    SDL_Rect changed[host::sdl::kMostChangedBands];
    int next = 0;
    for (auto _ : state) {
        const Picture& picture = pictures[next ^= 1];
        benchmark::DoNotOptimize(host::sdl::DrawChangesInto(surface, picture.pixels.data(), picture.palette,
                                                            ScreenRows().set(), held, changed));
    }
    SDL_FreeSurface(surface);
}
BENCHMARK(WindowSurfaceChanges)->ArgsProduct({{1, 2}, {10, 50}})->Unit(benchmark::kMicrosecond);

void PlainCopy(benchmark::State& state) {
    const size_t bytes = size_t(kScreenWidth * kScreenHeight) * 4 * size_t(state.range(0) * state.range(0));
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(PlainCopy)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
