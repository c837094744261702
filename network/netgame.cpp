// SPDX-License-Identifier: GPL-3.0-or-later
// The two-machine game: the host's merging layer, the joiner's layer, and the ends of the
// recording's stream on the link.
#include "netgame.h"

#include "keynames.h"
#include "player_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace netgame {

namespace {

constexpr uint32_t kJoinerWaitMs = 30000;  // the headless host waits this long for a joiner
constexpr int64_t kHashEvery = 60;         // frames between two world hashes
constexpr uint8_t kDown = 0x80;
constexpr const char* kDash = " \xE2\x80\x94 ";  // an em dash between spaces
// The SDL host sends at most this often (its pause loop turns far more often than frames).
constexpr auto kSendEvery = std::chrono::milliseconds(10);

// The keys that belong to one player: the joiner's machine gives only player 2's and the
// shared ones, the host's machine, once someone has joined, only player 1's and the shared
// ones. Tab is each machine's own: a key of the joiner's acts on the host's game unless it
// is its Tab or one of player 1's.
bool JoinerActsWith(int code) { return code != DIK_TAB && !IsPlayersKey(0, uint8_t(code)); }

const KeyName* KeyByScanCode(uint8_t code) {
    const KeyName* found = std::find_if(KeysBegin(), KeysEnd(), [&](const KeyName& k) { return k.scanCode == code; });
    return found == KeysEnd() ? nullptr : found;
}

// The host tables' entries reach the one side of each kind the program has made.
Hosting* gHosting = nullptr;
Joining* gJoining = nullptr;

}  // namespace

std::string NoLongerMatch(int64_t frame) { return "The games no longer match (frame " + std::to_string(frame) + ")."; }

// ---- One step's input on the wire: a flag byte (bit 0 a joystick follows, bit 1 its first
// button, bit 2 its second, bit 3 it is attached, bit 4 more input may come), the
// joystick's axes as two 16-bit numbers when it follows, then the scan codes of the keys held.

bool Input::operator==(const Input& o) const {
    return std::equal(std::begin(keys), std::end(keys), std::begin(o.keys)) && stick == o.stick &&
           reading.x == o.reading.x && reading.y == o.reading.y && reading.button0 == o.reading.button0 &&
           reading.button1 == o.reading.button1 && reading.attached == o.reading.attached;
}

bool Input::Holds() const {
    return stick || std::any_of(std::begin(keys), std::end(keys), [](uint8_t k) { return k != 0; });
}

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

void Side::PrintFigures(const host::TesterHooks* tester, double latencyMean, double latencyMax, uint64_t latencies) {
    if (!tester) return;
    const net::Traffic t = link_.Counted();
    const double seconds = std::max<double>(double(tester->RunTime()) / 1000, 0.001);
    std::printf(
        "Link: %.1f s of play; messages out %llu B (%.0f B/s), in %llu B (%.0f B/s); on the wire out %llu B "
        "(%.0f B/s, %llu packets), in %llu B (%.0f B/s, %llu packets)\n",
        seconds, (unsigned long long)t.messageBytesOut, double(t.messageBytesOut) / seconds,
        (unsigned long long)t.messageBytesIn, double(t.messageBytesIn) / seconds, (unsigned long long)t.wireBytesOut,
        double(t.wireBytesOut) / seconds, (unsigned long long)t.packetsOut, (unsigned long long)t.wireBytesIn,
        double(t.wireBytesIn) / seconds, (unsigned long long)t.packetsIn);
    if (latencies)
        std::printf(
            "Latency: the joiner's input came %.2f ms (mean), %.2f ms (max) after its step's reads were sent, "
            "over %llu steps; round trip %u ms\n",
            latencyMean, latencyMax, (unsigned long long)latencies, link_.RoundTripMs());
    std::fflush(stdout);
}

// ---- The hosting machine ----------------------------------------------------------------

Hosting::~Hosting() {
    if (gHosting == this) gHosting = nullptr;
}

bool Hosting::Start(uint16_t port, bool waitForJoiner, const std::string& header, std::string& error) {
    if (!link_.Listen(port, header, error)) return false;
    std::cout << "Hosting a two-machine game on port " << link_.ListeningPort() << "." << std::endl;
    waitForJoiner_ = waitForJoiner;
    return true;
}

bool Hosting::LinkSink::Write(const uint8_t* bytes, size_t size, std::string&) {
    link_.SendStream(bytes, size);
    return true;
}

