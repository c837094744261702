// SPDX-License-Identifier: GPL-3.0-or-later
// The generator as the build runs it: the same bytes every time, and clear failures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "asset_files.h"

namespace {

namespace fs = std::filesystem;

// Paths are relative to the generator's output folder. The two-run test reads each one from both
// folders, so a generated file is compared only once it is listed here.
const char* const kFiles[] = {"graphics/ship1.gif",
                              "graphics/ship2.gif",
                              "graphics/bullet.gif",
                              "graphics/explode.gif",
                              "graphics/Donut.gif",
                              "graphics/Donut1.gif",
                              "graphics/Donut2.gif",
                              "graphics/asteroid1.gif",
                              "graphics/asteroid2.gif",
                              "graphics/asteroid3.gif",
                              "graphics/asteroid4.gif",
                              "graphics/title2.gif",
                              "graphics/Ship1.bmp",
                              "sound/Laser.wav",
                              "sound/Hit.wav",
                              "sound/Explode.wav",
                              "sound/Hyper.wav",
                              "sound/Fanfare.wav",
                              "Donuts.bin"};

// The arguments go to the shell unquoted, so it splits them at spaces and an empty string passes
// none at all. An end other than a normal exit gives -1, which matches none of the expected codes.
int RunGenerator(const std::string& arguments) {
    const int status = std::system((std::string("\"") + ASSETGEN_EXE + "\" " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScratchFolder {
public:
    // The process id keeps test runs going on at the same time apart. A leftover folder of that
    // name is removed, and none is created, so the generator has to make it.
    explicit ScratchFolder(const std::string& name)
        : path_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(Generator, TwoRunsWriteTheSameBytes) {
    const ScratchFolder first("assetgen-first"), second("assetgen-second");
    ASSERT_EQ(RunGenerator(first.path().string()), 0);
    ASSERT_EQ(RunGenerator(second.path().string()), 0);
    for (const char* file : kFiles) {
        const auto a = assettest::ReadBytes((first.path() / file).string());
        const auto b = assettest::ReadBytes((second.path() / file).string());
        // Stops before an unreadable file is dereferenced; two unreadable files must not count as
        // equal.
        ASSERT_TRUE(a && b) << file;
        EXPECT_TRUE(*a == *b) << file;
    }
}

TEST(Generator, FailsPlainlyWhenItCannotWriteOrIsMisused) {
    // The kernel refuses new folders under /proc even to root, so this fails whoever runs the
    // test.
    EXPECT_EQ(RunGenerator("/proc/no-such-folder"), 1);
    EXPECT_EQ(RunGenerator(""), 2);
    EXPECT_EQ(RunGenerator("--bogus"), 2);
}

}  // namespace
