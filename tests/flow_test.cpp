// SPDX-License-Identifier: GPL-3.0-or-later
// The flow of a game: the level table and the rocks' placement, the statistics screen with
// its texts, bonus and wait, extra lives and their banner, and --warp.
#include "support.h"

#include <cmath>
#include <filesystem>

using support::InProcessGame;
using support::ReadJson;
using support::RunGame;
using support::RunGameWithMessage;

namespace {

using fixture::kBlueGrey, fixture::kGreen, fixture::kRed;

class Flow : public InProcessGame {
protected:
    // The default start suits most tests here; derived fixtures pass their own to plug in
    // joysticks or move the clock's start.
    explicit Flow(const headless::Start& start = {}) : InProcessGame(start) {}

    // Clears the back buffer, so that what a call draws there can be seen alone.
    static void ClearBack() { ddsBack.BltColorFill(RECT{}, 0); }
    // Lets `ms` milliseconds of the virtual clock pass.
    static void Spend(int ms) {
        // Each reading of the virtual clock moves it on by one millisecond, so `ms` readings are
        // `ms` milliseconds. Exact tick differences below count these readings too.
        for (int i = 0; i < ms; ++i) dx.TickCount();
    }
    // The level just cleared in `ms` milliseconds, with Enter already held so that the
    // statistics wait ends on its first pass; then the next level's set-up.
    static void ClearLevelIn(int32_t ms) {
        Inject("key Enter down");
        // Moves the level's start back instead of spending the time. TickAdd is used because the
        // subtraction may cross the end of the 32-bit tick range.
        LevelStartTick = TickAdd(dx.TickCount(), -ms);
        // The level goes up before StartLevel, which does not raise it itself; the statistics are
        // measured with the number of the level now beginning.
        ++Level;
        StartLevel();
        // Released again so that a later wait in the same test does not find Enter held and end at
        // once.
        Inject("key Enter up");
    }
};

}  // namespace

// Times are rounded to tenths with halves to even: 12350 ms shows 12.4 and 12250 ms shows 12.2.
// The time line drops a zero on either side of the point, so 40 ms, rounded to 0, leaves only the
// point, while the bonus line writes 0. Being over the target gives 0, not a negative bonus: 20 -
// 23.4 would be -340.
TEST(Statistics, TheTimeTargetAndBonusLinesAsTheScreenShowsThem) {
    struct Case {
        int32_t ms;
        int16_t level;  // the level now beginning
        const char *time, *target, *bonus;
    } cases[] = {
        {12300, 2, "Level Time: 12.3 sec.", "Target Time: 20 sec.", "Bonus Points: (20 - 12.3) * 100 = 770"},
        {12000, 2, "Level Time: 12. sec.", "Target Time: 20 sec.", "Bonus Points: (20 - 12) * 100 = 800"},
        {500, 3, "Level Time: .5 sec.", "Target Time: 25 sec.", "Bonus Points: (25 - 0.5) * 100 = 2450"},
        {23400, 2, "Level Time: 23.4 sec.", "Target Time: 20 sec.", "Bonus Points: (20 - 23.4) * 100 = 0"},
        {40, 9, "Level Time: . sec.", "Target Time: 50 sec.", "Bonus Points: (50 - 0) * 100 = 5000"},
        {12350, 2, "Level Time: 12.4 sec.", "Target Time: 20 sec.", "Bonus Points: (20 - 12.4) * 100 = 760"},
        {12250, 2, "Level Time: 12.2 sec.", "Target Time: 20 sec.", "Bonus Points: (20 - 12.2) * 100 = 780"},
        // Past 3276.7 s the time stays at the largest the screen can show.
        {4000000, 8, "Level Time: 3276.7 sec.", "Target Time: 50 sec.", "Bonus Points: (50 - 3276.7) * 100 = 0"},
    };
    for (const Case& c : cases) {
        std::string lines[4];
        StatisticsLines(MeasureLevel(c.ms, c.level), lines);
        EXPECT_EQ(lines[0], "Last level statistics:");
        EXPECT_EQ(lines[1], c.time) << c.ms;
        EXPECT_EQ(lines[2], c.target) << c.ms;
        EXPECT_EQ(lines[3], c.bonus) << c.ms;
    }
}