bool Hosting::LinkSink::Flush(std::string&) {
    link_.Flush();
    return true;
}

std::string Hosting::Caption() const {
    if (link_.State() == net::Peer::Joined) return gameCaption_ + kDash + "player 2 joined";
    return gameCaption_ + kDash + "hosting on port " + std::to_string(link_.ListeningPort());
}

void Hosting::CreateWindow(const std::string& caption) {
    AwaitJoiner();
    gameCaption_ = caption;
    windowMade_ = true;
    inner_->CreateWindow(Caption());
}

void Hosting::SetCaption(const std::string& caption) {
    gameCaption_ = caption;
    inner_->SetCaption(Caption());
}

// One line on each join and on each leave or loss, and the caption to match.
void Hosting::SayWhoPlays() {
    if (link_.Joins() != joinsSaid_ && link_.State() == net::Peer::Joined) {
        joinsSaid_ = link_.Joins();
        goneSaid_ = false;
        std::cout << "Player 2 joined from " << link_.JoinerAddress() << "." << std::endl;
    } else if (!goneSaid_ && link_.State() != net::Peer::Joined) {
        goneSaid_ = true;
        if (link_.State() == net::Peer::Lost)
            std::cerr << "quibbleton: the link to the other player was lost; the game goes on on this machine"
                      << std::endl;
        else
            std::cout << "Player 2 has left; the game goes on on this machine." << std::endl;
    } else {
        return;
    }
    if (windowMade_) inner_->SetCaption(Caption());
}

// The joiner's keys that changed between two steps, as the window's key events on the host
// (Z, X, T, Backspace... act on the shared game); its Tab and player 1's keys are not its.
void Hosting::NoteKeyChanges(const Input& before, const Input& now) {
    const bool shift = (now.keys[DIK_LSHIFT] | now.keys[DIK_RSHIFT]) & kDown, ctrl = now.keys[DIK_LCONTROL] & kDown;
    for (int code = 1; code < 256; ++code) {
        if (((before.keys[code] ^ now.keys[code]) & kDown) == 0 || !JoinerActsWith(code)) continue;
        const KeyName* key = KeyByScanCode(uint8_t(code));
        if (!key) continue;
        joinerEvents_.push_back({(now.keys[code] & kDown) ? host::WindowEvent::KeyDown : host::WindowEvent::KeyUp,
                                 key->virtualKey, int16_t((shift ? 1 : 0) | (ctrl ? 2 : 0))});
    }
}

void Hosting::TakeJoinerInput() {
    net::StepInput input;
    bool got = false;
    if (link_.State() == net::Peer::Joined && lockStep_) {
        // Steps 1 and 2 have no input of the joiner's before them: nothing is held.
        // A signal to this machine ends its game however long the joiner takes.
        got = step_ > 2 && link_.WaitForInput(step_ - 2, input, inner_->tester->EndAsked);
    } else {
        // Never waiting: a joiner let in now, what it sent, others turned away.
        link_.Service(0);
        got = link_.State() == net::Peer::Joined && link_.NewestInput(input);
    }
    SayWhoPlays();
    Input next;
    if (got) next = Decode(input.bytes);
    // How long after its step's reads left this machine the joiner's input for it came.
    if (got && input.step + 64 > step_ && input.step <= step_) {
        const double ms = std::chrono::duration<double, std::milli>(input.arrived - sentAt_[input.step % 64]).count();
        latencySum_ += ms;
        latencyMax_ = std::max(latencyMax_, ms);
        ++latencies_;
    }
    const host::TesterHooks* tester = lockStep_ ? inner_->tester : nullptr;
    if (link_.State() == net::Peer::Joined || got) {
        if (tester) tester->OtherInput(!(next == joiner_), link_.State() == net::Peer::Joined && next.more);
        NoteKeyChanges(joiner_, next);
        joiner_ = next;
    } else if (joiner_.Holds()) {
        // The joiner has gone: what it held is let go at once.
        NoteKeyChanges(joiner_, Input{});
        joiner_ = Input{};
        if (tester) tester->OtherInput(true, false);
    } else if (tester) {
        tester->OtherInput(false, false);
    }
}

// The headless host's game waits for its joiner before the first of its reads that the
// joiner changes, so that both machines play every step in lock-step; giving up ends the
// game as any end does (its outputs written).
void Hosting::AwaitJoiner() {
    if (!waitForJoiner_) return;
    waitForJoiner_ = false;
    if (link_.WaitForJoiner(kJoinerWaitMs, inner_->tester->EndAsked)) return;
    // A signal ends the game as the window's close, which it hears next.
    if (inner_->tester->EndAsked()) return;
    std::cerr << "quibbleton: nobody joined the game within " << kJoinerWaitMs / 1000 << " s" << std::endl;
    end_(1);
}

