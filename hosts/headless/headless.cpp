// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host: no display, sound or input device, and a virtual millisecond clock.
// Time passes only when the game looks at it: every read of the tick count and every
// processing of pending window events moves the clock on by 1 ms, and the wait for the
// vertical blank moves it to the next 60 Hz refresh. Scripted input takes
// effect when the clock reaches its time, so every busy wait of the game ends as soon as
// the awaited input is due. Runs are fully deterministic.
#include "headless.h"
#include "host.h"
#include "keynames.h"
#include "output_file.h"
#include "shown.h"
#include "test_hooks.h"
#include "whole_number.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace {

constexpr int kRefreshHz = 60;

struct ScriptEvent {
    enum Kind { Key, Joy, Unplug, Close, LoseSurface, LoseExclusive, Fail, Shot } kind = Key;
    int64_t time = 0;
    const KeyName* key = nullptr;
    bool down = false;
    int joystick = 0;
    host::JoystickReading reading;
    int32_t code = 0;
    std::string path;
};

struct State {
    int64_t now = 0;  // run time: milliseconds since the run began
    int32_t clockStart = 0;
    std::vector<ScriptEvent> script;
    size_t next = 0;
    uint8_t keys[256] = {};
    host::JoystickReading joysticks[2];
    int joystickCount = 0;
    std::deque<host::WindowEvent> pending;
    host::DisplayLoss loss = host::DisplayLoss::None;
    int32_t injected = 0;
    int voices = 0;
    OutputFile soundLog;
    std::string soundLogLines;  // written to the file in blocks
    bool noteSounds = false;    // an in-process test keeps the sounds played
    std::vector<std::string> soundsPlayed;
    // Window event processings since the game last looked at the clock or an input took effect.
    int quietPumps = 0;
    bool closedIdle = false;        // the window was closed on a wait for input that could never end
    bool closedBySignal = false;    // the window was closed for a signal
    bool otherInputComing = false;  // another machine's input may still end a wait
};

State gRun;
headless::ProgramHooks gProgramHooks;

// The signal that asked the run to end (0: none yet).
volatile std::sig_atomic_t gSignal = 0;

// A signal is noted here and acted on by the game's thread. A second one, when the first
// has not ended the run, ends the process as the signal always would.
void NoteSignal(int number) {
    if (gSignal != 0) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    gSignal = number;
}

// A signal that ends the run closes the window, as the desktop would: the game ends the
// ordinary way, whatever layers stand above this host.
void CloseForSignal() {
    gRun.closedBySignal = true;
    std::cerr << "quibbleton: SIG" << sigabbrev_np(int(gSignal)) << " at " << gRun.now << " ms, after frame "
              << gProgramHooks.FramesShown() << ": the window is closed\n";
    gRun.pending.push_back({host::WindowEvent::Close, 0, 0});
    gRun.quietPumps = 0;
}

int16_t ShiftState() {
    const bool shift = gRun.keys[0x2A] || gRun.keys[0x36], ctrl = gRun.keys[0x1D] || gRun.keys[0x9D];
    return int16_t((shift ? 1 : 0) | (ctrl ? 2 : 0));
}

void Apply(const ScriptEvent& e) {
    gRun.quietPumps = 0;
    switch (e.kind) {
        case ScriptEvent::Key:
            gRun.keys[e.key->scanCode] = e.down ? 0x80 : 0;
            gRun.pending.push_back(
                {e.down ? host::WindowEvent::KeyDown : host::WindowEvent::KeyUp, e.key->virtualKey, ShiftState()});
            break;
        case ScriptEvent::Joy: {
            // An unplugged joystick is never seen again, whatever it reports later.
            const bool attached = gRun.joysticks[e.joystick].attached;
            gRun.joysticks[e.joystick] = e.reading;
            gRun.joysticks[e.joystick].attached = attached;
            break;
        }
        case ScriptEvent::Unplug:
            gRun.joysticks[e.joystick].attached = false;
            break;
        case ScriptEvent::Close:
            gRun.pending.push_back({host::WindowEvent::Close, 0, 0});
            break;
        case ScriptEvent::LoseSurface:
            gRun.loss = host::DisplayLoss::Surface;
            break;
        case ScriptEvent::LoseExclusive:
            gRun.loss = host::DisplayLoss::Exclusive;
            break;
        case ScriptEvent::Fail:
            gRun.injected = e.code;
            break;
        case ScriptEvent::Shot:
            gProgramHooks.WriteScreenshot(e.path);
            break;
    }
}

