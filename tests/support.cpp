// SPDX-License-Identifier: GPL-3.0-or-later
#include "support.h"
#include "display.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

namespace support {

namespace {

// A fresh headless host, and the view's and the program's own state (the frames shown,
// the cursor count, the display mode) as at process start.
void ResetRun(const headless::Start& start) {
    headless::Reset(start);
    process::ResetCounters();
    window::ResetCursor();
    display::SetExclusive(false);
}

// Every test of every suite starts from a clean world and a fresh headless host, whatever
// the tests before it in the same process did.
class CleanStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        ResetWorld();
        ResetFrameLoop();
        // This runs before the fixture exists, so it can only use the default start values.
        // InProcessGame::SetUp resets the run again with the fixture's own.
        ResetRun({});
    }
};

// The variable is there for its initialiser, which registers the listener during static
// initialisation, before the tests are run. The listener list takes ownership of the object.
const bool kCleanStartListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanStart);
    return true;
}();

}  // namespace

pid_t Spawn(std::vector<std::string> words, const std::vector<std::string>& environment, const std::string& out,
            const std::string& err, int pass) {
    // The pointers lead into `words`, which is a copy of the caller's list and must stay unchanged
    // until the program is started.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // For an entry without '=', find gives npos and the whole entry is the name, so a bare
    // "DISPLAY" matches "DISPLAY=:0" in the test's environment.
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& given) { return nameOf(given) == nameOf(*e); }))
            env.emplace_back(*e);
    // A bare name has done its work by keeping the test's own variable out, and is not passed on
    // itself.
    for (const std::string& given : environment)
        if (given.find('=') != std::string::npos) env.push_back(given);
    // The pointers are taken once `env` is complete, because adding a string could move the
    // earlier ones.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions are carried out in the child, in the order they were added, and leave the
    // test's own descriptors alone.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (pass >= 0) posix_spawn_file_actions_adddup2(&actions, pass, 3);
    // The signals a test sends start with their default handling, whatever the test's own
    // shell left ignored (a background job's SIGINT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the set of signals above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp returns an error number and may leave `pid` with any value on failure, so it is
    // set to -1 again.
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An exit with 3 gives 3, and a program ended by SIGTERM, signal 15, gives 143.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

Run RunGameWithMessage(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    const std::string folder = fixture::NewFolder("run");
    const std::string outPath = folder + "/stdout", errPath = folder + "/stderr";
    std::vector<std::string> words = {BUILD_DIR "/quibbleton"};
    words.insert(words.end(), args.begin(), args.end());
    Run run;
    // When the program cannot be started, the status keeps its -1. Output goes to files, not
    // pipes, so a run that writes a lot cannot block while it is being waited for.
    if (const pid_t pid = Spawn(words, environment, outPath, errPath); pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = ExitStatus(status);
    }
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    return run;
}

Run RunGame(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    Run run = RunGameWithMessage(args, environment);
    // The failure is recorded without ending the test, and the caller still gets the run to check.
    if (!run.err.empty()) {
        std::string command = "quibbleton";
        for (const std::string& a : args) command += " " + a;
        ADD_FAILURE() << "standard error of " << command << ":\n" << run.err;
    }
    return run;
}

std::string WriteFile(const std::string& path, const std::string& content) {
    // The stream is a temporary that closes at the end of this statement, so the content is
    // written out before a program is given the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// An empty or broken file makes parse throw, so a missing dump is not mistaken for an empty one.
nlohmann::json ReadJson(const std::string& path) { return nlohmann::json::parse(ReadWhole(path)); }

bool Shot::Has(int x0, int y0, int x1, int y1, picfile::Rgb colour) const {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (At(x, y) == colour) return true;
    return false;
}

picfile::Rgb Shot::At(int x, int y) const {
    // Rows follow each other without gaps, three bytes to a pixel: at a width of 640, the pixel
    // (2, 1) starts at byte (640 + 2) * 3 = 1926. The point must lie inside the picture.
    const size_t i = (size_t(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Shot ReadShot(const std::string& path) {
    Shot shot;
    picfile::ReadPng(path, 3, shot.width, shot.height, shot.rgb);  // nothing read: an empty shot
    return shot;
}

FlipChain::FlipChain() {
    dd.SetCooperativeLevel(1, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    dd.SetDisplayMode(640, 480, 8, 0, 0);
    DDSURFACEDESC2 desc;
    desc.lFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    // One back buffer makes a chain of two surfaces, which change places at each flip.
    desc.lBackBufferCount = 1;
    desc.ddsCaps.lCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY;
    front = dd.CreateSurface(desc);
    back = front.GetAttachedSurface(DDSCAPS2{DDSCAPS_BACKBUFFER});
}

std::string InProcessGame::folder_;

void InProcessGame::SetUpTestSuite() {
    // This is called once for each suite, but `folder_` is shared by all of them, so the platform
    // is started just once in the process.
    if (!folder_.empty()) return;
    folder_ = fixture::NewFolder("inprocess");
    fixture::WriteDataFolder(folder_);
    std::vector<std::string> words = {"quibbleton", "--headless", "--seed", "7", "--data", folder_};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    ASSERT_EQ(StartPlatform(int(argv.size()), argv.data()), -1);
}

void InProcessGame::SetUp() {
    // The clock and the joysticks must be in place before InitGame starts the game on them.
    ResetRun(start_);
    InitGame();
}

void InProcessGame::TearDown() {
    ShutdownGame();
    frmZephyrine.Unload();
}

void InProcessGame::Inject(const std::string& event) {
    std::string error;
    // A fatal check in a helper leaves only the helper: the test is marked as failed but runs on.
    ASSERT_TRUE(headless::InjectEvent(event, error)) << error;
}

void InProcessGame::InjectAt(int64_t runMs, const std::string& event) {
    std::string error;
    ASSERT_TRUE(headless::InjectEventAt(runMs, event, error)) << error;
}

namespace {

// Compares palette indexes, not colours, so a fade does not change the answer. An empty rectangle
// gives false.
bool SurfaceHas(const DirectDrawSurface7& s, int x0, int y0, int x1, int y1, uint8_t index) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (PixelAt(s, x, y) == index) return true;
    return false;
}

}  // namespace

bool InProcessGame::ScreenHas(int x0, int y0, int x1, int y1, uint8_t index) {
    return SurfaceHas(ddsFront, x0, y0, x1, y1, index);
}

bool InProcessGame::BackHas(int x0, int y0, int x1, int y1, uint8_t index) {
    return SurfaceHas(ddsBack, x0, y0, x1, y1, index);
}

}  // namespace support
