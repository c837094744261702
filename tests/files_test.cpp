// SPDX-License-Identifier: GPL-3.0-or-later
// The one bounded file reader that pictures, sounds and the hit-box file go through.
#include "support.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

// One row of the table. "missing" and "empty" hold the same empty `file`, so only the name tells
// the test whether to create a file of no bytes or nothing at all.
struct BoundedCase {
    const char* name;
    std::string file;  // what the path holds: "" none, "/" a folder, "|" a pipe, "~" /dev/zero, else bytes
    bool startOnly;
    FileRead result;
    std::string bytes;  // what is read
};

TEST(BoundedFile, ARegularFileIsReadUpToItsBoundAndAnythingElseIsRefusedBeforeReading) {
    // The bound is 4 bytes throughout.
    const BoundedCase cases[] = {
        {"missing", "", false, FileRead::NotAFile, ""},
        {"a folder", "/", false, FileRead::NotAFile, ""},
        {"a pipe, which would wait for a writer", "|", false, FileRead::NotAFile, ""},
        {"an endless device", "~", true, FileRead::NotAFile, ""},
        {"empty", "", false, FileRead::Read, ""},
        {"at the bound", "abcd", false, FileRead::Read, "abcd"},
        {"under the bound", "ab", true, FileRead::Read, "ab"},
        {"past the bound", "abcde", false, FileRead::TooLarge, ""},
        {"past the bound, its start asked for", "abcde", true, FileRead::Read, "abcd"},
    };
    const std::string folder = fixture::NewFolder("bounded");
    int n = 0;
    for (const BoundedCase& c : cases) {
        // The counter gives each row its own path, so no row meets what an earlier one created.
        const std::string path = folder + "/file" + std::to_string(n++);
        if (c.file == "/") {
            std::filesystem::create_directory(path);
        } else if (c.file == "|") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (c.file == "~") {
            // A link rather than a device node: the kind that counts is that of the link's target.
            std::filesystem::create_symlink("/dev/zero", path);
        } else if (!c.file.empty() || std::string(c.name) == "empty") {
            support::WriteFile(path, c.file);
        }
        // Starts out non-empty so that a refused read must also empty the vector; a leftover 'x'
        // would fail the comparison with "".
        std::vector<uint8_t> bytes = {'x'};
        std::string problem;
        const FileRead result = ReadBoundedFile(path, 4, c.startOnly, bytes, problem);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.name;
        // The problem text is set exactly when the result is not Read.
        EXPECT_EQ(problem.empty(), result == FileRead::Read) << c.name;
        if (result != FileRead::Read) {
            // rfind with position 0 matches at the very start only, so the message has to begin
            // with the path.
            EXPECT_EQ(problem.rfind(path + ": ", 0), 0u) << c.name << ": " << problem;
        }
    }
}

}  // namespace
