// SPDX-License-Identifier: GPL-3.0-or-later
// What a frame costs: one whole headless frame on the title screen (the frame cap
// switched off, so only the work is timed), and presenting a frame on the SDL host
// (palette indices to screen pixels), and a frame of play with both ships and every bullet
// flying; and a rollback's rewind of 8 steps. A frame has 19 ms; it should need a small part.
#include "core.h"
#include "fixtures.h"
#include "host.h"
#include "presentation.h"
#include "rocks.h"
#include "snapshot.h"
#include "test_hooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

std::string DataFolder() {
    if (std::filesystem::exists(BUILD_DIR "/graphics/title2.gif")) return BUILD_DIR;
    const std::string folder = fixture::NewFolder("bench");
    fixture::WriteDataFolder(folder);
    return folder;
}

void StartGame() {
    static bool started = false;
    if (started) return;
    started = true;
    std::vector<std::string> words = {"quibbleton", "--headless", "--seed", "1", "--data", DataFolder()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    StartPlatform(int(argv.size()), argv.data());
    InitGame();
    MaxFrameRate = kTrue;
    ShowFps = kTrue;
    ShowTime = kTrue;
}

void TitleScreenFrame(benchmark::State& state) {
    StartGame();
    for (auto _ : state) RunFrame();
}
BENCHMARK(TitleScreenFrame)->Unit(benchmark::kMicrosecond);

// Both ships in play, turning and thrusting on held keys, with all twelve bullets kept
// flying (each frame gives every bullet its age back and brings back a lost ship); Enter
// held ends any statistics screen at once.
void BothShipsAndTwelveBulletsFrame(benchmark::State& state) {
    StartGame();
    std::string error;
    for (const char* key : {"Enter", "Q", "Up", "Right", "R", "G"})
        headless::InjectEvent(std::string("key ") + key + " down", error);
    RunFrame();
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 6; ++i)
            Bullets[i][p] = BulletState{float(40 + 100 * i), float(60 + 300 * p), 3.5f, -3.5f, 2, 2, kTrue, 50, 0};
    for (auto _ : state) {
        for (int p = 0; p < 2; ++p) {
            Ships[p].Active = kTrue;
            Lives[p] = 3;
            for (int i = 0; i < 6; ++i) {
                Bullets[i][p].Active = kTrue;
                Bullets[i][p].Age = 0;
            }
        }
        RunFrame();
    }
}
BENCHMARK(BothShipsAndTwelveBulletsFrame)->Unit(benchmark::kMicrosecond);

// A palette fade-out on the headless host's virtual 60 Hz refresh: its length in virtual
// milliseconds, and the work of its 50 steps.
void HeadlessFadeOut(benchmark::State& state) {
    StartGame();
    int32_t virtualMs = 0;
    for (auto _ : state) {
        const int32_t start = headless::PeekTickCount();
        FadePalette(kFalse);
        virtualMs = headless::PeekTickCount() - start;
    }
    state.counters["virtual_ms"] = virtualMs;
}
BENCHMARK(HeadlessFadeOut)->Unit(benchmark::kMicrosecond);

// The fullest field a level can hold: level 13 set up (6 big donuts, 4 asteroids), every
// medium and small slot in play too, both ships in play firing and turning on held keys,
// all twelve bullets flying. `apart` keeps the ships and bullets on the left of the screen
// and the rocks on the right, so that nothing meets and every box is tested every time.
struct Field {
    ShipState ships[2];
    BulletState bullets[6][2];
    SpriteState big[6], med[12], small[24], asteroids[4], explosions[2];
    uint8_t lives[2];
    int32_t score[2], nextLife[2];
    int16_t level, rocksLeft;
    float speedFactor;

    void Take() {
        std::copy(Ships, Ships + 2, ships);
        std::copy(&Bullets[0][0], &Bullets[0][0] + 12, &bullets[0][0]);
        std::copy(DonutsBig, DonutsBig + 6, big);
        std::copy(DonutsMed, DonutsMed + 12, med);
        std::copy(DonutsSmall, DonutsSmall + 24, small);
        std::copy(Asteroids, Asteroids + 4, asteroids);
        std::copy(Explosions, Explosions + 2, explosions);
        std::copy(Lives, Lives + 2, lives);
        std::copy(Score, Score + 2, score);
        std::copy(NextLifeScore, NextLifeScore + 2, nextLife);
        level = Level;
        rocksLeft = RocksLeft;
        speedFactor = SpeedFactor;
    }
    void Put() const {
        std::copy(ships, ships + 2, Ships);
        std::copy(&bullets[0][0], &bullets[0][0] + 12, &Bullets[0][0]);
        std::copy(big, big + 6, DonutsBig);
        std::copy(med, med + 12, DonutsMed);
        std::copy(small, small + 24, DonutsSmall);
        std::copy(asteroids, asteroids + 4, Asteroids);
        std::copy(explosions, explosions + 2, Explosions);
        std::copy(lives, lives + 2, Lives);
        std::copy(score, score + 2, Score);
        std::copy(nextLife, nextLife + 2, NextLifeScore);
        Level = level;
        RocksLeft = rocksLeft;
        SpeedFactor = speedFactor;
    }
};