void ApplyDue() {
    if (gSignal != 0 && !gRun.closedBySignal) CloseForSignal();
    while (gRun.next < gRun.script.size() && gRun.script[gRun.next].time <= gRun.now) Apply(gRun.script[gRun.next++]);
}

void Tick() {
    ++gRun.now;
    ApplyDue();
}

// ---- The script ----------------------------------------------------------------------

// A number as the command line's numbers are written (see whole_number.h).
template <typename T>
bool Number(const std::string& text, T& value, int base = 10) {
    const char* begin = text.data();
    if (base == 16) begin += 2;
    return WholeNumber(std::string_view(begin, size_t(text.data() + text.size() - begin)), value, base);
}

bool ParseJoy(std::istringstream& words, ScriptEvent& e, std::string& error) {
    std::string index, x, y, b0, b1;
    words >> index >> x >> y >> b0 >> b1;
    int32_t ix = 0, iy = 0, i = 0, p0 = 0, p1 = 0;
    if (!Number(index, i) || !Number(x, ix) || !Number(y, iy) || !Number(b0, p0) || !Number(b1, p1) || ix < 0 ||
        ix > 65535 || iy < 0 || iy > 65535 || (p0 != 0 && p0 != 1) || (p1 != 0 && p1 != 1))
        return error = "joy takes <0|1> <x 0-65535> <y 0-65535> <b0 0|1> <b1 0|1>", false;
    if (i < 0 || i >= gRun.joystickCount)
        return error = "joystick " + ShownText(index) + " is not attached (see --joysticks)", false;
    e.kind = ScriptEvent::Joy;
    e.joystick = i;
    e.reading = host::JoystickReading{ix, iy, p0 == 1, p1 == 1};
    return true;
}

bool ParseUnplug(std::istringstream& words, ScriptEvent& e, std::string& error) {
    std::string index;
    words >> index;
    int32_t i = 0;
    if (!Number(index, i) || i < 0 || i >= gRun.joystickCount)
        return error = "unplug takes an attached joystick's index, 0 or 1 (see --joysticks)", false;
    e.kind = ScriptEvent::Unplug;
    e.joystick = i;
    return true;
}

bool ParseFail(std::istringstream& words, ScriptEvent& e, std::string& error) {
    std::string code;
    words >> code;
    uint32_t value = 0;
    const bool hex = code.rfind("0x", 0) == 0 || code.rfind("0X", 0) == 0;
    if (!Number(code, value, hex ? 16 : 10) || value == 0)
        return error = "fail takes an error code from 1 to 4294967295 (0x1 to 0xFFFFFFFF)", false;
    e.kind = ScriptEvent::Fail;
    e.code = int32_t(value);
    return true;
}

bool ParseLine(const std::string& line, ScriptEvent& e, std::string& error) {
    std::istringstream words(line);
    std::string time, kind;
    words >> time >> kind;
    if (!Number(time, e.time) || e.time < 0) return error = "a line starts with its time in ms", false;
    bool ok = true;
    if (kind == "key") {
        std::string name, direction;
        words >> name >> direction;
        e.key = FindKey(name);
        if (!e.key) return error = "unknown key '" + ShownText(name) + "'", false;
        if (direction != "down" && direction != "up") return error = "key takes down or up", false;
        e.kind = ScriptEvent::Key;
        e.down = direction == "down";
    } else if (kind == "joy") {
        ok = ParseJoy(words, e, error);
    } else if (kind == "unplug") {
        ok = ParseUnplug(words, e, error);
    } else if (kind == "close") {
        e.kind = ScriptEvent::Close;
    } else if (kind == "lose") {
        std::string what;
        words >> what;
        if (what != "surface" && what != "exclusive") return error = "lose takes surface or exclusive", false;
        e.kind = what == "surface" ? ScriptEvent::LoseSurface : ScriptEvent::LoseExclusive;
    } else if (kind == "fail") {
        ok = ParseFail(words, e, error);
    } else if (kind == "shot") {
        words >> e.path;
        if (e.path.empty()) return error = "shot takes a file", false;
        // Taken from the folder the game was started in, as every output file is.
        std::string problem;
        if (!gProgramHooks.OutputPath(e.path, e.path, problem)) return error = "shot " + problem, false;
        e.kind = ScriptEvent::Shot;
    } else {
        return error = "unknown event '" + ShownText(kind) + "'", false;
    }
    std::string extra;
    if (ok && words >> extra) return error = "unexpected '" + ShownText(extra) + "'", false;
    return ok;
}

