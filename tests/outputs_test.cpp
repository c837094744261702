// SPDX-License-Identifier: GPL-3.0-or-later
// What testers hand the executable and ask of it: paths taken from the folder it was started
// in, outputs that may never replace the game's own files, outputs that fail or never come
// ending the run with status 1, and scripts read in bounded memory.
#include "support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

using support::ReadWhole;
using support::RunGame;
using support::RunGameWithMessage;
using support::WriteFile;

namespace {

// Runs the built game as a separate process on a data folder made afresh for the test, and judges
// it from outside by its exit status, its standard error and the files it leaves. Most tests are
// tables: a row holds options with a placeholder for a path, a helper puts the real path in, and
// the row's message must turn up on standard error. The expected status sorts the outcomes: 2 for
// a refused command line, 1 for a bad script or an output that could not be written, 0 for a good
// run. Whatever a row refers to has to be on disk before the game starts, so the test bodies
// create it first.
std::vector<std::string> Headless(const std::string& data, std::vector<std::string> more) {
    std::vector<std::string> args = {"--headless", "--seed", "1", "--data", data};
    // The caller's options go last, so a row may give --data a second time, as AnEmptyDataFolder
    // and ANewFileAmongLinkedPictures do.
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Runs the game from another current folder.
support::Run RunFrom(const std::string& folder, const std::vector<std::string>& args, bool expectMessage) {
    const auto before = std::filesystem::current_path();
    // The current folder belongs to the whole test process and is inherited by the game it starts,
    // so it is changed just for the run and put back for the tests that follow.
    std::filesystem::current_path(folder);
    support::Run run = expectMessage ? RunGameWithMessage(args) : RunGame(args);
    std::filesystem::current_path(before);
    return run;
}

// One row for the four suites below. The name becomes part of the test's name, so it must be
// unique within its suite and made of letters, digits and underscores.
struct Case {
    std::string name;
    std::vector<std::string> args;  // "D" stands for the data folder
    std::string message;            // a part of the one line on standard error
};

// GoogleTest finds this by the argument's namespace and then shows a failing row by its name
// instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Fills in the data folder word by word on copies, so the row itself stays as it is for the next
// use. Words without the placeholder, the empty one included, come back unchanged.
std::vector<std::string> WithData(const std::vector<std::string>& args, const std::string& data) {
    std::vector<std::string> out;
    for (std::string a : args) {
        // "D" starts the word or follows a frame's "N:", never inside a path of its own.
        const size_t colon = a.find(':');
        // In "2:D/missing/s.png" the colon is at 1, so the placeholder is looked for at 2; in
        // "D/plain/dump.json" there is no colon and it is looked for at 0.
        const size_t at = colon == std::string::npos ? 0 : colon + 1;
        // Two characters are compared but one is replaced, so the slash stays: "D/plain" becomes
        // the folder's path followed by "/plain".
        if (a.compare(at, 2, "D/") == 0) a.replace(at, 1, data);
        out.push_back(a);
    }
    return out;
}

// The four fixtures add nothing to the row they carry. They are separate types because a table is
// bound to its test body by the fixture's name.
class FailedOutput : public ::testing::TestWithParam<Case> {};
class ReplacedInput : public ::testing::TestWithParam<Case> {};
class BadScript : public ::testing::TestWithParam<Case> {};
class BadPath : public ::testing::TestWithParam<Case> {};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

}  // namespace

TEST_P(FailedOutput, SaysSoAndEndsWithStatusOne) {
    const std::string data = fixture::NewFolder("output");
    fixture::WriteDataFolder(data);
    // A path that goes on below this file, as in D/plain/dump.json, has a parent that exists but
    // is no folder.
    WriteFile(data + "/plain", "a file, not a folder");
    // The shot is due at 60000 ms, far beyond the two frames its row allows, so the run ends with
    // it still outstanding.
    WriteFile(data + "/late-shot", "900 key Enter down\n950 key Enter up\n60000 shot " + data + "/late.png\n");
    // A shot fired at once, so that the sound log has lines to write.
    const std::string script =
        WriteFile(data + "/fire", "900 key Enter down\n950 key Enter up\n1000 key RightCtrl down\n");
    // The row's options follow this --script. AScriptShotThatNeverCame brings a --script of its
    // own, and its expected message names late.png, so the later of the two has to count.
    std::vector<std::string> args = {"--script", script};
    for (const std::string& a : WithData(GetParam().args, data)) args.push_back(a);
    const auto run = RunGameWithMessage(Headless(data, args));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // One newline means one line: a failure reported twice, or followed by a second complaint, is
    // caught here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// /dev/full can be opened but refuses what is written to it, so those rows fail at the write,
// while the missing folder and the plain file fail before it. Frames 5 and 3 are asked of runs
// that stop after 2.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedOutput,
    ::testing::Values(
        Case{"DumpIntoAMissingFolder", {"--frames", "2", "--dump", "D/missing/dump.json"}, "cannot write"},
        Case{"DumpBelowAPlainFile", {"--frames", "2", "--dump", "D/plain/dump.json"}, "cannot write"},
        Case{"DumpOnAFullDevice", {"--frames", "2", "--dump", "/dev/full"}, "No space left on device"},
        Case{"ShotOnAFullDevice", {"--frames", "2", "--shot", "1:/dev/full"}, "cannot write /dev/full"},
        Case{"ShotIntoAMissingFolder", {"--frames", "2", "--shot", "2:D/missing/s.png"}, "cannot write"},
        Case{"ShotWhoseFrameNeverCame",
             {"--frames", "2", "--shot", "5:D/s.png"},
             "s.png: not written, the run ended after 2 frames"},
        Case{"DumpAtAFrameThatNeverCame", {"--frames", "2", "--dump-at", "3:D/d.json"}, "ended after 2 frames"},
        Case{"AScriptShotThatNeverCame",
             {"--frames", "2", "--script", "D/late-shot"},
             "late.png at 60000 ms: not written, the run ended at "}),
    CaseName);

TEST_P(ReplacedInput, IsRefusedAndTheFileKept) {
    const std::string data = fixture::NewFolder("inputs");
    fixture::WriteDataFolder(data);
    const std::string script = WriteFile(data + "/script", "100 key Tab down\n");
    // The link has a harmless name outside the graphics folder, so the game must look at where it
    // leads to see that the picture would be overwritten.
    std::filesystem::create_symlink(data + "/graphics/title2.gif", data + "/title-link");
    // A data folder laid out as the installed game's: its folders are links to the real ones.
    std::filesystem::create_directory(data + "/linked");
    // A relative link is resolved from the folder it lies in, so "../graphics" inside linked leads
    // back to the real graphics folder.
    for (const char* name : {"graphics", "sound", "Donuts.bin"})
        std::filesystem::create_symlink(std::string("../") + name, data + "/linked/" + name);
    const std::string title = ReadWhole(data + "/graphics/title2.gif");
    std::vector<std::string> args = {"--frames", "2", "--script", script};
    for (const std::string& a : WithData(GetParam().args, data)) args.push_back(a);
    // The data folder is also the start folder, which makes relative rows such as
    // "graphics/title2.gif" and "script" point at the game's own files.
    const auto run = RunFrom(data, Headless(data, args), true);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("would replace one of the game's own files"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // The message alone would not show that the refusal came before the file was opened and
    // emptied, so the contents are compared too.
    EXPECT_EQ(ReadWhole(data + "/graphics/title2.gif"), title);
    EXPECT_EQ(ReadWhole(script), "100 key Tab down\n");
}

// The rows reach protected files by different spellings. "D/./graphics/../Donuts.bin" differs as
// text from the path of the hit box file but names the same file. The new.json rows name files
// that do not exist yet, so the folder itself has to be protected, also when it is reached through
// a link.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ReplacedInput,
    ::testing::Values(Case{"ARelativeDumpOnThePicture", {"--dump", "graphics/title2.gif"}, "--dump "},
                      Case{"ALinkToThePicture", {"--shot", "1:D/title-link"}, "--shot "},
                      Case{"ANewFileAmongThePictures", {"--dump-at", "1:graphics/new.json"}, "--dump-at "},
                      Case{"ANewFileAmongLinkedPictures",
                           {"--data", "D/linked", "--dump-at", "1:D/linked/graphics/new.json"},
                           "--dump-at "},
                      Case{"TheHitBoxFile", {"--dump", "D/./graphics/../Donuts.bin"}, "Donuts.bin"},
                      Case{"TheSoundsFolder", {"--sound-log", "sound/Hit.wav"}, "--sound-log "},
                      Case{"TheScript", {"--dump", "script"}, "script"},
                      Case{"TheFont", {"--dump", BUILD_DIR "/LiberationSans-Bold.ttf"}, "LiberationSans"},
                      Case{"TheWindowIcon", {"--shot", "1:" BUILD_DIR "/quibbleton.png"}, "quibbleton.png"}),
    CaseName);

// Refused before anything is opened: an output that is a FIFO would block the game for ever.
TEST_P(BadPath, IsABadCommandLine) {
    const std::string data = fixture::NewFolder("paths");
    fixture::WriteDataFolder(data);
    // If the FIFO could not be made, its rows would name a plain new file, which is a valid
    // output, so the test stops here.
    ASSERT_EQ(::mkfifo((data + "/fifo").c_str(), 0600), 0);
    const auto run = RunGameWithMessage(Headless(data, WithData(GetParam().args, data)));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

// "D/graphics/.." is the data folder itself under another spelling. /dev/zero is refused although
// other tests here write to /dev/full and /dev/null, so being a device is not the ground by
// itself.
INSTANTIATE_TEST_SUITE_P(
    Outputs, BadPath,
    ::testing::Values(Case{"AnEmptyScript", {"--script", ""}, "--script: an empty file name"},
                      Case{"AnEmptyDump", {"--dump", ""}, "--dump: an empty file name"},
                      Case{"AnEmptySoundLog", {"--sound-log", ""}, "--sound-log: an empty file name"},
                      Case{"AnEmptyDataFolder", {"--data", ""}, "--data: an empty file name"},
                      Case{"ADumpIntoAFifo", {"--dump", "D/fifo"}, "fifo is not a regular file"},
                      Case{"ADumpAtIntoAFifo", {"--dump-at", "1:D/fifo"}, "fifo is not a regular file"},
                      Case{"AShotIntoAFifo", {"--shot", "1:D/fifo"}, "fifo is not a regular file"},
                      Case{"ASoundLogIntoAFifo", {"--sound-log", "D/fifo"}, "fifo is not a regular file"},
                      Case{"ADumpOntoAFolder", {"--dump", "D/graphics/.."}, "is not a regular file"},
                      Case{"ADumpOntoADevice", {"--dump", "/dev/zero"}, "/dev/zero is not a regular file"}),
    CaseName);

// A relative path cannot be taken from a start folder that is gone; an absolute one still can.
TEST(Outputs, ARelativePathFromADeletedStartFolderIsABadCommandLine) {
    const std::string data = fixture::NewFolder("data");
    fixture::WriteDataFolder(data);
    const std::string gone = fixture::NewFolder("gone");
    // Read before the folder is removed, because a deleted current folder can no longer be asked
    // for its path.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(gone);
    // Linux lets an empty folder be removed while it is a process's current one. The game then
    // inherits a start folder that has no path.
    std::filesystem::remove(gone);
    const auto relative = RunGameWithMessage(Headless(data, {"--frames", "1", "--dump", "out.json"}));
    const auto absolute =
        RunGame(Headless(data, {"--frames", "1", "--dump", data + "/out.json", "--sound-log", "/dev/null"}));
    // Put back before the checks, so that a failing one cannot leave later tests in a folder that
    // is gone.
    std::filesystem::current_path(before);
    EXPECT_EQ(relative.status, 2);
    EXPECT_NE(relative.err.find("--dump: out.json cannot be found from the folder the game was started in"),
              std::string::npos)
        << relative.err;
    EXPECT_EQ(absolute.status, 0) << absolute.err;
    EXPECT_EQ(support::ReadJson(data + "/out.json")["frames"], 1);
}

// The longest line is as long whichever line end it has, and a CR LF script reads as an LF one.
TEST(Scripts, ALongestLineEndingInCrLfIsTaken) {
    const std::string data = fixture::NewFolder("crlf");
    fixture::WriteDataFolder(data);
    std::string line = "1000 key Z down";
    // The command has 15 characters, so 985 spaces bring the line to exactly 1000. With its CR it
    // would be 1001, one over the limit, if the line end were counted.
    line += std::string(1000 - line.size(), ' ');
    const std::string script = WriteFile(data + "/script", line + "\r\n1100 key Z up\r\n1200 key Tab down\r\n");
    const auto run = RunGame(Headless(data, {"--script", script, "--dump", data + "/dump.json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    // No --frames is given: the Tab on the last line closes the window and ends the run. A CR kept
    // as part of "down" would have spoilt that line.
    EXPECT_FALSE(support::ReadJson(data + "/dump.json")["windowLoaded"]);
}

TEST(Outputs, RelativePathsAreTakenFromTheStartFolder) {
    const std::string data = fixture::NewFolder("data");
    const std::string start = fixture::NewFolder("start");
    fixture::WriteDataFolder(data);
    // The script lies in the start folder alone, so a game that looked in its data folder would
    // not find it.
    WriteFile(start + "/script", "30 key Z down\n");
    const auto run = RunFrom(start,
                             Headless(data, {"--frames", "3", "--script", "script", "--dump", "out.json", "--shot",
                                             "2:shot.png", "--dump-at", "1:at1.json", "--sound-log", "sounds.log"}),
                             false);
    ASSERT_EQ(run.status, 0) << run.err;
    // Each output must be in the start folder and in neither of the other likely places, the data
    // folder and the executable's folder.
    for (const char* file : {"out.json", "shot.png", "at1.json", "sounds.log"}) {
        EXPECT_TRUE(std::filesystem::exists(start + "/" + file)) << file;
        EXPECT_FALSE(std::filesystem::exists(data + "/" + file)) << file;
        EXPECT_FALSE(std::filesystem::exists(std::string(BUILD_DIR "/") + file)) << file;
    }
    EXPECT_EQ(support::ReadJson(start + "/out.json")["frames"], 3);
}

TEST_P(BadScript, IsAnErrorWithStatusOne) {
    const std::string data = fixture::NewFolder("script");
    fixture::WriteDataFolder(data);
    WriteFile(data + "/long", "10 key Z down\n# fine so far\n20 key Z up " + std::string(5000, ' ') + "\n");
    ASSERT_EQ(::mkfifo((data + "/fifo").c_str(), 0600), 0);
    // The script itself is an ordinary file; what it asks for is not. The same FIFO given on the
    // command line ends with status 2, but named inside a script it is a script error with status
    // 1.
    WriteFile(data + "/fifo-shot", "900 shot " + data + "/fifo\n");
    // The length is passed because the literal holds a NUL: the text has 16 characters, and
    // without the length it would stop after "10 key A".
    WriteFile(data + "/nul", std::string("10 key A\0B down\n", 16));
    // Twelve F digits make a 48-bit number, above the largest code allowed, so it must be refused
    // and not cut down to 32 bits.
    WriteFile(data + "/fail", "10 fail 0xFFFFFFFFFFFF\n");
    // As a number this equals 0, a valid time, so it has to be refused for its sign.
    WriteFile(data + "/minus-zero", "-0 key Z down\n");
    const auto run = RunGameWithMessage(Headless(data, WithData(GetParam().args, data)));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

// /dev/zero has neither an end nor a line break, so it must be turned away before it is read.
// /proc/self/mem opens as a regular file, but its first read fails because nothing is mapped at
// address 0.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BadScript,
    ::testing::Values(Case{"EndlessDevice", {"--script", "/dev/zero"}, "/dev/zero is not a readable file"},
                      Case{"AFolder", {"--script", "D/graphics"}, "graphics is not a readable file"},
                      Case{"AMissingFile", {"--script", "D/absent"}, "absent is not a readable file"},
                      Case{"ALineTooLong", {"--script", "D/long"}, "long line 3: longer than 1000 characters"},
                      Case{"AFailingRead", {"--script", "/proc/self/mem"}, "/proc/self/mem line 1: cannot be read"},
                      Case{"AShotIntoAFifo", {"--script", "D/fifo-shot"}, "fifo-shot line 1: shot /"},
                      Case{"ANulInAKeyName", {"--script", "D/nul"}, "nul line 1: unknown key 'A\\x00B'"},
                      Case{"AFailCodeBeyond32Bits", {"--script", "D/fail"}, "an error code from 1 to 4294967295"},
                      Case{"AMinusZeroTime", {"--script", "D/minus-zero"}, "a line starts with its time"}),
    CaseName);

namespace {

// Every output the game writes: its options with "P" for its path, how messages name it, and
// for a script's shot the script line that writes it.
struct Output {
    std::string name;
    std::vector<std::string> args;
    std::string what;
    // Empty for the outputs that are asked for by an option; ScriptShot alone fills it and has no
    // args instead.
    std::string scriptLine;
};

void PrintTo(const Output& o, std::ostream* out) { *out << o.name; }

// Replaces each capital P, so "100:P" becomes "100:/dev/full". The search begins at the front
// again after a replacement, so the path put in must hold no capital P itself.
std::string At(std::string text, const std::string& path) {
    for (size_t at; (at = text.find('P')) != std::string::npos;) text.replace(at, 1, path);
    return text;
}

// A run firing from the start, so that the sound log has lines and the recording grows,
// writing the output at `path`, and `more`.
std::vector<std::string> Writing(const Output& output, const std::string& data, const std::string& path,
                                 std::vector<std::string> more = {}) {
    const std::string script = WriteFile(data + "/fire",
                                         "900 key Enter down\n950 key Enter up\n"
                                         "1000 key RightCtrl down\n" +
                                             At(output.scriptLine, path));
    // 600 frames carry the run well past frame 100 and past the 1500 ms at which the script's shot
    // is due.
    std::vector<std::string> args = Headless(data, {"--frames", "600", "--script", script});
    for (const std::string& a : output.args) args.push_back(At(a, path));
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class WholeOutput : public ::testing::TestWithParam<Output> {};

std::string OutputName(const ::testing::TestParamInfo<Output>& info) { return info.param.name; }

}  // namespace

// A full disk fails the output with its reason and status 1; the --dump is written still,
// even when the output fails as the run starts (the recording's header).
TEST_P(WholeOutput, OnAFullDiskSaysWhyAndTheDumpIsStillWritten) {
    const std::string data = fixture::NewFolder("full");
    fixture::WriteDataFolder(data);
    // In this row the dump is the output that fails, so no second --dump is added and there is
    // none to check afterwards.
    const bool dump = GetParam().name == "Dump";
    const auto run = RunGameWithMessage(
        Writing(GetParam(), data, "/dev/full",
                dump ? std::vector<std::string>{} : std::vector<std::string>{"--dump", data + "/dump.json"}));
    EXPECT_EQ(run.status, 1);
    // The whole text is compared, so an extra line or another reason fails too. The Recording row
    // expects "quibbleton: cannot write the recording /dev/full: No space left on device".
    EXPECT_EQ(run.err, "quibbleton: cannot write " + At(GetParam().what, "/dev/full") + ": No space left on device\n");
    if (!dump) {
        EXPECT_TRUE(support::ReadJson(data + "/dump.json").contains("frames"));
    }
}

// Under a file-size limit the write fails as on a full disk (the game is not killed by
// SIGXFSZ), and the file it would have replaced is left as it was, with nothing beside it.
TEST_P(WholeOutput, UnderAFileSizeLimitFailsWholeLeavingTheOldFile) {
    const std::string data = fixture::NewFolder("limit");
    fixture::WriteDataFolder(data);
    const std::string path = WriteFile(data + "/out", "the old file");
    // The limit is inherited by the game and covers each file it writes, standard error included,
    // so an output must grow past 256 bytes to fail while the message must fit below that.
    std::vector<std::string> words = {"prlimit", "--fsize=256", BUILD_DIR "/quibbleton"};
    for (const std::string& a : Writing(GetParam(), data, path)) words.push_back(a);
    const pid_t pid = support::Spawn(words, {}, data + "/stdout", data + "/stderr");
    // A pid of -1 passed to waitpid would mean any child, so a failed start has to stop the test
    // here.
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = ReadWhole(data + "/stderr");
    EXPECT_EQ(support::ExitStatus(status), 1) << err;
    EXPECT_EQ(err, "quibbleton: cannot write " + At(GetParam().what, path) + ": File too large\n");
    EXPECT_EQ(ReadWhole(path), "the old file");
    // The iterator leaves out "." and "..", so a name starting with a dot can only be a temporary
    // file left behind.
    for (const auto& entry : std::filesystem::directory_iterator(data))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// Both WholeOutput tests run with each row. The "what" text differs because messages put words
// before the path of a sound log or a recording.
INSTANTIATE_TEST_SUITE_P(Outputs, WholeOutput,
                         ::testing::Values(Output{"Dump", {"--dump", "P"}, "P", ""},
                                           Output{"DumpAt", {"--dump-at", "100:P"}, "P", ""},
                                           Output{"Shot", {"--shot", "100:P"}, "P", ""},
                                           Output{"ScriptShot", {}, "P", "1500 shot P\n"},
                                           Output{"SoundLog", {"--sound-log", "P"}, "the sound log P", ""},
                                           Output{"Recording", {"--record", "P"}, "the recording P", ""}),
                         OutputName);
