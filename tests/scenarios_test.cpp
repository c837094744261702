// SPDX-License-Identifier: GPL-3.0-or-later
// Whole scenes of play with the real executable, run headless on the fixture pictures with
// a fixed seed and scripted keys: what the dumps, the screenshots and the sound log show at
// known frames. Every figure below is what that seeded game does; a change in one means
// the game plays differently.
#include "support.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using nlohmann::json;
using support::ReadJson;
using support::RunGame;

namespace {

// The start-up game's fade-out puts the first frame at 834 ms; a join at 900 ms fades out
// again, so player 1's level starts at tick 1751 and frames follow every 21 ms.
constexpr char kJoin[] = "900 key Enter down\n960 key Enter up\n";

struct Scene {
    std::string folder;
    explicit Scene(const std::string& name) : folder(fixture::NewFolder(name)) { fixture::WriteDataFolder(folder); }
    std::string operator/(const std::string& file) const { return folder + "/" + file; }

    // Runs the game on `script` with the seed and extra arguments; dumps are asked for as
    // frame numbers and read back with At(frame).
    void Play(const std::string& script, uint32_t seed, int frames, const std::vector<int>& dumpFrames,
              std::vector<std::string> more = {}) {
        support::WriteFile(*this / "script", script);
        std::vector<std::string> args = {"--headless",
                                         "--seed",
                                         std::to_string(seed),
                                         "--data",
                                         folder,
                                         "--script",
                                         *this / "script",
                                         "--frames",
                                         std::to_string(frames),
                                         "--sound-log",
                                         *this / "sound.log"};
        for (int f : dumpFrames) {
            args.push_back("--dump-at");
            args.push_back(std::to_string(f) + ":" + *this / ("at" + std::to_string(f) + ".json"));
        }
        args.insert(args.end(), more.begin(), more.end());
        const auto run = RunGame(args);
        ASSERT_EQ(run.status, 0) << run.err;
        for (int f : dumpFrames) dumps[f] = ReadJson(*this / ("at" + std::to_string(f) + ".json"));
    }
    const json& At(int frame) { return dumps.at(frame); }
    // The sound log's lines without their times.
    std::vector<std::string> Sounds(int64_t* firstMs = nullptr) const {
        std::ifstream in(*this / "sound.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (firstMs && lines.empty()) *firstMs = std::stoll(line);
            lines.push_back(line.substr(line.find(' ') + 1));
        }
        return lines;
    }
    std::map<int, json> dumps;
};

std::vector<int> Range(int from, int to) {
    std::vector<int> frames;
    for (int f = from; f <= to; ++f) frames.push_back(f);
    return frames;
}

}  // namespace

TEST(Scenes, AShotStartsAtTheShipsCentreFliesFiftyOneFramesAndSoundsByTheShipsX) {
    Scene scene("shot");
    scene.Play(std::string(kJoin) + "2000 key RightCtrl down\n2010 key RightCtrl up\n", 1, 70, {17, 18, 68, 69});
    EXPECT_EQ(scene.At(17)["Bullets"][0][0]["Active"], 0);
    // Fired in frame 18 from the spawn point (361.5, 231.5) pointing up, and moved at once.
    const json& first = scene.At(18)["Bullets"][0][0];
    EXPECT_EQ(first["Active"], -1);
    EXPECT_EQ(first["X"], 368.5);
    EXPECT_EQ(first["Y"], 233.5);
    EXPECT_EQ(first["VX"], 0);
    EXPECT_EQ(first["VY"], -5);
    EXPECT_EQ(first["Age"], 1);
    // Fifty frames later it has wrapped off the top (233.5 - 5 x 47 < 0 puts it at 478) and
    // is drawn the 51st time; the next frame frees it where it was.
    const json& last = scene.At(68)["Bullets"][0][0];
    EXPECT_EQ(last["Active"], -1);
    EXPECT_EQ(last["Age"], 51);
    EXPECT_EQ(last["Y"], 463);
    const json& gone = scene.At(69)["Bullets"][0][0];
    EXPECT_EQ(gone["Active"], 0);
    EXPECT_EQ(gone["Age"], 0);
    EXPECT_EQ(gone["Y"], 463);
    // (361.5 - 320) x 3 = 124.5, rounded to the even neighbour.
    EXPECT_EQ(scene.Sounds(), std::vector<std::string>{"dsbLaser(0) 124"});
}

