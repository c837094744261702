// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's parser: what every kind of accepted line makes of the options, and what
// each refused one says; and the usage it prints.
#include "options.h"
#include "player_keys.h"
#include "usage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace {

// Gathers the return value and the three output arguments of one ParseOptions call, so a test can
// look at them together.
struct Parsed {
    bool ok = false;
    bool help = false;
    Options options;
    std::string error;
};

// Takes the arguments without the program's name and puts one in front, as main would receive it.
// The vector is a copy because argv needs writable characters.
Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "quibbleton");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change between here and the
    // call. No null pointer closes the list; the count alone marks its end.
    for (std::string& arg : args) argv.push_back(arg.data());
    Parsed parsed;
    parsed.ok = ParseOptions(int(argv.size()), argv.data(), parsed.options, parsed.help, parsed.error);
    return parsed;
}

// Every field, so that two results compare whole and a difference shows by name.
std::string Describe(const Options& o) {
    std::ostringstream out;
    // An unset seed prints as "none", which keeps it apart from a given seed of 0. A field added
    // to Options must be added here as well, or the tests stop noticing differences in it.
    out << "version " << o.version << " headless " << o.headless << " window " << o.window << " noSound " << o.noSound
        << " seed " << (o.seed ? std::to_string(*o.seed) : "none") << " warp " << o.warp << " frames " << o.frames
        << " hold " << o.hold << " dataDir '" << o.dataDir << "' script '" << o.script << "' joysticks " << o.joysticks
        << " clockStart " << o.clockStart << " clockStartSet " << o.clockStartSet << " record '" << o.record
        << "' replay '" << o.replay << "' dump '" << o.dump << "' soundLog '" << o.soundLog << "' shots";
    // The files print in stored order, so a changed order counts as a difference too.
    for (const FrameFile& f : o.shots) out << " " << f.frame << ":" << f.path;
    out << " dumpsAt";
    for (const FrameFile& f : o.dumpsAt) out << " " << f.frame << ":" << f.path;
    out << " host " << o.host << " hostPort " << o.hostPort << " join '" << o.joinAddress << "' joinPort "
        << o.joinPort;
    return out.str();
}

// Builds the absolute path expected for a relative argument. It does not tidy the path, so callers
// pass the already simplified form.
std::string FromHere(const std::string& path) { return (std::filesystem::current_path() / path).string(); }

struct Accepted {
    const char* name;
    std::vector<std::string> args;
    // Called on a default Options, so a case names just the fields its line changes and anything
    // else the parser touches shows up as a mismatch.
    std::function<void(Options&)> expect;  // what the line changes from the defaults
    bool help = false;
};

}  // namespace

