// SPDX-License-Identifier: GPL-3.0-or-later
// The two-machine game: the host's merging layer, the joiner's layer, and the ends of the
// recording's stream on the link.
#include "netgame.h"

#include "headless.h"
#include "keynames.h"
#include "link.h"
#include "player_keys.h"
#include "process.h"
#include "recording.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>

namespace {

constexpr uint32_t kJoinerWaitMs = 30000;  // the headless host waits this long for a joiner
constexpr int64_t kHashEvery = 60;         // frames between two world hashes
constexpr uint8_t kDown = 0x80;
// The SDL host sends at most this often (its pause loop turns far more often than frames).
constexpr auto kSendEvery = std::chrono::milliseconds(10);

enum class Role { None, Hosting, Joining };
Role gRole = Role::None;
bool gHeadless = false;

// The keys that belong to one player: the joiner's machine gives only player 2's and the
// shared ones, the host's machine, once someone has joined, only player 1's and the shared
// ones. Tab is each machine's own.
bool IsPlayer1Key(uint8_t code) { return IsPlayersKey(0, code); }

// ---- One step's input on the wire: a flag byte (bit 0 a joystick follows, bit 1 its first
// button, bit 2 its second, bit 3 it is attached, bit 4 more input may come), the joystick's axes as two 16-bit
// numbers when it follows, then the scan codes of the keys held.

struct Input {
    uint8_t keys[256] = {};
    bool stick = false;
    host::JoystickReading reading;
    bool more = true;  // the machine may still give other input (a headless one: its script has some)

    bool operator==(const Input& o) const {
        return std::equal(std::begin(keys), std::end(keys), std::begin(o.keys)) && stick == o.stick &&
               reading.x == o.reading.x && reading.y == o.reading.y && reading.button0 == o.reading.button0 &&
               reading.button1 == o.reading.button1 && reading.attached == o.reading.attached;
    }
};

std::vector<uint8_t> Encode(const Input& input) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t((input.stick ? 1 : 0) | (input.reading.button0 ? 2 : 0) | (input.reading.button1 ? 4 : 0) |
                          (input.reading.attached ? 8 : 0) | (input.more ? 16 : 0)));
    if (input.stick)
        for (const int32_t axis : {input.reading.x, input.reading.y}) {
            const uint32_t v = uint32_t(std::clamp<int32_t>(axis, 0, 65535));
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    for (int code = 1; code < 256; ++code)
        if (input.keys[code] & kDown) out.push_back(uint8_t(code));
    return out;
}

// Whatever the bytes, the result is some input: a damaged message gives at worst wrong keys.
Input Decode(const std::vector<uint8_t>& bytes) {
    Input input;
    if (bytes.empty()) return input;
    const uint8_t flags = bytes[0];
    size_t at = 1;
    input.more = (flags & 16) != 0;
    input.stick = (flags & 1) != 0 && bytes.size() >= 5;
    if (input.stick) {
        input.reading.x = bytes[1] | bytes[2] << 8;
        input.reading.y = bytes[3] | bytes[4] << 8;
        input.reading.button0 = (flags & 2) != 0;
        input.reading.button1 = (flags & 4) != 0;
        input.reading.attached = (flags & 8) != 0;
        at = 5;
    }
    for (; at < bytes.size(); ++at) input.keys[bytes[at]] = kDown;
    return input;
}

const KeyName* KeyByScanCode(uint8_t code) {
    const KeyName* found = std::find_if(KeysBegin(), KeysEnd(), [&](const KeyName& k) { return k.scanCode == code; });
    return found == KeysEnd() ? nullptr : found;
}

// ---- The hosting machine ----------------------------------------------------------------

struct HostSide {
    const host::Host* inner = nullptr;
    bool lockStep = false;
    uint32_t step = 0;
    Input joiner;  // the joiner's input in force this step (nothing held until it comes)
    std::deque<host::WindowEvent> joinerEvents;
    bool lostSaid = false;
    // When each of the last steps' reads went out, for the input's latency.
    std::chrono::steady_clock::time_point sentAt[64];
    double latencySum = 0, latencyMax = 0;
    uint64_t latencies = 0;
} gHost;

