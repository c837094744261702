// The headless host as in-process tests drive it: events due at a virtual time, joysticks
// attached per test, and a clean start for every test.
#include "support.h"

using support::InProcessGame;

namespace {

class TimedEvents : public InProcessGame {};

}  // namespace

TEST_F(TimedEvents, AnEventTakesEffectWhenTheRunTimeReachesItsTime) {
    EXPECT_LT(RunTime(), 100);  // the clock started again for this test
    InjectAt(400, "key T down");
    InjectAt(300, "key Z down");  // out of order: still in time order
    InjectAt(420, "key T up");
    InjectAt(420, "key Z up");
    int64_t toggledAt = -1;
    while (RunTime() < 600) {
        RunFrame();
        EXPECT_EQ(ShowFps, ShowTime);
        if (ShowTime && toggledAt < 0) toggledAt = RunTime();
    }
    EXPECT_GE(toggledAt, 420);
    EXPECT_LT(toggledAt, 420 + 21);        // in the first frame whose event processing came after it
    InjectAt(RunTime() - 50, "key X up");  // a time already passed: at once
    RunFrame();
    EXPECT_EQ(MaxFrameRate, kTrue);
}

namespace {

class Joysticks : public InProcessGame, public ::testing::WithParamInterface<int> {
protected:
    Joysticks() : InProcessGame({.joysticks = GetParam()}) {}
};

}  // namespace

TEST_P(Joysticks, AsManyAttachedAsTheTestAsksAndOnlyThoseTakeEvents) {
    const DirectInput7 input = dx.DirectInputCreate();
    EXPECT_EQ(input.GetDIEnumDevices(DIDEVTYPE_JOYSTICK, DIEDFL_ATTACHEDONLY).GetCount(), GetParam());
    for (int stick = 0; stick < 2; ++stick) {
        std::string error;
        EXPECT_EQ(headless::InjectEvent("joy " + std::to_string(stick) + " 0 65535 1 0", error), stick < GetParam())
            << stick;
    }
}

INSTANTIATE_TEST_SUITE_P(Attached, Joysticks, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "Sticks"; });