TEST(Scenes, JoiningStartsANewGameOnlyWhenItMust) {
    const struct {
        const char* name;
        std::string script;
        std::vector<int> lives;
        int levelStart;  // 835 is the start-up game's level, 1751 a new game's after its fade
    } cases[] = {
        {"Enter at the title", kJoin, {3, 0}, 1751},
        {"Q at the title, both scores 0", "900 key Q down\n960 key Q up\n", {0, 3}, 835},
        {"Enter while player 2 plays",
         "900 key Q down\n960 key Q up\n3000 key Enter down\n3050 key Enter up\n",
         {3, 3},
         835},
    };
    Scene scene("joining");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene.Play(c.script, 1, 110, {110});
        const json& d = scene.At(110);
        EXPECT_EQ(d["Lives"], json(c.lives));
        EXPECT_EQ(d["LevelStartTick"], c.levelStart);
        EXPECT_EQ(d["Level"], 1);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(d["Ships"][p]["Active"], c.lives[p] ? -1 : 0) << p;
            EXPECT_EQ(d["Score"][p], 0) << p;
        }
    }
}

TEST(Scenes, BothPlayersFireSideBySideWithSixShotsInFlightAtMost) {
    Scene scene("six");
    // Q held through the join's fade brings player 2 in on the first frame after it.
    scene.Play(std::string(kJoin) +
                   "1000 key Q down\n2000 key Q up\n2000 key RightCtrl down\n2000 key LeftCtrl down\n"
                   "4000 key RightCtrl up\n4000 key LeftCtrl up\n",
               1, 130, {60});
    const json& d = scene.At(60);
    EXPECT_EQ(d["Lives"], json::array({3, 3}));
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(d["Bullets"][p][i]["Active"], -1) << p << " " << i;
    // Six shots each, 105 ms apart; the attempts while all six fly make no sound; the
    // first slot frees 52 frames after its shot and the next attempt after that fires.
    // Player 2's pan is (261.5 - 320) x 3 = -175.5, rounded to the even -176.
    std::ifstream log(scene / "sound.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        const int shot = i / 2;
        const int ms = shot < 6 ? 2009 + 105 * shot : 3164;
        const std::string expected =
            i % 2 == 0 ? std::to_string(ms) + " dsbLaser(0) 124" : std::to_string(ms + 2) + " dsbLaser(1) -176";
        EXPECT_EQ(lines[i], expected) << i;
    }
}

// The first frame shows each level as its set-up placed it, moved once: the start point is
// the position less one step of velocity.
TEST(Scenes, EachLevelPlacesItsRocksInTheirBandsWithTheirSpeedsAndFrames) {
    const struct {
        int level, bigDonuts, asteroids;
        float speedFactor;
    } levels[] = {{1, 2, 0, 2}, {2, 3, 0, 2}, {3, 4, 1, 2.55f}, {12, 6, 4, 10.2f}, {13, 6, 4, 11}, {32767, 6, 4, 11}};
    Scene scene("levels");
    for (const auto& l : levels) {
        for (uint32_t seed : {1u, 4u, 9u, 12u}) {
            SCOPED_TRACE("level " + std::to_string(l.level) + ", seed " + std::to_string(seed));
            scene.Play("", seed, 1, {1}, {"--warp", std::to_string(l.level)});
            const json& d = scene.At(1);
            EXPECT_EQ(d["Level"], l.level);
            EXPECT_EQ(d["SpeedFactor"].get<float>(), l.speedFactor);
            EXPECT_EQ(d["RocksLeft"], l.bigDonuts);
            const auto check = [&](const json& rocks, int count, double speed, const char* kind) {
                int active = 0;
                for (const json& r : rocks) {
                    if (r["Active"] == 0) continue;
                    ++active;
                    const double vx = r["VX"], vy = r["VY"];
                    EXPECT_TRUE(vx == 1 || (std::abs(vx) >= 0.5 && vx >= -speed / 2 && vx < speed / 2)) << kind << vx;
                    EXPECT_TRUE(vy == -1 || (std::abs(vy) >= 0.5 && vy >= -speed / 2 && vy < speed / 2)) << kind << vy;
                    const double x = r["X"].get<double>() - vx, y = r["Y"].get<double>() - vy;
                    // A rock set up on the right or bottom edge has wrapped on its first move.
                    if (r["X"].get<double>() > -r["Width"].get<double>()) {
                        EXPECT_NEAR(x, std::round(x), 1e-3) << kind;
                        EXPECT_TRUE((x > -1e-3 && x < 40.001) || (x > 599.999 && x < 640.001)) << kind << x;
                    }
                    if (r["Y"].get<double>() > -r["Height"].get<double>() && r["Y"] != 479) {
                        EXPECT_NEAR(y, std::round(y), 1e-3) << kind;
                        EXPECT_TRUE(y > -1e-3 && y < 480.001) << kind << y;
                    }
                    EXPECT_LE(r["Frame"].get<int>(), r["LastFrame"].get<int>()) << kind;
                }
                EXPECT_EQ(active, count) << kind;
            };
            check(d["DonutsBig"], l.bigDonuts, 3, "big donut ");
            check(d["Asteroids"], l.asteroids, 4, "asteroid ");
            // Only the first `asteroids` slots are used, in order.
            for (int i = 0; i < 4; ++i) EXPECT_EQ(d["Asteroids"][i]["Active"] != 0, i < l.asteroids);
        }
    }
}

