// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's tick read on the real clock: the values never go back, and a wait on
// them rests the machine.
#include "host.h"

#include <gtest/gtest.h>

#include <ctime>
#include <iostream>

namespace {

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int32_t Ticks() { return host::kSdlHost.TickCount(); }

// Twenty frame caps as the game waits them: each spins on the tick count until 19 ms have
// passed. The values never go back, and the thread spends a small part of the wall time on
// the CPU. How many waits end in the 19th millisecond itself, rather than a later one a
// sleep overslept into, depends on how busy the machine is: the test prints it, and the
// window benchmark measures the frames.
TEST(SdlClock, AWaitOnTheTicksNeverGoesBackAndRests) {
    constexpr int kWaits = 20;
    int onTime = 0;
    const double cpuBefore = Seconds(CLOCK_THREAD_CPUTIME_ID), wallBefore = Seconds(CLOCK_MONOTONIC);
    for (int wait = 0; wait < kWaits; ++wait) {
        const int32_t start = Ticks();
        int32_t last = start;
        int32_t now;
        while ((now = Ticks()) - start <= 18) {
            ASSERT_GE(now, last);
            last = now;
        }
        ASSERT_GE(now, last);
        if (now - start == 19) ++onTime;
    }
    const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore, wall = Seconds(CLOCK_MONOTONIC) - wallBefore;
    std::cout << onTime << " of " << kWaits << " waits ended in their 19th millisecond\n";
    EXPECT_LT(cpu, wall / 4) << cpu << " s on the CPU in " << wall << " s";
}

}  // namespace