// The joiner's keys that changed between two steps, as the window's key events on the host
// (Z, X, T, Backspace... act on the shared game); its Tab and player 1's keys are not its.
void NoteKeyChanges(const Input& before, const Input& now) {
    const bool shift = (now.keys[DIK_LSHIFT] | now.keys[DIK_RSHIFT]) & kDown, ctrl = now.keys[DIK_LCONTROL] & kDown;
    for (int code = 1; code < 256; ++code) {
        if (((before.keys[code] ^ now.keys[code]) & kDown) == 0 || code == DIK_TAB || IsPlayer1Key(uint8_t(code)))
            continue;
        const KeyName* key = KeyByScanCode(uint8_t(code));
        if (!key) continue;
        gHost.joinerEvents.push_back({(now.keys[code] & kDown) ? host::WindowEvent::KeyDown : host::WindowEvent::KeyUp,
                                      key->virtualKey, int16_t((shift ? 1 : 0) | (ctrl ? 2 : 0))});
    }
}

void TakeJoinerInput() {
    const net::Peer before = net::State();
    net::StepInput input;
    bool got = false;
    if (before == net::Peer::Joined && gHost.lockStep) {
        // Steps 1 and 2 have no input of the joiner's before them: nothing is held.
        got = gHost.step > 2 && net::WaitForInput(gHost.step - 2, input);
    } else {
        // Never waiting: a joiner let in now, what it sent, others turned away.
        net::Service(0);
        got = net::State() == net::Peer::Joined && net::NewestInput(input);
    }
    Input next;
    if (got) next = Decode(input.bytes);
    // How long after its step's reads left this machine the joiner's input for it came.
    if (got && input.step + 64 > gHost.step && input.step <= gHost.step) {
        const double ms =
            std::chrono::duration<double, std::milli>(input.arrived - gHost.sentAt[input.step % 64]).count();
        gHost.latencySum += ms;
        gHost.latencyMax = std::max(gHost.latencyMax, ms);
        ++gHost.latencies;
    }
    const bool headless = gHost.inner == &host::kHeadlessHost;
    if (net::State() == net::Peer::Joined || got) {
        if (headless) headless::OtherInput(!(next == gHost.joiner), net::State() == net::Peer::Joined && next.more);
        NoteKeyChanges(gHost.joiner, next);
        gHost.joiner = next;
    } else if (gHost.joiner.stick || std::any_of(std::begin(gHost.joiner.keys), std::end(gHost.joiner.keys),
                                                 [](uint8_t k) { return k != 0; })) {
        // The joiner has gone: what it held is let go.
        NoteKeyChanges(gHost.joiner, Input{});
        gHost.joiner = Input{};
        if (headless) headless::OtherInput(true, false);
    } else if (headless) {
        headless::OtherInput(false, false);
    }
    if (net::State() == net::Peer::Lost && !gHost.lostSaid) {
        gHost.lostSaid = true;
        std::cerr << "quibbleton: the link to the other player was lost; the game goes on on this machine\n";
    }
}

void HostPump() {
    net::Flush();
    gHost.inner->PumpEvents();
    ++gHost.step;
    TakeJoinerInput();
    // The recording layer outside sends the stream up to this step's start as this returns
    // (on the SDL host, at most kSendEvery later).
    gHost.sentAt[gHost.step % 64] = std::chrono::steady_clock::now();
}

bool HostPollWindowEvent(host::WindowEvent& event) {
    if (gHost.inner->PollWindowEvent(event)) return true;
    if (gHost.joinerEvents.empty()) return false;
    event = gHost.joinerEvents.front();
    gHost.joinerEvents.pop_front();
    return true;
}

bool Merging() { return net::State() == net::Peer::Joined; }

void HostReadKeyboard(uint8_t keys[256]) {
    gHost.inner->ReadKeyboard(keys);
    if (!Merging()) return;
    for (const PlayerKey& key : kPlayerKeys[1]) keys[key.scanCode] = 0;
    for (int code = 1; code < 256; ++code)
        if ((gHost.joiner.keys[code] & kDown) && code != DIK_TAB && !IsPlayer1Key(uint8_t(code))) keys[code] = kDown;
}

bool HostAsyncKeyDown(int virtualKey) {
    if (gHost.inner->AsyncKeyDown(virtualKey)) return true;
    if (!Merging()) return false;
    for (int code = 1; code < 256; ++code) {
        if (!(gHost.joiner.keys[code] & kDown) || code == DIK_TAB || IsPlayer1Key(uint8_t(code))) continue;
        const KeyName* key = KeyByScanCode(uint8_t(code));
        if (key && key->virtualKey == virtualKey) return true;
    }
    return false;
}