TEST(Options, AcceptedLinesGiveTheirOptions) {
    const Accepted cases[] = {
        {"nothing", {}, [](Options&) {}},
        {"help", {"--help"}, [](Options&) {}, true},
        {"help's short form", {"-h"}, [](Options&) {}, true},
        {"flags",
         {"--version", "--window", "--nosound", "--window"},
         [](Options& o) { o.version = o.window = o.noSound = true; }},
        {"the seed's range", {"--seed", "0"}, [](Options& o) { o.seed = 0; }},
        {"the last seed counts, zeros lead",
         {"--seed", "1", "--seed", "04294967295"},
         [](Options& o) { o.seed = 4294967295u; }},
        {"the levels' ends", {"--warp", "32767", "--warp", "1"}, [](Options& o) { o.warp = 1; }},
        {"frames and hold",
         {"--frames", "1", "--hold", "9223372036854775807"},
         [](Options& o) {
             o.frames = 1;
             // The largest value accepted; the refused lines below try one more, which must be
             // rejected and not wrap.
             o.hold = INT64_MAX;
         }},
        {"a folder loses its trailing slashes", {"--data", "/tmp///"}, [](Options& o) { o.dataDir = "/tmp"; }},
        {"the root folder stays", {"--data", "/"}, [](Options& o) { o.dataDir = "/"; }},
        {"headless inputs and outputs",
         {"--headless", "--script", "s/../x.txt", "--joysticks", "2", "--clock-start", "-2147483648", "--sound-log",
          "/a/log", "--dump", "d.json"},
         [](Options& o) {
             o.headless = true;
             // The argument was s/../x.txt: the expected path is absolute and has the detour
             // through s removed.
             o.script = FromHere("x.txt");
             o.joysticks = 2;
             o.clockStart = INT32_MIN;
             // Kept apart from the value because 0 is a valid start; the next case gives 0 and
             // still expects the flag.
             o.clockStartSet = true;
             o.soundLog = "/a/log";
             o.dump = FromHere("d.json");
         }},
        {"a clock start of 0 is still given",
         {"--headless", "--clock-start", "0"},
         [](Options& o) { o.headless = o.clockStartSet = true; }},
        {"no joysticks need no headless host", {"--joysticks", "0"}, [](Options&) {}},
        {"a value may look like an option",
         {"--headless", "--script", "--frames"},
         [](Options& o) {
             o.headless = true;
             // An option that requires a value takes the next argument whatever it looks like, so
             // --frames is a file name here and its own option is not set.
             o.script = FromHere("--frames");
         }},
        {"shots and dumps in their order, a path with a colon",
         {"--shot", "2:/b.png", "--dump-at", "3:/c:d", "--shot", "1:a.png"},
         [](Options& o) {
             // Order on the command line is kept, not sorted by frame: 2 stays before 1. The
             // absolute path is left alone and the relative one is completed.
             o.shots = {{2, "/b.png"}, {1, FromHere("a.png")}};
             // The split is at the first colon, so 3:/c:d gives frame 3 and the path /c:d.
             o.dumpsAt = {{3, "/c:d"}};
         }},
        {"record",
         {"--record", "/r.rec", "--seed", "5"},
         [](Options& o) {
             o.record = "/r.rec";
             o.seed = 5;
         }},
        {"a replay with the defaults of what it excludes",
         {"--replay", "/r.rec", "--headless", "--warp", "1", "--joysticks", "0"},
         [](Options& o) {
             // A warp of 1 and 0 joysticks equal the defaults, so they do not clash with --replay.
             // The refused lines show the contrast: --joysticks 1 clashes, and so does --seed 0,
             // because a seed counts as soon as it is given.
             o.replay = "/r.rec";
             o.headless = true;
         }},
        {"host on the default port", {"--host"}, [](Options& o) { o.host = true; }},
        {"host on a port",
         {"--host", "0", "--headless"},
         [](Options& o) {
             o.host = o.headless = true;
             // Port 0 is accepted for --host, while --join refuses it: its range starts at 1.
             o.hostPort = 0;
         }},
        {"host on the last port",
         {"--host", "65535"},
         [](Options& o) {
             // The value of --host is optional. A number after it is the port, but in the next
             // case -h is read as an option of its own and the port stays at its default.
             o.host = true;
             o.hostPort = 65535;
         }},
        {"host, then help", {"--host", "-h"}, [](Options& o) { o.host = true; }, true},
        {"join on the default port", {"--join", "localhost"}, [](Options& o) { o.joinAddress = "localhost"; }},
        {"join an address with colons, level 1",
         {"--join", "::1:1", "--warp", "1", "--headless", "--joysticks", "1"},
         [](Options& o) {
             // Here the split is at the last colon, unlike the N:FILE options: ::1:1 becomes the
             // address ::1 and port 1. The --warp 1 in this line is the default level and so does
             // not clash with --join.
             o.joinAddress = "::1";
             o.joinPort = 1;
             o.headless = true;
             o.joysticks = 1;
         }},
    };
    for (const Accepted& c : cases) {
        const Parsed parsed = Parse(c.args);
        EXPECT_TRUE(parsed.ok) << c.name << ": " << parsed.error;
        EXPECT_EQ(parsed.help, c.help) << c.name;
        // Starting from a fresh Options ties the expectation to the real defaults, so changing a
        // default needs no edit here unless a case depends on its value.
        Options expected;
        c.expect(expected);
        EXPECT_EQ(Describe(parsed.options), Describe(expected)) << c.name;
    }
}