constexpr size_t kLongestScriptLine = 1000;

enum class LineRead { Line, End, Failed };

// The next line of the script without its line end (LF or CR LF), in bounded memory: a line
// longer than kLongestScriptLine, or a failed read, is a problem.
LineRead ReadScriptLine(std::FILE* file, std::string& line, std::string& problem) {
    line.clear();
    for (int c; (c = std::getc(file)) != EOF;) {
        if (c == '\n') break;
        line += char(c);
        // One character past the longest line is kept only while it may be the CR of a CR LF.
        if (line.size() > kLongestScriptLine && (line.size() > kLongestScriptLine + 1 || c != '\r'))
            return problem = "longer than " + std::to_string(kLongestScriptLine) + " characters", LineRead::Failed;
    }
    if (std::ferror(file)) return problem = std::string("cannot be read: ") + std::strerror(errno), LineRead::Failed;
    if (std::feof(file) && line.empty()) return LineRead::End;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::Line;
}

bool LoadScript(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return error = "the script " + path + " is not a readable file", false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return error = "cannot read the script " + path + ": " + std::strerror(errno), false;
    std::string line, message;
    for (int number = 1;; ++number) {
        const LineRead read = ReadScriptLine(file.get(), line, message);
        if (read == LineRead::End) return true;
        ScriptEvent e;
        if (read == LineRead::Line) {
            line = line.substr(0, line.find('#'));
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            if (ParseLine(line, e, message) && (gRun.script.empty() || e.time >= gRun.script.back().time)) {
                gRun.script.push_back(e);
                continue;
            }
            if (message.empty()) message = "times must not go back";
        }
        return error = path + " line " + std::to_string(number) + ": " + message, false;
    }
}

// ---- What every host provides ----------------------------------------------------------

bool Open(const host::HostOptions& options, std::string& error) {
    gRun.joystickCount = options.joysticks;
    gRun.clockStart = options.clockStart;
    if (!options.script.empty() && !LoadScript(options.script, error)) return false;
    return options.soundLog.empty() || gRun.soundLog.Open(options.soundLog, error, "the sound log " + options.soundLog);
}

// The sound log's lines so far into its file; a failure is reported once, at the end.
void WriteSoundLog() {
    std::string ignored;
    gRun.soundLog.Write(gRun.soundLogLines.data(), gRun.soundLogLines.size(), ignored);
    gRun.soundLogLines.clear();
}

void Close() {
    if (gRun.soundLog.IsOpen()) {
        WriteSoundLog();
        std::string error;
        if (!gRun.soundLog.Commit(error)) gProgramHooks.ReportOutputFailure(error);
    }
    // A scripted shot the run never reached is a requested output that never came, as a
    // --shot frame is.
    for (size_t i = gRun.next; i < gRun.script.size(); ++i)
        if (gRun.script[i].kind == ScriptEvent::Shot)
            gProgramHooks.ReportOutputFailure("shot " + gRun.script[i].path + " at " +
                                              std::to_string(gRun.script[i].time) +
                                              " ms: not written, the run ended at " + std::to_string(gRun.now) + " ms");
}

int32_t TickCount() {
    gRun.quietPumps = 0;
    Tick();
    return headless::PeekTickCount();
}