// The sum is rounded, not the points: 100 + 137.5 = 237.5 and 101 + 137.5 = 238.5 both become 238,
// whereas rounding 137.5 to 138 first would make the second 239. The last two rows would pass
// INT32_MAX and stay there.
TEST(Statistics, ScoresTakeHalvesToEvenAndStopAtTheLargestValue) {
    struct Case {
        int32_t score;
        double points;
        int32_t expected;
    } cases[] = {{100, 137.5, 238},
                 {101, 137.5, 238},
                 {0, 385, 385},
                 {INT32_MAX - 100, 5000, INT32_MAX},
                 {INT32_MAX, 100, INT32_MAX}};
    for (const Case& c : cases) {
        Score[1] = c.score;
        AddToScore(1, c.points);
        EXPECT_EQ(Score[1], c.expected) << c.score << " + " << c.points;
    }
}

// Clearing level 1 in 12.3 s against the 20 s target is worth 770, which two living players split
// into 385 each. With nobody alive the whole bonus goes to player 2, as the last row shows.
TEST_F(Flow, TheBonusGoesToBothLivingPlayersInHalvesOrToOneOfThem) {
    struct Case {
        uint8_t lives0, lives1;
        int32_t score0, score1;
    } cases[] = {{3, 1, 385, 385}, {2, 0, 770, 0}, {0, 4, 0, 770}, {0, 0, 0, 770}};
    for (const Case& c : cases) {
        Score[0] = Score[1] = 0;
        Lives[0] = c.lives0;
        Lives[1] = c.lives1;
        Level = 1;
        // The few milliseconds the clock moves before the measurement vanish in the rounding to
        // tenths, so the bonus stays exactly 770.
        ClearLevelIn(12300);
        EXPECT_EQ(Score[0], c.score0) << int(c.lives0) << "/" << int(c.lives1);
        EXPECT_EQ(Score[1], c.score1) << int(c.lives0) << "/" << int(c.lives1);
        EXPECT_EQ(Level, 2);
    }
}