void Key(const std::string& key, bool down) {
    std::string error;
    headless::InjectEvent("key " + key + (down ? " down" : " up"), error);
}

Field FullField(bool apart) {
    StartGame();
    for (const char* key : {"Enter", "Q", "Up", "Right", "R", "G", "Left", "D", "RightCtrl", "LeftCtrl"})
        Key(key, false);
    Lives[0] = Lives[1] = 3;
    Level = 12;
    RocksLeft = 0;
    Key("Enter", true);  // the statistics screen ends at once
    CheckExtraLives();
    Key("Enter", false);
    Randomize(13);
    const auto place = [&](SpriteState& rock) {
        rock.Active = kTrue;
        rock.X = float(apart ? 330 + Rnd() * (560 - 330 - rock.Width) : Rnd() * (640 - rock.Width));
        rock.Y = float(Rnd() * (480 - rock.Height));
        rock.VX = float(Rnd() * 4 - 2);
        rock.VY = float(Rnd() * 4 - 2);
        rock.Frame = uint8_t(Rnd() * rock.LastFrame);
    };
    for (SpriteState& rock : DonutsBig) place(rock);
    for (SpriteState& rock : DonutsMed) place(rock);
    for (SpriteState& rock : DonutsSmall) place(rock);
    for (SpriteState& rock : Asteroids) place(rock);
    RocksLeft = 6 + 12 + 24;
    for (int p = 0; p < 2; ++p) {
        Ships[p].Active = kTrue;
        if (apart) Ships[p].X = float(40 + 120 * p);
        for (int i = 0; i < 6; ++i)
            Bullets[i][p] = BulletState{float(20 + 45 * i), float(60 + 300 * p), 3.5f, -3.5f, 2, 2, kTrue, 50, 0};
    }
    for (const char* key : {"RightCtrl", "LeftCtrl", "Left", "D"}) Key(key, true);
    Field field;
    field.Take();
    return field;
}

// One whole frame of play on the full field. Rocks break, ships are lost and bullets used
// up as in a game, so the field is put back every 20 frames (a copy of a few dozen KB).
void FullFieldFrame(benchmark::State& state) {
    const Field field = FullField(false);
    int n = 0;
    for (auto _ : state) {
        if (n++ % 20 == 0) field.Put();
        RunFrame();
    }
}
BENCHMARK(FullFieldFrame)->Unit(benchmark::kMicrosecond);

// The collision pass alone on the full field: 2 ships and 12 bullets against 46 rocks,
// none of them meeting, so every test runs.
void CollisionPass(benchmark::State& state) {
    const Field field = FullField(true);
    CheckCollisions();
    if (RocksLeft != 42 || !Ships[1].Active || !Bullets[5][1].Active) state.SkipWithError("something met");
    for (auto _ : state) CheckCollisions();
    field.Put();
}
BENCHMARK(CollisionPass)->Unit(benchmark::kMicrosecond);

// A rollback's rewind on the full field: the whole game put back as it was 8 steps before
// and those 8 frames played again (rocks break and ships are lost in them); then saving
// and restoring alone. "bytes" is what a snapshot holds.
void RewindOfEightSteps(benchmark::State& state) {
    FullField(false);
    const auto snapshot = std::make_unique<GameSnapshot>();
    SaveSnapshot(*snapshot);
    for (auto _ : state) {
        RestoreSnapshot(*snapshot);
        for (int i = 0; i < 8; ++i) RunFrame();
    }
    state.counters["bytes"] = double(SnapshotBytes(*snapshot));
}
BENCHMARK(RewindOfEightSteps)->Unit(benchmark::kMicrosecond);

void SaveSnapshotAlone(benchmark::State& state) {
    FullField(false);
    const auto snapshot = std::make_unique<GameSnapshot>();
    for (auto _ : state) SaveSnapshot(*snapshot);
}
BENCHMARK(SaveSnapshotAlone)->Unit(benchmark::kMicrosecond);

void RestoreSnapshotAlone(benchmark::State& state) {
    FullField(false);
    const auto snapshot = std::make_unique<GameSnapshot>();
    SaveSnapshot(*snapshot);
    for (auto _ : state) RestoreSnapshot(*snapshot);
}
BENCHMARK(RestoreSnapshotAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