// While it hosts, the machine's game has two joystick slots whatever the machine has: the
// game counts its joysticks once, at start-up, and the joiner's stick may come later. A slot
// the machine lacks is a joystick at rest (attached, both axes at 32768, no button held),
// which the game takes for no input at all.
constexpr int kJoystickSlots = 2;

int HostJoystickCount() { return std::max(gHost.inner->JoystickCount(), kJoystickSlots); }

// The joiner's first joystick is player 2's: slot 1, the machine's own second joystick's
// when it has one.
void HostReadJoystick(int index, host::JoystickReading& reading) {
    if (index < gHost.inner->JoystickCount())
        gHost.inner->ReadJoystick(index, reading);
    else
        reading = host::JoystickReading{};
    if (index == 1 && Merging() && gHost.joiner.stick && reading.attached) {
        reading.x = gHost.joiner.reading.x;
        reading.y = gHost.joiner.reading.y;
        reading.button0 = gHost.joiner.reading.button0;
        reading.button1 = gHost.joiner.reading.button1;
    }
}

host::Host gHostTable;

class LinkSinkType : public recording::Sink {
public:
    bool Write(const uint8_t* bytes, size_t size, std::string&) override {
        net::SendStream(bytes, size);
        return true;
    }
    bool Flush(std::string&) override {
        net::Flush();
        return true;
    }
} gSink;

// ---- The joining machine -----------------------------------------------------------------

struct JoinerSide {
    const host::Host* replay = nullptr;
    const host::Host* local = nullptr;
    uint32_t step = 0;
    bool leftByUs = false;
} gJoiner;

class LinkSourceType : public recording::Source {
public:
    long Read(uint8_t* bytes, size_t size, std::string& error) override {
        while (buffer_.size() == at_) {
            buffer_.clear();
            at_ = 0;
            if (!net::ReceiveStream(buffer_, 50)) {
                if (!buffer_.empty()) break;
                if (net::State() == net::Peer::Lost)
                    return error = "The link to the other player was lost (nothing heard for 5 s).", -1;
                return 0;
            }
        }
        const size_t n = std::min(size, buffer_.size() - at_);
        std::memcpy(bytes, buffer_.data() + at_, n);
        at_ += n;
        return long(n);
    }

private:
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
} gSource;

// This machine's own input, read once a step and sent as that step's. The headless
// host's script runs on the replayed clock: its run time is the host's.
void JoinerPump() {
    gJoiner.replay->PumpEvents();
    ++gJoiner.step;
    const host::Host& local = *gJoiner.local;
    const bool headless = &local == &host::kHeadlessHost;
    if (headless) headless::AdvanceTo(recording::ReplayRunTime());
    if (!headless) {
        local.PumpEvents();
        // Reading this machine's clock tells its host that the game is not idly waiting on
        // the window (its waits are on the stream), so finding no event does not wait for one.
        local.TickCount();
    }
    // The window's own events on this machine: Tab or closing it leaves the game.
    bool leave = false;
    for (host::WindowEvent event; local.PollWindowEvent(event);)
        if (event.kind == host::WindowEvent::Close ||
            (event.kind == host::WindowEvent::KeyDown && event.keyCode == VK_TAB))
            leave = true;
    Input input;
    input.more = !headless || headless::ScriptLeft();
    local.ReadKeyboard(input.keys);
    if (input.keys[DIK_TAB] & kDown) leave = true;
    if (local.JoystickCount() > 0) {
        input.stick = true;
        local.ReadJoystick(0, input.reading);
    }
    if (leave) {
        gJoiner.leftByUs = true;
        EndProcess(0);
    }
    const std::vector<uint8_t> bytes = Encode(input);
    net::SendInput(gJoiner.step, bytes.data(), bytes.size());
    net::Flush();
}

// A game this machine ended itself is not the host's whole recording: the replay is not
// asked to check that the stream ended there.
void JoinerClose() {
    if (gJoiner.leftByUs)
        gJoiner.local->Close();
    else
        gJoiner.replay->Close();
}

host::Host gJoinerTable;

}  // namespace

