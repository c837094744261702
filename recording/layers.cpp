// SPDX-License-Identifier: GPL-3.0-or-later
// The two layers around a host: the recording layer, which forwards every call and records
// every answer, and the replay layer, which answers every read from a recording and sends
// what the game shows and plays to the host behind it. Each is an object the program makes
// (recording.h); what it keeps is below.
#include "recording.h"
#include "shown.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

namespace recording {

using Clock = std::chrono::steady_clock;

// What a recording layer keeps.
struct Recorder {
    Recorder(const host::Host& beneath, Encoder& into, const Surroundings& program, Clock::duration interval)
        : inner(beneath), encoder(into), around(program), flushInterval(interval), table(beneath) {}
    const host::Host& inner;
    Encoder& encoder;
    Surroundings around;
    Clock::duration flushInterval;
    host::Host table;
    bool started = false;
    bool writeFailed = false;
    int32_t lastTick = 0;
    // The failure a display check took along with the display's loss, for the check's next step.
    bool failureTaken = false;
    int32_t failureCode = 0;
    Clock::time_point lastFlush;
    int32_t lastFlushClock = 0;
    Record record;
};

// What a replay layer keeps.
struct Player {
    Player(const host::Host& to, Source& from, const Surroundings& program, bool pacedReplay, std::string titled)
        : output(to), source(from), around(program), paced(pacedReplay), title(std::move(titled)), table(to) {}
    const host::Host& output;
    Source& source;
    Surroundings around;
    bool paced;
    std::string title;
    host::Host table;
    bool started = false;
    Decoder decoder;
    bool stopping = false;
    Record ahead;  // the next record, once it has been looked at
    bool haveAhead = false;
    int32_t clock = 0;
    int64_t runTime = 0;   // the recorded clock's milliseconds since the run began
    int64_t pacedTo = -1;  // the run time the paced replay last waited for
    Clock::time_point realStart;
    bool stashedFailure = false;
    int32_t stashedCode = 0;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(64 * 1024);
};

namespace {

// The layers whose tables are live. A host table's entries are plain functions, which find
// their layer here: one recording layer and one replay layer at a time.
Recorder* gRecorder = nullptr;
Player* gPlayer = nullptr;

Recorder& R() { return *gRecorder; }
Player& P() { return *gPlayer; }

// ---- Recording -----------------------------------------------------------------------------

// The host's clock as its dump counts it: the headless host's own, or the last tick read.
int32_t InnerClock() { return R().inner.tester ? R().inner.tester->PeekTickCount() : R().lastTick; }

void WriteFailed(const std::string& error) {
    R().writeFailed = true;
    R().around.reportFailure(error);
}

Record& Begin(Read kind) {
    R().record.kind = kind;
    R().record.value = 0;
    R().record.failure = 0;
    R().record.present = false;
    R().record.error.clear();
    return R().record;
}

void Put(Record& r) {
    r.clock = InnerClock();
    std::string error;
    if (!R().writeFailed && !R().encoder.Put(r, error)) WriteFailed(error);
}

// At most a second of the game is held back from the file: a second of the host's clock, or
// of real time while the clock stands still (a wait for the window's events). Each flush
// ends one of the stream's checked blocks, so a headless run, whose clock runs ahead of real
// time, has them as often in its game as a real one.
void FlushNowAndThen() {
    const Clock::time_point now = Clock::now();
    const int32_t clock = InnerClock();
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(R().flushInterval).count();
    if (now - R().lastFlush < R().flushInterval && int32_t(uint32_t(clock) - uint32_t(R().lastFlushClock)) < interval)
        return;
    R().lastFlush = now;
    R().lastFlushClock = clock;
    std::string error;
    if (!R().writeFailed && !R().encoder.Flush(error)) WriteFailed(error);
}

const host::Host& Inner() { return R().inner; }
const host::Host& Output() { return P().output; }

// The script's and run time's hooks are the host's beneath a layer: the layer passes them
// through (a host with no tester hooks has neither: time 0, no script).
template <const host::Host& (*kBeneath)()>
struct Beneath {
    static const host::TesterHooks* Hooks() { return kBeneath().tester; }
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
    static bool EndAsked() { return Hooks() && Hooks()->EndAsked(); }
    static void NoteSoundPlayed(const std::string& buffer, bool panSet, int32_t pan) {
        if (Hooks()) Hooks()->NoteSoundPlayed(buffer, panSet, pan);
    }
    // A layer's tester table: its own clock peek and injected failure, the rest passed
    // through.
    static constexpr host::TesterHooks Tester(int32_t (*peekTickCount)(), int32_t (*takeInjectedFailure)()) {
        return {
            .PeekTickCount = peekTickCount,
            .TakeInjectedFailure = takeInjectedFailure,
            .NoteSoundPlayed = NoteSoundPlayed,
            .RunTime = RunTime,
            .SetRunTime = SetRunTime,
            .AdvanceTo = AdvanceTo,
            .ScriptLeft = ScriptLeft,
            .OtherInput = OtherInput,
            .EndAsked = EndAsked,
        };
    }
};

namespace rec {

bool Open(const host::HostOptions& options, std::string& error) { return R().inner.Open(options, error); }

void Close() {
    Put(Begin(Read::End));
    R().inner.Close();
}

int32_t TickCount() {
    R().lastTick = R().inner.TickCount();
    Record& r = Begin(Read::Tick);
    r.value = R().lastTick;
    Put(r);
    return R().lastTick;
}

void WaitForVerticalBlank() {
    R().inner.WaitForVerticalBlank();
    Put(Begin(Read::VerticalBlank));
    FlushNowAndThen();
}

host::DisplayLoss CheckDisplayLoss() {
    const host::DisplayLoss loss = R().inner.CheckDisplayLoss();
    Record& r = Begin(Read::DisplayLoss);
    r.value = int32_t(loss);
    // The display check goes on to the tester's failure only while the display is there;
    // both answers are one record, so a frame's many checks are one record and a count.
    if (loss == host::DisplayLoss::None) {
        R().failureCode = R().inner.tester ? R().inner.tester->TakeInjectedFailure() : 0;
        R().failureTaken = true;
        r.failure = R().failureCode;
    }
    Put(r);
    return loss;
}

int32_t TakeInjectedFailure() {
    if (R().failureTaken) {
        R().failureTaken = false;
        return R().failureCode;
    }
    Record& r = Begin(Read::InjectedFailure);
    r.value = R().inner.tester ? R().inner.tester->TakeInjectedFailure() : 0;
    Put(r);
    return r.value;
}

void PumpEvents() {
    R().inner.PumpEvents();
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
    return RecordEvent(Read::PollEvent, R().inner.PollWindowEvent(event), event);
}

bool WaitWindowEvent(host::WindowEvent& event) {
    const bool present = RecordEvent(Read::WaitEvent, R().inner.WaitWindowEvent(event), event);
    FlushNowAndThen();
    return present;
}

void ReadKeyboard(uint8_t keys[256]) {
    R().inner.ReadKeyboard(keys);
    Record& r = Begin(Read::Keyboard);
    std::copy(keys, keys + 256, r.keys);
    Put(r);
}

bool AsyncKeyDown(int virtualKey) {
    Record& r = Begin(Read::AsyncKey);
    r.value = virtualKey;
    r.present = R().inner.AsyncKeyDown(virtualKey);
    Put(r);
    return r.present;
}

int JoystickCount() {
    Record& r = Begin(Read::JoystickCount);
    r.value = R().inner.JoystickCount();
    Put(r);
    return r.value;
}

void ReadJoystick(int index, host::JoystickReading& reading) {
    R().inner.ReadJoystick(index, reading);
    Record& r = Begin(Read::Joystick);
    r.value = index;
    r.joystick = reading;
    Put(r);
}

bool SetExclusive(bool on, std::string& error) {
    Record& r = Begin(Read::Exclusive);
    r.value = on ? 1 : 0;
    r.present = R().inner.SetExclusive(on, error);
    if (!r.present) r.error = error;
    Put(r);
    return r.present;
}

bool OpenSound(std::string& error) {
    Record& r = Begin(Read::OpenSound);
    r.present = R().inner.OpenSound(error);
    if (!r.present) r.error = error;
    Put(r);
    return r.present;
}

bool PrepareClip(host::SoundClip& clip) {
    Record& r = Begin(Read::PrepareClip);
    r.present = R().inner.PrepareClip(clip);
    Put(r);
    return r.present;
}

int32_t PeekTickCount() { return InnerClock(); }

const host::TesterHooks kTester = Beneath<Inner>::Tester(PeekTickCount, TakeInjectedFailure);

}  // namespace rec

// ---- Replay --------------------------------------------------------------------------------

std::string AtFrame() { return "frame " + std::to_string(P().around.framesShown()); }

// The replay's end, said as the game's other messages are: in a box where the output has
// one (the SDL host's, which writes it on standard error too), else on standard error.
[[noreturn]] void Stop(const std::string& message, int status) {
    P().stopping = true;
    if (P().output.tester)
        std::cerr << "quibbleton: " << message << "\n";
    else
        P().output.ShowMessageBox("Quibbleton! 2", message);
    EndProcess(status);
}

// Makes P().ahead the next record; a stream that has ended or is damaged ends the replay.
void LookAhead() {
    if (P().haveAhead) return;
    std::string error;
    std::vector<uint8_t>& chunk = P().chunk;
    for (;;) {
        switch (P().decoder.Next(P().ahead, error)) {
            case Decoder::Status::Record:
            case Decoder::Status::End:
                P().haveAhead = true;
                return;
            case Decoder::Status::NeedMore: {
                const long n = P().source.Read(chunk.data(), chunk.size(), error);
                if (n < 0) Stop(error, 1);
                if (n == 0)
                    P().decoder.FeedEnd();
                else
                    P().decoder.Feed(chunk.data(), size_t(n));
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
    P().output.PumpEvents();
    host::WindowEvent event;
    while (P().output.PollWindowEvent(event))
        if (event.kind == host::WindowEvent::Close ||
            (event.kind == host::WindowEvent::KeyDown && event.keyCode == VK_TAB)) {
            P().stopping = true;
            EndProcess(0);
        }
}

// On a paced replay, waits until the real time since the start has caught up with the
// recorded clock, showing the frame kept meanwhile and hearing Tab.
void Pace() {
    // The records of one millisecond (a busy wait reads the clock thousands of times in
    // one) wait only once.
    if (!P().paced || P().runTime == P().pacedTo) return;
    P().pacedTo = P().runTime;
    for (;;) {
        const auto due = P().realStart + std::chrono::milliseconds(P().runTime);
        const auto now = Clock::now();
        P().output.TickCount();
        if (now >= due) return;
        CheckForStop();
        std::this_thread::sleep_for(std::min<Clock::duration>(due - now, std::chrono::milliseconds(5)));
    }
}

// The next record, which must answer a read of `kind`.
const Record& Take(Read kind) {
    LookAhead();
    if (P().ahead.kind != kind) Diverge(ReadName(kind), Holds(P().ahead));
    P().haveAhead = false;
    P().runTime += int32_t(uint32_t(P().ahead.clock) - uint32_t(P().clock));
    P().clock = P().ahead.clock;
    // The headless host behind the replay keeps the recorded run time: its sound log, and
    // whatever is timed by it, count the recorded game's milliseconds.
    if (P().output.tester) P().output.tester->SetRunTime(P().runTime);
    return P().ahead;
}

std::string KeyText(int key) { return "key " + std::to_string(key); }

namespace play {

bool Open(const host::HostOptions& options, std::string& error) { return P().output.Open(options, error); }

void Close() {
    if (!P().stopping) {
        LookAhead();
        if (P().ahead.kind != Read::End) {
            const std::string message =
                "the game ended at " + AtFrame() + " where the recording goes on with " + Holds(P().ahead);
            P().around.reportFailure(message);
            if (!P().output.tester) P().output.ShowMessageBox("Quibbleton! 2", message);
        }
    }
    P().output.Close();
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
    P().stashedFailure = loss == host::DisplayLoss::None;
    P().stashedCode = r.failure;
    return loss;
}

int32_t TakeInjectedFailure() {
    if (P().stashedFailure) {
        P().stashedFailure = false;
        return P().stashedCode;
    }
    return Take(Read::InjectedFailure).value;
}

void PumpEvents() {
    Take(Read::Pump);
    // A paced replay hears the player's Tab; a file's replay as fast as the machine goes
    // hears only a signal that asked the host beneath to end the run. The joining machine's
    // replay (no title) leaves both to the joining layer around it.
    if (P().paced || (!P().title.empty() && Beneath<Output>::EndAsked())) CheckForStop();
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
    P().output.SetExclusive(on && ok, ignored);
    return ok;
}

bool OpenSound(std::string& error) {
    const Record& r = Take(Read::OpenSound);
    const bool ok = r.present;
    if (!ok) error = r.error;
    // The sounds are heard where the output can play them; the game hears what it heard.
    std::string ignored;
    if (ok) P().output.OpenSound(ignored);
    return ok;
}

bool PrepareClip(host::SoundClip& clip) {
    const bool ok = Take(Read::PrepareClip).present;
    if (ok) P().output.PrepareClip(clip);
    return ok;
}

int32_t PeekTickCount() { return P().clock; }

// The window says that it shows a replay.
std::string Captioned(const std::string& caption) { return caption + " \u2014 " + P().title; }
void CreateWindow(const std::string& caption) { P().output.CreateWindow(Captioned(caption)); }
void SetCaption(const std::string& caption) { P().output.SetCaption(Captioned(caption)); }

const host::TesterHooks kTester = Beneath<Output>::Tester(PeekTickCount, TakeInjectedFailure);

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

}  // namespace

RecordingLayer::RecordingLayer(const host::Host& inner, Encoder& encoder, const Surroundings& around,
                               std::chrono::milliseconds flushInterval)
    : self_(std::make_unique<Recorder>(inner, encoder, around, flushInterval)) {
    host::Host& table = self_->table;
    table.name = "recording";
    ANSWERED_READS(ANSWER_READ, rec)
    table.tester = &rec::kTester;
    gRecorder = self_.get();
}

RecordingLayer::~RecordingLayer() {
    if (gRecorder == self_.get()) gRecorder = nullptr;
}

const host::Host& RecordingLayer::Table() const { return self_->table; }

bool RecordingLayer::Start(const Header& header, std::string& error) {
    Recorder& r = *self_;
    if (!r.inner.tester) r.lastTick = header.clockStart;
    if (!r.encoder.Begin(header, error) || !r.encoder.Flush(error)) return false;
    r.lastFlush = Clock::now();
    r.lastFlushClock = r.inner.tester ? r.inner.tester->PeekTickCount() : r.lastTick;
    r.started = true;
    return true;
}

ReplayLayer::ReplayLayer(const host::Host& output, Source& source, const Surroundings& around, bool paced,
                         const std::string& title)
    : self_(std::make_unique<Player>(output, source, around, paced, title)) {
    host::Host& table = self_->table;
    table.name = "replay";
    ANSWERED_READS(ANSWER_READ, play)
    if (!title.empty()) {
        table.CreateWindow = play::CreateWindow;
        table.SetCaption = play::SetCaption;
    }
    table.tester = &play::kTester;
    gPlayer = self_.get();
}

ReplayLayer::~ReplayLayer() {
    if (gPlayer == self_.get()) gPlayer = nullptr;
}

const host::Host& ReplayLayer::Table() const { return self_->table; }

bool ReplayLayer::Start(const Header& expected, std::string& error) {
    Player& p = *self_;
    Header header;
    for (;;) {
        const Decoder::Status status = p.decoder.ReadHeader(header, error);
        if (status == Decoder::Status::Record) break;
        if (status != Decoder::Status::NeedMore) return Refuse("cannot replay: " + error, error);
        const long n = p.source.Read(p.chunk.data(), p.chunk.size(), error);
        if (n < 0) return Refuse(error, error);
        if (n == 0)
            p.decoder.FeedEnd();
        else
            p.decoder.Feed(p.chunk.data(), size_t(n));
    }
    if (header.gameVersion != expected.gameVersion)
        return Refuse("cannot replay: a recording of " + ShownText(header.gameVersion) + " (this is " +
                          expected.gameVersion + ")",
                      error);
    if (header.dataHash != expected.dataHash)
        return Refuse(
            "cannot replay: the recording was made with other data files (pictures, sounds, Donuts.bin or the font)",
            error);
    p.clock = header.clockStart;
    p.runTime = 0;
    p.realStart = Clock::now();
    p.started = true;
    return true;
}

// A refusal is said in a box too where the output shows the game's messages in one.
bool ReplayLayer::Refuse(const std::string& message, std::string& error) const {
    error = message;
    if (!self_->output.tester) self_->output.ShowMessageBox("Quibbleton! 2", message);
    return false;
}

int64_t ReplayLayer::RunTime() const { return self_->runTime; }

int64_t ReplayRunTime() { return gPlayer ? gPlayer->runTime : 0; }

uint32_t Seed(uint32_t live) {
    if (gPlayer && gPlayer->started) return uint32_t(Take(Read::Seed).value);
    if (gRecorder && gRecorder->started) {
        Record& r = Begin(Read::Seed);
        r.value = int32_t(live);
        Put(r);
    }
    return live;
}

int16_t Level(int16_t live) {
    if (gPlayer && gPlayer->started) {
        const int32_t level = Take(Read::Level).value;
        // A level --warp could ask for, from 1 to 32767.
        if (level < 1 || level > INT16_MAX)
            Stop("The recording is damaged at " + AtFrame() + ": level " + std::to_string(level) + " does not exist.",
                 1);
        return int16_t(level);
    }
    if (gRecorder && gRecorder->started) {
        Record& r = Begin(Read::Level);
        r.value = live;
        Put(r);
    }
    return live;
}

bool QuitRequested(bool live) {
    if (gPlayer && gPlayer->started) {
        LookAhead();
        if (P().ahead.kind != Read::Quit) return false;
        Take(Read::Quit);
        return true;
    }
    if (gRecorder && gRecorder->started && live) Put(Begin(Read::Quit));
    return live;
}

}  // namespace recording