void Hosting::Pump() {
    AwaitJoiner();
    link_.Flush();
    inner_->PumpEvents();
    ++step_;
    TakeJoinerInput();
    // The recording layer outside sends the stream up to this step's start as this returns
    // (on the SDL host, at most kSendEvery later).
    sentAt_[step_ % 64] = std::chrono::steady_clock::now();
}

bool Hosting::PollWindowEvent(host::WindowEvent& event) {
    AwaitJoiner();
    if (inner_->PollWindowEvent(event)) return true;
    if (joinerEvents_.empty()) return false;
    event = joinerEvents_.front();
    joinerEvents_.pop_front();
    return true;
}

void Hosting::ReadKeyboard(uint8_t keys[256]) {
    AwaitJoiner();
    inner_->ReadKeyboard(keys);
    if (!Merging()) return;
    for (const PlayerKey& key : kPlayerKeys[1]) keys[key.scanCode] = 0;
    for (int code = 1; code < 256; ++code)
        if ((joiner_.keys[code] & kDown) && JoinerActsWith(code)) keys[code] = kDown;
}

bool Hosting::AsyncKeyDown(int virtualKey) {
    AwaitJoiner();
    if (inner_->AsyncKeyDown(virtualKey)) return true;
    if (!Merging()) return false;
    for (int code = 1; code < 256; ++code) {
        if (!(joiner_.keys[code] & kDown) || !JoinerActsWith(code)) continue;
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

int Hosting::JoystickCount() { return std::max(inner_->JoystickCount(), kJoystickSlots); }

// The joiner's first joystick is player 2's: slot 1, the machine's own second joystick's
// when it has one.
void Hosting::ReadJoystick(int index, host::JoystickReading& reading) {
    AwaitJoiner();
    if (index < inner_->JoystickCount())
        inner_->ReadJoystick(index, reading);
    else
        reading = host::JoystickReading{};
    if (index == 1 && Merging() && joiner_.stick && reading.attached) {
        reading.x = joiner_.reading.x;
        reading.y = joiner_.reading.y;
        reading.button0 = joiner_.reading.button0;
        reading.button1 = joiner_.reading.button1;
    }
}

// Lock-step needs every step's reads sent before the joiner's input for it is waited for.
std::chrono::milliseconds Hosting::SendInterval() const {
    return lockStep_ ? std::chrono::milliseconds(0) : kSendEvery;
}

const host::Host& Hosting::Layer(const host::Host& inner) {
    gHosting = this;
    inner_ = &inner;
    lockStep_ = inner.tester != nullptr;
    table_ = inner;
    table_.PumpEvents = [] { gHosting->Pump(); };
    table_.PollWindowEvent = [](host::WindowEvent& event) { return gHosting->PollWindowEvent(event); };
    table_.ReadKeyboard = [](uint8_t keys[256]) { gHosting->ReadKeyboard(keys); };
    table_.AsyncKeyDown = [](int virtualKey) { return gHosting->AsyncKeyDown(virtualKey); };
    table_.JoystickCount = [] { return gHosting->JoystickCount(); };
    table_.ReadJoystick = [](int index, host::JoystickReading& reading) { gHosting->ReadJoystick(index, reading); };
    table_.CreateWindow = [](const std::string& caption) { gHosting->CreateWindow(caption); };
    table_.SetCaption = [](const std::string& caption) { gHosting->SetCaption(caption); };
    return table_;
}

void Hosting::FrameShown(int64_t frame, uint64_t (*worldHash)()) {
    if (frame % kHashEvery == 0) link_.SendHash(frame, worldHash());
}

void Hosting::End(int) {
    link_.Flush();
    PrintFigures(inner_ ? inner_->tester : nullptr, latencies_ ? latencySum_ / double(latencies_) : 0, latencyMax_,
                 latencies_);
    link_.Leave();
}

// ---- The joining machine -----------------------------------------------------------------

Joining::~Joining() {
    if (gJoining == this) gJoining = nullptr;
}

bool Joining::Start(const std::string& address, uint16_t port, const std::string& header, std::string& error) {
    where_ = address + ":" + std::to_string(port);
    return link_.Join(address, port, header, error);
}

void Joining::Stop(int status) {
    leftByUs_ = true;
    end_(status);
    std::abort();  // the program's end does not return
}

void Joining::LeaveOnRequest() {
    const host::Host& local = *local_;
    if (!local.tester) {
        local.PumpEvents();
        // Reading this machine's clock tells its host that the game is not idly waiting on
        // the window (its waits are on the stream), so finding no event does not wait for one.
        local.TickCount();
    }
    bool leave = false;
    for (host::WindowEvent event; local.PollWindowEvent(event);)
        if (event.kind == host::WindowEvent::Close ||
            (event.kind == host::WindowEvent::KeyDown && event.keyCode == VK_TAB))
            leave = true;
    if (leave) Stop(0);
}

long Joining::LinkSource::Read(uint8_t* bytes, size_t size, std::string&) {
    while (buffer_.size() == at_) {
        buffer_.clear();
        at_ = 0;
        if (!side_.link_.ReceiveStream(buffer_, 50)) {
            if (!buffer_.empty()) break;
            if (side_.link_.State() == net::Peer::Lost) {
                side_.local_->ShowMessageBox(kBoxCaption, kLinkLost);
                side_.Stop(1);
            }
            return 0;
        }
        if (buffer_.empty() && side_.local_) side_.LeaveOnRequest();
    }
    std::string problem;
    if (side_.record_ && at_ == 0 && !side_.record_->Write(buffer_.data(), buffer_.size(), problem)) {
        // The game goes on; the run's end reports the recording it could not write.
        std::cerr << "quibbleton: " << problem << "\n";
        side_.record_ = nullptr;
    }
    const size_t n = std::min(size, buffer_.size() - at_);
    std::memcpy(bytes, buffer_.data() + at_, n);
    at_ += n;
    return long(n);
}

// This machine's own input, read once a step and sent as that step's. A tester's script
// runs on the replayed clock: its run time is the host's.
void Joining::Pump() {
    replay_->PumpEvents();
    ++step_;
    const host::Host& local = *local_;
    if (local.tester) local.tester->AdvanceTo(recording::ReplayRunTime());
    // The window's own events on this machine: Tab or closing it leaves the game.
    LeaveOnRequest();
    Input input;
    input.more = !local.tester || local.tester->ScriptLeft();
    local.ReadKeyboard(input.keys);
    if (input.keys[DIK_TAB] & kDown) Stop(0);
    if (local.JoystickCount() > 0) {
        input.stick = true;
        local.ReadJoystick(0, input.reading);
    }
    const std::vector<uint8_t> bytes = Encode(input);
    link_.SendInput(step_, bytes.data(), bytes.size());
    link_.Flush();
}

// A game this machine ended itself is not the host's whole recording: the replay is not
// asked to check that the stream ended there.
void Joining::Close() {
    if (leftByUs_)
        local_->Close();
    else
        replay_->Close();
}

void Joining::CreateWindow(const std::string& caption) { replay_->CreateWindow(caption + kDash + "joined " + where_); }
void Joining::SetCaption(const std::string& caption) { replay_->SetCaption(caption + kDash + "joined " + where_); }

const host::Host& Joining::Layer(const host::Host& replay, const host::Host& local) {
    gJoining = this;
    replay_ = &replay;
    local_ = &local;
    table_ = replay;
    table_.PumpEvents = [] { gJoining->Pump(); };
    table_.Close = [] { gJoining->Close(); };
    table_.CreateWindow = [](const std::string& caption) { gJoining->CreateWindow(caption); };
    table_.SetCaption = [](const std::string& caption) { gJoining->SetCaption(caption); };
    return table_;
}

void Joining::FrameShown(int64_t frame, uint64_t (*worldHash)()) {
    if (frame % kHashEvery != 0) return;
    // The host's hash of this frame went out before the reads of the frame did, so it is
    // here unless the host has gone.
    uint64_t theirs = 0;
    while (!link_.HashAt(frame, theirs)) {
        if (link_.State() != net::Peer::Joined) return;
        link_.Service(10);
        LeaveOnRequest();
    }
    if (theirs != worldHash()) {
        local_->ShowMessageBox(kBoxCaption, NoLongerMatch(frame));
        Stop(1);
    }
}

void Joining::End(int status) {
    PrintFigures(local_ ? local_->tester : nullptr, 0, 0, 0);
    if (status == 0 && !leftByUs_ && local_) local_->ShowMessageBox(kBoxCaption, kOtherLeft);
    link_.Leave();
}

}  // namespace netgame