namespace netgame {

std::string NoLongerMatch(int64_t frame) { return "The games no longer match (frame " + std::to_string(frame) + ")."; }

bool StartHosting(const Options& options, const std::string& header, std::string& error) {
    if (!net::Listen(options.hostPort, header, error)) return false;
    gRole = Role::Hosting;
    gHeadless = options.headless;
    std::cout << "Hosting a two-machine game on port " << net::ListeningPort() << "." << std::endl;
    if (options.headless && !net::WaitForJoiner(kJoinerWaitMs))
        return error = "nobody joined the game within " + std::to_string(kJoinerWaitMs / 1000) + " s", false;
    return true;
}

const host::Host& HostLayer(const host::Host& inner, bool lockStep) {
    gHost.inner = &inner;
    gHost.lockStep = lockStep;
    // Lock-step needs every step's reads sent before the joiner's input for it is waited for.
    recording::SetFlushInterval(lockStep ? std::chrono::milliseconds(0) : kSendEvery);
    gHostTable = inner;
    gHostTable.PumpEvents = HostPump;
    gHostTable.PollWindowEvent = HostPollWindowEvent;
    gHostTable.ReadKeyboard = HostReadKeyboard;
    gHostTable.AsyncKeyDown = HostAsyncKeyDown;
    gHostTable.JoystickCount = HostJoystickCount;
    gHostTable.ReadJoystick = HostReadJoystick;
    return gHostTable;
}

recording::Sink& LinkSink() { return gSink; }

bool StartJoining(const Options& options, const std::string& header, std::string& error) {
    if (!net::Join(options.joinAddress, options.joinPort, header, error)) return false;
    gRole = Role::Joining;
    gHeadless = options.headless;
    return true;
}

recording::Source& LinkSource() { return gSource; }

const host::Host& JoinerLayer(const host::Host& replay, const host::Host& local) {
    gJoiner.replay = &replay;
    gJoiner.local = &local;
    gJoinerTable = replay;
    gJoinerTable.PumpEvents = JoinerPump;
    gJoinerTable.Close = JoinerClose;
    return gJoinerTable;
}

bool Active() { return gRole != Role::None; }
bool Hosting() { return gRole == Role::Hosting; }
bool Joining() { return gRole == Role::Joining; }

void FrameShown(int64_t frame, uint64_t worldHash) {
    if (gRole == Role::None || frame % kHashEvery != 0) return;
    if (gRole == Role::Hosting) {
        net::SendHash(frame, worldHash);
        return;
    }
    // The host's hash of this frame went out before the reads of the frame did, so it is
    // here unless the host has gone.
    uint64_t theirs = 0;
    while (!net::HashAt(frame, theirs)) {
        if (net::State() != net::Peer::Joined) return;
        net::Service(10);
    }
    if (theirs != worldHash) {
        host::Current().ShowMessageBox("Quibbleton! 2", NoLongerMatch(frame));
        gJoiner.leftByUs = true;
        EndProcess(1);
    }
}

// The link's figures, for testers and the benchmarks (headless only).
void PrintFigures() {
    const net::Traffic t = net::Counted();
    const double seconds = std::max<double>(double(headless::RunTime()) / 1000, 0.001);
    std::printf(
        "Link: %.1f s of play; messages out %llu B (%.0f B/s), in %llu B (%.0f B/s); on the wire out %llu B "
        "(%.0f B/s, %llu packets), in %llu B (%.0f B/s, %llu packets)\n",
        seconds, (unsigned long long)t.messageBytesOut, double(t.messageBytesOut) / seconds,
        (unsigned long long)t.messageBytesIn, double(t.messageBytesIn) / seconds, (unsigned long long)t.wireBytesOut,
        double(t.wireBytesOut) / seconds, (unsigned long long)t.packetsOut, (unsigned long long)t.wireBytesIn,
        double(t.wireBytesIn) / seconds, (unsigned long long)t.packetsIn);
    if (gHost.latencies)
        std::printf(
            "Latency: the joiner's input came %.2f ms (mean), %.2f ms (max) after its step's reads were sent, "
            "over %llu steps; round trip %u ms\n",
            gHost.latencySum / double(gHost.latencies), gHost.latencyMax, (unsigned long long)gHost.latencies,
            net::RoundTripMs());
    std::fflush(stdout);
}

void End(int status) {
    if (gRole == Role::None) return;
    if (gRole == Role::Hosting) net::Flush();
    if (gHeadless) PrintFigures();
    if (gRole == Role::Joining && status == 0 && !gJoiner.leftByUs)
        host::Current().ShowMessageBox("Quibbleton! 2", kOtherLeft);
    net::Leave();
    gRole = Role::None;
}

}  // namespace netgame