TEST(Scenes, APauseIsLeftOutOfTheLevelTime) {
    Scene scene("pause");
    scene.Play(std::string(kJoin) +
                   "2000 key T down\n2010 key T up\n3000 key Backspace down\n3100 key Backspace up\n"
                   "13000 key Enter down\n13050 key Enter up\n",
               1, 100, {50, 100}, {"--shot", "100:" + scene / "time.png"});
    EXPECT_EQ(scene.At(50)["LevelStartTick"], 1751);
    // Paused in the first frame after 3000 ms until Enter at 13000: the level start moves on
    // by the whole pause.
    const int moved = scene.At(100)["LevelStartTick"].get<int>() - 1751;
    EXPECT_GE(moved, 9980);
    EXPECT_LE(moved, 10000);
    EXPECT_EQ(scene.At(100)["tick"].get<int>() - scene.At(100)["LevelStartTick"].get<int>(), 1984);
    // The time line shows 1.984 s as "2." in the HUD's green.
    const auto shot = support::ReadShot(scene / "time.png");
    EXPECT_TRUE(shot.Has(300, 20, 360, 34, {149, 248, 153}));
}

TEST(Scenes, EscapeFadesOutAndSetsUpLevelOneWithNobodyPlaying) {
    Scene scene("escape");
    scene.Play(std::string(kJoin) + "2500 key Escape down\n2520 key Escape up\n2600 shot " + scene / "fade5.png" +
                   "\n2900 shot " + scene / "fade23.png" + "\n3300 shot " + scene / "fade50.png" + "\n",
               1, 43, {41, 42});
    const json& before = scene.At(41);
    EXPECT_EQ(before["Lives"], json::array({3, 0}));
    EXPECT_EQ(before["Ships"][0]["Active"], -1);
    // Escape seen after frame 41's flip: the fade-out blocks for 50 vertical blanks and the
    // new game's level 1 starts at tick 3335.
    const json& after = scene.At(42);
    EXPECT_EQ(after["Lives"], json::array({0, 0}));
    EXPECT_EQ(after["Level"], 1);
    EXPECT_EQ(after["LevelStartTick"], 3335);
    EXPECT_EQ(after["Ships"][0]["Active"], 0);
    EXPECT_EQ(after["Ships"][0]["X"], 361.5);
    EXPECT_EQ(after["RocksLeft"], 2);
    // The white prompt "(Press Q to Continue)" steps down by 8 per blank: after 5 steps
    // 215, after 23 steps 71, and 255 ends at 7.
    const struct {
        const char* file;
        uint8_t white;
    } steps[] = {{"fade5.png", 215}, {"fade23.png", 71}, {"fade50.png", 7}};
    for (const auto& s : steps) {
        const auto shot = support::ReadShot(scene / s.file);
        EXPECT_TRUE(shot.Has(30, 460, 160, 478, {s.white, s.white, s.white})) << s.file;
        EXPECT_FALSE(shot.Has(30, 460, 160, 478, {255, 255, 255})) << s.file;
    }
}

