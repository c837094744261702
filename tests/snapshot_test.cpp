// SPDX-License-Identifier: GPL-3.0-or-later
// A snapshot puts the whole game back: the steps played again after a restore give the same
// dumps, screens and sounds as the first time, whatever was played in between.
#include "snapshot.h"
#include "player_keys.h"
#include "support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// What one step left behind: the dump, the screen with its palette, and the sounds it
// started (without their run times, which the host's clock counts from its reset).
struct Step {
    std::string dump;
    std::vector<uint8_t> screen;
    std::vector<PALETTEENTRY> palette = std::vector<PALETTEENTRY>(256);
    std::vector<std::string> sounds;
};

bool SamePalettes(const std::vector<PALETTEENTRY>& a, const std::vector<PALETTEENTRY>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].peRed != b[i].peRed || a[i].peGreen != b[i].peGreen || a[i].peBlue != b[i].peBlue) return false;
    return true;
}

// The players' keys of player_keys.h as a script names them.
constexpr const char* kKeys[2][kPlayerActions] = {{"Enter", "Up", "Left", "Right", "RightCtrl", "Down"},
                                                  {"Q", "R", "D", "G", "LeftCtrl", "F"}};

class Snapshots : public support::InProcessGame {
protected:
    // Both players join, then each player's keys are held in a pattern of their own, which
    // `variant` shifts: turns, thrust and fire come up within a few steps, and hyperspace
    // (a random draw) every ten.
    static void HoldKeysOf(int step, int variant) {
        for (int p = 0; p < 2; ++p)
            for (size_t a = 0; a < kPlayerActions; ++a) {
                const int key = p * int(kPlayerActions) + int(a);
                bool held = (step / (key % 4 + 2) + key + variant) % 3 == 0;
                if (a == size_t(PlayerAction::Join)) held = step < 3;
                if (a == size_t(PlayerAction::Hyperspace)) held = step % 10 == 3 + variant + p;
                Inject(std::string("key ") + kKeys[p][a] + (held ? " down" : " up"));
            }
    }

    static Step Observe(size_t soundsBefore) {
        Step step;
        WriteStateDump(step.dump);
        step.screen = PixelsOf(ddsFront);
        ddPalette.GetEntries(0, 256, step.palette.data());
        const std::vector<std::string>& played = SoundsPlayed();
        for (size_t i = soundsBefore; i < played.size(); ++i)
            step.sounds.push_back(played[i].substr(played[i].find(' ')));
        return step;
    }

    static Step PlayStep(int step, int variant) {
        HoldKeysOf(step, variant);
        const size_t soundsBefore = SoundsPlayed().size();
        RunFrame();
        return Observe(soundsBefore);
    }

    static std::vector<Step> PlaySteps(int from, int count, int variant) {
        std::vector<Step> steps;
        for (int i = from; i < from + count; ++i) steps.push_back(PlayStep(i, variant));
        return steps;
    }

    // The game's state, and the host's clock read where it stood (the clock is the host's,
    // not the game's: a rollback's shared clock goes back with the steps).
    void Save() {
        SaveSnapshot(*snapshot_);
        savedTick_ = headless::PeekTickCount();
    }
    void Restore() const {
        RestoreSnapshot(*snapshot_);
        headless::Reset({.clockStart = savedTick_});
    }

    static void ExpectSameSteps(const std::vector<Step>& first, const std::vector<Step>& again) {
        ASSERT_EQ(first.size(), again.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].dump, again[i].dump) << "step " << i;
            EXPECT_TRUE(first[i].screen == again[i].screen) << "the screen of step " << i;
            EXPECT_TRUE(SamePalettes(first[i].palette, again[i].palette)) << "the palette of step " << i;
            EXPECT_EQ(first[i].sounds, again[i].sounds) << "step " << i;
        }
    }

    std::unique_ptr<GameSnapshot> snapshot_ = std::make_unique<GameSnapshot>();
    int32_t savedTick_ = 0;
};

// An odd number of steps after the save: the flip chain's two buffers have changed places
// when the restore puts the pixels back.
constexpr int kSavedAt = 40;
constexpr int kStepsAfter = 61;

TEST_F(Snapshots, TheStepsAfterARestoreComeAgainAsTheyWere) {
    PlaySteps(0, kSavedAt, 0);
    Save();
    const std::vector<Step> first = PlaySteps(kSavedAt, kStepsAfter, 0);
    Restore();
    ExpectSameSteps(first, PlaySteps(kSavedAt, kStepsAfter, 0));
    // The steps did something worth putting back: sounds were started, the score moved.
    size_t sounds = 0;
    for (const Step& step : first) sounds += step.sounds.size();
    EXPECT_GT(sounds, 0u);
    EXPECT_NE(first.front().dump, first.back().dump);
}

TEST_F(Snapshots, ARestoreUndoesWhatADifferentInputChanged) {
    PlaySteps(0, kSavedAt, 0);
    Save();
    const Step atSave = Observe(SoundsPlayed().size());
    const std::vector<Step> first = PlaySteps(kSavedAt, kStepsAfter, 0);
    Restore();
    const std::vector<Step> other = PlaySteps(kSavedAt, kStepsAfter, 1);
    ASSERT_NE(first.back().dump, other.back().dump) << "the other input changed nothing";
    Restore();
    const Step restored = Observe(SoundsPlayed().size());
    EXPECT_EQ(restored.dump, atSave.dump);
    EXPECT_TRUE(restored.screen == atSave.screen);
    EXPECT_TRUE(SamePalettes(restored.palette, atSave.palette));
    ExpectSameSteps(first, PlaySteps(kSavedAt, kStepsAfter, 0));
}

// A fade changes the palette's entries, a new game (Escape) the whole world: a snapshot
// taken on the title screen puts both back.
TEST_F(Snapshots, APaletteChangedAndANewGameAreUndone) {
    PlaySteps(0, 5, 0);
    Save();
    const Step atSave = Observe(SoundsPlayed().size());
    PlaySteps(5, 30, 0);
    PALETTEENTRY dark[256] = {};
    ddPalette.SetEntries(0, 256, dark);
    Inject("key Escape down");
    RunFrame();
    Inject("key Escape up");
    Restore();
    const Step restored = Observe(SoundsPlayed().size());
    EXPECT_EQ(restored.dump, atSave.dump);
    EXPECT_TRUE(restored.screen == atSave.screen);
    EXPECT_TRUE(SamePalettes(restored.palette, atSave.palette));
}

// No step of the game plays a buffer both panned and unpanned, so only the buffer itself
// shows the pan it keeps for its next play.
TEST_F(Snapshots, ABufferKeepsThePanItHadAtTheSave) {
    dsbLaser[0].SetPan(300);
    Save();
    dsbLaser[0].SetPan(-900);
    Restore();
    dsbLaser[0].Play(0);
    ASSERT_FALSE(SoundsPlayed().empty());
    EXPECT_EQ(SoundsPlayed().back(), "0 dsbLaser(0) 300");
}

}  // namespace
