// SPDX-License-Identifier: GPL-3.0-or-later
// The software display: colour-keyed copies, fills, the flip chain and the palette.
#include "display.h"
#include "host.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using support::ErrorCode;
using support::FlipChain;

namespace {

// The DirectDraw object made here is a temporary that dies at the end of the return statement, so
// the surface has to stay usable without it.
DirectDrawSurface7 Offscreen(int32_t width, int32_t height) {
    DDSURFACEDESC2 desc;
    // lFlags names the fields that are filled in below.
    desc.lFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.lWidth = width;
    desc.lHeight = height;
    return DirectX7().DirectDrawCreate("").CreateSurface(desc);
}

// A 3 x 2 sprite: index 1 (transparent), 0 (drawn black) and 7.
DirectDrawSurface7 Sprite() {
    DirectDrawSurface7 s = Offscreen(3, 2);
    const uint8_t pixels[2][3] = {{1, 0, 7}, {7, 1, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) SetPixelAt(s, x, y, pixels[y][x]);
    // Both bounds are 1, so the key covers that single index and 0 remains a colour that gets
    // drawn. The key only matters to copies that pass DDBLTFAST_SRCCOLORKEY.
    s.SetColorKey(DDCKEY_SRCBLT, DDCOLORKEY{1, 1});
    return s;
}

}  // namespace

TEST(Surfaces, KeyedCopySkipsIndexOneOnlyAndDrawsIndexZero) {
    DirectDrawSurface7 target = Offscreen(8, 4);
    // An empty rectangle means the whole surface, so any pixel the copy skips must still read 5.
    target.BltColorFill(RECT{}, 5);
    // The sprite covers columns 2 to 4 of rows 1 and 2. Its row {1, 0, 7} leaves column 2 alone
    // and writes 0 and 7 into columns 3 and 4; its row {7, 1, 1} writes only column 2.
    target.BltFast(2, 1, Sprite(), RECT{}, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    const uint8_t expected[4][8] = {
        {5, 5, 5, 5, 5, 5, 5, 5}, {5, 5, 5, 0, 7, 5, 5, 5}, {5, 5, 7, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5, 5, 5}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(target, x, y), expected[y][x]) << x << "," << y;
}

TEST(Surfaces, AKeyRangeLeavesExactlyTheIndicesInsideItWhateverItsBounds) {
    DirectDrawSurface7 every = Offscreen(16, 16), target = Offscreen(16, 16);
    // Every index appears once, index i at column i % 16 and row i / 16: 200 sits at (8, 12).
    for (int i = 0; i < 256; ++i) SetPixelAt(every, i % 16, i / 16, uint8_t(i));
    // Bounds are inclusive and may lie outside 0 to 255: {250, 300} keys 250 to 255, {-5, 1} keys
    // 0 and 1, while {300, 400} and the reversed {5, 3} key nothing.
    const DDCOLORKEY keys[] = {
        {1, 1}, {0, 1}, {2, 7}, {-5, 1}, {250, 300}, {255, 255}, {300, 400}, {5, 3}, {INT32_MIN, INT32_MAX}};
    for (const DDCOLORKEY& key : keys) {
        every.SetColorKey(DDCKEY_SRCBLT, key);
        // Filled again for each key, or pixels copied under the previous key would show through
        // where this one skips.
        target.BltColorFill(RECT{}, 9);
        target.BltFast(0, 0, every, RECT{}, DDBLTFAST_SRCCOLORKEY);
        int wrong = 0;
        for (int i = 0; i < 256; ++i) {
            // Compared as int, so bounds beyond a byte are not cut down: 300 must not turn into
            // 44.
            const bool keyed = i >= key.low && i <= key.high;
            // Each mismatch adds 1, which gives one failure line per key instead of up to 256.
            wrong += PixelAt(target, i % 16, i / 16) != (keyed ? 9 : i);
        }
        EXPECT_EQ(wrong, 0) << key.low << " to " << key.high;
    }
}

TEST(Surfaces, CopyWithoutTheKeyFlagAndFromASourceRectangle) {
    DirectDrawSurface7 target = Offscreen(4, 2);
    target.BltColorFill(RECT{}, 5);
    // Right and bottom are exclusive, so columns 1 and 2 of both rows land at the origin: {0, 7}
    // above {1, 1}. The sprite has a key, but without the flag its index 1 is copied like any
    // other.
    target.BltFast(0, 0, Sprite(), RECT{1, 0, 3, 2}, DDBLTFAST_WAIT);
    EXPECT_EQ(PixelAt(target, 0, 0), 0);
    EXPECT_EQ(PixelAt(target, 1, 0), 7);
    EXPECT_EQ(PixelAt(target, 0, 1), 1);
    // Column 2 lies just past the two copied columns and keeps the fill.
    EXPECT_EQ(PixelAt(target, 2, 0), 5);
}

TEST(Surfaces, RectanglesOutsideEitherSurfaceAreRefused) {
    const DirectDrawSurface7 target = Offscreen(8, 4), sprite = Sprite();
    const struct {
        int32_t x, y;
        // An empty source stands for the whole 3 x 2 sprite, so those cases fail by position
        // alone: x = 6 would need column 8 of a surface 8 wide. {2, 0, 2, 2} has no width either,
        // but its corners are not all zero and it is refused.
        RECT source;
    } cases[] = {{6, 0, {}},
                 {-1, 0, {}},
                 {0, 3, {}},
                 {0, 0, {0, 0, 4, 2}},
                 {0, 0, {2, 0, 2, 2}},
                 {0, 0, {0, -1, 3, 2}},
                 // Extremes whose sizes or far corners do not fit in 32 bits.
                 {0, 0, {INT32_MIN + 1, 0, INT32_MAX, 1}},
                 {0, 0, {0, INT32_MIN, 1, INT32_MAX}},
                 {0, 0, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
                 {INT32_MAX, 0, {}},
                 {0, INT32_MAX - 1, {}},
                 {INT32_MIN, INT32_MIN, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(ErrorCode([&] { target.BltFast(c.x, c.y, sprite, c.source, DDBLTFAST_SRCCOLORKEY); }),
                  DDERR_INVALIDRECT)
            << c.x << "," << c.y;
    // A fill one column too wide is refused, not clipped to the surface.
    EXPECT_EQ(ErrorCode([&] { target.BltColorFill(RECT{0, 0, 9, 1}, 3); }), DDERR_INVALIDRECT);
}

TEST(Palettes, RangesOutsideTheTwoHundredFiftySixEntriesAreRefused) {
    const std::string folder = fixture::NewFolder("palette");
    // The bitmap has to be on disk before the palette can be loaded from it.
    fixture::WriteDataFolder(folder);
    const DirectDrawPalette7 palette =
        DirectX7().DirectDrawCreate("").LoadPaletteFromBitmap(folder + "/graphics/Ship1.bmp");
    // Room for the largest accepted range. Some refused counts exceed it, so the range must be
    // checked before any entry is copied.
    PALETTEENTRY entries[256] = {};
    const struct {
        int32_t start, count;
        // A range is taken when start and count are not negative and their sum is at most 256, so
        // the empty range at 256 passes. For {1, INT32_MAX} the sum does not fit in 32 bits and
        // must not wrap round to a small number.
        bool taken;
    } cases[] = {{0, 256, true},
                 {255, 1, true},
                 {256, 0, true},
                 {0, 257, false},
                 {-1, 1, false},
                 {1, -1, false},
                 {INT32_MAX, 1, false},
                 {1, INT32_MAX, false},
                 {INT32_MAX, INT32_MAX, false},
                 {INT32_MIN, INT32_MAX, false}};
    for (const auto& c : cases) {
        // ErrorCode gives 0 for a call that succeeds.
        const int32_t expected = c.taken ? 0 : E_INVALIDARG_CODE;
        EXPECT_EQ(ErrorCode([&] { palette.GetEntries(c.start, c.count, entries); }), expected)
            << c.start << "+" << c.count;
        EXPECT_EQ(ErrorCode([&] { palette.SetEntries(c.start, c.count, entries); }), expected)
            << c.start << "+" << c.count;
    }
}

TEST(Surfaces, EveryOperationOnAnEmptyHandleFailsAsNotSet) {
    EXPECT_EQ(ErrorCode([] { DirectDrawSurface7().BltColorFill(RECT{}, 0); }), ERR_OBJECT_NOT_SET);
    // The target is a real surface here; only the source handle is empty.
    EXPECT_EQ(ErrorCode([] { Offscreen(2, 2).BltFast(0, 0, DirectDrawSurface7(), RECT{}, 0); }), ERR_OBJECT_NOT_SET);
    EXPECT_EQ(ErrorCode([] { DirectDrawSurface7().Flip(nullptr, 0); }), ERR_OBJECT_NOT_SET);
    EXPECT_EQ(ErrorCode([] { DirectDraw7().RestoreDisplayMode(); }), ERR_OBJECT_NOT_SET);
    EXPECT_EQ(ErrorCode([] { DirectDrawPalette7().SetEntries(0, 1, nullptr); }), ERR_OBJECT_NOT_SET);
    EXPECT_EQ(ErrorCode([] { DirectInputDevice7().Acquire(); }), ERR_OBJECT_NOT_SET);
    EXPECT_EQ(ErrorCode([] { DirectSoundBuffer().Play(0); }), ERR_OBJECT_NOT_SET);
    DirectDrawSurface7 released = Offscreen(2, 2);
    // Release empties the handle itself, which is why the second call below meets an empty one.
    released.Release();
    EXPECT_TRUE(released.IsEmpty());
    released.Release();  // releasing twice is harmless
}

TEST(FlipChain, TheTwoBuffersReallySwapAtEachFlip) {
    FlipChain chain;
    chain.back.BltColorFill(RECT{}, 3);
    // The handles keep their roles while the pictures change places: front 0 and back 3 become
    // front 3 and back 0. A flip that merely copied would leave 3 in both.
    chain.front.Flip(nullptr, 0);
    EXPECT_EQ(PixelAt(chain.front, 10, 10), 3);
    EXPECT_EQ(PixelAt(chain.back, 10, 10), 0);  // the back buffer holds the older picture
    chain.back.BltColorFill(RECT{}, 4);
    chain.front.Flip(nullptr, 0);
    EXPECT_EQ(PixelAt(chain.front, 0, 0), 4);
    EXPECT_EQ(PixelAt(chain.back, 0, 0), 3);
}

TEST(FlipChain, ThePrimarySurfaceNeedsExclusiveModeAndTheDisplayMode) {
    const DirectDraw7 display = DirectX7().DirectDrawCreate("");
    EXPECT_EQ(ErrorCode([&] { display.SetDisplayMode(640, 480, 8, 0, 0); }), DDERR_NOEXCLUSIVEMODE);
    // The cooperative level is set first, so the refusal that follows is about the 800 x 600 mode
    // and not about missing exclusive mode.
    EXPECT_EQ(ErrorCode([&] {
                  display.SetCooperativeLevel(1, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
                  display.SetDisplayMode(800, 600, 8, 0, 0);
              }),
              E_INVALIDARG_CODE);
}

TEST(FlipChain, ALostDisplayFailsTheNextDisplayOperation) {
    FlipChain chain;
    std::string error;
    // The order matters: the one-time failure comes first, because the lost display persists and
    // would hide it.
    const struct {
        const char* event;
        int32_t code;
    } cases[] = {{"fail 0x80004005", E_FAIL_CODE}, {"lose exclusive", DDERR_NOEXCLUSIVEMODE}};
    for (const auto& c : cases) {
        ASSERT_TRUE(headless::InjectEvent(c.event, error)) << error;
        EXPECT_EQ(ErrorCode([&] { chain.front.Flip(nullptr, 0); }), c.code) << c.event;
    }
    // A lost display stays lost; an injected failure happens once.
    EXPECT_EQ(ErrorCode([&] { chain.back.BltColorFill(RECT{}, 0); }), DDERR_NOEXCLUSIVEMODE);
}

namespace {

// A host that keeps every frame it is lent, as a presenter that has not finished showing
// them, with the frame's pixels as they were when it was lent.
struct Lent {
    // Holding this reference is what keeps the frame lent: until it is dropped, later drawing must
    // not alter the buffer.
    std::shared_ptr<const PixelBuffer> buffer;
    // A copy made at the moment of lending, to compare with the buffer later.
    std::vector<uint8_t> pixels;
    ScreenRows changed;
};
// Outside the test because the Present callback captures nothing; the test clears it before use.
std::vector<Lent> gLent;

// The headless host with Present alone replaced.
host::Host LendingHost() {
    host::Host h = host::kHeadlessHost;
    h.Present = [](const std::shared_ptr<const PixelBuffer>& frame, const ScreenRows& changed, const PALETTEENTRY*) {
        gLent.push_back({frame, frame->data, changed});
    };
    return h;
}

}  // namespace

// The host is lent the frame's own buffer; what it holds stays the frame it was given
// whatever is drawn after, and the rows it is told of cover every row that differs from
// the frame before.
TEST(FlipChain, TheHostIsLentEachFrameAsItWasAndToldTheRowsThatChanged) {
    const host::Host lending = LendingHost();
    // Kept so that the end of the test can put this host back.
    const host::Host& before = host::Current();
    host::Choose(lending);
    gLent.clear();
    const std::string folder = fixture::NewFolder("lending");
    fixture::WriteDataFolder(folder);
    FlipChain chain;
    const DirectDrawPalette7 palette = chain.dd.LoadPaletteFromBitmap(folder + "/graphics/Ship1.bmp");
    chain.front.SetPalette(palette);
    // This single frame is the starting point: each later one is compared with its predecessor.
    ASSERT_EQ(gLent.size(), 1u);
    // The same address, so the host got the primary's own buffer and not a copy.
    EXPECT_EQ(gLent[0].buffer.get(), display::Primary()->pixels.get());
    // Draws into the back buffer, the front one and the palette, each step's rows apart.
    const std::function<void()> steps[] = {
        [&]() {
            chain.back.BltColorFill(RECT{0, 10, 640, 20}, 3);
        },
        [&]() {
            // Source and target are the same surface: rows 10 to 13, 50 pixels wide, are copied to
            // rows 100 to 103 from column 5.
            chain.back.BltFast(5, 100, chain.back, RECT{0, 10, 50, 14}, 0);
        },
        [&]() { SetPixelAt(chain.back, 639, 479, 9); },
        [&]() { SetPixelAt(chain.front, 0, 200, 4); },
        [&]() {
            chain.back.SetForeColor(0xFFFFFF);
            chain.back.DrawText(20, 300, "12345");
        },
        [&]() {},
    };
    for (int round = 0; round < 3; ++round)
        for (const auto& draw : steps) {
            draw();
            // A flip brings up the other buffer, so rows can differ from the last frame even after
            // the step that draws nothing.
            chain.front.Flip(nullptr, 0);
        }
    const PALETTEENTRY entry{1, 2, 3, 0};
    palette.SetEntries(7, 1, &entry);
    for (size_t i = 0; i < gLent.size(); ++i) {
        // Checked after all the drawing is done, so a lent buffer that was drawn into in place
        // shows up here.
        EXPECT_EQ(gLent[i].buffer->data, gLent[i].pixels) << "frame " << i << " changed while lent";
        if (i == 0) continue;
        for (int y = 0; y < kScreenHeight; ++y) {
            const auto row = [&](const Lent& f) { return f.pixels.begin() + y * kScreenWidth; };
            const bool same = std::equal(row(gLent[i]), row(gLent[i]) + kScreenWidth, row(gLent[i - 1]));
            // One-sided: a row that differs must be flagged, but a flagged row may turn out equal.
            // The check of row 50 below guards against simply flagging everything.
            EXPECT_TRUE(same || gLent[i].changed[size_t(y)]) << "frame " << i << " row " << y;
        }
    }
    // Rows nothing drew into are not compared again, once both buffers have been shown.
    EXPECT_FALSE(gLent.back().changed[50]);
    // A buffer the host has let go of is drawn into in place.
    gLent.clear();
    // A plain pointer, since another shared reference would make the buffer look as if it were
    // still lent.
    const PixelBuffer* const back = display::Primary()->backBuffer->pixels.get();
    chain.back.BltColorFill(RECT{}, 1);
    EXPECT_EQ(display::Primary()->backBuffer->pixels.get(), back);
    host::Choose(before);
}
