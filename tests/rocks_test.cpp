// SPDX-License-Identifier: GPL-3.0-or-later
// The rock field and the explosions on a prepared world: motion, wrap, animation and the
// clipped copies that draw them, checked pixel by pixel against patterned sheets.
#include "rocks.h"
#include "players.h"
#include "support.h"

#include <sstream>

using support::InProcessGame;

namespace {

// Every pixel of a patterned sheet tells its place apart from its neighbours and from the
// same place in the neighbouring cells; every 19th value is see-through.
uint8_t Pattern(int x, int y, int salt) {
    // The modulus keeps v in 0 to 240, so opaque values run from 10 to 249 and never equal 0, the
    // colour BackShows expects where nothing was drawn. For example, v = 240 gives 10, while v =
    // 19 gives the see-through value.
    const int v = (x * 7 + y * 13 + salt) % 241;
    return v % 19 == 0 ? fixture::kKey : uint8_t(10 + v % 240);
}

// Each caller passes its own salt, which shifts the pattern, so a copy taken from the wrong sheet
// shows up as wrong pixels even when its rectangle is right.
DirectDrawSurface7 PatternSheet(int width, int height, int salt) {
    DDSURFACEDESC2 desc;
    desc.lFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.lWidth = width;
    desc.lHeight = height;
    DirectDrawSurface7 sheet = dd.CreateSurface(desc);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) SetPixelAt(sheet, x, y, Pattern(x, y, salt));
    sheet.SetColorKey(DDCKEY_SRCBLT, DDCOLORKEY{1, 1});
    return sheet;
}

// What one copy should have left on a cleared back buffer.
struct Copy {
    int x, y;             // destination
    int left, top, w, h;  // source rectangle; w or h of 0 draws nothing
};

// The back buffer holds exactly these copies of `sheet`, in this order (see-through
// pixels showing what lies below), and the clear colour everywhere else.
::testing::AssertionResult BackShows(const DirectDrawSurface7& sheet, std::initializer_list<Copy> copies) {
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint8_t expected = 0;
            for (const Copy& copy : copies) {
                // A copy with w or h of 0 fails this range test for every pixel, which is how
                // kNothing stands for an untouched buffer.
                if (x < copy.x || x >= copy.x + copy.w || y < copy.y || y >= copy.y + copy.h) continue;
                const uint8_t pixel = PixelAt(sheet, copy.left + x - copy.x, copy.top + y - copy.y);
                // A see-through pixel keeps what an earlier copy in the list left, so list order
                // must match drawing order.
                if (pixel != fixture::kKey) expected = pixel;
            }
            const uint8_t shown = PixelAt(ddsBack, x, y);
            // The short circuit counts only mismatches, and only the first one is written out, so
            // a fully wrong buffer still gives a short message.
            if (shown != expected && wrong++ == 0)
                first << "(" << x << ", " << y << ") shows " << int(shown) << ", expected " << int(expected);
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels wrong, first " << first.str();
}

constexpr Copy kNothing{0, 0, 0, 0, 0, 0};

class RockField : public InProcessGame {
protected:
    void SetUp() override {
        InProcessGame::SetUp();
        // The rock and explosion pools are emptied after the base set-up, because any sprite still
        // active there would move and draw itself into the pixel checks.
        for (SpriteState& s : DonutsBig) s.Active = kFalse;
        for (SpriteState& s : DonutsMed) s.Active = kFalse;
        for (SpriteState& s : DonutsSmall) s.Active = kFalse;
        for (SpriteState& s : Asteroids) s.Active = kFalse;
        for (SpriteState& s : Explosions) s.Active = kFalse;
        // The donut sheets hold ten columns by six rows of square cells, 64, 48 and 32 pixels
        // wide, which makes frames 0 to 59. The explosion sheet is one row of sixteen 17-pixel
        // cells.
        ddsDonutsBig = PatternSheet(640, 384, 0);
        ddsDonutMed = PatternSheet(480, 288, 50);
        ddsDonutSmall = PatternSheet(320, 192, 100);
        ddsAsteroid[0] = PatternSheet(300, 600, 150);
        ddsAsteroid[1] = PatternSheet(300, 560, 170);
        ddsAsteroid[2] = PatternSheet(300, 520, 190);
        ddsAsteroid[3] = PatternSheet(300, 520, 210);
        ddsExplosion = PatternSheet(272, 17, 30);
        Clear();
    }
    static void Clear() { ddsBack.BltColorFill(RECT{}, 0); }
    // Resets DelayCount, so a test that needs another count must set it afterwards through the
    // returned reference.
    static SpriteState& Place(SpriteState& s, float x, float y, float vx, float vy, uint8_t frame) {
        s.Active = kTrue;
        s.X = x;
        s.Y = y;
        s.VX = vx;
        s.VY = vy;
        s.Frame = frame;
        s.DelayCount = 0;
        return s;
    }
};

}  // namespace