// A game that keeps processing its window events without looking at the clock is waiting
// for input alone: a wait that could end by itself reads the clock. Two processings after
// the last input took effect, the game has read that input and looked at it (a loop may
// test what it read on its previous pass). So once the script holds nothing more, nothing
// can ever end that wait, and the run ends as the desktop closing the window would end it,
// whatever the wait is.
void PumpEvents() {
    Tick();
    ++gRun.quietPumps;
    const bool noInputLeft = gRun.next >= gRun.script.size() && gRun.pending.empty() && !gRun.otherInputComing;
    if (gRun.quietPumps > 2 && noInputLeft && !gRun.closedIdle) {
        std::cerr << "quibbleton: the game waits for input at " << gRun.now << " ms, after frame "
                  << gProgramHooks.FramesShown() << ", and the script has none left: the window is closed\n";
        gRun.pending.push_back({host::WindowEvent::Close, 0, 0});
        gRun.closedIdle = true;
    }
}

void WaitForVerticalBlank() {
    gRun.quietPumps = 0;
    int64_t refresh = gRun.now * kRefreshHz / 1000 + 1;
    int64_t at = (refresh * 1000 + kRefreshHz - 1) / kRefreshHz;
    if (at <= gRun.now) at = ((refresh + 1) * 1000 + kRefreshHz - 1) / kRefreshHz;
    gRun.now = at;
    ApplyDue();
}

host::DisplayLoss CheckDisplayLoss() {
    ApplyDue();
    return gRun.loss;
}

bool PollWindowEvent(host::WindowEvent& event) {
    if (gRun.pending.empty()) return false;
    event = gRun.pending.front();
    gRun.pending.pop_front();
    return true;
}

bool WaitWindowEvent(host::WindowEvent& event) {
    while (gRun.pending.empty()) {
        if (gRun.next >= gRun.script.size()) return false;
        gRun.now = std::max(gRun.now, gRun.script[gRun.next].time);
        ApplyDue();
    }
    return PollWindowEvent(event);
}

void ReadKeyboard(uint8_t keys[256]) { std::copy(std::begin(gRun.keys), std::end(gRun.keys), keys); }

bool AsyncKeyDown(int virtualKey) {
    return std::any_of(KeysBegin(), KeysEnd(), [&](const KeyName& key) {
        return key.virtualKey == virtualKey && gRun.keys[key.scanCode] != 0;
    });
}

void ReadJoystick(int index, host::JoystickReading& reading) { reading = gRun.joysticks[index]; }

// Each line of the box's text on a line of its own.
void ShowMessageBox(const std::string&, const std::string& text) {
    for (const char c : text)
        if (c != '\r') std::cerr << c;
    std::cerr << '\n';
}

}  // namespace

// ---- For testers ------------------------------------------------------------------------

namespace {

int32_t TakeInjectedFailure() {
    ApplyDue();
    return std::exchange(gRun.injected, 0);
}

// Sound log lines are timed by the run time, as script lines are.
void NoteSoundPlayed(const std::string& buffer, bool panSet, int32_t pan) {
    if (!gRun.soundLog.IsOpen() && !gRun.noteSounds) return;
    const std::string line = std::to_string(gRun.now) + ' ' + buffer + ' ' + (panSet ? std::to_string(pan) : "-");
    if (gRun.soundLog.IsOpen()) {
        gRun.soundLogLines += line + '\n';
        if (gRun.soundLogLines.size() >= 64 * 1024) WriteSoundLog();
    }
    if (gRun.noteSounds) gRun.soundsPlayed.push_back(line);
}

void SetRunTime(int64_t runMs) { gRun.now = runMs; }

void AdvanceTo(int64_t runMs) {
    gRun.now = std::max(gRun.now, runMs);
    ApplyDue();
}

bool ScriptLeft() { return gRun.next < gRun.script.size(); }

void OtherInput(bool changed, bool more) {
    if (changed) gRun.quietPumps = 0;
    gRun.otherInputComing = more;
}

bool EndAsked() { return gSignal != 0; }

const host::TesterHooks kTesterHooks = {
    .PeekTickCount = headless::PeekTickCount,
    .TakeInjectedFailure = TakeInjectedFailure,
    .NoteSoundPlayed = NoteSoundPlayed,
    .RunTime = headless::RunTime,
    .SetRunTime = SetRunTime,
    .AdvanceTo = AdvanceTo,
    .ScriptLeft = ScriptLeft,
    .OtherInput = OtherInput,
    .EndAsked = EndAsked,
};

}  // namespace

