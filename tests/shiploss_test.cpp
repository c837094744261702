// SPDX-License-Identifier: GPL-3.0-or-later
// Losing a ship and jumping through hyperspace, on a prepared world.
#include "devices.h"
#include "players.h"
#include "support.h"

using support::InProcessGame;

namespace {

// Gives each test loaded explosion and hyperspace sounds and free explosion slots. A test then
// puts a ship in play with InPlay, calls KillShip or Hyperspace, and reads the result from the
// shared game state and the sound log.
class ShipLoss : public InProcessGame {
protected:
    void SetUp() override {
        InProcessGame::SetUp();
        if (ds.IsEmpty()) ds = dx.DirectSoundCreate("");
        const struct {
            DirectSoundBuffer* buffers;
            const char *name, *file;
        } sounds[] = {{dsbExplode, "dsbExplode", "Explode.wav"}, {dsbHyper, "dsbHyper", "Hyper.wav"}};
        for (const auto& s : sounds) {
            for (int p = 0; p < 2; ++p) {
                // Only an empty buffer is loaded, so one that a test has released, as
                // dsbExplode[1] is below, is filled again here.
                if (!s.buffers[p].IsEmpty()) continue;
                s.buffers[p] = ds.CreateSoundBufferFromFile(std::string(BUILD_DIR "/sound/") + s.file);
                // The log name carries the player's index, which lets the expected strings tell
                // whose buffer was played.
                s.buffers[p].SetLogName(std::string(s.name) + "(" + std::to_string(p) + ")");
            }
        }
        // With all slots free, the first loss in a test must land in slot 0.
        for (SpriteState& e : Explosions) e.Active = kFalse;
    }
    // The speed and frame differ from the values a loss leaves behind, so a reset that did not
    // happen shows up.
    static void InPlay(uint8_t p, float x, float y) {
        Ships[p].Active = kTrue;
        Ships[p].X = x;
        Ships[p].Y = y;
        Ships[p].VX = 1.5f;
        Ships[p].VY = -2;
        Ships[p].Frame = 3;
    }
    // The buffer and pan of the sound played last.
    static std::string LastSound() {
        if (SoundsPlayed().empty()) return "";
        const std::string& line = SoundsPlayed().back();
        // Drops the log line's first word; what stays has the form "dsbExplode(0) -660".
        return line.substr(line.find(' ') + 1);
    }
};

}  // namespace

TEST_F(ShipLoss, ALostShipSoundsTakesALifeLeavesAnExplosionWhereItWasAndIsParked) {
    // Positions round half to even: 100.5 gives 100, 101.5 gives 102 and -3.5 gives -4. The pan is
    // the rounded x less 320, times 3, so 101.5 gives (102 - 320) * 3 = -654.
    const struct {
        uint8_t p;
        float x, y;
        uint8_t lives, livesAfter;
        bool slotsBusy;
        float explosionX, explosionY;
        const char* sound;
    } cases[] = {
        {0, 100.4f, 200.6f, 2, 1, false, 100, 201, "dsbExplode(0) -660"},
        {1, 100.5f, 300.5f, 1, 0, false, 100, 300, "dsbExplode(1) -660"},
        {1, 101.5f, -3.5f, 3, 2, false, 102, -4, "dsbExplode(1) -654"},
        {0, 630, 470, 2, 1, true, 0, 0, "dsbExplode(0) 930"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "player " << int(c.p) << " at " << c.x << ", " << c.y);
        // The marks 7 and 9 show whether a slot was written. With every slot busy they must
        // survive, while the life is still taken and the ship parked.
        for (SpriteState& e : Explosions) {
            e.Active = c.slotsBusy ? kTrue : kFalse;
            e.X = e.Y = 7;
            e.Frame = 9;
        }
        InPlay(c.p, c.x, c.y);
        Lives[c.p] = c.lives;
        KillShip(c.p);
        EXPECT_EQ(LastSound(), c.sound);
        EXPECT_EQ(Lives[c.p], c.livesAfter);
        const SpriteState& e = Explosions[0];
        EXPECT_EQ(e.Active, kTrue);
        EXPECT_EQ(e.X, c.slotsBusy ? 7 : c.explosionX);
        EXPECT_EQ(e.Y, c.slotsBusy ? 7 : c.explosionY);
        EXPECT_EQ(e.Frame, c.slotsBusy ? 9 : 0);
        // A loss fills one slot only, so the second keeps the state it was given.
        EXPECT_EQ(Explosions[1].Active, c.slotsBusy ? kTrue : kFalse);
        const ShipState& ship = Ships[c.p];
        EXPECT_EQ(ship.X, -500);
        EXPECT_EQ(ship.Y, -500);
        EXPECT_EQ(ship.VX, 0);
        EXPECT_EQ(ship.VY, 0);
        EXPECT_EQ(ship.Frame, 12);
        EXPECT_EQ(ship.Active, kFalse);
    }
    EXPECT_EQ(SoundsPlayed().size(), 4u);
}

TEST_F(ShipLoss, ASecondLossTakesTheSecondSlotAndASilentFailureChangesNothing) {
    InPlay(0, 40, 50);
    Lives[0] = 3;
    KillShip(0);
    InPlay(1, 60, 70);
    Lives[1] = 3;
    KillShip(1);
    EXPECT_EQ(Explosions[0].X, 40);
    EXPECT_EQ(Explosions[1].X, 60);
    EXPECT_EQ(Explosions[1].Y, 70);

    // The sound comes first: when it fails, the ship is still in play and no life is gone.
    dsbExplode[1].Release();
    InPlay(1, 200, 210);
    EXPECT_EQ(support::ErrorCode([] { KillShip(1); }), ERR_OBJECT_NOT_SET);
    // Still 2 from the earlier loss, which took it down from 3.
    EXPECT_EQ(Lives[1], 2);
    EXPECT_EQ(Ships[1].Active, kTrue);
    EXPECT_EQ(Ships[1].X, 200);
}

TEST_F(ShipLoss, HyperspaceDrawsXThenYAndLeavesTheShipAtRestOnWholePixels) {
    for (uint32_t seed : {1u, 7u, 12345u, 4000000000u}) {
        SCOPED_TRACE(seed);
        Randomize(seed);
        // Draws the two numbers in advance; seeding again makes Hyperspace receive the same pair,
        // x first.
        const double rx = Rnd(), ry = Rnd();
        Randomize(seed);
        InPlay(1, 123.25f, 45.75f);
        Hyperspace(1);
        const ShipState& ship = Ships[1];
        EXPECT_EQ(ship.X, float(RoundHalfEven(rx * 640)));
        EXPECT_EQ(ship.Y, float(RoundHalfEven(ry * 480)));
        EXPECT_GE(ship.X, 0);
        // The upper bound is included because a draw just under 1 rounds up to 640.
        EXPECT_LE(ship.X, 640);
        EXPECT_GE(ship.Y, 0);
        EXPECT_LE(ship.Y, 480);
        EXPECT_EQ(ship.VX, 0);
        EXPECT_EQ(ship.VY, 0);
        // Unlike a loss, the jump keeps the frame InPlay set.
        EXPECT_EQ(ship.Frame, 3);
        EXPECT_EQ(ship.Active, kTrue);
        EXPECT_EQ(LastSound(), "dsbHyper(1) " + std::to_string((int(ship.X) - 320) * 3));
    }
}
