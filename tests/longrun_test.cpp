// SPDX-License-Identifier: GPL-3.0-or-later
// Long seeded games: both players join, fire, turn, thrust and jump for minutes of virtual
// time, losing ships, rejoining and clearing levels, while the field's invariants hold
// after every frame.
#include "support.h"

#include <algorithm>
#include <sstream>

using support::InProcessGame;

namespace {

constexpr int64_t kRunMs = 5 * 60 * 1000;

// The players' hands, as script lines "<ms> key <name> down|up": fire held all along,
// turning and thrusting in bursts, a jump now and then, and the join keys pressed every
// few seconds (a lost ship comes back, a new game starts, a statistics screen ends).
std::vector<std::pair<int64_t, std::string>> Hands() {
    std::vector<std::pair<int64_t, std::string>> events;
    const auto press = [&](int64_t at, int64_t length, const std::string& key) {
        events.emplace_back(at, "key " + key + " down");
        events.emplace_back(at + length, "key " + key + " up");
    };
    events.emplace_back(1100, "key RightCtrl down");
    events.emplace_back(1200, "key LeftCtrl down");
    for (int64_t t = 1000; t < kRunMs; t += 2500) {
        press(t, 40, "Enter");
        press(t + 700, 40, "Q");
        press(t + 300, 600, (t / 2500) % 2 ? "Left" : "Right");
        press(t + 1400, 500, (t / 2500) % 3 ? "D" : "G");
        press(t + 1000, 150, "Up");
        press(t + 1900, 150, "R");
    }
    for (int64_t t = 9000; t < kRunMs; t += 17000) press(t, 40, "Down");
    for (int64_t t = 13000; t < kRunMs; t += 23000) press(t, 40, "F");
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return events;
}

struct Case {
    uint32_t seed;
    int32_t clockStart;
};

void PrintTo(const Case& c, std::ostream* out) { *out << "seed " << c.seed << ", clock from " << c.clockStart; }

class LongRun : public InProcessGame, public ::testing::WithParamInterface<Case> {
protected:
    LongRun() : InProcessGame({.clockStart = GetParam().clockStart}) {}
};

// A rock lies inside its wrap bounds; one split off in this frame's collisions starts at
// its parent's corner, which may lie out as far as the parent's bounds, and wraps on its
// first move.
template <size_t N>
void ExpectInsideWrapBounds(const SpriteState (&rocks)[N], int16_t parentSize, const char* kind, int64_t frame,
                            int& active) {
    for (size_t i = 0; i < N; ++i) {
        const SpriteState& r = rocks[i];
        if (!r.Active) continue;
        ++active;
        const int16_t outX = std::max(r.Width, parentSize), outY = std::max(r.Height, parentSize);
        ASSERT_TRUE(r.X > -1 - outX && r.X < 640 && r.Y > -1 - outY && r.Y < 480)
            << kind << " " << i << " at " << r.X << ", " << r.Y << " in frame " << frame;
    }
}

}  // namespace

TEST_P(LongRun, EveryFrameRunsAndTheFieldStaysWhole) {
    Randomize(GetParam().seed);
    for (const auto& [at, event] : Hands()) InjectAt(at, event);
    int64_t frames = 0;
    int16_t highestLevel = Level;
    int newGames = 0, shipsLost = 0;
    int64_t lastScores = 0;
    uint8_t lives[2] = {0, 0};
    while (RunTime() < kRunMs) {
        RunFrame();
        ++frames;
        int donuts = 0, asteroids = 0;
        ExpectInsideWrapBounds(DonutsBig, 0, "big donut", frames, donuts);
        ExpectInsideWrapBounds(DonutsMed, DonutsBig[0].Width, "medium donut", frames, donuts);
        ExpectInsideWrapBounds(DonutsSmall, DonutsMed[0].Width, "small donut", frames, donuts);
        ExpectInsideWrapBounds(Asteroids, 0, "asteroid", frames, asteroids);
        if (HasFatalFailure()) return;
        ASSERT_EQ(RocksLeft, donuts) << "frame " << frames;
        ASSERT_GE(Level, 1);
        highestLevel = std::max(highestLevel, Level);
        const int64_t scores = int64_t(Score[0]) + Score[1];
        if (lastScores > 0 && scores == 0) ++newGames;
        lastScores = scores;
        for (int p = 0; p < 2; ++p) {
            if (Lives[p] + 1 == lives[p]) ++shipsLost;
            lives[p] = Lives[p];
        }
    }
    // The run played: levels were cleared, ships were lost and games started again.
    EXPECT_GE(highestLevel, 3);
    EXPECT_GT(shipsLost, 5);
    EXPECT_GE(newGames, 1);
    EXPECT_GT(frames, 5000);
    EXPECT_GT(Score[0] + Score[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds,
                         LongRun,  // The clock wraps a minute into the second game and crosses zero in the third.
                         ::testing::Values(Case{1, 0}, Case{20261218, INT32_MAX - 60000}, Case{4242, -5000}),
                         [](const auto& test) { return "Seed" + std::to_string(test.param.seed); });

TEST(LongRunEndToEnd, TheGameRunsMinutesOfPlayWithoutAFault) {
    const std::string data = fixture::NewFolder("longrun");
    fixture::WriteDataFolder(data);
    std::ostringstream script;
    for (const auto& [at, event] : Hands()) script << at << " " << event << "\n";
    support::WriteFile(data + "/script", script.str());
    const auto run =
        support::RunGame({"--headless", "--seed", "99", "--clock-start", "2147473647", "--data", data, "--script",
                          data + "/script", "--frames", "6000", "--dump", data + "/dump.json"});
    ASSERT_EQ(run.status, 0);
    const auto dump = support::ReadJson(data + "/dump.json");
    EXPECT_EQ(dump["frames"], 6000);
    EXPECT_GT(dump["Score"][0].get<int>() + dump["Score"][1].get<int>(), 0);
}