TEST_F(Flow, EachLevelPlacesItsRocksFromItsDrawsAndClearsTheField) {
    struct Case {
        int16_t level;
        int donuts, asteroids;
        float speedFactor;
    } cases[] = {{2, 3, 0, 2},     {3, 4, 1, 2.55f},  {4, 5, 1, 3.4f}, {5, 6, 1, 4.25f}, {6, 6, 2, 5.1f},
                 {9, 6, 3, 7.65f}, {12, 6, 4, 10.2f}, {13, 6, 4, 11},  {200, 6, 4, 11}};
    for (const Case& c : cases) {
        // Whatever was on the field goes.
        for (SpriteState* s : {&DonutsBig[5], &DonutsMed[11], &DonutsSmall[23], &Asteroids[3], &Explosions[1]})
            s->Active = kTrue;
        Bullets[5][1].Active = Bullets[0][0].Active = kTrue;
        // Values unlike the spawn state in the fields checked below, so each of them must be
        // rewritten. Ship 1 is out of play though its player has lives; ship 2 is in play though
        // its player has none.
        Ships[0] = Ships[1] = ShipState{1, 2, 0, 0, 3, 4, 3, 1, 5, 16, 17, 17, kFalse};
        Ships[1].Active = kTrue;
        Lives[0] = 2;
        Lives[1] = 0;
        Level = int16_t(c.level - 1);
        // Seeded twice with the same number: first to record the draws here, then to have
        // StartLevel make the same ones. At five draws a rock, 6 donuts and 4 asteroids use all
        // 50.
        Randomize(uint32_t(c.level));
        double r[50];
        for (double& v : r) v = Rnd();
        Randomize(uint32_t(c.level));
        ClearLevelIn(5000);

        EXPECT_EQ(Level, c.level);
        EXPECT_EQ(RocksLeft, c.donuts);
        EXPECT_EQ(SpeedFactor, c.speedFactor) << c.level;
        int draw = 0;
        // Works out a rock from its five draws, taken in the order X, Y, VX, VY and frame, and
        // moves `draw` on for the next rock. One draw more or less in the set-up would shift every
        // rock after it.
        const auto expectPlaced = [&](const SpriteState& rock, double spread, const std::string& what) {
            ASSERT_TRUE(rock.Active) << what;
            const double* d = r + draw;
            draw += 5;
            // Gives -40 to 40, with negatives moved to the right edge: a draw of 0.25 gives 20 -
            // 40 = -20, so 620. Rocks thus start in a band around the side edges, away from the
            // ships near the middle.
            float x = float(RoundProduct(d[0], 80) - 40);
            if (x < 0) x += 640;
            // Centres the speed on zero: a spread of 3 gives -1.5 to 1.5, a spread of 4 gives -2
            // to 2.
            float vx = float(d[2] * spread - spread / 2), vy = float(d[3] * spread - spread / 2);
            EXPECT_EQ(rock.X, x) << what;
            EXPECT_TRUE((rock.X >= 600 && rock.X < 640) || (rock.X >= 0 && rock.X <= 40)) << what;
            EXPECT_EQ(rock.Y, float(RoundProduct(d[1], 480))) << what;
            // A speed below 0.5 either way is replaced, so no rock drifts too slowly: with spread
            // 3 a draw of 0.6 gives 0.3, which becomes 1 in X but -1 in Y.
            EXPECT_EQ(rock.VX, std::abs(vx) < 0.5f ? 1.0f : vx) << what;
            EXPECT_EQ(rock.VY, std::abs(vy) < 0.5f ? -1.0f : vy) << what;
            EXPECT_EQ(rock.Frame, RoundProduct(d[4], rock.LastFrame)) << what;
        };
        // Donuts come before asteroids because the set-up draws for them in that order and `draw`
        // runs on from one loop to the other.
        for (int i = 0; i < 6; ++i)
            if (i < c.donuts)
                expectPlaced(DonutsBig[i], 3, "level " + std::to_string(c.level) + " donut " + std::to_string(i));
            else
                EXPECT_FALSE(DonutsBig[i].Active);
        for (int i = 0; i < 4; ++i)
            if (i < c.asteroids)
                expectPlaced(Asteroids[i], 4, "level " + std::to_string(c.level) + " asteroid " + std::to_string(i));
            else
                EXPECT_FALSE(Asteroids[i].Active);
        EXPECT_FALSE(DonutsMed[11].Active || DonutsSmall[23].Active || Explosions[1].Active);
        EXPECT_FALSE(Bullets[5][1].Active || Bullets[0][0].Active);
        // Ships at their spawn points; only a player with lives is put in play, the other
        // keeps the flag as it was.
        EXPECT_EQ(Ships[0].X, 361.5f);
        EXPECT_EQ(Ships[1].X, 261.5f);
        for (const ShipState& ship : Ships) {
            EXPECT_EQ(ship.Y, 231.5f);
            EXPECT_EQ(ship.VX, 0);
            EXPECT_EQ(ship.VY, 0);
            EXPECT_EQ(ship.Frame, 12);
            EXPECT_EQ(ship.Active, kTrue);
        }
        // A second set-up with the flag the other way round: a player without lives is not put in
        // play either.
        Ships[1].Active = kFalse;
        Level = c.level;
        ClearLevelIn(100);
        EXPECT_EQ(Ships[1].Active, kFalse);
        // The one millisecond is this reading itself, so the start was taken at the last clock
        // reading of the set-up.
        EXPECT_EQ(TickDiff(dx.TickCount(), LevelStartTick), 1);  // the time counts from the set-up
    }
}