TEST(Options, RefusedLinesSayWhy) {
    const struct {
        // The first argument labels a failure, so each row needs at least one. Among the rows,
        // --host -1 is refused as a bad port but --host --bogus as an unknown option: -1 is taken
        // for the value, --bogus is not.
        std::vector<std::string> args;
        // Compared whole, so rewording a message in the parser means changing it here. For a line
        // that breaks a rule between options, the text also fixes which option is named first.
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--"}, "unknown option --"},
        {{"--seed=1"}, "unknown option --seed=1"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "--frames takes a whole number of at least 1"},
        {{"--hold", "9223372036854775808"}, "--hold takes a whole number of at least 1"},
        {{"--seed", "-1"}, "--seed takes a number from 0 to 4294967295"},
        {{"--seed", "4294967296"}, "--seed takes a number from 0 to 4294967295"},
        {{"--seed", "-0"}, "--seed takes a number from 0 to 4294967295"},
        {{"--seed", "+1"}, "--seed takes a number from 0 to 4294967295"},
        {{"--seed", "0x10"}, "--seed takes a number from 0 to 4294967295"},
        {{"--seed", " 1"}, "--seed takes a number from 0 to 4294967295"},
        {{"--seed", ""}, "--seed takes a number from 0 to 4294967295"},
        {{"--warp", "0"}, "--warp takes a level from 1 to 32767"},
        {{"--headless", "--joysticks", "3"}, "--joysticks takes a number from 0 to 2"},
        {{"--headless", "--joysticks", "-0"}, "--joysticks takes a number from 0 to 2"},
        {{"--headless", "--clock-start", "2147483648"},
         "--clock-start takes milliseconds from -2147483648 to 2147483647"},
        {{"--headless", "--clock-start", "-0"}, "--clock-start takes milliseconds from -2147483648 to 2147483647"},
        {{"--host", "70000"}, "--host takes a port from 0 to 65535"},
        {{"--host", "-1"}, "--host takes a port from 0 to 65535"},
        {{"--host", "--bogus"}, "unknown option --bogus"},
        {{"--join", "localhost:0"}, "--join takes HOST or HOST:PORT, PORT a port from 1 to 65535"},
        {{"--join", "localhost:70000"}, "--join takes HOST or HOST:PORT, PORT a port from 1 to 65535"},
        {{"--join", ":7410"}, "--join takes HOST or HOST:PORT, PORT a port from 1 to 65535"},
        {{"--join", ""}, "--join takes HOST or HOST:PORT, PORT a port from 1 to 65535"},
        {{"--shot", "x:y"}, "--shot takes N:FILE, N a whole number of at least 1"},
        {{"--shot", "0:y"}, "--shot takes N:FILE, N a whole number of at least 1"},
        {{"--dump-at", "5"}, "--dump-at takes N:FILE, N a whole number of at least 1"},
        {{"--dump-at", "5:"}, "--dump-at takes N:FILE, N a whole number of at least 1"},
        {{"--dump", ""}, "--dump: an empty file name"},
        {{"--data", "/no/such/folder"}, "--data: no folder /no/such/folder"},
        {{"--script", "s.txt"}, "--script needs --headless"},
        {{"--sound-log", "s.log"}, "--sound-log needs --headless"},
        {{"--clock-start", "5"}, "--clock-start needs --headless"},
        {{"--joysticks", "1"}, "--joysticks needs --headless"},
        {{"--headless", "--window"}, "--window and --headless exclude each other"},
        {{"--join", "localhost", "--host"}, "--host and --join exclude each other"},
        {{"--host", "--replay", "r.rec"}, "--replay and --host exclude each other"},
        {{"--join", "localhost", "--seed", "3"}, "--seed and --join exclude each other"},
        {{"--join", "localhost", "--warp", "2"}, "--warp and --join exclude each other"},
        {{"--join", "localhost", "--headless", "--clock-start", "0"}, "--clock-start and --join exclude each other"},
        {{"--join", "localhost", "--frames", "9"}, "--frames and --join exclude each other"},
        {{"--join", "localhost", "--hold", "9"}, "--hold and --join exclude each other"},
        {{"--join", "localhost", "--replay", "r"}, "--replay and --join exclude each other"},
        {{"--replay", "r", "--record", "s"}, "--record and --replay exclude each other"},
        {{"--replay", "r", "--headless", "--script", "s"}, "--script and --replay exclude each other"},
        {{"--replay", "r", "--headless", "--joysticks", "1"}, "--joysticks and --replay exclude each other"},
        {{"--replay", "r", "--seed", "0"}, "--seed and --replay exclude each other"},
        {{"--replay", "r", "--frames", "1"}, "--frames and --replay exclude each other"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        EXPECT_FALSE(parsed.ok) << c.args[0];
        EXPECT_EQ(parsed.error, c.error) << c.args[0];
    }
}

// A relative path needs the folder the game was started in; once it is deleted only
// absolute ones can be taken.
TEST(Options, ARelativePathNeedsTheStartFolder) {
    // The current folder belongs to the whole process, so it is saved to be put back for the other
    // tests.
    const auto before = std::filesystem::current_path();
    const auto gone = std::filesystem::temp_directory_path() / "quibbleton-options-gone";
    std::filesystem::create_directories(gone);
    std::filesystem::current_path(gone);
    // Deleting the folder while standing in it leaves the process without a valid current folder,
    // which is the state under test. It must be entered first, and it must be empty for remove to
    // succeed.
    std::filesystem::remove(gone);
    // Both lines are parsed before the folder is restored; afterwards the relative path would
    // resolve normally.
    const Parsed relative = Parse({"--dump", "d.json"});
    const Parsed absolute = Parse({"--dump", "/tmp/d.json"});
    // Restored ahead of the checks, so that a failing one cannot leave later tests in a deleted
    // folder.
    std::filesystem::current_path(before);
    EXPECT_FALSE(relative.ok);
    // Position 0 means the message starts with this text; whatever follows it is not checked.
    EXPECT_EQ(relative.error.find("--dump: d.json cannot be found from the folder the game was started in"), 0u)
        << relative.error;
    EXPECT_TRUE(absolute.ok) << absolute.error;
}

// --help fits an 80-column terminal, lists every option, lays the script's grammar out line by
// line, and names every player's keys from their table.
TEST(Options, TheUsageFitsEightyColumnsAndListsTheKeys) {
    const std::string& usage = UsageText();
    std::vector<std::string> lines;
    // Reads until the end of the text, so a closing newline adds one empty last line, which the
    // checks below tolerate.
    for (std::istringstream in(usage); !in.eof();) std::getline(in, lines.emplace_back());
    // The limit is 79 characters, one short of the full width. size() counts bytes, so a character
    // outside ASCII would count more than once.
    for (const std::string& line : lines) EXPECT_LT(line.size(), 80u) << line;
    // Looks for a whole line, ignoring its indentation. Blank lines are skipped first because
    // substr would throw when find_first_not_of finds nothing.
    const auto hasLine = [&](const std::string& wanted) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find_first_not_of(' ') != std::string::npos &&
                   line.substr(line.find_first_not_of(' ')) == wanted;
        });
    };
    // The local string usage does not hide the namespace here, since a name before :: is looked up
    // among namespaces and types only.
    for (const usage::Option& option : usage::kOptions) {
        // The newline and two spaces tie the name to the start of an entry; a mention inside
        // another option's text does not count.
        EXPECT_NE(usage.find(std::string("\n  ") + option.name), std::string::npos) << option.name;
        for (std::istringstream block(option.block); !block.eof();) {
            std::string line;
            std::getline(block, line);
            // Blank lines inside a block must pass on their own, as hasLine never matches one.
            EXPECT_TRUE(line.empty() || hasLine(line)) << line;
        }
    }
    // Searching from the heading on keeps a key name in the option texts from counting. Without
    // the heading, find gives npos and substr throws, which fails the test.
    const std::string controls = usage.substr(usage.find("\nControls:\n"));
    for (const auto& keys : kPlayerKeys)
        for (const PlayerKey& key : keys) EXPECT_NE(controls.find(key.name), std::string::npos) << key.name;
    // The loop above checks only that the names occur; this row also fixes the order and spacing
    // of the columns.
    EXPECT_TRUE(hasLine("turn             Left / Right  D / G      stick left / right"));
}
