// SPDX-License-Identifier: GPL-3.0-or-later
// Collisions on a prepared world: which rock a ship or bullet meets first, splitting with
// its random draws and slow-child fallbacks, scoring, the asteroid nudge and the hit sound
// copies taken in turn.
#include "rocks.h"
#include "support.h"

#include <cmath>

using support::InProcessGame;

namespace {

// The flag passed with a rock is true for the three donut arrays and false for Asteroids, so a
// caller can leave asteroids out of box changes and of the count that RocksLeft must match.
template <typename Step>
void ForEachRock(Step step) {
    for (SpriteState& r : DonutsBig) step(r, true);
    for (SpriteState& r : DonutsMed) step(r, true);
    for (SpriteState& r : DonutsSmall) step(r, true);
    for (SpriteState& r : Asteroids) step(r, false);
}

class Collisions : public InProcessGame {
protected:
    void SetUp() override {
        InProcessGame::SetUp();
        // Runs after the base set-up, so the empty field and the plain donut boxes replace what
        // that prepared; the table tests call Clear again between cases.
        Clear();
    }
    // An empty field with plain boxes: every donut frame inset by 4 on each side.
    static void Clear() {
        ForEachRock([](SpriteState& rock, bool donut) {
            rock.Active = kFalse;
            rock.Frame = 0;
            // Asteroids return before the boxes are written and keep the ones from the set-up. The
            // asteroid test relies on them: a rock at (300, 100) has its box from (312, 114) to
            // (363, 156).
            if (!donut) return;
            for (int f = 0; f < kHitFrames; ++f)
                rock.HitLeft[f] = rock.HitRight[f] = rock.HitTop[f] = rock.HitBottom[f] = 4;
        });
        for (auto& slots : Bullets)
            for (BulletState& b : slots) b.Active = kFalse;
        for (ShipState& ship : Ships) ship.Active = kFalse;
        Score[0] = Score[1] = 0;
        RocksLeft = 0;
        SpeedFactor = 2;
    }

    static void Place(SpriteState& rock, float x, float y) {
        rock.Active = kTrue;
        rock.X = x;
        rock.Y = y;
        rock.VX = rock.VY = 0;
        // Asteroids are told apart by address, because both kinds share one type. Only donuts
        // count in RocksLeft, so placing a donut that is already active would count it twice.
        bool asteroid = false;
        for (const SpriteState& a : Asteroids) asteroid = asteroid || &a == &rock;
        if (!asteroid) ++RocksLeft;
    }
    static void ShipAt(int p, float x, float y) {
        Ships[p].Active = kTrue;
        Ships[p].X = x;
        Ships[p].Y = y;
    }
    static void BulletAt(int p, int i, float x, float y, float vx = 0, float vy = 0) {
        // The slot is the first index and the player the second, the reverse of this helper's
        // parameters: BulletAt(1, 3, ...) fills Bullets[3][1].
        BulletState& b = Bullets[i][p];
        b.Active = kTrue;
        b.X = x;
        b.Y = y;
        b.VX = vx;
        b.VY = vy;
    }
    // Cuts through the first space. A line without a space comes back whole, since npos + 1 wraps
    // to 0.
    static std::string WithoutTime(const std::string& line) { return line.substr(line.find(' ') + 1); }
    template <size_t N>
    static int ActiveIn(const SpriteState (&rocks)[N]) {
        int n = 0;
        for (const SpriteState& r : rocks) n += r.Active ? 1 : 0;
        return n;
    }
    // Counts the three donut sizes together, from the arrays themselves, so the tests can hold the
    // game's own RocksLeft against it.
    static int ActiveDonuts() {
        int n = 0;
        ForEachRock([&](const SpriteState& rock, bool donut) { n += donut && rock.Active ? 1 : 0; });
        return n;
    }
};

}  // namespace