TEST(Scenes, HyperspaceJumpsToWholeNumbersAtRestOnceEveryTwoSeconds) {
    Scene scene("hyperspace");
    scene.Play(std::string(kJoin) + "2000 key Down down\n6500 key Down up\n", 1, 240, {18});
    const json& ship = scene.At(18)["Ships"][0];
    EXPECT_EQ(ship["X"], 183);
    EXPECT_EQ(ship["Y"], 360);
    EXPECT_EQ(ship["VX"], 0);
    EXPECT_EQ(ship["VY"], 0);
    EXPECT_EQ(ship["Frame"], 12);
    // Held for 4.5 s: jumps at 2009, 4025 and 6041 ms, each panned by its new x.
    int64_t firstMs = 0;
    EXPECT_EQ(scene.Sounds(&firstMs),
              (std::vector<std::string>{"dsbHyper(0) -411", "dsbHyper(0) -81", "dsbHyper(0) -342"}));
    EXPECT_EQ(firstMs, 2009);
}

TEST(Scenes, AShipFlyingLeftWrapsToTheRightAndItsLossShowsSixteenExplosionFrames) {
    Scene scene("flight");
    // Three turns anticlockwise to frame 9, then thrust until the speed caps at
    // (-2.79, -1.14).
    std::vector<int> frames = Range(160, 168);
    for (int f : Range(299, 318)) frames.push_back(f);
    scene.Play(std::string(kJoin) + "2000 key Left down\n2190 key Left up\n2300 key Up down\n2600 key Up up\n", 1, 320,
               frames);
    EXPECT_EQ(scene.At(164)["Ships"][0]["X"].get<float>(), 1.5900784f);
    EXPECT_EQ(scene.At(165)["Ships"][0]["X"], 622);  // no overshoot carried
    EXPECT_EQ(scene.At(165)["Ships"][0]["VX"].get<float>(), -2.79f);
    // Lost to a donut in frame 300's collisions: the explosion starts at the ship's rounded
    // corner, shows frames 0 to 15 in frames 301 to 316 and is freed in frame 317.
    const json& alive = scene.At(299);
    EXPECT_EQ(alive["Ships"][0]["Active"], -1);
    EXPECT_EQ(alive["Explosions"][0]["Active"], 0);
    const json& lost = scene.At(300);
    EXPECT_EQ(lost["Lives"][0], 2);
    EXPECT_EQ(lost["Ships"][0]["X"], -500);
    EXPECT_EQ(lost["Ships"][0]["Active"], 0);
    EXPECT_EQ(lost["Explosions"][0]["X"], 245);
    EXPECT_EQ(lost["Explosions"][0]["Y"], 391);
    for (int f = 300; f <= 316; ++f) {
        EXPECT_EQ(scene.At(f)["Explosions"][0]["Active"], -1) << f;
        EXPECT_EQ(scene.At(f)["Explosions"][0]["Frame"], f - 300) << f;
        EXPECT_EQ(scene.At(f)["Explosions"][1]["Active"], 0) << f;
    }
    EXPECT_EQ(scene.At(317)["Explosions"][0]["Active"], 0);
    EXPECT_EQ(scene.Sounds(), std::vector<std::string>{"dsbExplode(0) -225"});
}

