// SPDX-License-Identifier: GPL-3.0-or-later
// The players on a prepared world: thrust and its caps, turning, the pacing of every
// control (also with a clock that reads negative or wraps), joining, the pause, bullets,
// ship motion and drawing, reserve icons and joysticks.
#include "players.h"
#include "devices.h"
#include "host.h"
#include "support.h"

#include <climits>

using support::ErrorCode;
using support::InProcessGame;

namespace {

// Calls the game's player code inside the test process on a world laid out by hand. A test writes
// ships, lives, bullets and timers straight into the game's globals, feeds input in as script
// lines, calls one step such as UpdatePlayer, FireBullet, DrawShips or PollInput, and reads back
// the same globals or the pixels drawn. The clock moves on when the game reads it, so a test can
// expect exact ticks, but it must let time pass itself before a control may act again. A few tests
// run the whole executable instead and check its dump or screenshot.
constexpr uint8_t kShipInk = 20, kBulletInk = 23, kPauseInk = fixture::kPink;

// Looks at the clock without moving it on, unlike dx.TickCount(), so a test can note the time
// without disturbing it.
int32_t Now() { return headless::PeekTickCount(); }

// Lets the clock run on until it reads `tick` (each read moves it on by 1 ms).
void RunClockTo(int32_t tick) {
    while (TickDiff(Now(), tick) < 0) dx.TickCount();
}

// Sets these fields and puts the ship in play, leaving lives, timers and bullets alone. A test
// that wants the ship out of play clears Active afterwards.
void PlaceShip(uint8_t p, float x, float y, int16_t frame, float vx = 0, float vy = 0) {
    ShipState& ship = Ships[p];
    ship.X = x;
    ship.Y = y;
    ship.Frame = frame;
    ship.VX = vx;
    ship.VY = vy;
    ship.Active = kTrue;
}

class Players : public InProcessGame {
protected:
    // Derived fixtures pass their own start settings through here, such as another clock start or
    // a number of joysticks.
    explicit Players(const headless::Start& start = {}) : InProcessGame(start) {}
    static void Hold(const std::string& key) { Inject("key " + key + " down"); }
    static void Let(const std::string& key) { Inject("key " + key + " up"); }
    // One call of UpdatePlayer after the clock has run on past every control interval.
    static void UpdateLater(uint8_t p) {
        // The longest interval is hyperspace's 2000 ms, and a control has to wait more than its
        // interval, so 2001 frees them all.
        RunClockTo(Now() + 2001);
        UpdatePlayer(p);
    }
    // The laser sounds played so far, as "<buffer> <pan>".
    static std::vector<std::string> Lasers() {
        std::vector<std::string> lasers;
        for (const std::string& line : SoundsPlayed()) {
            // What precedes the buffer's name is cut off with the space, leaving text such as
            // "dsbLaser(0) 900". The list covers the whole test so far, so callers look at its
            // size or its last entry.
            const size_t at = line.find(" dsbLaser");
            if (at != std::string::npos) lasers.push_back(line.substr(at + 1));
        }
        return lasers;
    }
    static int FlyingBullets(uint8_t p) {
        int n = 0;
        // The slot comes first and the player second; a player has six slots.
        for (int i = 0; i < 6; ++i) n += Bullets[i][p].Active != 0;
        return n;
    }
};

// ---- Thrust ----------------------------------------------------------------------------

struct ThrustCase {
    const char* name;
    int16_t frame;
    float vx, vy;
    // The number of updates made with the thrust key held, each one late enough to give an
    // impulse.
    int impulses;
    float expectVx, expectVy;
};

// An impulse adds the frame's factor, and on the pushed side the speed is capped at three times
// that factor: frame 1 adds 0.93 and 0.38 and stops at 2.79 and 1.14. A push straight along one
// axis also pulls the other speed by 0.5: 2 becomes 1.5, while 0.3 goes to -0.2 and is raised back
// to 0.3. With frame 2, -3 becomes -2.3, as the cap does not apply against the push.
const ThrustCase kThrustCases[] = {
    {"FromRestRightReachesTheCap", 0, 0, 0, 4, 3, 0},
    {"OneImpulseRight", 0, 0, 0, 1, 1, 0},
    {"SmallCrossSpeedStepsPastZeroAndBack", 0, 0, 0.3f, 1, 1, 0.3f},
    {"CrossSpeedPulledByHalves", 0, 0, 2, 1, 1, 1.5f},
    {"CrossSpeedPulledToZero", 0, 0, 2, 4, 3, 0},
    {"SmallNegativeCrossSpeedRaised", 0, 0, -0.2f, 1, 1, 0.3f},
    {"DiagonalFromRest", 1, 0, 0, 1, 0.93f, 0.38f},
    {"DiagonalStopsAtItsCap", 1, 0, 0, 6, 2.79f, 1.14f},
    {"CapAppliesAtOnceOnThePushedSide", 2, 3, 0, 1, 2.1f, 0.7f},
    {"NoCapOnTheSideNotPushed", 2, -3, 0, 1, -2.3f, 0.7f},
    {"UpFromRest", 12, 0, 0, 1, 0, -1},
    {"UpAndLeftReachTheirCaps", 9, 0, 0, 6, -2.79f, -1.14f},
    {"DownPullsSidewaysSpeed", 4, -1.25f, 0, 1, -0.75f, 1},
};

// Players is already a test fixture, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second test base class.
class Thrust : public Players, public ::testing::WithParamInterface<ThrustCase> {};

// Every value is a 32-bit float formed from the double constants, so equality is exact.
TEST_P(Thrust, ImpulsesFollowTheFactorTableWithTheirCapsAndPulls) {
    const ThrustCase& c = GetParam();
    PlaceShip(0, 300, 200, c.frame, c.vx, c.vy);
    Hold("Up");
    // Plain UpdatePlayer calls would come within 80 ms of each other, and all but the first would
    // give no impulse.
    for (int i = 0; i < c.impulses; ++i) UpdateLater(0);
    EXPECT_EQ(Ships[0].VX, c.expectVx);
    EXPECT_EQ(Ships[0].VY, c.expectVy);
    EXPECT_EQ(Ships[0].X, 300.0f);  // thrust changes the velocity only
    EXPECT_EQ(Ships[0].Frame, c.frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, Thrust, ::testing::ValuesIn(kThrustCases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- Turning ---------------------------------------------------------------------------

TEST_F(Players, TurningStepsOneFrameAndWrapsBothWays) {
    // A null second key means that only one is held. 15 to 0 and 0 to 15 cover the wrap in both
    // directions.
    const struct {
        const char* keys[2];
        int16_t from, to;
    } cases[] = {
        {{"Right", nullptr}, 15, 0}, {{"Left", nullptr}, 0, 15},
        {{"Right", nullptr}, 3, 4},  {{"Left", "Right"}, 5, 4},  // both held: counter-clockwise only
        {{"Left", "Right"}, 0, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys[0]) + " from " + std::to_string(c.from));
        PlaceShip(0, 300, 200, c.from);
        for (const char* key : c.keys)
            if (key) Hold(key);
        UpdateLater(0);
        EXPECT_EQ(Ships[0].Frame, c.to);
        // The rows share one game, so a key left down would go on turning the next row's ship.
        for (const char* key : c.keys)
            if (key) Let(key);
    }
}

// Player two thrusts with R, turns with G and D and fires with LeftCtrl. Player one's ship is
// updated under the same keys to show that it does not listen to them.
TEST_F(Players, PlayerTwoTurnsThrustsAndFiresOnItsOwnKeys) {
    PlaceShip(1, 300, 200, 0);
    PlaceShip(0, 100, 100, 0);
    for (const char* key : {"R", "G", "LeftCtrl"}) Hold(key);
    UpdateLater(1);
    UpdateLater(0);
    // Exactly 1 shows that the thrust used frame 0, before the turn to frame 1 in the same update;
    // frame 1 would have given 0.93.
    EXPECT_EQ(Ships[1].VX, 1.0f);
    EXPECT_EQ(Ships[1].Frame, 1);
    EXPECT_EQ(FlyingBullets(1), 1);
    EXPECT_EQ(Ships[0].VX, 0.0f);
    EXPECT_EQ(Ships[0].Frame, 0);
    EXPECT_EQ(FlyingBullets(0), 0);
    // G is still down, so this is the case of both turn keys held, and counter-clockwise wins:
    // frame 1 goes back to 0.
    Hold("D");
    UpdateLater(1);
    EXPECT_EQ(Ships[1].Frame, 0);
}

// ---- Pacing ----------------------------------------------------------------------------

struct PacedAction {
    const char* name;
    const char* key;
    int32_t interval;
    // Points at the game's own array of last ticks, with player one at index 0 and player two at
    // index 1.
    int32_t* timer;
};

// The intervals are in milliseconds, and each action has its own timer, so one action does not
// hold up another.
const PacedAction kPacedActions[] = {
    {"Turn", "Right", 50, LastTurnTick},
    {"Thrust", "Up", 80, LastThrustTick},
    {"Fire", "RightCtrl", 100, LastFireTick},
    {"Hyperspace", "Down", 2000, LastHyperspaceTick},
};

// The clock's start: at 0, near the 32-bit wrap (the game's set-up carries it past), and
// reading negative from the first frame.
class Pacing : public Players, public ::testing::WithParamInterface<int32_t> {
protected:
    // GetParam is static and set before the fixture is made, so it can be used while the base
    // class is still being constructed.
    Pacing() : Players({.clockStart = GetParam()}) {}
};

TEST_P(Pacing, FirstActionOfEachKindIsAllowedAndLaterOnesWaitMoreThanTheirInterval) {
    // Near the wrap, the first intervals straddle it.
    if (GetParam() > 0 && Now() > 0 && Now() < INT32_MAX - 30) RunClockTo(INT32_MAX - 30);
    for (const PacedAction& a : kPacedActions) {
        SCOPED_TRACE(a.name);
        PlaceShip(0, 300, 200, 12);
        Hold(a.key);
        // Noted just before the call, so the two reads inside it give before + 1 and before + 2.
        const int32_t before = Now();
        UpdatePlayer(0);
        // The tick is read for the test and read again to be stored.
        ASSERT_EQ(a.timer[0], TickAdd(before, 2)) << "the first action was not taken";
        // The second round measures from the tick stored by the first repeat, which shows that a
        // repeat starts the interval anew.
        for (int repeat = 0; repeat < 2; ++repeat) {
            const int32_t taken = a.timer[0];
            // The test's read gives taken + interval: not more than the interval yet.
            RunClockTo(TickAdd(taken, a.interval - 1));
            UpdatePlayer(0);
            EXPECT_EQ(a.timer[0], taken);
            UpdatePlayer(0);
            // For a turn taken at 1000 the clock is run to 1049. The first call reads 1050, a wait
            // of exactly 50, and is refused; the second reads 1051, acts, and stores the next
            // read, 1052, which is taken + 50 + 2.
            EXPECT_EQ(a.timer[0], TickAdd(taken, a.interval + 2));
        }
        // Let go so that the next action is tested alone; a second active control would add clock
        // reads of its own and shift the expected ticks.
        Let(a.key);
        EXPECT_EQ(a.timer[1], 0);  // the other player's timers are their own
    }
}

// 2147483000 lies 647 ms below the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(ClockStarts, Pacing, ::testing::Values(0, 2147483000, -5000), [](const auto& test) {
    return test.param < 0 ? "Negative" : test.param == 0 ? "Zero" : "NearTheWrap";
});

}  // namespace