TEST_F(Collisions, ABoxMeetsOnlyTheFirstRockItOverlapsAndEdgesThatTouchDoNotMeet) {
    // A big donut at (100, 100) has the box [104, 160) x [104, 160).
    struct Case {
        const char* what;
        // A bullet's box is 2 pixels wide and high from its position: at x = 102 it ends at 104,
        // where the donut's box starts, and misses; at 103 it overlaps by one pixel.
        float bulletX, bulletY;
        bool mediumAtSamePlace, secondBig, asteroid;
        const SpriteState* broken;  // nullptr: nothing breaks
    } cases[] = {
        {"inside", 130, 130, false, false, false, &DonutsBig[2]},
        {"right edge on the box's left edge", 102, 130, false, false, false, nullptr},
        {"one pixel further in", 103, 130, false, false, false, &DonutsBig[2]},
        {"bottom edge on the box's top edge", 130, 102, false, false, false, nullptr},
        {"left edge on the box's right edge", 160, 130, false, false, false, nullptr},
        {"over a big and a medium donut", 130, 130, true, false, false, &DonutsBig[2]},
        {"over two big donuts", 130, 130, false, true, false, &DonutsBig[2]},
        {"over an asteroid and a donut", 130, 130, false, false, true, nullptr},
    };
    for (const Case& c : cases) {
        Clear();
        Place(DonutsBig[2], 100, 100);
        if (c.mediumAtSamePlace) Place(DonutsMed[0], 100, 100);
        if (c.secondBig) Place(DonutsBig[4], 100, 100);
        // From (90, 90) the asteroid's box is [102, 153) x [104, 146), so the bullet at (130, 130)
        // lies in both rocks and the case shows that the asteroid is met first.
        if (c.asteroid) Place(Asteroids[3], 90, 90);
        BulletAt(0, 0, c.bulletX, c.bulletY);
        const int donutsBefore = ActiveDonuts();
        CheckCollisions();
        EXPECT_EQ(DonutsBig[2].Active == kFalse, c.broken == &DonutsBig[2]) << c.what;
        // This and the next line are implications: they pass at once where the case placed no
        // second rock, and otherwise require that the overlapped rock survived.
        EXPECT_TRUE(!c.mediumAtSamePlace || DonutsMed[0].Active) << c.what;
        EXPECT_TRUE(!c.secondBig || DonutsBig[4].Active) << c.what;
        EXPECT_EQ(ActiveDonuts(), donutsBefore + (c.broken ? 1 : 0)) << c.what;  // one gone, two made
        EXPECT_EQ(RocksLeft, ActiveDonuts()) << c.what;
        // The asteroid uses up the bullet as well, though it neither breaks nor scores, so this
        // condition is wider than the one for the score.
        EXPECT_EQ(Bullets[0][0].Active, c.broken || c.asteroid ? kFalse : kTrue) << c.what;
        EXPECT_EQ(Score[0], c.broken ? 10 : 0) << c.what;
    }
}

TEST_F(Collisions, ADonutIsHitByTheBoxOfTheFrameItShows) {
    Place(DonutsSmall[5], 200, 200);
    DonutsSmall[5].HitLeft[7] = 20;  // frame 7's box starts at x = 220
    BulletAt(1, 3, 210, 210);
    DonutsSmall[5].Frame = 7;
    CheckCollisions();
    EXPECT_TRUE(DonutsSmall[5].Active);
    // The bullet outlived the miss and still covers x from 210 to 212. Frame 8 keeps the plain
    // inset, so its box starts at 204 and the same bullet now hits.
    DonutsSmall[5].Frame = 8;
    CheckCollisions();
    EXPECT_FALSE(DonutsSmall[5].Active);
    EXPECT_FALSE(Bullets[3][1].Active);
    EXPECT_EQ(Score[1], 100);
    EXPECT_EQ(RocksLeft, 0);  // the last donut: the level is over
}