// Looks at the screen, not the back buffer: the two colours are those of the statistics lines, and
// neither may have been flipped to the front.
TEST_F(Flow, AContinueKeyAlreadyHeldEndsTheWaitBeforeItsLinesReachTheScreen) {
    RunFrame();
    Level = 1;
    ClearLevelIn(9000);
    EXPECT_FALSE(ScreenHas(0, 0, 640, 480, kGreen));
    EXPECT_FALSE(ScreenHas(0, 0, 640, 480, kBlueGrey));
    EXPECT_EQ(Level, 2);
}

TEST_F(Flow, TheWaitShowsTheStatisticsUntilEnterOrQ) {
    for (const char* key : {"Enter", "Q"}) {
        RunFrame();
        const int64_t pressAt = RunTime() + 1500;  // after the fade-in
        InjectAt(pressAt, std::string("key ") + key + " down");
        Level = 2;
        StartLevel();
        Inject(std::string("key ") + key + " up");
        // The wait must have lasted until the key came; ending sooner would leave the clock before
        // `pressAt`.
        EXPECT_GE(RunTime(), pressAt) << key;
        EXPECT_EQ(Level, 2);
        // The lines at their places, in their colours, on the buffer not flipped last.
        EXPECT_TRUE(BackHas(250, 80, 390, 94, kGreen)) << key;
        // The time, target and bonus lines, 20 pixels apart below the heading at 80.
        for (int y : {120, 140, 160}) EXPECT_TRUE(BackHas(200, y, 300, y + 14, kGreen)) << key << " " << y;
        // No green left of x = 200, so the three lines begin there and not further left.
        EXPECT_FALSE(BackHas(0, 96, 199, 180, kGreen)) << key;
        EXPECT_TRUE(BackHas(250, 240, 390, 254, kBlueGrey)) << key;
        EXPECT_TRUE(BackHas(200, 450, 440, 464, kBlueGrey)) << key;
    }
}

TEST_F(Flow, ThePassesTakeTurnsOnTheClearedBufferAndTheOneHoldingTheLastPlayfield) {
    // The wait ends on the pass after the key comes: by the key's time, the buffer left at
    // the back is either the one the level end cleared or the one that still holds the last
    // playfield (with its score lines), under the statistics either way.
    int overPlayfield = 0, overCleared = 0;
    // Key times one millisecond apart make the wait end on different passes, so that both buffers
    // turn up among the four tries.
    for (int offset = 0; offset < 4; ++offset) {
        RunFrame();
        InjectAt(RunTime() + 1500 + offset, "key Enter down");
        Level = 2;
        StartLevel();
        Inject("key Enter up");
        // The bonus line must be there whichever buffer is left; the score's green in the top left
        // corner then tells which one it was.
        ASSERT_TRUE(BackHas(200, 160, 300, 174, kGreen)) << offset;
        (BackHas(30, 10, 80, 24, fixture::kHudGreen) ? overPlayfield : overCleared)++;
    }
    EXPECT_GT(overPlayfield, 0);
    EXPECT_GT(overCleared, 0);
}

TEST_F(Flow, TabDuringTheWaitShutsDownAndTheWaitEndsOnItsNextRead) {
    // The key arrives while StartLevel is still waiting, so the shutdown happens inside its loop.
    // The next keyboard read then finds the object gone and raises the error expected below.
    InjectAt(RunTime() + 1500, "key Tab down");
    Level = 2;
    EXPECT_EQ(support::ErrorCode([] { StartLevel(); }), ERR_OBJECT_NOT_SET);
    EXPECT_FALSE(frmZephyrine.Loaded());
    EXPECT_TRUE(didKeyboard.IsEmpty());
}

namespace {

// Flow with two joysticks attached, so that the buttons of each can be tried.
class FlowTwoSticks : public Flow {
protected:
    FlowTwoSticks() : Flow({.joysticks = 2}) {}
};

}  // namespace