// One player spinning and firing for three minutes, pressing Enter every five seconds
// (a lost ship comes back, a statistics screen ends).
TEST(Scenes, ASeededGameClearsLevelsPaysItsTimeBonusAndGivesAnExtraLife) {
    Scene scene("seeded");
    std::ostringstream script;
    script << kJoin << "2000 key Right down\n2000 key RightCtrl down\n";
    for (int t = 5000; t < 190000; t += 5000) {
        script << t << " key Enter down\n" << t + 60 << " key Enter up\n";
        if (t == 150000)
            script << "154500 shot " << scene / "statistics.png"
                   << "\n";
    }
    scene.Play(script.str(), 7, 8050, {1006, 1007, 6650, 6700, 8050}, {"--shot", "1007:" + scene / "after.png"});
    // Level 1 (1020 points) took longer than its target of 20 s: no bonus. Level 2 was set
    // up when Enter at 25000 ended the statistics wait.
    EXPECT_EQ(scene.At(1006)["Level"], 1);
    EXPECT_EQ(scene.At(1007)["Level"], 2);
    EXPECT_EQ(scene.At(1007)["Score"][0], 1020);
    EXPECT_EQ(scene.At(1007)["LevelStartTick"], 25835);
    // The frame that cleared the level is finished over the last statistics pass: its
    // lines and the prompt show, the HUD drawn before the screen does not.
    const auto after = support::ReadShot(scene / "after.png");
    EXPECT_TRUE(after.Has(200, 120, 400, 176, {51, 153, 1}));
    EXPECT_TRUE(after.Has(30, 460, 160, 478, {255, 255, 255}));
    EXPECT_FALSE(after.Has(0, 0, 640, 60, {149, 248, 153}));
    // Level 4 ended 34.9 s after its start, under the target of 35 s for level 5 as the
    // screen says: (35 - 34.9) x 100 = 10 points on top of the field's 1020 + 1530 + 2040 +
    // 2550.
    EXPECT_EQ(scene.At(6650)["Level"], 4);
    EXPECT_EQ(scene.At(6700)["Level"], 5);
    EXPECT_EQ(scene.At(6700)["Score"][0], 7150);
    const auto shot = support::ReadShot(scene / "statistics.png");
    EXPECT_TRUE(shot.Has(200, 160, 400, 176, {51, 153, 1}));     // the bonus line
    EXPECT_TRUE(shot.Has(270, 240, 360, 256, {136, 143, 172}));  // "Next Level: 5"
    EXPECT_FALSE(shot.Has(0, 0, 640, 60, {149, 248, 153}));      // no HUD on this buffer
    // 10,000 passed in level 5: one more life, the next at 20,000, the banner for 3000 ms
    // from the fanfare, which plays centred.
    const json& end = scene.At(8050);
    EXPECT_EQ(end["Lives"][0], 3);
    EXPECT_EQ(end["NextLifeScore"], json::array({20000, 10000}));
    EXPECT_GE(end["Score"][0].get<int>(), 10000);
    std::ifstream log(scene / "sound.log");
    int64_t fanfareMs = -1;
    int fanfares = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find("dsbFanfare") == std::string::npos) continue;
        ++fanfares;
        fanfareMs = std::stoll(line);
        EXPECT_EQ(line.substr(line.find(' ') + 1), "dsbFanfare(0) -");
    }
    EXPECT_EQ(fanfares, 1);
    const int64_t until = end["ExtraLifeUntil"];
    EXPECT_GE(until - 3000, fanfareMs);
    EXPECT_LE(until - 3000, fanfareMs + 2);
}

// The same keys at the same run times play the same game when the tick count wraps from
// 2147483647 to -2147483648 in the middle of the first level.
TEST(Scenes, TheSeededGameIsTheSameWhenTheClockWrapsDuringIt) {
    std::ostringstream script;
    script << kJoin << "2000 key Right down\n2000 key RightCtrl down\n";
    for (int t = 5000; t < 60000; t += 5000) script << t << " key Enter down\n" << t + 60 << " key Enter up\n";
    Scene plain("clock0"), wrapping("clockwrap");
    plain.Play(script.str(), 7, 2000, {2000});
    wrapping.Play(script.str(), 7, 2000, {2000}, {"--clock-start", std::to_string(INT32_MAX - 10000)});
    const json &a = plain.At(2000), &b = wrapping.At(2000);
    ASSERT_EQ(a["Level"], 2);  // the level time was measured across the wrap
    for (const char* name : {"Ships", "Bullets", "DonutsBig", "DonutsMed", "DonutsSmall", "Asteroids", "Explosions",
                             "Lives", "Score", "NextLifeScore", "Level", "RocksLeft", "NextHit"})
        EXPECT_EQ(a[name], b[name]) << name;
    EXPECT_EQ(b["LevelStartTick"].get<int64_t>() - a["LevelStartTick"].get<int64_t>(),
              int64_t(INT32_MAX - 10000) - (int64_t(1) << 32));
    std::ifstream logA(plain / "sound.log"), logB(wrapping / "sound.log");
    const std::string soundsA((std::istreambuf_iterator<char>(logA)), {}),
        soundsB((std::istreambuf_iterator<char>(logB)), {});
    EXPECT_GT(soundsA.size(), 1000u);
    EXPECT_EQ(soundsA, soundsB);
}
