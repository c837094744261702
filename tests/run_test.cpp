// SPDX-License-Identifier: GPL-3.0-or-later
// The real executable, run headless with scripted input (and once on the SDL host with
// SDL's dummy drivers): how it ends, what it shows, and its failure paths.
#include "support.h"

#include <sys/wait.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

using support::ReadJson;
using support::RunGame;
using support::RunGameWithMessage;
using support::WriteFile;

namespace {

// A fresh folder filled with the fixture data, one for each game set-up. `skip` names a file to
// leave out, which is how the tests below get a missing picture or palette. The struct has no
// destructor, so it removes nothing itself.
struct Folder {
    std::string path;
    explicit Folder(const std::string& name, const std::string& skip = "") : path(fixture::NewFolder(name)) {
        fixture::WriteDataFolder(path, skip);
    }
    // Gives a path inside the folder as a string. `/` binds tighter than `+`, so "3:" + data /
    // "at3.json" builds the path first and then puts the frame number in front.
    std::string operator/(const std::string& file) const { return path + "/" + file; }
};

// The fixed arguments come first and the test's own after them. A test that passes its own --seed
// therefore gives the option twice and counts on the later value taking effect.
std::vector<std::string> Headless(const Folder& data, std::vector<std::string> more) {
    std::vector<std::string> args = {"--headless", "--seed", "1", "--data", data.path};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Shut down: the cursor back, the desktop's display mode back, every handle empty.
void ExpectShutDown(const nlohmann::json& dump) {
    // The dump is const, so reading a key that is not there would not create it: the keys named
    // here must be in the dump.
    EXPECT_TRUE(dump["cursorShown"]);
    EXPECT_FALSE(dump["exclusive"]);
    // A handle is reported either as one boolean or as an array of them. Walking whatever names
    // the dump holds means that a handle added to it later is checked without a change here.
    for (const auto& [name, present] : dump["handles"].items()) {
        if (present.is_array())
            for (const auto& p : present) EXPECT_FALSE(p) << name;
        else
            EXPECT_FALSE(present) << name;
    }
}

// Only a fragment of the message, searched for with find(), so the text around it may vary.
const char kNoFrames[] = "the game stopped";

// The start-up game's fade-out holds the first frame back until 834 ms.

}  // namespace

TEST(Run, FramesEndsAsTabWouldWithEverythingReleased) {
    Folder data("frames");
    // --dump-at takes frame:path and writes the state in mid-run, while --dump writes it at the
    // end. Both are needed to show that the shut-down changed something.
    const auto run = RunGame(
        Headless(data, {"--frames", "12", "--dump", data / "dump.json", "--dump-at", "3:" + data / "at3.json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto dump = ReadJson(data / "dump.json");
    EXPECT_EQ(dump["frames"], 12);
    EXPECT_EQ(dump["caption"], "Quibbleton! 2 v2.12");
    ExpectShutDown(dump);
    EXPECT_FALSE(dump["windowLoaded"]);
    // The counterpart of the checks above: at frame 3 the window is loaded, the cursor hidden and
    // the display exclusive. Without it a game that never set these up would pass ExpectShutDown
    // too.
    const auto at3 = ReadJson(data / "at3.json");
    EXPECT_EQ(at3["frames"], 3);
    EXPECT_TRUE(at3["windowLoaded"]);
    EXPECT_FALSE(at3["cursorShown"]);
    EXPECT_TRUE(at3["exclusive"]);
    EXPECT_TRUE(at3["handles"]["ddsFront"]);
    EXPECT_EQ(at3["Ships"][0]["X"], 361.5);
    // One row of bullets for each of the two players, with six slots in a row.
    EXPECT_EQ(at3["Bullets"].size(), 2u);
    EXPECT_EQ(at3["Bullets"][1].size(), 6u);
    EXPECT_EQ(at3["Asteroids"][1]["Height"], 70);
}

TEST(Run, TabOrClosingTheWindowEndsTheGameCleanly) {
    // Both events must lead to the same clean end. No --frames is given, so the scripted event is
    // what ends the run.
    for (const char* event : {"key Tab down", "close"}) {
        Folder data("tab");
        const auto script = WriteFile(data / "script", std::string("1300 ") + event + "\n");
        const auto run = RunGame(Headless(data, {"--script", script, "--dump", data / "dump.json"}));
        ASSERT_EQ(run.status, 0) << run.err;
        const auto dump = ReadJson(data / "dump.json");
        ExpectShutDown(dump);
        EXPECT_FALSE(dump["windowLoaded"]);
        // With the first frame at 834 ms and about 21 ms a frame, an event at 1300 ms falls near
        // frame (1300 - 834) / 21 = 22. The bounds leave room on both sides.
        EXPECT_GT(dump["frames"], 15);
        EXPECT_LT(dump["frames"], 30);
    }
}

TEST(Run, ALostDisplayShutsDownAndEndsAtOnce) {
    for (const char* loss : {"lose surface", "lose exclusive"}) {
        Folder data("lost");
        // The Tab at 5000 is a backstop: a game that carried on after the loss would still end,
        // and then fail the tick check instead of hanging the test.
        const auto script = WriteFile(data / "script", std::string("1100 ") + loss + "\n5000 key Tab down\n");
        const auto run = RunGame(Headless(data, {"--script", script, "--dump", data / "dump.json"}));
        ASSERT_EQ(run.status, 0) << run.err;
        const auto dump = ReadJson(data / "dump.json");
        ExpectShutDown(dump);
        EXPECT_LT(dump["tick"], 1200) << loss;  // it did not wait for the Tab at 5000
    }
}

TEST(Run, AnyOtherFailureStopsTheFramesButTheWindowKeepsItsKeys) {
    Folder data("fail");
    // The failure comes at 1100 ms and the Z key at 2000, well after the frames have stopped, so a
    // change in ShowFps can only come from the window still handling keys.
    const auto script = WriteFile(data / "script",
                                  "1100 fail 0x80004005\n2000 key Z down\n2001 key Z up\n"
                                  "4000 key Tab down\n");
    const auto run = RunGameWithMessage(
        Headless(data, {"--script", script, "--dump", data / "dump.json", "--dump-at", "5:" + data / "at5.json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(kNoFrames), std::string::npos) << run.err;
    const auto dump = ReadJson(data / "dump.json");
    // About (1100 - 834) / 21 = 12 frames fit in before the failure. Had the frames gone on until
    // Tab at 4000 there would be some 150.
    EXPECT_LT(dump["frames"], 20);
    EXPECT_GE(dump["tick"], 4000);   // the window stayed until Tab
    EXPECT_EQ(dump["ShowFps"], -1);  // and its keys still worked
    ExpectShutDown(dump);
}

TEST(Run, AMissingPictureShowsBothMessagesInOrderAndEndsWithStatusOne) {
    // The data folder is complete except for this one picture, so the set-up gets as far as
    // loading it and fails there.
    Folder data("missing", "Donut1.gif");
    const auto run = RunGameWithMessage(Headless(data, {"--dump", data / "dump.json"}));
    EXPECT_EQ(run.status, 1);
    // The whole of standard error is compared, so an extra line or a changed order fails the test.
    // The path is built from the folder because the message repeats it as it was given.
    const std::string expected = "Unable to create " + (data / "graphics/Donut1.gif") +
                                 " as a Direct Draw surface.\nCheck to ensure this file exists.\n"
                                 "Error: \nReport this error at www.example.org/quibbleton\n";
    EXPECT_EQ(run.err, expected);
    const auto dump = ReadJson(data / "dump.json");
    ExpectShutDown(dump);
    // The set-up failed before a frame was shown, yet the dump is still written and the shut-down
    // still has to be complete.
    EXPECT_EQ(dump["frames"], 0);
    EXPECT_EQ(dump["DonutsBig"][0]["Width"], 64);  // the sheets before it were loaded
    EXPECT_EQ(dump["DonutsMed"][0]["Width"], 0);
}

TEST(Run, LosingTheDisplayDuringTheSetUpAddsTheDriverLine) {
    Folder data("setuplost");
    // Time 0 puts the loss ahead of the first frame, so it meets the set-up and not the frame
    // loop. That is why the status is 1 here and 0 when the display is lost in play.
    const auto script = WriteFile(data / "script", "0 lose exclusive\n");
    const auto run = RunGameWithMessage(Headless(data, {"--script", script, "--dump", data / "dump.json"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Error: \nReport this error at www.example.org/quibbleton\nUnable to create Direct Draw object. "
              "Ensure that your drivers are the latest available for your video card.\n");
    ExpectShutDown(ReadJson(data / "dump.json"));
}

TEST(Run, BrokenPicturesAndAMissingPaletteShowOnlyTheSetUpMessage) {
    // The elements are taken as std::string, since "graphics/" + file would not compile with two
    // plain character pointers.
    for (const std::string file : {"title2.gif", "Ship1.bmp"}) {
        Folder data("broken");
        // Overwrites a good fixture file. The text begins like a GIF but has no usable body, and
        // for Ship1.bmp it is not even the right format.
        WriteFile(data / ("graphics/" + file), "GIF89a but truncated");
        const auto run = RunGameWithMessage(Headless(data, {}));
        EXPECT_EQ(run.status, 1) << file;
        EXPECT_EQ(run.err, "Error: \nReport this error at www.example.org/quibbleton\n") << file;
    }
    // Here the file is absent instead of damaged. Unlike a missing Donut1.gif, this adds no line
    // naming the file.
    Folder noPalette("nopalette", "Ship1.bmp");
    const auto run = RunGameWithMessage(Headless(noPalette, {}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: \nReport this error at www.example.org/quibbleton\n");
}

TEST(Run, ScreenshotShowsTheTitleScreenInTheDisplayPalette) {
    Folder data("shot");
    const auto run = RunGame(Headless(data, {"--frames", "2", "--shot", "2:" + data / "shot.png"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shot = support::ReadShot(data / "shot.png");
    // The sizes are asserted, not just expected, because the pixel positions below only make sense
    // on a 640 x 480 picture.
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const auto palette = fixture::Palette();
    EXPECT_EQ(shot.At(160, 50), palette[fixture::kTitleInk]);
    EXPECT_EQ(shot.At(320, 120), palette[fixture::kBlack]);  // transparent inside the title
    // The texts are looked for by their colour anywhere in a rectangle, not at exact pixels as the
    // title is.
    EXPECT_TRUE(shot.Has(30, 10, 80, 24, palette[fixture::kHudGreen]));
    EXPECT_TRUE(shot.Has(300, 200, 340, 215, palette[fixture::kTitleGrey]));
    EXPECT_TRUE(shot.Has(480, 460, 640, 475, palette[fixture::kWhite]));
}

TEST(Run, TheGamesOwnPicturesLoadAndShowTheirTitleAndTexts) {
    const std::string folder = fixture::NewFolder("shipped");
    // No --data is given, so the game uses its own pictures and the new folder only receives the
    // screenshot. The colours below are written out because the fixture palette does not apply to
    // these pictures.
    const auto run = RunGame({"--headless", "--frames", "3", "--shot", "3:" + folder + "/shot.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shot = support::ReadShot(folder + "/shot.png");
    ASSERT_EQ(shot.width, 640);
    int lit = 0;
    for (int y = 50; y < 190; ++y)
        for (int x = 160; x < 480; ++x) lit += !(shot.At(x, y) == picfile::Rgb{0, 0, 0});
    // The loops cover 320 x 140 = 44800 pixels, and more than a tenth of them, 4480, must not be
    // black. This shows that art was drawn without tying the test to its exact pixels.
    EXPECT_GT(lit, 320 * 140 / 10);  // the title art
    EXPECT_TRUE(shot.Has(30, 10, 80, 24, {149, 248, 153}));
    EXPECT_TRUE(shot.Has(300, 200, 340, 215, {56, 78, 56}));
    EXPECT_TRUE(shot.Has(480, 460, 640, 475, {255, 255, 255}));
}

TEST(Run, SameSeedAndScriptGiveTheSameRun) {
    Folder data("repeat");
    const auto script = WriteFile(data / "script", "700 key T down\n720 key T up\n900 key X down\n950 key X up\n");
    std::string dumps[2];
    // Both runs write the same d.json, so each dump is read into its own string before the next
    // run overwrites it. Comparing the full text covers every field in the dump.
    for (std::string& dump : dumps) {
        const auto run = RunGame(Headless(data, {"--script", script, "--frames", "80", "--dump", data / "d.json"}));
        ASSERT_EQ(run.status, 0);
        dump = ReadJson(data / "d.json").dump();
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}

TEST(Run, AClockStartingAnywhereGivesTheSameRunWithItsTicksShifted) {
    Folder data("clock");
    const auto script = WriteFile(data / "script",
                                  "200 key Z down\n220 key Z up\n300 key T down\n320 key T up\n"
                                  "1000 key Enter down\n1100 key Enter up\n1200 key Left down\n2400 key Left up\n");
    // The lambda returns a value, so it has to use EXPECT: a failing ASSERT does a bare return,
    // which would not compile here.
    const auto dumpAt = [&](const std::string& clockStart) {
        const auto run = RunGame(Headless(
            data, {"--script", script, "--frames", "150", "--clock-start", clockStart, "--dump", data / "d.json"}));
        EXPECT_EQ(run.status, 0);
        return ReadJson(data / "d.json");
    };
    const nlohmann::json fromZero = dumpAt("0");
    // The fields that hold clock readings and so differ between the runs. The rest of the dump is
    // compared as it stands, so a new tick field in the dump has to be added here or the
    // comparison fails.
    const std::vector<std::string> ticks = {"tick",         "LevelStartTick",     "FrameStartTick",
                                            "LastFpsTick",  "LastTurnTick",       "LastThrustTick",
                                            "LastFireTick", "LastHyperspaceTick", "ExtraLifeUntil"};
    // 2147483000 lies 647 below the largest 32-bit value, so that clock wraps before the first
    // frame. The other two start negative, INT32_MIN at the very bottom of the range.
    for (const int32_t start : {2147483000, -5000, INT32_MIN}) {
        nlohmann::json shifted = dumpAt(std::to_string(start));
        // Every tick the run has set reads `start` more (wrapping); ticks never set stay 0.
        const auto unshift = [&](nlohmann::json& tick, const nlohmann::json& zero) {
            // For a start of 2147483000, a reading taken 1000 ms in has wrapped to -2147483296,
            // and the wrapping difference gives 1000 again. Both values must be 0 to count as
            // never set: a shifted clock can really read 0, and that reading still has to be moved
            // back.
            if (!(tick == 0 && zero == 0)) tick = TickDiff(tick.get<int32_t>(), start);
        };
        for (const std::string& name : ticks) {
            // Some ticks are kept once per player, as an array, and others as a single number.
            if (shifted[name].is_array())
                for (size_t p = 0; p < shifted[name].size(); ++p) unshift(shifted[name][p], fromZero[name][p]);
            else
                unshift(shifted[name], fromZero[name]);
        }
        EXPECT_EQ(shifted, fromZero) << start;
    }
    EXPECT_GT(fromZero["Fps"], 1);  // the figure has updated after its first second
    // Shows that the Left key in the script turned the ship, so at least one per-player tick with
    // a real value took part in the comparison.
    EXPECT_NE(fromZero["LastTurnTick"][0], 0);
}

// With the script spent while the game waits for input, nothing can end the wait: the run
// ends as if the desktop had closed the window, saying where, with its dump. A scripted
// event still to come is waited for first.
TEST(Run, AWaitForInputTheScriptCanNoLongerEndClosesTheWindow) {
    Folder data("waits");
    const std::string join = "900 key Enter down\n960 key Enter up\n";
    const struct {
        const char* name;
        // A std::string because the scripts are joined with + from the common start and each
        // case's own keys.
        std::string script;
        const char* seed;
        const char* where;  // the line on standard error
        int level;
        int64_t endsAfter;  // the run time the end comes after
    } cases[] = {
        // The level clears about 20 s after the last key, and the statistics screen waits.
        {"statistics", join + "2000 key Right down\n2000 key RightCtrl down\n", "7", "after frame 1006,", 2, 20000},
        {"pause", join + "2000 key Backspace down\n2050 key Backspace up\n", "1", "after frame 17,", 1, 2000},
        {"pause with a shot to come",
         join + "2000 key Backspace down\n2050 key Backspace up\n9000 shot " + data / "paused.png\n", "1",
         "at 9002 ms, after frame 17,", 1, 9000},
    };
    for (const auto& c : cases) {
        const std::string script = WriteFile(data / "script", c.script);
        // The 5000 frames are only an upper limit. Each case has to end in its wait long before
        // that, as the frame numbers in `where` show.
        const auto run = RunGameWithMessage(
            Headless(data, {"--seed", c.seed, "--script", script, "--frames", "5000", "--dump", data / "dump.json"}));
        EXPECT_EQ(run.status, 0) << c.name;
        // A position of 0 means the message opens standard error, and the single newline counted
        // below means nothing else was written there.
        EXPECT_EQ(run.err.find("quibbleton: the game waits for input at "), 0u) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.where), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        const auto dump = ReadJson(data / "dump.json");
        // The statistics case already reads level 2, although the screen it waits on closes level
        // 1.
        EXPECT_EQ(dump["Level"], c.level) << c.name;
        EXPECT_GT(dump["tick"], c.endsAfter) << c.name;
        EXPECT_FALSE(dump["windowLoaded"]) << c.name;
        ExpectShutDown(dump);
    }
    // The shot was due at 9000 ms, long after the pause began at about 2000, so the picture exists
    // only if the wait was held open for it.
    EXPECT_TRUE(std::filesystem::exists(data / "paused.png"));
}

TEST(Run, CommandLineErrorsAndHelp) {
    const auto help = RunGame({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--window", "--headless", "--seed", "--frames", "--data", "--script", "--joysticks",
                               "--dump", "--dump-at", "--shot", "--sound-log", "--clock-start", "--hold"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // Each of these must be refused with status 2 and a pointer to --help. Several sit just past a
    // limit: 2147483648 is one above the largest 32-bit tick and 65536 one above the highest port.
    // Others are sound words in a wrong combination, such as --clock-start without --headless.
    const std::vector<std::vector<std::string>> bad = {{"--bogus"},
                                                       {"--frames", "0"},
                                                       {"--hold", "0"},
                                                       {"--frames"},
                                                       {"--seed", "-1"},
                                                       // "-0" is refused by every number, signed or not.
                                                       {"--seed", "-0"},
                                                       {"--headless", "--joysticks", "-0"},
                                                       {"--headless", "--clock-start", "-0"},
                                                       {"--shot", "x:y"},
                                                       {"--headless", "--joysticks", "3"},
                                                       {"--script", "s.txt"},
                                                       {"--headless", "--window"},
                                                       {"--clock-start", "5"},
                                                       {"--headless", "--clock-start", "2147483648"},
                                                       {"--headless", "--data", "/no/such/folder"},
                                                       {"--host", "--join", "localhost"},
                                                       {"--join", "localhost:0"},
                                                       {"--join", ":7410"},
                                                       {"--join", "localhost:70000"},
                                                       {"--join", "localhost", "--seed", "3"},
                                                       {"--host", "65536"}};
    for (const auto& args : bad) {
        const auto run = RunGameWithMessage(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_NE(run.err.find("quibbleton --help lists the options"), std::string::npos) << args[0];
    }
    Folder data("script");
    const auto script = WriteFile(data / "script", "# comment\n10 key Enter down\n20 key Hyper down\n");
    const auto run = RunGameWithMessage(Headless(data, {"--script", script}));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 3: unknown key 'Hyper'"), std::string::npos) << run.err;
}

// With no display to reach SDL falls back on its off-screen driver; the game does not run
// unseen on it but fails its display set-up. Only a driver named by the tester shows nothing.
TEST(Run, NoUsableDisplayFailsTheDisplaySetUp) {
    Folder data("nodisplay");
    const std::vector<std::string> quiet = {"SDL_AUDIODRIVER=dummy", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    for (const std::string display : {"DISPLAY", "DISPLAY=:4321", "DISPLAY=nowhere.invalid:0"}) {
        // A fresh copy each time round, so that one display setting is not left in the environment
        // of the next case.
        auto environment = quiet;
        environment.push_back(display);
        const auto run =
            RunGameWithMessage({"--data", data.path, "--frames", "5", "--dump", data / "dump.json"}, environment);
        EXPECT_EQ(run.status, 1) << display;
        EXPECT_NE(run.err.find("Unable to create Direct Draw object"), std::string::npos) << display << run.err;
    }
    // The same off-screen driver, but this time asked for by name, so the run has to succeed with
    // no display at all.
    const auto named = RunGame({"--data", data.path, "--frames", "5"},
                               {"DISPLAY", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(named.status, 0) << named.err;
}

// The game's version is the caption's, whatever the build calls itself.
TEST(Run, TheVersionIsTheCaptions) {
    const auto version = RunGame({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind() with position 0 can only match at the very start, which makes this a prefix test.
    // kVersion + 1 steps over the constant's first character, so the caption's "v2.12" becomes
    // "2.12" here. The build text after the prefix is left open.
    EXPECT_EQ(version.out.rfind(std::string("Quibbleton! 2 version ") + (kVersion + 1) + "\nbuild ", 0), 0)
        << version.out;
}

TEST(Run, TheSdlHostRunsUnderTheDummyDrivers) {
    Folder data("sdl");
    // Without --headless the game takes the SDL host, and the dummy drivers let that run with no
    // screen or sound device.
    const auto run = RunGame({"--data", data.path, "--frames", "5", "--dump", data / "dump.json"},
                             {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto dump = ReadJson(data / "dump.json");
    EXPECT_EQ(dump["frames"], 5);
    ExpectShutDown(dump);
}

// SIGTERM, SIGINT and SIGHUP end a headless run as the window's close does, in play or in a
// wait for input: one line, status 0, the dump and sound log written, and the recording
// finished (its replay ends where the run did, with the same dump).
TEST(Run, ASignalEndsTheRunAsTheWindowsClose) {
    Folder data("signals");
    const std::string join = "900 key Enter down\n960 key Enter up\n";
    // An event far ahead keeps the script from running out while the game waits.
    const std::string later = "100000000 key Z down\n";
    const struct {
        int signal;
        const char* name;
        std::string script;
    } cases[] = {
        {SIGTERM, "SIGTERM", join + "1000 key RightCtrl down\n" + later},
        {SIGINT, "SIGINT", join + "2000 key Backspace down\n2050 key Backspace up\n" + later},
        {SIGHUP, "SIGHUP", join + "1000 key Left down\n" + later},
    };
    for (const auto& c : cases) {
        // The loop below takes this file as the sign that frame 10 was reached. One left by the
        // previous case would end the wait at once and the signal could arrive too early.
        std::filesystem::remove(data / "at10.json");
        const std::string script = WriteFile(data / "script", c.script);
        std::vector<std::string> words = {BUILD_DIR "/quibbleton"};
        for (const std::string& a :
             Headless(data, {"--script", script, "--dump-at", "10:" + data / "at10.json", "--dump", data / "dump.json",
                             "--record", data / "run.rec", "--sound-log", data / "sounds.log"}))
            words.push_back(a);
        // Started with Spawn and not RunGame, because the signal has to be sent while the game is
        // still running.
        const pid_t pid = support::Spawn(words, {}, data / "stdout", data / "stderr");
        // This must stop the test: kill() with 0 or -1 would signal the test's own process group
        // or every process it may reach.
        ASSERT_GT(pid, 0);
        // Looks every 10 ms, up to 3000 times, so a game that never gets to frame 10 holds the
        // test for about 30 s and no longer.
        for (int i = 0; i < 3000 && !std::filesystem::exists(data / "at10.json"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Gives the game time to get past frame 10. In the SIGINT case it should by then be in the
        // pause that Backspace opens after frame 17.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, c.signal);
        int status = 0;
        // Reaps the process and makes sure it has ended before its output, dump and recording are
        // read.
        waitpid(pid, &status, 0);
        const std::string err = support::ReadWhole(data / "stderr");
        EXPECT_EQ(support::ExitStatus(status), 0) << c.name << ": " << err;
        EXPECT_EQ(err.find(std::string("quibbleton: ") + c.name + " at "), 0u) << err;
        EXPECT_NE(err.find("the window is closed\n"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        const auto dump = ReadJson(data / "dump.json");
        EXPECT_GE(dump["frames"], 10) << c.name;
        EXPECT_FALSE(dump["windowLoaded"]) << c.name;
        ExpectShutDown(dump);
        EXPECT_TRUE(std::filesystem::exists(data / "sounds.log")) << c.name;
        const auto replay =
            RunGame({"--headless", "--data", data.path, "--replay", data / "run.rec", "--dump", data / "replay.json"});
        EXPECT_EQ(replay.status, 0) << c.name << ": " << replay.err;
        // The replay has no signal of its own, so equal dumps show that the recording was closed
        // properly and holds the end of the run as well.
        EXPECT_EQ(ReadJson(data / "replay.json"), dump) << c.name;
    }
}

// A headless replay, whose window events come from its recording, ends on a signal as a
// paced replay ends on Tab: one line, status 0, its dump written where it stopped.
TEST(Run, ASignalEndsAHeadlessReplay) {
    Folder data("signalled-replay");
    // A long recording, so that its replay is still under way when the signal arrives.
    const auto made =
        RunGame({"--headless", "--data", data.path, "--seed", "3", "--frames", "20000", "--record", data / "long.rec"});
    ASSERT_EQ(made.status, 0) << made.err;
    const pid_t pid =
        support::Spawn({BUILD_DIR "/quibbleton", "--headless", "--data", data.path, "--replay", data / "long.rec",
                        "--dump-at", "10:" + data / "at10.json", "--dump", data / "dump.json"},
                       {}, data / "stdout", data / "stderr");
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 3000 && !std::filesystem::exists(data / "at10.json"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = support::ReadWhole(data / "stderr");
    EXPECT_EQ(support::ExitStatus(status), 0) << err;
    EXPECT_EQ(err.find("quibbleton: SIGTERM at "), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const auto dump = ReadJson(data / "dump.json");
    EXPECT_GE(dump["frames"], 10);
    // Fewer frames than were recorded shows that the signal stopped the replay, and not the end of
    // the recording.
    EXPECT_LT(dump["frames"], 20000);
}