// An event gives the stick's number, its two axes (32768 is the centre) and its two buttons. The
// rows that must not end the wait also push the stick into a corner, so movement is ruled out
// along with the first button.
TEST_F(FlowTwoSticks, EitherJoysticksSecondButtonEndsTheWaitButNotTheFirst) {
    struct Case {
        const char* event;
        bool ends;
    } cases[] = {{"joy 1 32768 32768 0 1", true},
                 {"joy 0 32768 32768 0 1", true},
                 {"joy 0 0 0 1 0", false},
                 {"joy 1 65535 65535 1 0", false}};
    for (const Case& c : cases) {
        Inject(c.event);
        // Enter is the way out for the rows whose button does nothing. Whether StartLevel returned
        // before or after this moment tells what ended the wait.
        const int64_t enterAt = RunTime() + 5000;  // well after both fades
        InjectAt(enterAt, "key Enter down");
        Level = 3;
        StartLevel();
        EXPECT_EQ(RunTime() < enterAt, c.ends) << c.event;
        // Centres both sticks and lets their buttons go, or the next row's wait could end on this
        // row's button.
        Inject("joy 0 32768 32768 0 0");
        Inject("joy 1 32768 32768 0 0");
        // Without this, the Enter still pending would go down after its release below and cut the
        // next row's wait short.
        Spend(5000);  // past the Enter that may not have been needed
        Inject("key Enter up");
    }
}

namespace {

// Start-up takes under a second of the virtual clock, so the clock that starts 2.5 s below
// its top wraps while the tests' banners show.
constexpr int32_t kWrapsSoon = INT32_MAX - 2500;

// Runs each banner and life test once per clock start, since the banner's end is a tick that may
// lie beyond the wrap.
class ExtraLives : public Flow, public ::testing::WithParamInterface<int32_t> {
protected:
    ExtraLives() : Flow({.clockStart = GetParam()}) {}
};

}  // namespace

TEST_P(ExtraLives, OneLifePerPlayerPerFrameAtEveryTenThousandPoints) {
    Lives[0] = 3;
    Lives[1] = 1;
    Score[0] = 25000;
    Score[1] = 9999;
    // Player 1 at 25000 passes two thresholds but gets one life a call: the first call gives 4
    // lives and moves the threshold to 20000, the second 5 and 30000, the third nothing. Player 2
    // is one point short throughout.
    for (int frame = 0; frame < 3; ++frame) CheckExtraLives();
    EXPECT_EQ(Lives[0], 5);
    EXPECT_EQ(NextLifeScore[0], 30000);
    EXPECT_EQ(Lives[1], 1);
    EXPECT_EQ(NextLifeScore[1], 10000);
    Score[1] = 10000;
    CheckExtraLives();
    EXPECT_EQ(Lives[1], 2);
    EXPECT_EQ(NextLifeScore[1], 20000);
    std::vector<std::string> fanfares;
    // Drops each line's first word, so that only the sound and its order are compared.
    for (const std::string& line : SoundsPlayed()) fanfares.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(fanfares, (std::vector<std::string>{"dsbFanfare(0) -", "dsbFanfare(0) -", "dsbFanfare(1) -"}));

    // A full life counter stays full; the next threshold still moves on.
    Lives[0] = 255;
    // The score just reaches the threshold of 30000. One more life would turn an 8-bit 255 into 0.
    Score[0] = 30000;
    CheckExtraLives();
    EXPECT_EQ(Lives[0], 255);
    EXPECT_EQ(NextLifeScore[0], 40000);
    // Past the last threshold a score can reach, nothing more is given and nothing fails.
    Lives[0] = 3;
    Score[0] = INT32_MAX;
    // The score is above this threshold, but the following one would be 2147490000, past INT32_MAX
    // (2147483647). So neither the life nor the threshold may change.
    NextLifeScore[0] = 2147480000;
    CheckExtraLives();
    EXPECT_EQ(Lives[0], 3);
    EXPECT_EQ(NextLifeScore[0], 2147480000);
}