TEST_F(Collisions, AsteroidsUseTheirFirstBoxAbsorbBulletsAndAreNudgedWithoutLimit) {
    Place(Asteroids[1], 300, 100);  // box [312, 363) x [114, 156) whatever its frame
    Asteroids[1].Frame = 9;
    Asteroids[1].VX = 1.0f;
    Asteroids[1].VY = -0.5f;
    BulletAt(0, 0, 312, 114, 6.0f, -2.5f);
    // The last position that lies fully inside: 361 + 2 = 363 and 154 + 2 = 156, the ends of the
    // box.
    BulletAt(0, 1, 361, 154, 6.0f, -2.5f);
    BulletAt(1, 0, 363, 130, 6.0f, 0);  // just right of the box
    const int16_t hit = NextHit;
    CheckCollisions();
    EXPECT_FALSE(Bullets[0][0].Active);
    EXPECT_FALSE(Bullets[1][0].Active);
    EXPECT_TRUE(Bullets[0][1].Active);
    // Two bullets nudge in turn, from 1.0 to 1.6 to 2.2. The inner cast rounds to float after the
    // first, as storing into the field does; one sum in double could differ in the last bit and
    // fail the exact comparison.
    EXPECT_EQ(Asteroids[1].VX, float(float(1.0f + 0.1 * 6.0f) + 0.1 * 6.0f));
    EXPECT_EQ(Asteroids[1].VY, float(float(-0.5f + 0.1 * -2.5f) + 0.1 * -2.5f));
    EXPECT_TRUE(Asteroids[1].Active);
    EXPECT_EQ(Score[0], 0);
    EXPECT_EQ(RocksLeft, 0);
    // One sound copy is used per absorbed bullet, and the index wraps after 18.
    EXPECT_EQ(NextHit, (hit + 2) % 19);
    ASSERT_EQ(SoundsPlayed().size(), 2u);
    EXPECT_EQ(WithoutTime(SoundsPlayed()[1]), "dsbHits(" + std::to_string((hit + 1) % 19) + ") -24");
}

TEST_F(Collisions, ShipsRamRocksFirstAndScoreTheDonutsTheyBreak) {
    struct Case {
        const char* what;
        SpriteState* donut;
        bool asteroidToo;
        int points;
    } cases[] = {
        {"an asteroid wins over a donut", &DonutsBig[0], true, 0},
        {"a big donut", &DonutsBig[0], false, 10},
        {"a medium donut", &DonutsMed[3], false, 50},
        {"a small donut", &DonutsSmall[9], false, 100},
    };
    for (const Case& c : cases) {
        // A broken donut leaves children and a lost ship behind, so the field is emptied before
        // the next case.
        Clear();
        Place(*c.donut, 50, 50);
        if (c.asteroidToo) Place(Asteroids[0], 40, 40);
        ShipAt(0, 60, 60);
        CheckCollisions();
        // With the asteroid there too, the ship is lost to it and the donut stays whole, which is
        // why that case scores 0.
        EXPECT_EQ(c.donut->Active, c.asteroidToo ? kTrue : kFalse) << c.what;
        EXPECT_EQ(Score[0], c.points) << c.what;
        EXPECT_EQ(RocksLeft, ActiveDonuts()) << c.what;
        EXPECT_FALSE(Ships[0].Active) << c.what;
    }
}

TEST_F(Collisions, RocksMadeEarlierInThePassTakePartAtOnce) {
    // Ship 1 breaks the big donut; ship 2 meets the first medium child at the same corner;
    // player 1's first bullet meets the second medium child, the next one a small child.
    Place(DonutsBig[1], 100, 100);
    ShipAt(0, 120, 120);
    ShipAt(1, 120, 120);
    BulletAt(0, 0, 120, 120);
    BulletAt(0, 1, 120, 120);
    CheckCollisions();
    // The order within the pass decides this split: both ships go before the bullets. Had the
    // bullets gone first, they would have taken the big donut and a medium one from the ships.
    EXPECT_EQ(Score[0], 10 + 50 + 100);
    EXPECT_EQ(Score[1], 50);
    EXPECT_FALSE(DonutsBig[1].Active);
    EXPECT_EQ(ActiveIn(DonutsMed), 0);
    // Each medium left two small children; one of the four is gone.
    EXPECT_EQ(ActiveIn(DonutsSmall), 3);
    // The count goes 1, 2, 3, 4, 3: three splits add one each, and the small donut's end takes one
    // away.
    EXPECT_EQ(RocksLeft, 3);
}

