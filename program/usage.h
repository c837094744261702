// SPDX-License-Identifier: GPL-3.0-or-later
// What the game tells its players about itself: the command line, the controls and the exit
// statuses. `--help` prints them from these tables, the parser (options.cpp) reads the
// command line by the option table alone, and the build writes the manual page and the
// AppStream description from the same tables (tools/docgen), so that none of them drifts
// from another. Pure data: no SDL, nothing to link.
//
// A new option is one entry in kOptions: its name, its value, its text, how its value is
// read and where it goes in Options, its range and what it may not go with.
#pragma once

#include "options.h"
#include "player_keys.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

namespace usage {

// How an option reads the word after it.
enum class Kind : uint8_t {
    Help,       // none: the usage is asked for
    Flag,       // none
    Number,     // a whole number from `low` to `high`
    File,       // a path, taken from the folder the game was started in
    Folder,     // such a path, to a folder that exists
    FrameFile,  // N:FILE, N a whole number from `low` to `high` and FILE a path; may repeat
    Address,    // HOST or HOST:PORT, PORT a whole number from `low` to `high`
};

// Where the option's value goes.
using Field = std::variant<std::monostate, bool Options::*, int16_t Options::*, int32_t Options::*, int64_t Options::*,
                           uint16_t Options::*, std::optional<uint32_t> Options::*, std::string Options::*,
                           std::vector<FrameFile> Options::*>;

inline constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();

struct Option {
    const char* name;        // "--seed"
    const char* value = "";  // what follows it ("N", "N:FILE"); empty for none
    // What it does, one sentence; "{range}" stands for the number's range ("from 1 to 32767").
    const char* text = "";
    Kind kind = Kind::Flag;
    Field field = {};
    int64_t low = 0, high = 0;   // the number's range; kUnbounded has no top
    const char* unit = "";       // what the number is, as a refusal names it: "a level"
    bool optionalValue = false;  // the next word is its value unless it is an option or starts with --
    bool headless = false;       // only with --headless
    // The options it may not go with, by name. An option left at its default (--warp 1,
    // --joysticks 0) goes with anything.
    const char* excludes = "";
    bool Options::*marks = nullptr;     // set whenever the option is given
    uint16_t Options::*port = nullptr;  // an address's PORT
    const char* block = "";             // lines laid out as they are, after the text
};

inline constexpr Option kOptions[] = {
    {.name = "--help", .text = "list the options, the keys and the exit statuses, and exit", .kind = Kind::Help},
    {.name = "--version", .text = "show the game's version and the build's, and exit", .field = &Options::version},
    {.name = "--window",
     .text = "play in a 640 x 480 window (scaled by a whole factor) instead of full-screen",
     .field = &Options::window,
     .excludes = "--headless"},
    {.name = "--nosound",
     .text = "play without a sound device (silently), where the game would say it has none",
     .field = &Options::noSound},
    {.name = "--headless",
     .text = "run without display, sound or input devices, on a virtual clock (for tests)",
     .field = &Options::headless},
    {.name = "--seed",
     .value = "N",
     .text = "seed the random source with N ({range}) instead of the system timer",
     .kind = Kind::Number,
     .field = &Options::seed,
     .low = 0,
     .high = std::numeric_limits<uint32_t>::max(),
     .unit = "a number"},
    {.name = "--warp",
     .value = "N",
     .text = "every new game starts on level N ({range}) instead of level 1",
     .kind = Kind::Number,
     .field = &Options::warp,
     .low = 1,
     .high = std::numeric_limits<int16_t>::max(),
     .unit = "a level"},
    {.name = "--frames",
     .value = "N",
     .text = "end as Tab would after the frame loop has flipped N frames",
     .kind = Kind::Number,
     .field = &Options::frames,
     .low = 1,
     .high = kUnbounded,
     .unit = "a whole number"},
    {.name = "--hold",
     .value = "N",
     .text = "stop the frames after the N-th flip; the window keeps that frame until Tab",
     .kind = Kind::Number,
     .field = &Options::hold,
     .low = 1,
     .high = kUnbounded,
     .unit = "a whole number"},
    {.name = "--data",
     .value = "DIR",
     .text = "read the pictures, sounds and Donuts.bin from DIR instead of the game's folder",
     .kind = Kind::Folder,
     .field = &Options::dataDir},
    {.name = "--script",
     .value = "FILE",
     .text = "scripted input, one event a line:",
     .kind = Kind::File,
     .field = &Options::script,
     .headless = true,
     .block = "<ms> key <name> down|up\n"
              "<ms> joy <0|1> <x> <y> <b0> <b1>\n"
              "<ms> close\n"
              "<ms> lose surface|exclusive\n"
              "<ms> fail <code>\n"
              "<ms> shot FILE (a PNG of the screen then)\n"
              "# starts a comment"},
    {.name = "--joysticks",
     .value = "N",
     .text = "attach N joysticks, {range} (default 0)",
     .kind = Kind::Number,
     .field = &Options::joysticks,
     .low = 0,
     .high = 2,
     .unit = "a number",
     .headless = true},
    {.name = "--clock-start",
     .value = "MS",
     .text = "the tick count starts at MS ({range}, default 0); script times still count from the "
             "start of the run",
     .kind = Kind::Number,
     .field = &Options::clockStart,
     .low = std::numeric_limits<int32_t>::min(),
     .high = std::numeric_limits<int32_t>::max(),
     .unit = "milliseconds",
     .headless = true,
     .marks = &Options::clockStartSet},
    {.name = "--record",
     .value = "FILE",
     .text = "write everything the game reads (clock, keys, joysticks, events) into FILE",
     .kind = Kind::File,
     .field = &Options::record},
    {.name = "--replay",
     .value = "FILE",
     .text = "play the recording FILE again: headless as fast as it goes, else at its pace with its "
             "sounds (Tab stops it); its seed, level, input and end all come from FILE",
     .kind = Kind::File,
     .field = &Options::replay,
     .excludes = "--record --script --joysticks --clock-start --seed --warp --frames --hold"},
    {.name = "--dump",
     .value = "FILE",
     .text = "at the end, write the game's state as JSON to FILE",
     .kind = Kind::File,
     .field = &Options::dump},
    {.name = "--dump-at",
     .value = "N:FILE",
     .text = "write the same state right after the frame loop's N-th flip (may repeat)",
     .kind = Kind::FrameFile,
     .field = &Options::dumpsAt,
     .low = 1,
     .high = kUnbounded,
     .unit = "a whole number"},
    {.name = "--shot",
     .value = "N:FILE",
     .text = "write a 640 x 480 PNG of the screen right after the N-th flip (may repeat)",
     .kind = Kind::FrameFile,
     .field = &Options::shots,
     .low = 1,
     .high = kUnbounded,
     .unit = "a whole number"},
    {.name = "--sound-log",
     .value = "FILE",
     .text = "write one line per sound played: <ms> <buffer> <pan>",
     .kind = Kind::File,
     .field = &Options::soundLog,
     .headless = true},
    {.name = "--host",
     .value = "[PORT]",
     .text = "host a two-machine game on PORT (default 7410; 0: any free port) as player 1; a headless "
             "host waits at most 30 s for the joining machine",
     .kind = Kind::Number,
     .field = &Options::hostPort,
     .low = 0,
     .high = std::numeric_limits<uint16_t>::max(),
     .unit = "a port",
     .optionalValue = true,
     .excludes = "--join --replay",
     .marks = &Options::host},
    // A joining machine plays the hosting machine's game: its seed, first level, clock and end.
    {.name = "--join",
     .value = "HOST[:PORT]",
     .text = "join the two-machine game hosted at HOST (default port 7410) as player 2",
     .kind = Kind::Address,
     .field = &Options::joinAddress,
     .low = 1,
     .high = std::numeric_limits<uint16_t>::max(),
     .unit = "a port",
     .excludes = "--seed --warp --clock-start --frames --hold --replay",
     .port = &Options::joinPort},
};

// The options by name; -h is --help's short form.
inline constexpr const Option* FindOption(std::string_view name) {
    if (name == "-h") name = "--help";
    for (const Option& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// The first of the space-separated `names`, taken off them.
constexpr std::string_view TakeName(std::string_view& names) {
    const size_t end = std::min(names.find(' '), names.size());
    const std::string_view name = names.substr(0, end);
    names.remove_prefix(std::min(end + 1, names.size()));
    return name;
}

constexpr bool NamesHold(std::string_view names, std::string_view name) {
    while (!names.empty())
        if (TakeName(names) == name) return true;
    return false;
}

// Whether the two options may not be given together (whichever of them says so).
constexpr bool ExcludeEachOther(const Option& a, const Option& b) {
    return NamesHold(a.excludes, b.name) || NamesHold(b.excludes, a.name);
}

// The number's range as the texts and refusals say it: "from 0 to 65535", "of at least 1".
inline std::string RangeText(const Option& option) {
    if (option.high == kUnbounded) return "of at least " + std::to_string(option.low);
    return "from " + std::to_string(option.low) + " to " + std::to_string(option.high);
}

// What the option does, as --help and the manual say it.
inline std::string OptionText(const Option& option) {
    std::string text = option.text;
    if (const size_t at = text.find("{range}"); at != std::string::npos) text.replace(at, 7, RangeText(option));
    return option.headless ? "(headless) " + text : text;
}

// The table holds together: every field fits its kind and its range fits the field, and
// every option named as excluded is listed.
constexpr bool FieldFits(const Option& option) {
    return std::visit(
        [&](auto field) {
            using F = decltype(field);
            if constexpr (std::is_same_v<F, std::monostate>) {
                return option.kind == Kind::Help;
            } else {
                using T = std::remove_cvref_t<decltype(std::declval<Options&>().*field)>;
                if constexpr (std::is_same_v<T, bool>) {
                    return option.kind == Kind::Flag;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return option.kind == Kind::File || option.kind == Kind::Folder ||
                           (option.kind == Kind::Address && option.port != nullptr);
                } else if constexpr (std::is_same_v<T, std::vector<FrameFile>>) {
                    return option.kind == Kind::FrameFile;
                } else {
                    using N = std::conditional_t<std::is_same_v<T, std::optional<uint32_t>>, uint32_t, T>;
                    return option.kind == Kind::Number && option.low >= int64_t(std::numeric_limits<N>::min()) &&
                           uint64_t(option.high) <= uint64_t(std::numeric_limits<N>::max()) &&
                           option.low <= option.high;
                }
            }
        },
        option.field);
}

constexpr bool IsListed(std::string_view name) {
    for (const Option& option : kOptions)
        if (name == option.name) return true;
    return false;
}

constexpr bool TableHoldsTogether() {
    for (const Option& option : kOptions) {
        if (!FieldFits(option)) return false;
        for (std::string_view names = option.excludes; !names.empty();)
            if (!IsListed(TakeName(names))) return false;
    }
    return true;
}
static_assert(TableHoldsTogether());

// Said after the options, in --help and in the manual.
inline constexpr const char* kOptionNotes =
    "Every FILE is taken from the folder the game was started in; no output may replace one of "
    "the game's own files, and an output is a regular file, /dev/null or /dev/full. An empty FILE, "
    "a relative one once the start folder is gone, or an output that is a FIFO, a folder or another "
    "device is a bad command line.";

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
    const char* text;  // "{join}" stands for the players' join keys ("Enter, Q")
};

// The keys that belong to neither player.
inline constexpr Key kGameKeys[] = {
    {"Backspace", "pauses; {join} or either joystick's second button plays on"},
    {"Escape", "starts a new game"},
    {"Tab", "quits"},
    {"Z", "shows the frames-per-second line"},
    {"X", "switches the frame cap off"},
    {"T", "shows the level time"},
};

// What the key does, as --help, the manual and the metainfo say it.
inline std::string KeyText(const Key& key) {
    std::string text = key.text;
    if (const size_t at = text.find("{join}"); at != std::string::npos)
        text.replace(at, 6,
                     std::string(KeyFor(0, PlayerAction::Join).name) + ", " + KeyFor(1, PlayerAction::Join).name);
    return text;
}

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