TEST_P(ExtraLives, TheBannerShowsForThreeSecondsAndAnotherLifeRestartsIt) {
    Lives[1] = 1;
    Score[1] = 10000;
    ClearBack();
    CheckExtraLives();
    const int32_t until = ExtraLifeUntil;
    // The late clock starts 2500 ms below its top and the banner lasts 3000 ms, so its end has to
    // be a negative tick; otherwise this run would not cover the wrap.
    ASSERT_TRUE(GetParam() != kWrapsSoon || until < 0) << "the banner should end after the clock has wrapped";
    // Two clock readings have passed since the banner's end was set, this one included.
    EXPECT_EQ(TickDiff(until, dx.TickCount()), 3000 - 2);
    EXPECT_TRUE(BackHas(250, 250, 390, 264, kRed));
    Spend(2900);
    // The buffer is cleared before each later check, so red can only come from the call that
    // follows.
    ClearBack();
    CheckExtraLives();
    EXPECT_TRUE(BackHas(250, 250, 390, 264, kRed));
    EXPECT_EQ(ExtraLifeShowing, kTrue);
    Score[0] = 10000;  // player 1's life restarts the banner's time
    Lives[0] = 1;
    CheckExtraLives();
    // The end moves by at least the 2900 ms spent, so the new life starts a full three seconds
    // rather than keeping the old end.
    EXPECT_GT(TickDiff(ExtraLifeUntil, until), 2900);
    // 2990 ms is just inside the new three seconds; the 20 ms below carry the clock past them.
    Spend(2990);
    ClearBack();
    CheckExtraLives();
    EXPECT_TRUE(BackHas(250, 250, 390, 264, kRed));
    Spend(20);
    ClearBack();
    CheckExtraLives();
    EXPECT_FALSE(BackHas(0, 0, 640, 480, kRed));
    EXPECT_EQ(ExtraLifeShowing, kFalse);
}

// With no rocks left, CheckExtraLives itself starts the next level, here 5 with its 6 donuts.
// Player 2's life is then handed out in the same call.
TEST_P(ExtraLives, AClearedLevelAdvancesOnceAndPlayerTwosLifeComesAfterItsSetUp) {
    Lives[0] = Lives[1] = 2;
    Score[1] = 10000;
    RocksLeft = 0;
    Level = 4;
    // Held beforehand, as the level change inside the call waits for a key.
    Inject("key Enter down");
    CheckExtraLives();
    EXPECT_EQ(Level, 5);
    EXPECT_EQ(RocksLeft, 6);
    EXPECT_EQ(Lives[1], 3);
    // The banner's end is set after the new level's start. Set before the statistics wait and the
    // set-up, it would lie less than three seconds after that start.
    EXPECT_GT(TickDiff(ExtraLifeUntil, LevelStartTick), 3000 - 10);
}

// One level further would turn 32767 into -32768. Repeating the number keeps the donuts at 6 and
// the speed factor at its top of 11.
TEST_F(Flow, TheLastLevelNumberRepeatsInsteadOfOverflowing) {
    Level = INT16_MAX;
    RocksLeft = 0;
    Inject("key Enter down");
    CheckExtraLives();
    EXPECT_EQ(Level, INT16_MAX);
    EXPECT_EQ(RocksLeft, 6);
    EXPECT_EQ(SpeedFactor, 11);
}

// Test names may hold only letters, digits and underscores, so the clock starts, one of them
// negative, are spelled out. The std::string in the first branch makes the whole expression one.
INSTANTIATE_TEST_SUITE_P(ClockStarts, ExtraLives, ::testing::Values(0, kWrapsSoon, -5000), [](const auto& test) {
    return test.param == 0 ? std::string("AtZero") : test.param > 0 ? "WrappingSoon" : "BelowZero";
});