TEST_F(Collisions, ChildrenTakeTheirDrawsInOrderAndFixedVelocitiesWhenSlow) {
    // For a parent kind and a cause, the fixed components of the first child (the second
    // child's are their negatives).
    struct Case {
        const char* what;
        bool medium, byShip;
        float vx, vy;
    } cases[] = {
        {"big, by a ship", false, true, 1, 1},
        {"medium, by a ship", true, true, 1, -1},
        {"big, by a bullet", false, false, 1, 1},
        {"medium, by a bullet", true, false, 1, 1},
    };
    for (const Case& c : cases) {
        // These count which way the velocity components went, so the test can't pass with one of
        // the two branches never reached.
        int fallbacksSeen = 0, drawsSeen = 0;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            Clear();
            SpriteState& parent = c.medium ? DonutsMed[0] : DonutsBig[0];
            SpriteState* children = c.medium ? DonutsSmall : DonutsMed;
            Place(children[0], 500, 400);  // taken: the children go to slots 1 and 2
            Place(parent, 10.25f, 20.75f);
            if (c.byShip)
                ShipAt(1, 30, 40);
            else
                BulletAt(1, 5, 30, 40);
            Randomize(seed);
            // The six draws are read ahead, then the same seed is set again so that
            // CheckCollisions gets the same ones. Three belong to each child: horizontal velocity,
            // vertical velocity, frame.
            double r[6];
            for (double& v : r) v = Rnd();
            Randomize(seed);
            CheckCollisions();
            for (int k = 0; k < 2; ++k) {
                const SpriteState& child = children[1 + k];
                const float sign = k == 0 ? 1.0f : -1.0f;
                // Maps a draw from 0..1 to -1..1. A draw of 0.6 gives 0.2, under 0.5, so the fixed
                // component replaces it; 0.9 gives 0.8 and stays. The two components are decided
                // separately.
                const float vx = float(r[3 * k] * 2 - 1), vy = float(r[3 * k + 1] * 2 - 1);
                ASSERT_TRUE(child.Active) << c.what;
                EXPECT_EQ(child.X, 10.25f);
                EXPECT_EQ(child.Y, 20.75f);
                EXPECT_EQ(child.VX, std::abs(vx) < 0.5f ? sign * c.vx : vx) << c.what << " seed " << seed;
                EXPECT_EQ(child.VY, std::abs(vy) < 0.5f ? sign * c.vy : vy) << c.what << " seed " << seed;
                EXPECT_EQ(child.Frame, uint8_t(RoundProduct(r[3 * k + 2], 59)));
                (std::abs(vx) < 0.5f ? fallbacksSeen : drawsSeen)++;
                (std::abs(vy) < 0.5f ? fallbacksSeen : drawsSeen)++;
            }
            EXPECT_FALSE(children[3].Active);
            EXPECT_EQ(RocksLeft, ActiveDonuts());
        }
        // There are 160 components per case (40 seeds, two children, two axes), and evenly spread
        // draws send about half of them each way, so 10 is a loose floor.
        EXPECT_GT(fallbacksSeen, 10) << c.what;
        EXPECT_GT(drawsSeen, 10) << c.what;
    }
}

TEST_F(Collisions, BulletsOfALostShipStillScoreAndTheHitCopiesGoRoundWithoutReset) {
    NextHit = 0;
    // No ship is active here, yet the bullets count. A small donut leaves no children, so slot 0
    // is free again for the next round.
    for (int n = 0; n < 20; ++n) {
        Place(DonutsSmall[0], 100, 100);
        BulletAt(1, n % 6, 110, 110);
        CheckCollisions();
        if (n == 18) {
            EXPECT_EQ(NextHit, 0);
        }
    }
    EXPECT_EQ(NextHit, 1);  // the 20th hit played on the first copy again
    ASSERT_EQ(SoundsPlayed().size(), 20u);
    // The pan fits (104 - 320) * 3 = -648, just as the asteroid's box edge at 312 gives the -24
    // expected above.
    for (int n = 0; n < 20; ++n)  // panned by the box's left edge, 104
        EXPECT_EQ(WithoutTime(SoundsPlayed()[n]), "dsbHits(" + std::to_string(n % 19) + ") -648");
    EXPECT_EQ(Score[1], 2000);
    Ships[1].Active = kFalse;
    // A new game must carry on with the next copy: 20 hits over 19 copies left the index at 1, and
    // it stays there.
    NewGame();
    EXPECT_EQ(NextHit, 1);
}