namespace {

// ---- Joining ---------------------------------------------------------------------------

struct JoinCase {
    const char* name;
    uint8_t p;
    // Lives and scores are listed for player one first, whichever player joins.
    uint8_t lives[2];
    int32_t score[2];
    bool otherInPlay;
    // True when the join is expected to put the level back to 1 and clear both scores.
    bool newGame;
    uint8_t expectLives[2];
    int32_t expectScore[2];
};

// A join by a player without ships gives three ships and a score of 0. With nobody in play it
// starts a new game, except for player two before any score has been made, who joins the level on
// screen. A player who still has ships gets the ship back with lives and score unchanged.
const JoinCase kJoinCases[] = {
    {"EnterWithNobodyPlayingStartsANewGame", 0, {0, 0}, {0, 0}, false, true, {3, 0}, {0, 0}},
    {"QWithNobodyPlayingAfterAScoreStartsANewGame", 1, {0, 0}, {120, 0}, false, true, {0, 3}, {0, 0}},
    {"QBeforeAnyScoreJoinsTheLevelOnScreen", 1, {0, 0}, {0, 0}, false, false, {0, 3}, {0, 0}},
    {"AfterLosingEveryShipJoinsTheGameInProgress", 1, {2, 0}, {500, 900}, true, false, {2, 3}, {500, 0}},
    {"PlayerOneJoinsTheGameInProgress", 0, {0, 2}, {800, 300}, true, false, {3, 2}, {0, 300}},
    {"WithShipsLeftTheShipComesBack", 0, {2, 1}, {700, 300}, true, false, {2, 1}, {700, 300}},
};

class Joining : public Players, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(Joining, PlacesTheShipAtItsSpawnPointAndKeepsTheRulesOfANewGame) {
    const JoinCase& c = GetParam();
    const uint8_t other = uint8_t(1 - c.p);
    Level = 4;  // a new game starts again from level 1
    for (int p = 0; p < 2; ++p) {
        Lives[p] = c.lives[p];
        Score[p] = c.score[p];
        // Neither the 10000 of a fresh start nor zero, so the checks can tell a reset threshold
        // from one left alone.
        NextLifeScore[p] = 20000;
        // Position, frame and speed all differ from those at the spawn point, so a field the join
        // forgot to set would show.
        PlaceShip(uint8_t(p), 50, 60, 3, 2, -1);
    }
    Ships[c.p].Active = kFalse;
    Ships[other].Active = c.otherInPlay ? kTrue : kFalse;
    Hold(c.p == 0 ? "Enter" : "Q");
    UpdatePlayer(c.p);

