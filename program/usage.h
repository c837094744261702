// SPDX-License-Identifier: GPL-3.0-or-later
// What the game tells its players about itself: the command line, the controls and the exit
// statuses. `--help` prints the options and statuses from these tables, and the build writes
// the manual page and the AppStream description from the same ones (tools/docgen), so the
// three never drift apart. Pure data: no SDL, nothing to link.
//
// A new option is one entry in kOptions (the parser refuses any name not listed here) and
// its branch in ParseOptions (options.cpp).
#pragma once

#include "player_keys.h"

#include <string>
#include <string_view>

namespace usage {

struct Option {
    const char* name;   // "--seed"
    const char* value;  // what follows it ("N", "N:FILE"); empty for none
    // What it does. A '\n' starts a new line (kept as a line of its own in the manual);
    // leading spaces on such a line indent it further.
    const char* text;
};

inline constexpr Option kOptions[] = {
    {"--help", "", "list the options and the exit statuses, and exit"},
    {"--version", "", "show the game's version and the build's, and exit"},
    {"--window", "", "play in a 640 x 480 window (scaled by a whole factor) instead of full-screen"},
    {"--nosound", "", "play without a sound device (silently), where the game would say it has none"},
    {"--headless", "", "run without display, sound or input devices, on a virtual clock (for tests)"},
    {"--seed", "N", "seed the random source with N (0 to 4294967295) instead of the system timer"},
    {"--warp", "N", "every new game starts on level N (1 to 32767) instead of level 1"},
    {"--frames", "N", "end as Tab would after the frame loop has flipped N frames"},
    {"--hold", "N", "stop the frames after the N-th flip; the window keeps that frame until Tab"},
    {"--data", "DIR", "read the pictures, sounds and Donuts.bin from DIR instead of the game's folder"},
    {"--script", "FILE",
     "(headless) scripted input, one event a line:\n"
     "  <ms> key <name> down|up     <ms> joy <0|1> <x> <y> <b0> <b1>\n"
     "  <ms> close                  <ms> lose surface|exclusive\n"
     "  <ms> fail <code>            <ms> shot FILE (a PNG of the screen then)\n"
     "  # starts a comment"},
    {"--joysticks", "N", "(headless) attach N joysticks, 0 to 2 (default 0)"},
    {"--clock-start", "MS",
     "(headless) the tick count starts at MS (-2147483648 to 2147483647, default 0);\n"
     "script times still count from the start of the run"},
    {"--record", "FILE", "write everything the game reads (clock, keys, joysticks, events) into FILE"},
    {"--replay", "FILE",
     "play the recording FILE again: headless as fast as it goes, else at its pace with its\n"
     "sounds (Tab stops it); its seed, level, input and end all come from FILE"},
    {"--dump", "FILE", "at the end, write the game's state as JSON to FILE"},
    {"--dump-at", "N:FILE", "write the same state right after the frame loop's N-th flip (may repeat)"},
    {"--shot", "N:FILE", "write a 640 x 480 PNG of the screen right after the N-th flip (may repeat)"},
    {"--sound-log", "FILE", "(headless) write one line per sound played: <ms> <buffer> <pan>"},
    {"--host", "[PORT]",
     "host a two-machine game on PORT (default 7410; 0: any free port) as player 1; headless, wait\n"
     "at most 30 s for the joining machine"},
    {"--join", "HOST[:PORT]", "join the two-machine game hosted at HOST (default port 7410) as player 2"},
};

// Said after the options, in --help and in the manual.
inline constexpr const char* kOptionNotes =
    "Every FILE is taken from the folder the game was started in; no output may replace one of "
    "the game's own files, and an output is a regular file, /dev/null or /dev/full. An empty FILE, "
    "a relative one once the start folder is gone, or an output that is a FIFO, a folder or another "
    "device is a bad command line.";

// The options by name; -h is --help's short form.
inline constexpr const Option* FindOption(std::string_view name) {
    if (name == "-h") name = "--help";
    for (const Option& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

struct ExitStatus {
    int status;
    const char* text;
};

inline constexpr ExitStatus kExitStatuses[] = {
    {0,
     "a normal end: Tab, the window closed, --frames reached, a lost display, a headless run whose "
     "script has run out while the game waits for input"},
    {1,
     "the start-up failed (a missing or broken picture or sound, no display, no sound device, a bad "
     "script), a recording refused, damaged or no longer matching the game, or a requested output "
     "could not be written or never came (a --shot, --dump-at or scripted shot the run did not reach)"},
    {2, "a bad command line"},
};

// A row of the controls: the players' keys for it come from their table (player_keys.h),
// from `first` to `last` in its order.
struct Control {
    const char* action;
    PlayerAction first, last;
    const char* joystick;  // each player's own joystick
};

inline constexpr Control kControls[] = {
    {"join / continue", PlayerAction::Join, PlayerAction::Join, "second button"},
    {"thrust", PlayerAction::Thrust, PlayerAction::Thrust, "stick forward"},
    {"turn", PlayerAction::TurnLeft, PlayerAction::TurnRight, "stick left / right"},
    {"fire", PlayerAction::Fire, PlayerAction::Fire, "first button"},
    {"hyperspace", PlayerAction::Hyperspace, PlayerAction::Hyperspace, "stick back"},
};

// The player's keys for the row ("Left / Right").
inline std::string ControlKeys(const Control& control, uint8_t player) {
    std::string names;
    for (size_t a = size_t(control.first); a <= size_t(control.last); ++a)
        names += (names.empty() ? "" : " / ") + std::string(kPlayerKeys[player][a].name);
    return names;
}

struct Key {
    const char* key;
    const char* text;
};

// The keys that belong to neither player.
inline constexpr Key kGameKeys[] = {
    {"Backspace", "pauses; Enter, Q or either joystick's second button plays on"},
    {"Escape", "starts a new game"},
    {"Tab", "quits"},
    {"Z", "shows the frames-per-second line"},
    {"X", "switches the frame cap off"},
    {"T", "shows the level time"},
};

inline constexpr const char* kSummary = "Two-player arcade shooter of donuts and asteroids";

// Paragraphs of the description, for the manual and the AppStream metadata.
inline constexpr const char* kDescription[] = {
    "Two ships fly over a 640 x 480 playfield that wraps at its edges and shoot the drifting "
    "donuts, which split as they are hit, big into two medium and medium into two small, "
    "while the asteroids never break. One or two players play at once on one keyboard or "
    "with joysticks; either can join at any time.",
    "With no options the game starts full-screen. The first joystick found is player 1's and "
    "the second player 2's.",
};

}  // namespace usage
