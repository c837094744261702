// SPDX-License-Identifier: GPL-3.0-or-later
// The presenter's drawing of a frame into the window's surface in parts: after any run of
// frames the surface is exactly what drawing the last one whole gives, and the rectangles
// it reports cover every pixel that changed.
#include "sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using host::sdl::DrawChangesInto;
using host::sdl::DrawFrameInto;
using host::sdl::kMostChangedBands;
using host::sdl::SurfaceContents;

struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenWidth * kScreenHeight);
    PALETTEENTRY palette[256];
    explicit Frame(uint32_t seed) {
        std::mt19937 random(seed);
        for (uint8_t& p : pixels) p = uint8_t(random());
        for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    }
};

SDL_Surface* NewSurface(int width, int height) {
    return SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
}

std::vector<uint8_t> Bytes(const SDL_Surface* s) {
    const auto* p = static_cast<const uint8_t*>(s->pixels);
    return {p, p + size_t(s->pitch) * size_t(s->h)};
}

bool Inside(int x, int y, const SDL_Rect* rects, int count) {
    for (int i = 0; i < count; ++i)
        if (x >= rects[i].x && x < rects[i].x + rects[i].w && y >= rects[i].y && y < rects[i].y + rects[i].h)
            return true;
    return false;
}

// Draws `frame` in parts into `surface` and checks it against a whole drawing into a surface
// of its own; returns the number of rectangles reported.
int DrawAndCompare(SDL_Surface* surface, SurfaceContents& held, const Frame& frame) {
    const std::vector<uint8_t> before = Bytes(surface);
    SDL_Rect rects[kMostChangedBands];
    const int count = DrawChangesInto(surface, frame.pixels.data(), frame.palette, ScreenRows().set(), held, rects);
    SDL_Surface* whole = NewSurface(surface->w, surface->h);
    DrawFrameInto(whole, frame.pixels.data(), frame.palette);
    const std::vector<uint8_t> after = Bytes(surface), expected = Bytes(whole);
    SDL_FreeSurface(whole);
    EXPECT_TRUE(after == expected) << "the surface differs from the frame drawn whole";
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            const size_t at = size_t(y) * size_t(surface->pitch) + size_t(x) * 4;
            if (std::memcmp(&before[at], &after[at], 4) != 0 && !Inside(x, y, rects, count)) {
                ADD_FAILURE() << "pixel " << x << "," << y << " changed outside the reported rectangles";
                return count;
            }
        }
    return count;
}

struct SurfaceSize {
    const char* name;
    int width, height;
};

class PresentInParts : public testing::TestWithParam<SurfaceSize> {};

TEST_P(PresentInParts, TheSurfaceIsAlwaysTheLastFrameDrawnWhole) {
    SDL_Surface* surface = NewSurface(GetParam().width, GetParam().height);
    SurfaceContents held;
    Frame frame(1);
    // A surface never drawn into is drawn whole, borders and all.
    SDL_Rect rects[kMostChangedBands];
    EXPECT_EQ(DrawChangesInto(surface, frame.pixels.data(), frame.palette, ScreenRows().set(), held, rects), 1);
    EXPECT_EQ(rects[0].w, surface->w);
    EXPECT_EQ(rects[0].h, surface->h);
    // The same frame again changes nothing.
    EXPECT_EQ(DrawAndCompare(surface, held, frame), 0);
    // Single pixels at the corners and the ends of blocks and bands, then scattered spans.
    for (const int at :
         {0, kScreenWidth - 1, 63, 64, kScreenWidth * 15 + 5, kScreenWidth * 16, kScreenWidth * kScreenHeight - 1}) {
        frame.pixels[size_t(at)] ^= 0x5A;
        EXPECT_EQ(DrawAndCompare(surface, held, frame), 1) << "pixel " << at;
    }
    std::mt19937 random(7);
    for (int step = 0; step < 20; ++step) {
        for (int span = 0; span < 12; ++span) {
            const size_t start = random() % frame.pixels.size();
            const size_t length = std::min<size_t>(random() % 200, frame.pixels.size() - start);
            for (size_t i = start; i < start + length; ++i) frame.pixels[i] = uint8_t(random());
        }
        DrawAndCompare(surface, held, frame);
    }
    // A new palette (a fade's step) redraws the whole surface.
    frame.palette[3].peRed ^= 0xFF;
    EXPECT_EQ(DrawAndCompare(surface, held, frame), 1);
    // So does a surface the held frame was not drawn into, even at the same size.
    SDL_Surface* other = NewSurface(GetParam().width, GetParam().height);
    EXPECT_EQ(DrawAndCompare(other, held, frame), 1);
    SDL_FreeSurface(other);
    SDL_FreeSurface(surface);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PresentInParts,
                         testing::Values(SurfaceSize{"Exact1x", 640, 480}, SurfaceSize{"Bordered1x", 800, 600},
                                         SurfaceSize{"Exact2x", 1280, 960}, SurfaceSize{"Bordered2x", 1400, 1050},
                                         SurfaceSize{"Bordered3x", 1920, 1440}),
                         [](const testing::TestParamInfo<SurfaceSize>& size) { return size.param.name; });

// A window smaller than the frame shows its middle, drawn whole every time.
TEST(PresentInParts, ASurfaceSmallerThanTheFrameIsDrawnWhole) {
    SDL_Surface* surface = NewSurface(600, 400);
    SurfaceContents held;
    const Frame frame(2);
    DrawAndCompare(surface, held, frame);
    EXPECT_EQ(DrawAndCompare(surface, held, frame), 1);
    SDL_FreeSurface(surface);
}

}  // namespace