    const ShipState& ship = Ships[c.p];
    EXPECT_EQ(ship.X, c.p == 0 ? 361.5f : 261.5f);
    EXPECT_EQ(ship.Y, 231.5f);
    EXPECT_EQ(ship.VX, 0.0f);
    EXPECT_EQ(ship.VY, 0.0f);
    EXPECT_EQ(ship.Frame, 12);
    EXPECT_EQ(ship.Active, kTrue);
    EXPECT_EQ(Level, c.newGame ? 1 : 4);
    EXPECT_EQ(Ships[other].Active, c.otherInPlay ? kTrue : kFalse);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(Lives[p], c.expectLives[p]) << "player " << p + 1;
        EXPECT_EQ(Score[p], c.expectScore[p]) << "player " << p + 1;
    }
    // Three fresh ships bring the threshold back to 10000; a ship merely coming back keeps the
    // 20000 set above.
    const bool freshStart = c.lives[c.p] == 0;
    EXPECT_EQ(NextLifeScore[c.p], freshStart ? 10000 : 20000);
    if (!c.newGame) {
        EXPECT_EQ(NextLifeScore[other], 20000);
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, Joining, ::testing::ValuesIn(kJoinCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Players, OnlyTheirOwnJoinKeyBringsAShipIn) {
    Hold("Q");
    UpdatePlayer(0);
    EXPECT_EQ(Ships[0].Active, kFalse);
    Let("Q");
    Hold("Enter");
    UpdatePlayer(1);
    EXPECT_EQ(Ships[1].Active, kFalse);
    // KeypadEnter goes down before Enter is let go, so at the update it is the only one of the two
    // held, and it must not count as Enter.
    Hold("KeypadEnter");
    Let("Enter");
    UpdatePlayer(0);
    EXPECT_EQ(Ships[0].Active, kFalse);
}

// ---- The pause -------------------------------------------------------------------------

constexpr uint8_t kOlderPicture = fixture::kGreen, kShownPicture = fixture::kBlueGrey;

class Pause : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        PlaceShip(0, 300, 300, 12);
        PlaceShip(1, 100, 300, 12);
        // The surfaces get different colours, so that a flip can be seen: after one, the front
        // shows the back's colour and the back shows the front's.
        ddsBack.BltColorFill(RECT{}, kOlderPicture);
        ddsFront.BltColorFill(RECT{}, kShownPicture);
    }
    // Looks for a single pixel of the message's colour in the area where it is written. Neither
    // fill colour is that ink, so one pixel is proof enough.
    static bool MessageOn(const DirectDrawSurface7& s) {
        for (int y = 200; y < 215; ++y)
            for (int x = 200; x < 420; ++x)
                if (PixelAt(s, x, y) == kPauseInk) return true;
        return false;
    }
};