// The clock reads its start value plus the run time, wrapping like a 32-bit tick count.
int32_t headless::PeekTickCount() { return int32_t(uint32_t(gRun.clockStart) + uint32_t(uint64_t(gRun.now))); }

void headless::Reset(const Start& start) {
    gRun.now = 0;
    gRun.clockStart = start.clockStart;
    gRun.script.clear();
    gRun.next = 0;
    std::fill(std::begin(gRun.keys), std::end(gRun.keys), uint8_t(0));
    std::fill(std::begin(gRun.joysticks), std::end(gRun.joysticks), host::JoystickReading{});
    gRun.joystickCount = start.joysticks;
    gRun.pending.clear();
    gRun.loss = host::DisplayLoss::None;
    gRun.injected = 0;
    gRun.noteSounds = start.noteSounds;
    gRun.soundsPlayed.clear();
    gRun.quietPumps = 0;
    gRun.closedIdle = false;
    gRun.otherInputComing = false;
}

bool headless::InjectEvent(const std::string& event, std::string& error) { return InjectEventAt(0, event, error); }

bool headless::InjectEventAt(int64_t runMs, const std::string& event, std::string& error) {
    ScriptEvent e;
    if (!ParseLine("0 " + event, e, error)) return false;
    if (runMs <= gRun.now) {
        Apply(e);
        return true;
    }
    e.time = runMs;
    // After every event already due at that time, as a script line further down would be.
    const auto later = std::upper_bound(gRun.script.begin() + std::ptrdiff_t(gRun.next), gRun.script.end(), e,
                                        [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
    gRun.script.insert(later, e);
    return true;
}

int64_t headless::RunTime() { return gRun.now; }

const std::vector<std::string>& headless::SoundsPlayed() { return gRun.soundsPlayed; }

void headless::UseProgram(const ProgramHooks& hooks) { gProgramHooks = hooks; }

void headless::CloseOnSignals() {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // A signal the game was started with ignored (nohup's SIGHUP) stays ignored.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(number, &action, nullptr);
    }
}

const host::Host host::kHeadlessHost = {
    .name = "headless",
    .Open = Open,
    .Close = Close,
    .TickCount = TickCount,
    .CreateWindow = [](const std::string&) {},
    .DestroyWindow = [] {},
    .SetCaption = [](const std::string&) {},
    .SetCursorVisible = [](bool) {},
    .SetExclusive = [](bool, std::string&) { return true; },
    .Present = [](const std::shared_ptr<const PixelBuffer>&, const ScreenRows&, const PALETTEENTRY*) {},
    .WaitForVerticalBlank = WaitForVerticalBlank,
    .CheckDisplayLoss = CheckDisplayLoss,
    .PumpEvents = PumpEvents,
    .PollWindowEvent = PollWindowEvent,
    .WaitWindowEvent = WaitWindowEvent,
    .ReadKeyboard = ReadKeyboard,
    .AsyncKeyDown = AsyncKeyDown,
    .JoystickCount = [] { return gRun.joystickCount; },
    .ReadJoystick = ReadJoystick,
    .ShowMessageBox = ShowMessageBox,
    .OpenSound = [](std::string&) { return true; },
    .CloseSound = [] {},
    .PrepareClip = [](host::SoundClip&) { return true; },
    .FreeClip = [](host::SoundClip&) {},
    .NewVoice = [] { return gRun.voices++; },
    .FreeVoice = [](int) {},
    .RewindVoice = [](int) {},
    .SetVoicePan = [](int, int32_t) {},
    .PlayVoice = [](int, const host::SoundClip&) {},
    .tester = &kTesterHooks,
};