namespace {

// A data folder for one test; `/` joins a name to its path for files and command-line arguments.
struct Folder {
    std::string path = fixture::NewFolder("flow");
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::vector<std::string> Headless(const Folder& data, std::vector<std::string> more) {
    // Filled on first use only, so several runs can share one folder.
    if (!std::filesystem::exists(data / "graphics")) fixture::WriteDataFolder(data.path);
    std::vector<std::string> args = {"--headless", "--seed", "3", "--data", data.path};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

// 32768 is one past the largest level number, 32767; the other values are zero, negative, followed
// by a letter, or empty.
TEST(Warp, ABadLevelIsACommandLineError) {
    for (const char* level : {"0", "32768", "-3", "7x", ""}) {
        const auto run = RunGameWithMessage({"--headless", "--warp", level});
        EXPECT_EQ(run.status, 2) << level;
        EXPECT_NE(run.err.find("--warp"), std::string::npos) << run.err;
    }
    const auto missing = RunGameWithMessage({"--headless", "--warp"});
    EXPECT_EQ(missing.status, 2);
    const auto help = RunGame({"--help"});
    EXPECT_NE(help.out.find("--warp N"), std::string::npos);
}

// Compares a plain run with three at --warp 7, whose new games come from start-up, a join and
// Escape.
TEST(Warp, EveryNewGameSetsUpTheLevelWithoutAStatisticsScreen) {
    Folder data;
    // At start-up; after player 1 has joined (a new game, nobody having lives); after Escape.
    const auto plain = RunGame(Headless(data, {"--frames", "1", "--dump", data / "plain.json"}));
    const auto start = RunGame(Headless(data, {"--warp", "7", "--frames", "1", "--dump", data / "start.json"}));
    const auto join = support::WriteFile(data / "join", "1500 key Enter down\n1530 key Enter up\n");
    const auto joined =
        RunGame(Headless(data, {"--warp", "7", "--script", join, "--frames", "150", "--dump", data / "joined.json"}));
    const auto escape = support::WriteFile(data / "escape",
                                           "1500 key Enter down\n1530 key Enter up\n"
                                           "4000 key Escape down\n4030 key Escape up\n");
    const auto escaped = RunGame(
        Headless(data, {"--warp", "7", "--script", escape, "--frames", "400", "--dump", data / "escaped.json"}));
    for (const auto& run : {plain, start, joined, escaped}) ASSERT_EQ(run.status, 0);
    const auto atStart = ReadJson(data / "start.json");
    EXPECT_EQ(atStart["tick"], ReadJson(data / "plain.json")["tick"]);  // nothing waited before the first frame
    // Level 7 has 6 donuts and two asteroids (7 / 3, rounded down), so asteroid 1 is active,
    // dumped as -1, and asteroid 2 is not.
    EXPECT_EQ(atStart["RocksLeft"], 6);
    EXPECT_EQ(atStart["Asteroids"][1]["Active"], -1);
    EXPECT_EQ(atStart["Asteroids"][2]["Active"], 0);
    const auto afterJoin = ReadJson(data / "joined.json"), afterEscape = ReadJson(data / "escaped.json");
    EXPECT_EQ(afterJoin["Lives"][0], 3);
    // A start later than the key press shows that the level was set up again for the new game, not
    // left over from start-up.
    EXPECT_GT(afterJoin["LevelStartTick"], 1500);
    // Escape's new game has nobody in it until someone joins, so player 1's three lives are gone.
    EXPECT_EQ(afterEscape["Lives"][0], 0);
    EXPECT_GT(afterEscape["LevelStartTick"], 4000);
    for (const auto& dump : {atStart, afterJoin, afterEscape}) {
        EXPECT_EQ(dump["Level"], 7);
        // 7 * 0.85 = 5.95. The dump is read as a double and narrowed to float, since 5.95 differs
        // between the two types.
        EXPECT_EQ(float(dump["SpeedFactor"].get<double>()), 5.95f);
    }
}
