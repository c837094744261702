// SPDX-License-Identifier: GPL-3.0-or-later
// The two layers around a host: the recording layer, which forwards every call and records
// every answer, and the replay host, which answers every read from a recording and sends
// what the game shows and plays to the host behind it.
#include "process.h"
#include "recording.h"
#include "shown.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace recording {
namespace {

enum class Mode { None, Recording, Replaying };
Mode gMode = Mode::None;

using Clock = std::chrono::steady_clock;

// ---- Recording -----------------------------------------------------------------------------

const host::Host* gInner = nullptr;
Encoder* gEncoder = nullptr;
bool gWriteFailed = false;
int32_t gLastTick = 0;
// The failure a display check took along with the display's loss, for the check's next step.
bool gFailureTaken = false;
int32_t gFailureCode = 0;
Clock::time_point gLastFlush;
int32_t gLastFlushClock = 0;
Clock::duration gFlushInterval = std::chrono::seconds(1);
Record gRecord;

// The host's clock as its dump counts it: the headless host's own, or the last tick read.
int32_t InnerClock() { return gInner->tester ? gInner->tester->PeekTickCount() : gLastTick; }

void WriteFailed(const std::string& error) {
    gWriteFailed = true;
    process::ReportOutputFailure(error);
}

Record& Begin(Read kind) {
    gRecord.kind = kind;
    gRecord.value = 0;
    gRecord.failure = 0;
    gRecord.present = false;
    gRecord.error.clear();
    return gRecord;
}

void Put(Record& r) {
    r.clock = InnerClock();
    std::string error;
    if (!gWriteFailed && !gEncoder->Put(r, error)) WriteFailed(error);
}

// At most a second of the game is held back from the file: a second of the host's clock, or
// of real time while the clock stands still (a wait for the window's events). Each flush
// ends one of the stream's checked blocks, so a headless run, whose clock runs ahead of real
// time, has them as often in its game as a real one.
void FlushNowAndThen() {
    const Clock::time_point now = Clock::now();
    const int32_t clock = InnerClock();
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(gFlushInterval).count();
    if (now - gLastFlush < gFlushInterval && int32_t(uint32_t(clock) - uint32_t(gLastFlushClock)) < interval) return;
    gLastFlush = now;
    gLastFlushClock = clock;
    std::string error;
    if (!gWriteFailed && !gEncoder->Flush(error)) WriteFailed(error);
}

// The script's and run time's hooks are the host's beneath a layer: the layer passes them
// through (a host with no tester hooks has neither: time 0, no script).
template <const host::Host* const* kBeneath>
struct Beneath {
    static const host::TesterHooks* Hooks() { return (*kBeneath)->tester; }
    static int64_t RunTime() { return Hooks() ? Hooks()->RunTime() : 0; }
    static void SetRunTime(int64_t runMs) {
        if (Hooks()) Hooks()->SetRunTime(runMs);
    }
    static void AdvanceTo(int64_t runMs) {
        if (Hooks()) Hooks()->AdvanceTo(runMs);
    }
    static bool ScriptLeft() { return Hooks() && Hooks()->ScriptLeft(); }
    static void OtherInput(bool changed, bool more) {
        if (Hooks()) Hooks()->OtherInput(changed, more);
    }
};

namespace rec {

bool Open(const Options& options, std::string& error) { return gInner->Open(options, error); }

void Close() {
    Put(Begin(Read::End));
    gInner->Close();
}

int32_t TickCount() {
    gLastTick = gInner->TickCount();
    Record& r = Begin(Read::Tick);
    r.value = gLastTick;
    Put(r);
    return gLastTick;
}

void WaitForVerticalBlank() {
    gInner->WaitForVerticalBlank();
    Put(Begin(Read::VerticalBlank));
    FlushNowAndThen();
}

host::DisplayLoss CheckDisplayLoss() {
    const host::DisplayLoss loss = gInner->CheckDisplayLoss();
    Record& r = Begin(Read::DisplayLoss);
    r.value = int32_t(loss);
    // The display check goes on to the tester's failure only while the display is there;
    // both answers are one record, so a frame's many checks are one record and a count.
    if (loss == host::DisplayLoss::None) {
        gFailureCode = gInner->tester ? gInner->tester->TakeInjectedFailure() : 0;
        gFailureTaken = true;
        r.failure = gFailureCode;
    }
    Put(r);
    return loss;
}

int32_t TakeInjectedFailure() {
    if (gFailureTaken) {
        gFailureTaken = false;
        return gFailureCode;
    }
    Record& r = Begin(Read::InjectedFailure);
    r.value = gInner->tester ? gInner->tester->TakeInjectedFailure() : 0;
    Put(r);
    return r.value;
}

void PumpEvents() {
    gInner->PumpEvents();
    Put(Begin(Read::Pump));
    FlushNowAndThen();
}

bool RecordEvent(Read kind, bool present, const host::WindowEvent& event) {
    Record& r = Begin(kind);
    r.present = present;
    if (present) r.event = event;
    Put(r);
    return present;
}

bool PollWindowEvent(host::WindowEvent& event) {
    return RecordEvent(Read::PollEvent, gInner->PollWindowEvent(event), event);
}

bool WaitWindowEvent(host::WindowEvent& event) {
    const bool present = RecordEvent(Read::WaitEvent, gInner->WaitWindowEvent(event), event);
    FlushNowAndThen();
    return present;
}

void ReadKeyboard(uint8_t keys[256]) {
    gInner->ReadKeyboard(keys);
    Record& r = Begin(Read::Keyboard);
    std::copy(keys, keys + 256, r.keys);
    Put(r);
}

bool AsyncKeyDown(int virtualKey) {
    Record& r = Begin(Read::AsyncKey);
    r.value = virtualKey;
    r.present = gInner->AsyncKeyDown(virtualKey);
    Put(r);
    return r.present;
}

int JoystickCount() {
    Record& r = Begin(Read::JoystickCount);
    r.value = gInner->JoystickCount();
    Put(r);
    return r.value;
}

void ReadJoystick(int index, host::JoystickReading& reading) {
    gInner->ReadJoystick(index, reading);
    Record& r = Begin(Read::Joystick);
    r.value = index;
    r.joystick = reading;
    Put(r);
}

bool SetExclusive(bool on, std::string& error) {
    Record& r = Begin(Read::Exclusive);
    r.value = on ? 1 : 0;
    r.present = gInner->SetExclusive(on, error);
    if (!r.present) r.error = error;
    Put(r);
    return r.present;
}

bool OpenSound(std::string& error) {
    Record& r = Begin(Read::OpenSound);
    r.present = gInner->OpenSound(error);
    if (!r.present) r.error = error;
    Put(r);
    return r.present;
}

bool PrepareClip(host::SoundClip& clip) {
    Record& r = Begin(Read::PrepareClip);
    r.present = gInner->PrepareClip(clip);
    Put(r);
    return r.present;
}

int32_t PeekTickCount() { return InnerClock(); }

void NoteSoundPlayed(const std::string& buffer, bool panSet, int32_t pan) {
    if (gInner->tester) gInner->tester->NoteSoundPlayed(buffer, panSet, pan);
}

const host::TesterHooks kTester = {
    .PeekTickCount = PeekTickCount,
    .TakeInjectedFailure = TakeInjectedFailure,
    .NoteSoundPlayed = NoteSoundPlayed,
    .RunTime = Beneath<&gInner>::RunTime,
    .SetRunTime = Beneath<&gInner>::SetRunTime,
    .AdvanceTo = Beneath<&gInner>::AdvanceTo,
    .ScriptLeft = Beneath<&gInner>::ScriptLeft,
    .OtherInput = Beneath<&gInner>::OtherInput,
};

}  // namespace rec

// ---- Replay --------------------------------------------------------------------------------

const host::Host* gOutput = nullptr;
Source* gSource = nullptr;
Decoder gDecoder;
bool gPaced = false;
bool gStopping = false;
Record gAhead;  // the next record, once it has been looked at
bool gHaveAhead = false;
int32_t gClock = 0;
int64_t gRunTime = 0;  // the recorded clock's milliseconds since the run began
Clock::time_point gRealStart;
bool gStashedFailure = false;
int32_t gStashedCode = 0;

std::string AtFrame() { return "frame " + std::to_string(process::FramesShown()); }

[[noreturn]] void Stop(const std::string& message, int status) {
    gStopping = true;
    std::cerr << "quibbleton: " << message << "\n";
    EndProcess(status);
}

// Makes gAhead the next record; a stream that has ended or is damaged ends the replay.
void LookAhead() {
    if (gHaveAhead) return;
    std::string error;
    static uint8_t chunk[64 * 1024];
    for (;;) {
        switch (gDecoder.Next(gAhead, error)) {
            case Decoder::Status::Record:
            case Decoder::Status::End:
                gHaveAhead = true;
                return;
            case Decoder::Status::NeedMore: {
                const long n = gSource->Read(chunk, sizeof chunk, error);
                if (n < 0) Stop(error, 1);
                if (n == 0)
                    gDecoder.FeedEnd();
                else
                    gDecoder.Feed(chunk, size_t(n));
                break;
            }
            case Decoder::Status::CutShort:
                Stop("The recording ends here: it was cut short (" + AtFrame() + ").", 0);
            case Decoder::Status::Bad:
                Stop("The recording is damaged at " + AtFrame() + ": " + error + ".", 1);
        }
    }
}

[[noreturn]] void Diverge(const std::string& read, const std::string& held) {
    Stop("The replay no longer matches the recording at " + AtFrame() + ": the game read the " + read +
             " where the recording holds " + held + ".",
         1);
}

std::string Holds(const Record& r) {
    if (r.kind == Read::End) return "its end";
    return std::string("the ") + ReadName(r.kind);
}

// Ends the replay when the player presses Tab or closes the window.
void CheckForStop() {
    gOutput->PumpEvents();
    host::WindowEvent event;
    while (gOutput->PollWindowEvent(event))
        if (event.kind == host::WindowEvent::Close ||
            (event.kind == host::WindowEvent::KeyDown && event.keyCode == VK_TAB)) {
            gStopping = true;
            EndProcess(0);
        }
}

// On a paced replay, waits until the real time since the start has caught up with the
// recorded clock, showing the frame kept meanwhile and hearing Tab.
void Pace() {
    // The records of one millisecond (a busy wait reads the clock thousands of times in
    // one) wait only once.
    static int64_t pacedTo = -1;
    if (!gPaced || gRunTime == pacedTo) return;
    pacedTo = gRunTime;
    for (;;) {
        const auto due = gRealStart + std::chrono::milliseconds(gRunTime);
        const auto now = Clock::now();
        gOutput->TickCount();
        if (now >= due) return;
        CheckForStop();
        std::this_thread::sleep_for(std::min<Clock::duration>(due - now, std::chrono::milliseconds(5)));
    }
}

// The next record, which must answer a read of `kind`.
const Record& Take(Read kind) {
    LookAhead();
    if (gAhead.kind != kind) Diverge(ReadName(kind), Holds(gAhead));
    gHaveAhead = false;
    gRunTime += int32_t(uint32_t(gAhead.clock) - uint32_t(gClock));
    gClock = gAhead.clock;
    // The headless host behind the replay keeps the recorded run time: its sound log, and
    // whatever is timed by it, count the recorded game's milliseconds.
    if (gOutput->tester) gOutput->tester->SetRunTime(gRunTime);
    return gAhead;
}

std::string KeyText(int key) { return "key " + std::to_string(key); }

namespace play {

bool Open(const Options& options, std::string& error) { return gOutput->Open(options, error); }

void Close() {
    if (!gStopping) {
        LookAhead();
        if (gAhead.kind != Read::End)
            process::ReportOutputFailure("the game ended at " + AtFrame() + " where the recording goes on with " +
                                         Holds(gAhead));
    }
    gOutput->Close();
}

int32_t TickCount() {
    const int32_t value = Take(Read::Tick).value;
    Pace();
    return value;
}

void WaitForVerticalBlank() {
    Take(Read::VerticalBlank);
    Pace();
}

host::DisplayLoss CheckDisplayLoss() {
    const Record& r = Take(Read::DisplayLoss);
    const auto loss = host::DisplayLoss(r.value);
    gStashedFailure = loss == host::DisplayLoss::None;
    gStashedCode = r.failure;
    return loss;
}

int32_t TakeInjectedFailure() {
    if (gStashedFailure) {
        gStashedFailure = false;
        return gStashedCode;
    }
    return Take(Read::InjectedFailure).value;
}

void PumpEvents() {
    Take(Read::Pump);
    if (gPaced) CheckForStop();
    Pace();
}

bool AnswerEvent(Read kind, host::WindowEvent& event) {
    const Record& r = Take(kind);
    if (r.present) event = r.event;
    return r.present;
}

bool PollWindowEvent(host::WindowEvent& event) { return AnswerEvent(Read::PollEvent, event); }

bool WaitWindowEvent(host::WindowEvent& event) {
    const bool present = AnswerEvent(Read::WaitEvent, event);
    Pace();
    return present;
}

void ReadKeyboard(uint8_t keys[256]) {
    const Record& r = Take(Read::Keyboard);
    std::copy(std::begin(r.keys), std::end(r.keys), keys);
}

bool AsyncKeyDown(int virtualKey) {
    const Record& r = Take(Read::AsyncKey);
    if (r.value != virtualKey)
        Diverge(std::string(ReadName(Read::AsyncKey)) + " of " + KeyText(virtualKey), "that of " + KeyText(r.value));
    return r.present;
}

int JoystickCount() { return Take(Read::JoystickCount).value; }

void ReadJoystick(int index, host::JoystickReading& reading) {
    const Record& r = Take(Read::Joystick);
    if (r.value != index)
        Diverge("reading of joystick " + std::to_string(index), "that of joystick " + std::to_string(r.value));
    reading = r.joystick;
}

bool SetExclusive(bool on, std::string& error) {
    const Record& r = Take(Read::Exclusive);
    if (r.value != (on ? 1 : 0))
        Diverge(std::string("display mode change to ") + (on ? "the game's mode" : "the desktop's"),
                std::string("that to ") + (r.value ? "the game's mode" : "the desktop's"));
    const bool ok = r.present;
    if (!ok) error = r.error;
    std::string ignored;
    gOutput->SetExclusive(on && ok, ignored);
    return ok;
}

bool OpenSound(std::string& error) {
    const Record& r = Take(Read::OpenSound);
    const bool ok = r.present;
    if (!ok) error = r.error;
    // The sounds are heard where the output can play them; the game hears what it heard.
    std::string ignored;
    if (ok) gOutput->OpenSound(ignored);
    return ok;
}

bool PrepareClip(host::SoundClip& clip) {
    const bool ok = Take(Read::PrepareClip).present;
    if (ok) gOutput->PrepareClip(clip);
    return ok;
}

int32_t PeekTickCount() { return gClock; }

void NoteSoundPlayed(const std::string& buffer, bool panSet, int32_t pan) {
    if (gOutput->tester) gOutput->tester->NoteSoundPlayed(buffer, panSet, pan);
}

const host::TesterHooks kTester = {
    .PeekTickCount = PeekTickCount,
    .TakeInjectedFailure = TakeInjectedFailure,
    .NoteSoundPlayed = NoteSoundPlayed,
    .RunTime = Beneath<&gOutput>::RunTime,
    .SetRunTime = Beneath<&gOutput>::SetRunTime,
    .AdvanceTo = Beneath<&gOutput>::AdvanceTo,
    .ScriptLeft = Beneath<&gOutput>::ScriptLeft,
    .OtherInput = Beneath<&gOutput>::OtherInput,
};

}  // namespace play

// The entries of the host's table a recording holds the answers of (every read the game
// makes of the machine, and the run's start and end), which the recording layer and the
// replay each answer with functions of these names. The rest of the table, what the game
// does to the machine (the window, drawing, sounds), passes straight to the host beneath.
#define ANSWERED_READS(X, layer)   \
    X(layer, Open)                 \
    X(layer, Close)                \
    X(layer, TickCount)            \
    X(layer, SetExclusive)         \
    X(layer, WaitForVerticalBlank) \
    X(layer, CheckDisplayLoss)     \
    X(layer, PumpEvents)           \
    X(layer, PollWindowEvent)      \
    X(layer, WaitWindowEvent)      \
    X(layer, ReadKeyboard)         \
    X(layer, AsyncKeyDown)         \
    X(layer, JoystickCount)        \
    X(layer, ReadJoystick)         \
    X(layer, OpenSound)            \
    X(layer, PrepareClip)
#define ANSWER_READ(layer, entry) table.entry = layer::entry;

host::Host gRecordingTable;
host::Host gReplayTable;

}  // namespace

