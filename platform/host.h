// SPDX-License-Identifier: GPL-3.0-or-later
// The two hosts behind the platform: SDL (the real game) and headless (deterministic, for
// tests and benchmarks). A host is a const table of functions chosen once at start-up; the
// shared platform code calls nothing else of the machine.
#pragma once

#include "platform.h"
#include "surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class DisplayLoss { None, Surface, Exclusive };

struct WindowEvent {
    enum Kind { KeyDown, KeyUp, Close } kind = KeyDown;
    int16_t keyCode = 0;
    int16_t shift = 0;
};

// What the command line asks of the host it starts.
struct HostOptions {
    bool window = false;   // (SDL) a window on the desktop instead of the full screen
    bool noSound = false;  // (SDL) the dummy audio driver: silence, for machines without sound
    // (headless) the joysticks it pretends to have, what its clock reads when the run
    // begins, the script it plays and the sound log it writes
    int joysticks = 0;
    int32_t clockStart = 0;
    std::string script;
    std::string soundLog;
};

struct JoystickReading {
    int32_t x = 32768, y = 32768;
    bool button0 = false, button1 = false;
    bool attached = true;  // false once the joystick has been unplugged: reading it fails
};

// A sound's samples as DecodeWave takes them from a WAV file: interleaved frames of
// 8-bit unsigned or 16-bit signed little-endian samples.
struct Wave {
    int32_t rate = 0;  // frames a second
    int channels = 0;
    int bitsPerSample = 0;         // 8 or 16
    std::vector<uint8_t> samples;  // whole frames, at least one
};

// A sound as the host gets it, which the host prepares in the output's format once.
struct SoundClip {
    Wave wave;                 // until the host has prepared the clip
    void* hostData = nullptr;  // what the host made of it (owned by the host)
};

struct Host {
    const char* name;

    // Start-up and end. Open returns false with a message when the host cannot run.
    bool (*Open)(const HostOptions& options, std::string& error);
    void (*Close)();

    // The millisecond tick clock.
    int32_t (*TickCount)();

    // The window.
    void (*CreateWindow)(const std::string& caption);
    void (*DestroyWindow)();
    void (*SetCaption)(const std::string& caption);
    void (*SetCursorVisible)(bool visible);

    // The display: exclusive 640 x 480 on or off, showing a finished frame, the wait for
    // the next refresh, and whether the display has been taken away (once lost, it stays
    // lost: nothing in the game restores its surfaces). The frame's buffer is lent: the
    // host may keep it as long as it needs it (the display draws into a copy of a buffer
    // still held), and `changed` holds the only rows where it can differ from the frame
    // given before.
    bool (*SetExclusive)(bool on, std::string& error);
    void (*Present)(const std::shared_ptr<const PixelBuffer>& frame, const ScreenRows& changed,
                    const PALETTEENTRY* palette);
    void (*WaitForVerticalBlank)();
    DisplayLoss (*CheckDisplayLoss)();

    // Window events: PumpEvents gathers what is pending, PollWindowEvent hands it out one
    // at a time; WaitWindowEvent blocks and returns false when no event can ever come.
    void (*PumpEvents)();
    bool (*PollWindowEvent)(WindowEvent& event);
    bool (*WaitWindowEvent)(WindowEvent& event);

    // Input snapshots: keys indexed by DirectInput scan code, bit 7 = down.
    void (*ReadKeyboard)(uint8_t keys[256]);
    bool (*AsyncKeyDown)(int virtualKey);
    int (*JoystickCount)();
    void (*ReadJoystick)(int index, JoystickReading& reading);

    void (*ShowMessageBox)(const std::string& caption, const std::string& text);

    // Sound: one voice per buffer; a clip is shared by every buffer duplicated from it.
    bool (*OpenSound)(std::string& error);
    void (*CloseSound)();
    bool (*PrepareClip)(SoundClip& clip);
    void (*FreeClip)(SoundClip& clip);
    int (*NewVoice)();
    void (*FreeVoice)(int voice);
    void (*RewindVoice)(int voice);
    void (*SetVoicePan)(int voice, int32_t pan);
    void (*PlayVoice)(int voice, const SoundClip& clip);

    // What only a host for testers has; a real host has none (null).
    const struct TesterHooks* tester;
};

// The headless host's hooks for testers, apart from what a real host provides.
struct TesterHooks {
    // The clock as it reads now, without moving it.
    int32_t (*PeekTickCount)();
    // A failure a tester asked for: the next display operation raises it (0: none).
    int32_t (*TakeInjectedFailure)();
    // A sound was just played: its buffer's name and pan, or no pan.
    void (*NoteSoundPlayed)(const std::string& buffer, bool panSet, int32_t pan);

    // The run time: milliseconds since the run began (what script times count), read
    // without moving the clock, and set (a replay's recorded clock drives the sound log's
    // times this way).
    int64_t (*RunTime)();
    void (*SetRunTime)(int64_t runMs);
    // Moves the run time on to `runMs` (never back), applying the script's events due by then:
    // a joining machine's script runs on the host's replayed clock.
    void (*AdvanceTo)(int64_t runMs);
    // Whether the script holds events not yet due.
    bool (*ScriptLeft)();
    // Input from another machine (a two-machine game's joiner) took effect (`changed`), and
    // more may come: until none can, a wait for input is not ended for want of script.
    void (*OtherInput)(bool changed, bool more);
    // A signal has asked the run to end: a wait on another machine gives up, so that the
    // game hears the window's close the signal makes.
    bool (*EndAsked)();
};

extern const Host kHeadlessHost;
extern const Host kSdlHost;

// The host chosen at start-up (with the layers around it), which the view calls; the
// program chooses it.
const Host& Current();
void Choose(const Host& chosen);

}  // namespace host