TEST_F(Pause, ShowsItsMessageOverTheOlderPictureWithOneFlipAndLeavesItOutOfTheLevelTime) {
    LevelStartTick = 1000;
    Hold("Backspace");
    // Nothing else ends this pause, so it lasts the 10000 ms of run time until the Enter key
    // arrives.
    InjectAt(RunTime() + 10000, "key Enter down");
    const int32_t before = Now();
    PollInput();
    const int32_t paused = TickDiff(Now(), TickAdd(before, 1));  // from the pause's first tick read
    // The level's start is moved forward by the length of the pause, so the time played since then
    // comes out as if there had been none.
    EXPECT_EQ(LevelStartTick, TickAdd(1000, paused));
    // A little slack is left above 10000, because the pause ends at a clock read after the key has
    // arrived.
    EXPECT_GE(paused, 10000);
    EXPECT_LT(paused, 10010);

    EXPECT_TRUE(MessageOn(ddsFront));
    EXPECT_EQ(PixelAt(ddsFront, 5, 5), kOlderPicture);  // not cleared first
    EXPECT_EQ(PixelAt(ddsBack, 5, 5), kShownPicture);   // flipped once only
    EXPECT_FALSE(MessageOn(ddsBack));
}

TEST_F(Pause, AContinueKeyHeldWithBackspaceEndsItAtOnceAndQEndsItToo) {
    // The key is already down when the pause begins, so holding it is enough and no fresh press is
    // needed.
    for (const char* key : {"Enter", "Q"}) {
        SCOPED_TRACE(key);
        LevelStartTick = 1000;
        Hold("Backspace");
        Hold(key);
        PollInput();
        EXPECT_EQ(LevelStartTick, 1001);  // its two tick reads, one apart
        EXPECT_TRUE(MessageOn(ddsFront));
        Let(key);
        Let("Backspace");
    }
}

TEST_F(Pause, NothingHappensWithoutBackspaceAndWindowKeysStillWorkInside) {
    LevelStartTick = 1000;
    PollInput();
    EXPECT_EQ(LevelStartTick, 1000);
    EXPECT_FALSE(MessageOn(ddsFront));

    Hold("Backspace");
    // Neither Enter nor Q ever comes, so Z and Tab must both be handled by the loop inside the
    // pause.
    InjectAt(RunTime() + 300, "key Z down");
    InjectAt(RunTime() + 301, "key Z up");
    InjectAt(RunTime() + 400, "key Tab down");
    // Tab shuts the game down inside the pause: the next keyboard read finds no device.
    EXPECT_EQ(ErrorCode([] { PollInput(); }), ERR_OBJECT_NOT_SET);
    EXPECT_EQ(ShowFps, kTrue);
    EXPECT_FALSE(frmZephyrine.Loaded());
}

// ---- Bullets ---------------------------------------------------------------------------