TEST_F(RockField, RocksMoveWrapAnimateAndAreDrawnClippedToTheScreen) {
    enum Kind { Big, Medium, Asteroid1 };
    // Each row is one UpdateRocks call: the rock's state before it, its state after it, and the
    // copy it should leave. Donuts step one frame per call and are drawn with the new frame, so a
    // start at frame 0 shows the cell at left 64.
    const struct {
        const char* what;
        Kind kind;
        // Position is advanced before the wrap is decided. 479.5 + 1 passes 480 and becomes -64,
        // and -64 - 1 passes the other limit and becomes 479, where just one row is visible.
        float x, y, vx, vy;
        uint8_t frame, delayCount;
        // Compared exactly, without a tolerance: the unwrapped results are sums of halves and
        // quarters, which a float holds exactly, and the others are the whole wrap positions.
        float endX, endY;
        // Frame 59 is followed by 0 on the donut sheets. The asteroid goes from 28 to 0, although
        // its 300 by 560 sheet has room for 32 cells of 75 by 70.
        uint8_t endFrame;
        // The expected numbers follow rounding with halves going to the even neighbour: 0.5 column
        // gives 0, 1.5 gives 2, 29.5 rows give 30, and x 301.5 is drawn at 302. Cut at the top by
        // 10.5, a big donut skips 10 rows and shows 52, so cell rows 10 to 61 land on screen rows
        // 0 to 51. The left edge behaves the same way.
        Copy drawn;
    } cases[] = {
        {"off the bottom, hidden above the top", Big, 100, 479.5f, 0, 1, 0, 0, 100, -64, 1, kNothing},
        {"off the top, back with its top row on the last row",
         Big,
         100,
         -64,
         0,
         -1,
         9,
         0,
         100,
         479,
         10,
         {100, 479, 0, 64, 64, 1}},
        {"cut by the top: skipped rows rounded, last row lost",
         Big,
         200,
         -10.5f,
         0,
         0,
         0,
         0,
         200,
         -10.5f,
         1,
         {200, 0, 64, 10, 64, 52}},
        {"cut by the bottom", Big, 10, 450.5f, 0, 0, 0, 0, 10, 450.5f, 1, {10, 450, 64, 0, 64, 30}},
        {"half a column on screen rounds to none", Big, 639.5f, 100, 0, 0, 0, 0, 639.5f, 100, 1, kNothing},
        {"one and a half columns round to two", Big, 638.5f, 100, 0, 0, 0, 0, 638.5f, 100, 1, {638, 100, 64, 0, 2, 64}},
        {"cut by the left edge", Big, -10.5f, 100, 0, 0, 0, 0, -10.5f, 100, 1, {0, 100, 74, 0, 52, 64}},
        {"off the right, hidden beyond the left", Big, 639.9f, 100, 0.2f, 0, 0, 0, -64, 100, 1, kNothing},
        {"off the left, back with one column", Big, -64, 100, -1, 0, 0, 0, 639, 100, 1, {639, 100, 64, 0, 1, 64}},
        {"off both far edges at once", Big, 639.5f, 479.5f, 1, 1, 0, 0, -64, -64, 1, kNothing},
        {"the last frame leads to the first",
         Big,
         300,
         200,
         1.5f,
         -2.25f,
         59,
         0,
         301.5f,
         197.75f,
         0,
         {302, 198, 0, 0, 64, 64}},
        {"a medium donut's cell", Medium, 50, 60, 0, 0, 14, 0, 50, 60, 15, {50, 60, 240, 48, 48, 48}},
        {"an asteroid held long enough moves past its last frame",
         Asteroid1,
         400,
         300,
         0,
         0,
         28,
         4,
         400,
         300,
         0,
         {400, 300, 0, 0, 75, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpriteState& rock = c.kind == Big ? DonutsBig[2] : c.kind == Medium ? DonutsMed[7] : Asteroids[1];
        const DirectDrawSurface7& sheet = c.kind == Big      ? ddsDonutsBig
                                          : c.kind == Medium ? ddsDonutMed
                                                             : ddsAsteroid[1];
        // The count is set after Place, which would otherwise zero it. Only the asteroid row needs
        // this: 4 becomes 5 in the call and releases the next frame.
        Place(rock, c.x, c.y, c.vx, c.vy, c.frame).DelayCount = c.delayCount;
        Clear();
        UpdateRocks();
        EXPECT_EQ(rock.X, c.endX);
        EXPECT_EQ(rock.Y, c.endY);
        EXPECT_EQ(rock.Frame, c.endFrame);
        EXPECT_TRUE(BackShows(sheet, {c.drawn}));
        // The next row may use another pool, and a rock left active here would then be drawn as
        // well.
        rock.Active = kFalse;
    }
}

TEST_F(RockField, AsteroidsShowTheirNextFrameEveryFifthFrame) {
    SpriteState& asteroid = Place(Asteroids[0], 300, 200, 0, 0, 0);
    for (int call = 1; call <= 15; ++call) {
        Clear();
        UpdateRocks();
        // Integer division gives frame 0 for calls 1 to 4 and frame 1 from call 5, the same call
        // in which the delay count returns to 0.
        EXPECT_EQ(asteroid.Frame, call / 5) << "call " << call;
        EXPECT_EQ(asteroid.DelayCount, call % 5) << "call " << call;
        // The new frame is already visible in the call that reaches it: frame 1 is the second
        // cell, at left 75.
        if (call == 5) {
            EXPECT_TRUE(BackShows(ddsAsteroid[0], {{300, 200, 75, 0, 75, 75}}));
        }
    }
}

TEST_F(RockField, LaterKindsCoverEarlierOnesAndInactiveSlotsStayAsTheyAre) {
    Place(DonutsBig[0], 100, 100, 0, 0, 0);
    // Both rocks share a position, so every opaque asteroid pixel must hide the donut beneath it.
    // The asteroid's delay count only reaches 1, so it still shows frame 0.
    Place(Asteroids[2], 100, 100, 0, 0, 0);
    SpriteState& idle = Place(DonutsMed[3], 5, 6, 1, 1, 3);
    idle.Active = kFalse;
    UpdateRocks();
    EXPECT_EQ(idle.X, 5);
    EXPECT_EQ(idle.Y, 6);
    EXPECT_EQ(idle.Frame, 3);
    for (int y = 100; y < 164; ++y) {
        for (int x = 100; x < 164; ++x) {
            // The donut has stepped to frame 1, whose cell starts at left 64, hence x - 36 for a
            // rock at x 100. Two sheets are mixed here, so BackShows, which takes one, does not
            // fit.
            const uint8_t asteroid = Pattern(x - 100, y - 100, 190), donut = Pattern(x - 36, y - 100, 0);
            const uint8_t expected = asteroid != fixture::kKey ? asteroid : donut != fixture::kKey ? donut : 0;
            ASSERT_EQ(PixelAt(ddsBack, x, y), expected) << x << ", " << y;
        }
    }
}

TEST_F(RockField, AFailedCopyLeavesTheRocksAfterItUnmoved) {
    SpriteState& first = Place(DonutsBig[0], 100, 100, 1, 1, 0);
    SpriteState& second = Place(DonutsSmall[0], 300, 300, 1, 1, 0);
    Inject("fail 0x88760096");
    EXPECT_THROW(UpdateRocks(), PlatformError);
    // The first rock was moved before its copy failed, and that move is not undone. The exception
    // leaves UpdateRocks before the small donuts get their turn.
    EXPECT_EQ(first.X, 101);
    EXPECT_EQ(second.X, 300);
    EXPECT_EQ(second.Frame, 0);
}

TEST_F(RockField, ExplosionsShowSixteenFramesThenFreeTheirSlotWithoutDrawing) {
    SpawnExplosion(RECT{100, 200, 117, 217});
    SpawnExplosion(RECT{300, 50, 317, 67});
    ASSERT_EQ(Explosions[0].X, 100);
    ASSERT_EQ(Explosions[1].Y, 50);
    for (int f = 0; f < 16; ++f) {
        Clear();
        DrawExplosions();
        // The frame is drawn first and advanced afterwards, unlike the donuts, so pass f shows the
        // cell at 17 * f.
        ASSERT_TRUE(BackShows(ddsExplosion, {{100, 200, 17 * f, 0, 17, 17}, {300, 50, 17 * f, 0, 17, 17}})) << f;
        ASSERT_EQ(Explosions[0].Frame, f + 1);
        ASSERT_EQ(Explosions[1].Frame, f + 1);
    }
    Clear();
    DrawExplosions();  // slot 0 ends, and ends the pass
    EXPECT_EQ(Explosions[0].Active, kFalse);
    EXPECT_EQ(Explosions[0].Frame, 0);
    // Slot 1 has also reached frame 16, but the pass stopped at slot 0, so it stays active until a
    // later pass.
    EXPECT_EQ(Explosions[1].Active, kTrue);
    EXPECT_TRUE(BackShows(ddsExplosion, {}));

    // The freed slot is taken at once by the next explosion.
    SpawnExplosion(RECT{10, 10, 27, 27});
    EXPECT_EQ(Explosions[0].Active, kTrue);
    EXPECT_EQ(Explosions[0].X, 10);
    SpawnExplosion(RECT{400, 400, 417, 417});  // both busy: not started
    EXPECT_EQ(Explosions[1].X, 300);
    EXPECT_EQ(Explosions[1].Frame, 16);

    Clear();
    DrawExplosions();
    // Slot 0 now draws normally, so this pass reaches slot 1 and ends it, without a copy for it.
    EXPECT_EQ(Explosions[1].Active, kFalse);
    EXPECT_EQ(Explosions[0].Frame, 1);
    EXPECT_TRUE(BackShows(ddsExplosion, {{10, 10, 0, 0, 17, 17}}));
}

TEST_F(RockField, ASecondExplosionWaitsAFrameWhenTheFirstEnds) {
    SpawnExplosion(RECT{100, 100, 117, 117});
    SpawnExplosion(RECT{200, 100, 217, 117});
    // Frame 16 is one past the last cell, so the next pass ends this explosion instead of drawing
    // it.
    Explosions[0].Frame = 16;
    Explosions[1].Frame = 7;
    DrawExplosions();
    EXPECT_EQ(Explosions[1].Frame, 7);
    EXPECT_TRUE(BackShows(ddsExplosion, {}));
    // Slot 0 is inactive now and no longer stops the pass, so slot 1 resumes with the frame it was
    // waiting on, at left 119. The buffer needs no clearing because the previous pass drew
    // nothing.
    DrawExplosions();
    EXPECT_EQ(Explosions[1].Frame, 8);
    EXPECT_TRUE(BackShows(ddsExplosion, {{200, 100, 7 * 17, 0, 17, 17}}));
}

TEST_F(RockField, ExplosionsAreClippedToTheScreenAndOneShowingNothingHoldsTheOtherSlot) {
    const struct {
        float x, y;
        // At x -5 the copy skips 5 columns and shows 12. At -16.5 only half a column remains,
        // which rounds to none, just as at 639.5.
        Copy drawn;
    } cases[] = {
        {-5, 100, {0, 100, 5, 0, 12, 17}},
        {630, 100, {630, 100, 0, 0, 10, 17}},
        {50, -4, {50, 0, 0, 4, 17, 13}},
        {50, 470.5f, {50, 470, 0, 0, 17, 10}},
        {-16.5f, 100, kNothing},
        {639.5f, 100, kNothing},
        {-17, 100, kNothing},
        {100, 479.5f, kNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        // Both slots start each case afresh, since a visible case advances their frames. Slot 1
        // stays well inside the screen, so its absence can only come from the pass stopping at
        // slot 0.
        for (SpriteState& e : Explosions) {
            e.Active = kTrue;
            e.Frame = 0;
            e.X = 300;
            e.Y = 300;
        }
        Explosions[0].X = c.x;
        Explosions[0].Y = c.y;
        Clear();
        DrawExplosions();
        const bool shown = c.drawn.w > 0;
        if (shown)
            EXPECT_TRUE(BackShows(ddsExplosion, {c.drawn, {300, 300, 0, 0, 17, 17}}));
        else
            EXPECT_TRUE(BackShows(ddsExplosion, {}));
        // When slot 0 shows nothing, neither frame advances and slot 0 stays active, so it would
        // stop the next pass at the same place too.
        const uint8_t advanced = shown ? 1 : 0;
        EXPECT_EQ(Explosions[0].Frame, advanced);
        EXPECT_EQ(Explosions[1].Frame, advanced);
        EXPECT_EQ(Explosions[0].Active, kTrue);
    }
}
