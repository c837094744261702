// SPDX-License-Identifier: GPL-3.0-or-later
// Palette fades: the channel arithmetic of both directions, what the screen and palette
// hold afterwards, their pacing by the vertical blank, and screenshots taken mid-fade.
#include "presentation.h"
#include "support.h"

#include <array>
#include <filesystem>

using support::InProcessGame;

namespace {

using Palette = PALETTEENTRY[256];

struct ChannelCase {
    uint8_t value;
    uint8_t afterOut;      // after the 50 steps of a fade-out
    uint8_t beforeLastIn;  // after the 51 steps of a fade-in, before its exact write
};

// A channel never steps down to 0, and steps up to the largest multiple of 8 below its value.
const ChannelCase kChannels[] = {
    {255, 7, 248}, {8, 8, 0}, {0, 0, 0}, {9, 1, 8}, {16, 8, 8}, {1, 1, 0}, {17, 1, 16}, {200, 8, 192},
};

TEST(FadeSteps, EveryChannelOfEveryEntryFollowsTheStepLawInBothDirections) {
    for (const ChannelCase& c : kChannels) {
        // The value in red of entry 10, green of entry 100 and blue of entry 254.
        Palette saved{};
        saved[10].peRed = saved[100].peGreen = saved[254].peBlue = c.value;
        saved[10].peFlags = 4;

        Palette out;
        std::copy(std::begin(saved), std::end(saved), out);
        for (int step = 0; step < 50; ++step) StepFadeOut(out);
        EXPECT_EQ(out[10].peRed, c.afterOut) << int(c.value);
        EXPECT_EQ(out[100].peGreen, c.afterOut) << int(c.value);
        EXPECT_EQ(out[254].peBlue, c.afterOut) << int(c.value);
        EXPECT_EQ(out[10].peFlags, 0);

        Palette in{};
        for (int step = 0; step < 51; ++step) StepFadeIn(saved, in);
        EXPECT_EQ(in[10].peRed, c.beforeLastIn) << int(c.value);
        EXPECT_EQ(in[100].peGreen, c.beforeLastIn) << int(c.value);
        EXPECT_EQ(in[254].peBlue, c.beforeLastIn) << int(c.value);
    }
}

TEST(FadeSteps, TheClearColourIsNotSteppedDownAndEntry255NotUp) {
    Palette saved{};
    saved[0] = saved[255] = PALETTEENTRY{255, 255, 255, 0};
    Palette out;
    std::copy(std::begin(saved), std::end(saved), out);
    StepFadeOut(out);
    EXPECT_EQ(out[0].peRed, 255);
    EXPECT_EQ(out[255].peRed, 247);  // stepped, but never written to the palette
    Palette in{};
    StepFadeIn(saved, in);
    EXPECT_EQ(in[0].peRed, 8);
    EXPECT_EQ(in[255].peRed, 0);
}

class Fades : public InProcessGame {
protected:
    // A palette with colours that are not multiples of 8, and a bright entry 255.
    static std::array<PALETTEENTRY, 256> Distinct() {
        std::array<PALETTEENTRY, 256> p{};
        for (int i = 0; i < 256; ++i) p[i] = PALETTEENTRY{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + 3), 0};
        p[255] = PALETTEENTRY{250, 251, 252, 0};
        return p;
    }
    static std::array<PALETTEENTRY, 256> Current() {
        std::array<PALETTEENTRY, 256> p{};
        ddPalette.GetEntries(0, 256, p.data());
        return p;
    }
    static bool Same(const std::array<PALETTEENTRY, 256>& a, const std::array<PALETTEENTRY, 256>& b) {
        for (int i = 0; i < 256; ++i)
            if (a[i].peRed != b[i].peRed || a[i].peGreen != b[i].peGreen || a[i].peBlue != b[i].peBlue) return false;
        return true;
    }
    static bool AllIndex(const DirectDrawSurface7& s, uint8_t index) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (PixelAt(s, x, y) != index) return false;
        return true;
    }
};

TEST_F(Fades, AFadeOutClearsTheScreenAndGivesThePaletteBackAfterFiftyRefreshes) {
    ddPalette.SetEntries(0, 256, Distinct().data());
    RunFrame();
    ASSERT_FALSE(AllIndex(ddsFront, 0));
    const int32_t start = dx.TickCount();
    FadePalette(kFalse);
    EXPECT_NEAR(dx.TickCount() - start, 50 * 1000 / 60, 17);
    EXPECT_TRUE(AllIndex(ddsFront, 0));
    EXPECT_TRUE(Same(Current(), Distinct()));
}

TEST_F(Fades, AFadeInShowsThePreparedBackBufferInExactlyItsColours) {
    ddPalette.SetEntries(0, 256, Distinct().data());
    ddsBack.BltColorFill(RECT{}, 0);
    ddsBack.BltColorFill(RECT{10, 10, 20, 20}, 77);
    ddsFront.BltColorFill(RECT{}, 5);
    const int32_t start = dx.TickCount();
    FadePalette(kTrue);
    EXPECT_NEAR(dx.TickCount() - start, 53 * 1000 / 60, 17);
    EXPECT_EQ(PixelAt(ddsFront, 15, 15), 77);
    EXPECT_EQ(PixelAt(ddsFront, 25, 25), 0);
    EXPECT_TRUE(Same(Current(), Distinct()));
}