TEST_F(Players, ABulletStartsAtTheShipsCentreWithTheVelocityOfItsFrame) {
    const struct {
        uint8_t p;
        int16_t frame;
        float vx, vy;
    } cases[] = {{0, 12, 0, -5}, {0, 1, 4.65f, 1.9f}, {1, 10, -3.5f, -3.5f}, {1, 0, 5, 0}, {0, 7, -4.65f, 1.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        // Both players' slots are emptied, so that the shot must land in slot 0 and the other
        // player's slot can be checked as untouched.
        for (auto& slot : Bullets) slot[0] = slot[1] = BulletState{};
        PlaceShip(c.p, 100, 200, c.frame, 2, 2);
        FireBullet(c.p);
        const BulletState& b = Bullets[0][c.p];
        EXPECT_EQ(b.Active, kTrue);
        // The bullet starts 7 pixels in from the ship's upper left corner in both directions.
        EXPECT_EQ(b.X, 107.0f);
        EXPECT_EQ(b.Y, 207.0f);
        EXPECT_EQ(b.VX, c.vx);
        EXPECT_EQ(b.VY, c.vy);
        EXPECT_EQ(b.Width, 2);
        EXPECT_EQ(b.Height, 2);
        EXPECT_EQ(b.Lifetime, 50);
        EXPECT_EQ(b.Age, 0);
        EXPECT_EQ(Bullets[0][1 - c.p].Active, kFalse);
    }
}

TEST_F(Players, ShotsTakeTheLowestFreeSlotAndASeventhIsNotMade) {
    PlaceShip(0, 100, 200, 12);
    for (int i = 0; i < 6; ++i) {
        // A different X for each shot makes the bullet's X tell which shot took which slot: slot 2
        // must hold 109.
        Ships[0].X = float(100 + i);
        FireBullet(0);
    }
    // All six slots are full, so this shot must change nothing; had it replaced a bullet, a 407
    // would turn up in the loop below.
    Ships[0].X = 400;
    FireBullet(0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Bullets[i][0].X, float(107 + i));
    EXPECT_EQ(Lasers().size(), 6u);  // the seventh made no sound either
    // Slot 3 is freed before slot 0, so taking slot 0 first shows that the lowest free slot is
    // chosen, not the one freed earliest.
    Bullets[3][0].Active = kFalse;
    Bullets[0][0].Active = kFalse;
    FireBullet(0);
    EXPECT_EQ(Bullets[0][0].X, 407.0f);
    FireBullet(0);
    EXPECT_EQ(Bullets[3][0].X, 407.0f);
}

TEST_F(Players, EachPlayersLaserIsPannedByTheShipsX) {
    const struct {
        uint8_t p;
        float x;
        const char* sound;
    } cases[] = {{0, 320, "dsbLaser(0) 0"},
                 {1, 0, "dsbLaser(1) -960"},
                 {0, 620, "dsbLaser(0) 900"},
                 {1, 100.5f, "dsbLaser(1) -658"},  // -658.5, half to even
                 {0, 101.5f, "dsbLaser(0) -656"}};
    for (const auto& c : cases) {
        for (auto& slot : Bullets) slot[c.p].Active = kFalse;
        PlaceShip(c.p, c.x, 200, 12);
        FireBullet(c.p);
        EXPECT_EQ(Lasers().back(), c.sound);
    }
}

TEST_F(Players, BulletsWrapByTheirOwnStrictRuleAndAreDrawnWhereTheyAre) {
    const struct {
        float x, y, vx, vy, expectX, expectY;
    } cases[] = {
        {100, 1, 0, -5, 100, 478},  {100, 477, 0, 5, 100, 0},           {100, 473, 0, 5, 100, 478},
        {100, 0, 0, 0, 100, 0},     {1, 100, -5, 0, 638, 100},          {636, 100, 3, 0, 0, 100},
        {633, 100, 5, 0, 638, 100}, {637.6f, 0.4f, 0, 0, 637.6f, 0.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // A slot in the middle and player two, so that an update reaching only the first slot or
        // the first player would fail.
        BulletState& b = Bullets[2][1];
        b = BulletState{c.x, c.y, c.vx, c.vy, 2, 2, kTrue, 50, 0};
        ddsBack.BltColorFill(RECT{}, 0);
        UpdateBullets();
        EXPECT_EQ(b.X, c.expectX);
        EXPECT_EQ(b.Y, c.expectY);
        EXPECT_EQ(PixelAt(ddsBack, RoundToInt32(b.X), RoundToInt32(b.Y)), kBulletInk);
    }
}

TEST_F(Players, ABulletFliesFiftyOneFramesEvenWithoutItsShipAndIsGoneOnTheNext) {
    PlaceShip(0, 300, 300, 0);
    FireBullet(0);
    Ships[0].Active = kFalse;  // its ship leaves play: the bullet flies on
    for (int frame = 1; frame <= 51; ++frame) {
        // Cleared each frame, so that a pixel left from the previous one cannot pass for the
        // bullet.
        ddsBack.BltColorFill(RECT{}, 0);
        UpdateBullets();
        ASSERT_EQ(Bullets[0][0].Active, kTrue) << "frame " << frame;
        ASSERT_TRUE(BackHas(0, 0, 640, 480, kBulletInk)) << "frame " << frame;
    }
    // The bullet starts at 307 and moves 5 pixels in each of 51 updates: 307 + 255 = 562, short of
    // the edge, so no wrap disturbs the sum.
    EXPECT_EQ(Bullets[0][0].X, 562.0f);  // 255 pixels from its start
    ddsBack.BltColorFill(RECT{}, 0);
    // With a Lifetime of 50 the bullet is still drawn in update 51. This is update 52, which takes
    // it out of play, draws nothing and sets its age back to 0.
    UpdateBullets();
    EXPECT_EQ(Bullets[0][0].Active, kFalse);
    EXPECT_EQ(Bullets[0][0].Age, 0);
    EXPECT_FALSE(BackHas(0, 0, 640, 480, kBulletInk));
}

}  // namespace

namespace {

// ---- Ship motion and drawing -----------------------------------------------------------

// Marks the sheet cell of every frame with a pixel of its own at the cell's centre.
void MarkShipCells(uint8_t p) {
    // Cells are 17 pixels wide, so frame 12's mark is colour 112 at x = 212. On the screen the
    // colour then tells which cell was copied.
    for (int f = 0; f < 16; ++f) SetPixelAt(ddsShip[p], 17 * f + 8, 8, uint8_t(100 + f));
}

TEST_F(Players, ShipsMoveThenWrapOntoTheOppositeEdgeWithoutTheOvershoot) {
    const struct {
        float x, y, vx, vy, expectX, expectY;
    } cases[] = {
        {0.5f, 100, 0, 0, 622, 100},
        {0, 100, 0, 0, 622, 100},
        {640, 100, 0, 0, 1, 100},
        {622, 100, 2.5f, 0, 1, 100},
        {5, 100, -4.5f, 0, 622, 100},
        {100, 0.9f, 0, 0, 100, 462},
        {100, 462.6f, 0, 0.5f, 100, 1},
        {100, 480, 0, 0, 100, 1},
        {622.9f, 462.9f, 0, 0, 622.9f, 462.9f},
        {300, 200, 1.25f, -0.75f, 301.25f, 199.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        PlaceShip(0, c.x, c.y, 12, c.vx, c.vy);
        // DrawShips moves the ships as well as drawing them, so one call covers the step and the
        // wrap.
        DrawShips();
        EXPECT_EQ(Ships[0].X, c.expectX);
        EXPECT_EQ(Ships[0].Y, c.expectY);
        EXPECT_EQ(Ships[0].VX, c.vx);
    }
}

TEST_F(Players, AShipIsDrawnFromItsFramesCellAtItsRoundedPosition) {
    MarkShipCells(0);
    MarkShipCells(1);
    const struct {
        uint8_t p;
        float x, y;
        int16_t frame;
        int drawnX, drawnY;
    } cases[] = {
        {0, 622.5f, 100.5f, 15, 622, 100},
        {0, 621.5f, 101.5f, 0, 622, 102},
        {1, 300.4f, 200.6f, 12, 300, 201},
        {1, 10, 10, 7, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        Ships[0].Active = Ships[1].Active = kFalse;
        PlaceShip(c.p, c.x, c.y, c.frame);
        ddsBack.BltColorFill(RECT{}, 0);
        DrawShips();
        EXPECT_EQ(Ships[c.p].SrcLeft, 17 * c.frame);
        EXPECT_EQ(Ships[c.p].SrcTop, 0);
        // The mark proves the cell and the place at once: it is 8 pixels in from the corner, and
        // its colour is 100 plus the frame.
        EXPECT_EQ(PixelAt(ddsBack, c.drawnX + 8, c.drawnY + 8), 100 + c.frame);
        EXPECT_EQ(PixelAt(ddsBack, c.drawnX, c.drawnY), c.p == 0 ? kShipInk : kShipInk + 1);  // the sheet's top edge
    }
}

TEST_F(Players, ShipsOutOfPlayAreNeitherMovedNorDrawn) {
    // The ship has a speed, so that its X would change if it were moved at all.
    PlaceShip(0, 300, 300, 12, 1, 1);
    Ships[0].Active = kFalse;
    ddsBack.BltColorFill(RECT{}, 0);
    DrawShips();
    EXPECT_EQ(Ships[0].X, 300.0f);
    EXPECT_FALSE(BackHas(0, 0, 640, 480, kShipInk));
}

TEST_F(Players, ReserveIconsShowTheShipsLeftBesideTheOneInPlay) {
    MarkShipCells(0);
    MarkShipCells(1);
    const struct {
        uint8_t p;
        bool inPlay;
        uint8_t lives;
        int icons;
    } cases[] = {{0, true, 3, 2},  {0, false, 3, 3},  {0, false, 0, 0},   {1, true, 1, 0},
                 {1, false, 2, 2}, {0, true, 20, 11}, {1, false, 255, 36}};
    for (const auto& c : cases) {
        SCOPED_TRACE("player " + std::to_string(c.p + 1) + ", " + std::to_string(c.lives) + " lives");
        Ships[0].Active = Ships[1].Active = kFalse;
        Lives[0] = Lives[1] = 0;
        // Frame 3 has the mark 103 and the ship is far below the icon row, so it is never counted
        // as an icon.
        PlaceShip(c.p, 300, 300, 3);
        Ships[c.p].Active = c.inPlay ? kTrue : kFalse;
        Lives[c.p] = c.lives;
        ddsBack.BltColorFill(RECT{}, 0);
        // Icons that would not fit wholly on the screen are left out, without a failure.
        ASSERT_EQ(ErrorCode([] { DrawShips(); }), 0);
        int shown = 0;
        // The icons lie on the row y = 30, so their centre marks are at y = 38. Counting the marks
        // along the whole row catches extra icons as well as missing ones.
        for (int x = 0; x + 8 < 640; ++x) shown += PixelAt(ddsBack, x + 8, 38) == 112;  // the up cell's mark
        EXPECT_EQ(shown, c.icons);
        if (c.icons > 0) {
            const int first = c.p == 0 ? 447 : 27;
            EXPECT_EQ(PixelAt(ddsBack, first + 8, 38), 112);
            EXPECT_EQ(PixelAt(ddsBack, first + 17 * (c.icons - 1) + 8, 38), 112);
        }
    }
}

// ---- Joysticks -------------------------------------------------------------------------

class Sticks : public Players {
protected:
    Sticks() : Players({.joysticks = 2}) {}
    // The axes run from 0 to 65535 with 32768 as the centre. Buttons left out are sent as 0, so a
    // later call without them lets them go.
    static void Stick(int j, int32_t x, int32_t y, int b0 = 0, int b1 = 0) {
        Inject("joy " + std::to_string(j) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(b0) + " " + std::to_string(b1));
    }
};

TEST_F(Sticks, EachPlayerHasTheirOwnJoystickAndOneAtExactlyTheCentreDoesNothing) {
    EXPECT_EQ(JoysticksOn, kTrue);
    EXPECT_FALSE(didJoystick[0].IsEmpty());
    EXPECT_FALSE(didJoystick[1].IsEmpty());
    PlaceShip(0, 300, 300, 12);
    PlaceShip(1, 100, 300, 12);
    // Joystick 1 is pushed fully right with its first button down; joystick 0 is left untouched.
    Stick(1, 65535, 32768, 1, 0);
    for (int i = 0; i < 20; ++i) {
        UpdateLater(0);
        UpdateLater(1);
    }
    EXPECT_EQ(Ships[0].VX, 0.0f);
    EXPECT_EQ(Ships[0].VY, 0.0f);
    EXPECT_EQ(Ships[0].X, 300.0f);  // no jump
    EXPECT_EQ(Ships[0].Frame, 12);
    EXPECT_EQ(FlyingBullets(0), 0);
    // Twenty turns from frame 12 give 32, which wraps to frame 0. The bullets stop at 6 because
    // UpdateBullets is never called to age them and free a slot.
    EXPECT_EQ(Ships[1].Frame, (12 + 20) % 16);
    EXPECT_EQ(FlyingBullets(1), 6);
}

TEST_F(Sticks, ARestingStickOneStepOffCentreThrustsWheneverMoreThanEightyMsHavePassed) {
    PlaceShip(0, 300, 300, 12);
    // One step below the centre on the second axis already counts as pushed up: there is no dead
    // zone.
    Stick(0, 32768, 32767);
    std::vector<int32_t> impulses;
    const int32_t until = TickAdd(Now(), 300);
    while (TickDiff(Now(), until) < 0) {
        const float before = Ships[0].VY;
        UpdatePlayer(0);
        // An impulse is noticed by its change of speed. The third one reaches the cap of 3, so a
        // later one within the 300 ms changes nothing and is not listed.
        if (Ships[0].VY != before) impulses.push_back(LastThrustTick[0]);
    }
    ASSERT_EQ(impulses.size(), 3u);
    // Polled without a pause, the next impulse comes at the first read past 80 ms, and the
    // tick stored is read after it.
    EXPECT_EQ(TickDiff(impulses[1], impulses[0]), 82);
    EXPECT_EQ(TickDiff(impulses[2], impulses[1]), 82);
    EXPECT_EQ(Ships[0].VY, -3.0f);
    EXPECT_EQ(Ships[0].Frame, 12);
}

TEST_F(Sticks, TheJoystickDoesNotRepeatWhatTheKeyboardHasJustDone) {
    PlaceShip(0, 300, 300, 4);
    Hold("Up");
    Hold("Right");
    Stick(0, 0, 0);  // thrust and turn counter-clockwise
    UpdateLater(0);
    // One impulse and not two, and below one turn to frame 5 and not back to 4: the keyboard has
    // just set both timers, so the stick's wishes come too early.
    EXPECT_EQ(Ships[0].VY, 1.0f);
    EXPECT_EQ(Ships[0].Frame, 5);
    Let("Up");
    Let("Right");
    UpdateLater(0);
    // The joystick alone: frame 5's thrust first, then the counter-clockwise turn.
    EXPECT_EQ(Ships[0].Frame, 4);
    // Frame 5's factors are -0.38 and 0.93, so the speed goes from 0 and 1 to -0.38 and 1.93. Had
    // the turn come first, frame 4 would have pushed straight down.
    EXPECT_EQ(Ships[0].VX, -0.38f);
    EXPECT_EQ(Ships[0].VY, 1.93f);
}

TEST_F(Sticks, TheSecondButtonJoinsAndEndsAPause) {
    Stick(0, 32768, 32768, 0, 1);
    UpdatePlayer(0);
    EXPECT_EQ(Ships[0].Active, kTrue);
    EXPECT_EQ(Lives[0], 3);

    // Centres the stick and releases the button, which would otherwise end the coming pause at
    // once.
    Stick(0, 32768, 32768);
    Hold("Backspace");
    // The button is on joystick 1, so the second player can end a pause as well.
    InjectAt(RunTime() + 500, "joy 1 32768 32768 0 1");
    const int64_t start = RunTime();
    PollInput();
    EXPECT_GE(RunTime() - start, 500);
    EXPECT_EQ(Ships[1].Active, kFalse);  // a pause's continue is not a join
}

TEST_F(Sticks, AnUnpluggedJoystickFailsItsNextReadAndStaysGone) {
    PlaceShip(0, 300, 300, 12);
    PlaceShip(1, 100, 300, 12);
    Inject("unplug 1");
    // A new position sent after the unplugging must not bring the joystick back.
    Stick(1, 32768, 32768);
    // Player one's joystick is still there, so losing the other one must not disturb this update.
    EXPECT_EQ(ErrorCode([] { UpdatePlayer(0); }), 0);
    EXPECT_EQ(ErrorCode([] { UpdatePlayer(1); }), DIERR_INPUTLOST);
}

class OneStick : public Players {
protected:
    OneStick() : Players({.joysticks = 1}) {}
};

TEST_F(OneStick, TheOnlyJoystickIsPlayerOnesAndPlayerTwoKeepsTheKeyboard) {
    EXPECT_EQ(JoysticksOn, kTrue);
    EXPECT_FALSE(didJoystick[0].IsEmpty());
    EXPECT_TRUE(didJoystick[1].IsEmpty());
    PlaceShip(0, 300, 300, 12);
    PlaceShip(1, 100, 300, 12);
    Inject("joy 0 65535 32768 0 0");
    Hold("G");
    UpdateLater(0);
    UpdateLater(1);
    // Both ships make the same turn from 12 to 13, one by the stick and the other by the G key.
    EXPECT_EQ(Ships[0].Frame, 13);
    EXPECT_EQ(Ships[1].Frame, 13);
}

TEST_F(Players, WithoutJoysticksTheKeyboardAloneControlsBothShips) {
    EXPECT_EQ(JoysticksOn, kFalse);
    PlaceShip(0, 300, 300, 12);
    PlaceShip(1, 100, 300, 12);
    UpdateLater(0);
    UpdateLater(1);
    // An all-zero joystick record would read as pushed up and left.
    EXPECT_EQ(Ships[0].VY, 0.0f);
    EXPECT_EQ(Ships[1].Frame, 12);
}

TEST(UnpluggedJoystick, StopsTheFramesThroughTheFailurePath) {
    const std::string folder = fixture::NewFolder("unplug");
    fixture::WriteDataFolder(folder);
    const std::string script = support::WriteFile(folder + "/script", "1500 unplug 0\n4000 key Z down\n");
    const auto run = support::RunGameWithMessage({"--headless", "--seed", "3", "--data", folder, "--joysticks", "1",
                                                  "--script", script, "--dump", folder + "/dump.json"});
    // Losing a joystick in play is told on standard error but still ends the run with status 0.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("unplugged"), std::string::npos) << run.err;
    const auto dump = support::ReadJson(folder + "/dump.json");
    // Frames ran until the unplug, and none after it.
    EXPECT_GE(dump["frames"].get<int>(), 1);
    // A frame takes at least 21 ms, so no more than 71 can fit before the unplugging at 1500 ms.
    EXPECT_LE(dump["frames"].get<int>(), 1500 / 21);
}

TEST(JoiningEndToEnd, TheShipAppearsAtItsSpawnPointRoundedHalfToEven) {
    const std::string folder = fixture::NewFolder("spawn");
    fixture::WriteDataFolder(folder);
    const std::string script = support::WriteFile(folder + "/script", "100 key Enter down\n");
    const auto run = support::RunGame({"--headless", "--seed", "3", "--data", folder, "--script", script, "--frames",
                                       "8", "--shot", "8:" + folder + "/shot.png"});
    ASSERT_EQ(run.status, 0);
    const support::Shot shot = support::ReadShot(folder + "/shot.png");
    // The screenshot holds colours and not palette indices, so the ink is looked up in the palette
    // first.
    const picfile::Rgb ink = fixture::Palette()[kShipInk];
    // (361.5, 231.5) draws at (362, 232): the sheet's top edge runs from x 362 to 378.
    EXPECT_EQ(shot.At(362, 232), ink);
    EXPECT_EQ(shot.At(378, 232), ink);
    EXPECT_EQ(shot.At(362, 248), ink);
    // The pixels just left of and above the corner must not be ink, which rules out a ship drawn
    // at 361 or 231.
    EXPECT_FALSE(shot.At(361, 232) == ink);
    EXPECT_FALSE(shot.At(362, 231) == ink);
    // Two reserve icons from x = 447 on the row y = 30.
    EXPECT_EQ(shot.At(447, 30), ink);
    // The second icon starts at 464 and its last column is 480. Three ships with one in play leave
    // two icons, so 481, where a third would begin, must be free.
    EXPECT_EQ(shot.At(447 + 17 + 16, 30), ink);
    EXPECT_FALSE(shot.At(447 + 34, 30) == ink);
}

}  // namespace

namespace {

// The same game whatever the clock reads: from 0, from a negative reading, and with the
// clock wrapping while the controls are held.
TEST(PacingEndToEnd, PlayIsTheSameWhereverTheClockStarts) {
    const std::string folder = fixture::NewFolder("clock");
    fixture::WriteDataFolder(folder);
    const std::string script = support::WriteFile(folder + "/script",
                                                  "100 key Enter down\n"
                                                  "1500 key Up down\n1500 key Right down\n1500 key RightCtrl down\n"
                                                  "1800 key Up up\n1800 key Right up\n1800 key RightCtrl up\n");
    std::vector<nlohmann::json> dumps;
    // 2147482047 + 1600 is the largest 32-bit value, so the clock wraps while the keys pressed at
    // 1500 ms are still held until 1800 ms.
    for (const char* start : {"0", "-5000", "2147482047"}) {  // the last wraps at 1600 ms
        const std::string dump = folder + "/dump" + start + ".json";
        const auto run = support::RunGame({"--headless", "--seed", "5", "--data", folder, "--script", script,
                                           "--clock-start", start, "--frames", "110", "--dump", dump});
        ASSERT_EQ(run.status, 0) << start;
        dumps.push_back(support::ReadJson(dump));
    }
    const nlohmann::json& ship = dumps[0]["Ships"][0];
    // Makes sure the controls did something; three runs in which the ship never turned or moved
    // would also be equal.
    EXPECT_NE(ship["Frame"], 12);
    EXPECT_NE(ship["VY"], 0);
    const int32_t starts[] = {0, -5000, 2147482047};
    for (int run = 1; run < 3; ++run) {
        EXPECT_EQ(dumps[run]["Ships"], dumps[0]["Ships"]);
        EXPECT_EQ(dumps[run]["Bullets"], dumps[0]["Bullets"]);
        // The timers hold clock readings, so they differ between runs by exactly the clock's
        // start. TickAdd does the sum with the 32-bit wrap.
        for (const char* timer : {"LastTurnTick", "LastThrustTick", "LastFireTick"})
            EXPECT_EQ(dumps[run][timer][0].get<int32_t>(), TickAdd(dumps[0][timer][0].get<int32_t>(), starts[run]))
                << timer;
    }
}

}  // namespace
