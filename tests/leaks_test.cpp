// SPDX-License-Identifier: GPL-3.0-or-later
// The sanitizer build's leak suppressions (tools/sanitizer): they name system libraries
// only, so a leak in the project's own code is still found. Outside that build there is
// nothing to check.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

extern "C" {
const char* __lsan_default_suppressions() __attribute__((weak));
int __lsan_do_recoverable_leak_check() __attribute__((weak));
}

namespace {

// The folder the C library was loaded from: the system's own libraries stand there.
std::filesystem::path SystemLibraries() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&std::printf), &info) == 0 || !info.dli_fname) return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

// Each suppression is the start of the file name of a library in the system's own folder:
// never a pattern that could match a part of ours.
TEST(LeakSuppressions, NameOnlyLibrariesOfTheSystem) {
    if (!__lsan_default_suppressions) GTEST_SKIP() << "not a sanitizer build";
    const std::filesystem::path system = SystemLibraries();
    ASSERT_FALSE(system.empty());
    std::istringstream lines(__lsan_default_suppressions());
    int suppressions = 0;
    for (std::string line; std::getline(lines, line);) {
        ++suppressions;
        ASSERT_EQ(line.rfind("leak:lib", 0), 0u) << line;
        const std::string library = line.substr(5);
        EXPECT_EQ(library.find_first_of("*/ "), std::string::npos) << line;
        EXPECT_NE(library.find(".so"), std::string::npos) << line;
        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator(system))
            found = found || entry.path().filename().string().rfind(library, 0) == 0;
        EXPECT_TRUE(found) << library << " is no library in " << system;
    }
    EXPECT_GT(suppressions, 0);
}

// A block only a finished thread knew of is a leak (the stacks of finished threads are not
// looked through); the check finds it in spite of the suppressions, and it is freed then,
// so that the suite's own end stays clean.
TEST(LeakSuppressions, ALeakInOurOwnCodeIsStillFound) {
    if (!__lsan_do_recoverable_leak_check) GTEST_SKIP() << "not a sanitizer build";
    constexpr uintptr_t kHidden = ~uintptr_t(0);
    std::atomic<uintptr_t> hidden{0};
    std::thread([&] { hidden = reinterpret_cast<uintptr_t>(new char[4096]) ^ kHidden; }).join();
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
    delete[] reinterpret_cast<char*>(hidden ^ kHidden);
}

}  // namespace