// Shots taken while a fade-in runs: the colours climb in steps of 8 from black, end the
// steps at the multiple of 8 below their value, and index 255 is never blacked out.
TEST_F(Fades, ShotsDuringAFadeInShowTheColoursClimbingFromBlack) {
    std::array<PALETTEENTRY, 256> palette = Distinct();
    palette[77] = PALETTEENTRY{255, 9, 8, 0};
    ddPalette.SetEntries(0, 256, palette.data());
    ddsBack.BltColorFill(RECT{}, 77);
    ddsBack.BltColorFill(RECT{0, 0, 10, 10}, 255);
    const std::string early = folder_ + "/fadein-early.png", late = folder_ + "/fadein-late.png";
    InjectAt(RunTime() + 150, "shot " + early);
    InjectAt(RunTime() + 700, "shot " + late);
    FadePalette(kTrue);
    const auto first = support::ReadShot(early), last = support::ReadShot(late);
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(last.width, 640);
    const picfile::Rgb climbing = first.At(320, 240);
    EXPECT_EQ(climbing.r % 8, 0);
    EXPECT_GT(climbing.r, 0);
    EXPECT_LT(climbing.r, 248);
    EXPECT_EQ(climbing.g, 8);
    EXPECT_EQ(climbing.b, 0);
    EXPECT_EQ(last.At(320, 240), (picfile::Rgb{248, 8, 0}));
    for (const auto* shot : {&first, &last}) EXPECT_EQ(shot->At(5, 5), (picfile::Rgb{250, 251, 252}));
    EXPECT_EQ(PixelAt(ddsFront, 320, 240), 77);
}

TEST_F(Fades, AFailingFlipEndsTheFadeWithItsError) {
    Inject("fail 0x80004005");
    EXPECT_EQ(support::ErrorCode([] { FadePalette(kFalse); }), E_FAIL_CODE);
}

// Escape starts a new game, whose fade-out steps the title's colours on screen; a block of
// index 255 inside the title keeps its colour.
TEST(FadeShots, ShotsDuringAFadeOutShowTheStepsAndTheFirstFrameComesAfterTheStartUpFade) {
    const std::string folder = fixture::NewFolder("fadeshots");
    fixture::WriteDataFolder(folder);
    const picfile::Palette palette = fixture::Palette();
    picfile::Indexed title(320, 140, fixture::kKey);
    for (int x = 0; x < 320; ++x) title.at(x, 0) = fixture::kTitleInk;
    for (int y = 20; y < 30; ++y)
        for (int x = 20; x < 30; ++x) title.at(x, y) = 255;
    ASSERT_TRUE(picfile::WriteGif(folder + "/graphics/title2.gif", title, palette));
    const std::string script =
        support::WriteFile(folder + "/script", "1000 key Escape down\n1030 key Escape up\n1100 shot " + folder +
                                                   "/early.png\n1350 shot " + folder + "/late.png\n");
    const auto run = support::RunGame({"--headless", "--seed", "3", "--data", folder, "--script", script, "--frames",
                                       "60", "--dump-at", "1:" + folder + "/first.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GE(support::ReadJson(folder + "/first.json")["tick"], 834);

    const picfile::Rgb ink = palette[fixture::kTitleInk];  // (200, 120, 40)
    int steps[2] = {};
    int shot = 0;
    for (const char* name : {"early.png", "late.png"}) {
        const auto image = support::ReadShot(folder + "/" + name);
        ASSERT_EQ(image.width, 640) << name;
        const picfile::Rgb seen = image.At(160, 50);  // the title's corner
        const int k = (ink.r - seen.r) / 8;
        EXPECT_EQ(seen.r, ink.r - 8 * k) << name;
        EXPECT_EQ(seen.g, std::max(ink.g - 8 * k, 8)) << name;
        EXPECT_EQ(seen.b, std::max(ink.b - 8 * k, 8)) << name;
        EXPECT_EQ(image.At(185, 75), palette[255]) << name;
        steps[shot++] = k;
    }
    EXPECT_GT(steps[0], 2);
    EXPECT_GT(steps[1], steps[0] + 10);  // 250 ms is 15 refreshes
    EXPECT_LT(steps[1], 24);
}

}  // namespace

TEST(FadeShots, AScriptShotMayNotReplaceAGameFile) {
    const std::string folder = fixture::NewFolder("shotguard");
    fixture::WriteDataFolder(folder);
    const std::string script = support::WriteFile(folder + "/script", "900 shot " + folder + "/sound/Hit.wav\n");
    const auto run = support::RunGameWithMessage({"--headless", "--data", folder, "--script", script});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("would replace one of the game's own files"), std::string::npos) << run.err;
    EXPECT_GT(std::filesystem::file_size(folder + "/sound/Hit.wav"), 44u);
}