const host::Host& RecordingHost(const host::Host& inner, Encoder& encoder) {
    gInner = &inner;
    gEncoder = &encoder;
    host::Host& table = gRecordingTable = inner;
    table.name = "recording";
    ANSWERED_READS(ANSWER_READ, rec)
    table.tester = &rec::kTester;
    return table;
}

bool StartRecording(const Header& header, std::string& error) {
    Header h = header;
    if (!gInner->tester) gLastTick = h.clockStart;
    if (!gEncoder->Begin(h, error) || !gEncoder->Flush(error)) return false;
    gLastFlush = Clock::now();
    gLastFlushClock = InnerClock();
    gMode = Mode::Recording;
    return true;
}

void SetFlushInterval(std::chrono::milliseconds interval) { gFlushInterval = interval; }

const host::Host& ReplayHost(const host::Host& output, Source& source, bool paced) {
    gOutput = &output;
    gSource = &source;
    gPaced = paced;
    host::Host& table = gReplayTable = output;
    table.name = "replay";
    ANSWERED_READS(ANSWER_READ, play)
    table.tester = &play::kTester;
    return table;
}

bool StartReplay(const Header& expected, std::string& error) {
    Header header;
    static uint8_t chunk[4096];
    for (;;) {
        const Decoder::Status status = gDecoder.ReadHeader(header, error);
        if (status == Decoder::Status::Record) break;
        if (status != Decoder::Status::NeedMore) return error = "cannot replay: " + error, false;
        const long n = gSource->Read(chunk, sizeof chunk, error);
        if (n < 0) return false;
        if (n == 0)
            gDecoder.FeedEnd();
        else
            gDecoder.Feed(chunk, size_t(n));
    }
    if (header.gameVersion != expected.gameVersion)
        return error = "cannot replay: a recording of " + ShownText(header.gameVersion) + " (this is " +
                       expected.gameVersion + ")",
               false;
    if (header.dataHash != expected.dataHash)
        return error =
                   "cannot replay: the recording was made with other data files (pictures, sounds, Donuts.bin "
                   "or the font)",
               false;
    gClock = header.clockStart;
    gRunTime = 0;
    gRealStart = Clock::now();
    gMode = Mode::Replaying;
    return true;
}

int64_t ReplayRunTime() { return gRunTime; }

uint32_t Seed(uint32_t live) {
    if (gMode == Mode::Replaying) return uint32_t(Take(Read::Seed).value);
    if (gMode == Mode::Recording) {
        Record& r = Begin(Read::Seed);
        r.value = int32_t(live);
        Put(r);
    }
    return live;
}

int16_t Level(int16_t live) {
    if (gMode == Mode::Replaying) {
        const int32_t level = Take(Read::Level).value;
        // A level --warp could ask for, from 1 to 32767.
        if (level < 1 || level > INT16_MAX)
            Stop("The recording is damaged at " + AtFrame() + ": level " + std::to_string(level) + " does not exist.",
                 1);
        return int16_t(level);
    }
    if (gMode == Mode::Recording) {
        Record& r = Begin(Read::Level);
        r.value = live;
        Put(r);
    }
    return live;
}

bool QuitRequested(bool live) {
    if (gMode == Mode::Replaying) {
        LookAhead();
        if (gAhead.kind != Read::Quit) return false;
        Take(Read::Quit);
        return true;
    }
    if (gMode == Mode::Recording && live) Put(Begin(Read::Quit));
    return live;
}

}  // namespace recording
