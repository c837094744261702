// SPDX-License-Identifier: GPL-3.0-or-later
// The two-machine game on top of the link (link.h) and the recording's stream
// (recording.h). The hosting machine runs its game as a one-machine game behind a layer
// that merges the joining machine's keys and joystick into its snapshots as player 2's;
// what its game reads is recorded into the link. The joining machine replays that stream
// as it arrives and sends its own keys at every step.
//
// A step is one turn of the game's event processing (each DoEvents: once a frame in play,
// once a turn in a pause or the statistics wait). On the headless host the pair is in
// lock-step: the host's step N takes the joiner's input of its step N - 2, waiting for it,
// so the same two scripts give the same game every time. On the SDL host the host never
// waits: it takes the newest input it has.
//
// The program makes one of the two sides and owns it; the side reaches the machine only
// through the host tables it is handed (a headless host's script and run time through its
// tester hooks), and ends the game only through the `end` it is handed.
#pragma once

#include "host.h"
#include "link.h"
#include "recording.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace netgame {

// The caption of the two-machine game's message boxes.
constexpr const char* kBoxCaption = "Quibbleton! 2";

// The exact messages of a two-machine game's ends.
constexpr const char* kOtherLeft = "The other player has left.";
constexpr const char* kLinkLost = "The link to the other player was lost (nothing heard for 5 s).";
std::string NoLongerMatch(int64_t frame);  // "The games no longer match (frame N)."

// How the program ends the game on this machine with a status (it does not return).
using EndGame = void (*)(int status);

// One step's input of the joining machine: its keys (bit 7 of a scan code's byte: down)
// and its first joystick.
struct Input {
    uint8_t keys[256] = {};
    bool stick = false;
    host::JoystickReading reading;
    bool more = true;  // the machine may still give other input (a headless one: its script has some)

    bool operator==(const Input& o) const;
    bool Holds() const;  // any key down or a joystick reported
};
// One step's input on the wire, and back: whatever the bytes, the result is some input.
std::vector<uint8_t> Encode(const Input& input);
Input Decode(const std::vector<uint8_t>& bytes);

// What both sides share: the link and the end of the game on this machine.
class Side {
public:
    virtual ~Side() = default;
    // After the frame loop's `frame`-th flip: every 60 frames the world is hashed (by
    // `worldHash`, on those frames only); the host sends its hash, the joiner compares and
    // stops at once on a mismatch.
    virtual void FrameShown(int64_t frame, uint64_t (*worldHash)()) = 0;
    // The game has ended on this machine with `status`: says goodbye, and on the joining
    // machine says why the game ended when it was the host's doing.
    virtual void End(int status) = 0;
    net::Link& Link() { return link_; }

protected:
    // The link's figures on standard output, for testers and the benchmarks (a machine
    // whose host has a tester's run time only).
    void PrintFigures(const host::TesterHooks* tester, double latencyMean, double latencyMax, uint64_t latencies);

    net::Link link_;
};

// ---- The hosting machine ----

class Hosting : public Side {
public:
    explicit Hosting(EndGame end) : end_(end) {}
    ~Hosting() override;
    // Listens for the joiner on `port` (before the game starts); false with a message when
    // it cannot host. With `waitForJoiner` (the headless host) the game waits for one before
    // its first step, for at most 30 s, and ends with status 1 when nobody came.
    bool Start(uint16_t port, bool waitForJoiner, const std::string& header, std::string& error);
    // The layer between the recording layer and the machine's host `inner`; lock-step on a
    // host with a tester's script.
    const host::Host& Layer(const host::Host& inner);
    // Where the recording's bytes go to reach the joiner, and how often the recording layer
    // around this one flushes them into the link (once Layer has been made).
    recording::Sink& Sink() { return sink_; }
    std::chrono::milliseconds SendInterval() const;

    void FrameShown(int64_t frame, uint64_t (*worldHash)()) override;
    void End(int status) override;

    // The layer's entries (the host table's functions reach the one hosting side).
    void Pump();
    bool PollWindowEvent(host::WindowEvent& event);
    void ReadKeyboard(uint8_t keys[256]);
    bool AsyncKeyDown(int virtualKey);
    int JoystickCount();
    void ReadJoystick(int index, host::JoystickReading& reading);
    void CreateWindow(const std::string& caption);
    void SetCaption(const std::string& caption);

private:
    class LinkSink : public recording::Sink {
    public:
        explicit LinkSink(net::Link& link) : link_(link) {}
        bool Write(const uint8_t* bytes, size_t size, std::string& error) override;
        bool Flush(std::string& error) override;

    private:
        net::Link& link_;
    };

    void AwaitJoiner();
    void TakeJoinerInput();
    void NoteKeyChanges(const Input& before, const Input& now);
    void SayWhoPlays();
    bool Merging() const { return link_.State() == net::Peer::Joined; }
    std::string Caption() const;

    EndGame end_;
    LinkSink sink_{link_};
    const host::Host* inner_ = nullptr;
    host::Host table_{};
    bool lockStep_ = false;
    bool waitForJoiner_ = false;
    uint32_t step_ = 0;
    Input joiner_;  // the joiner's input in force this step (nothing held until it comes)
    std::deque<host::WindowEvent> joinerEvents_;
    int joinsSaid_ = 0;
    bool goneSaid_ = true;
    std::string gameCaption_;
    bool windowMade_ = false;
    // When each of the last steps' reads went out, for the input's latency.
    std::chrono::steady_clock::time_point sentAt_[64];
    double latencySum_ = 0, latencyMax_ = 0;
    uint64_t latencies_ = 0;
};

// ---- The joining machine ----

class Joining : public Side {
public:
    explicit Joining(EndGame end) : end_(end) {}
    ~Joining() override;
    // Connects and is let in (before the game starts); false with a message for the player.
    bool Start(const std::string& address, uint16_t port, const std::string& header, std::string& error);
    // Where the replay's bytes come from: the link, blocking until they come.
    recording::Source& Source() { return source_; }
    // The stream is written into `sink` too as it comes (--record): the host's recording
    // of the game, whole when the host ended it, as far as it came when this machine did.
    void RecordInto(recording::Sink& sink) { record_ = &sink; }
    // The layer around the replay host: at every step it reads this machine's own input
    // from `local` (the machine's host: its keyboard, joystick, or a tester's script) and
    // sends it.
    const host::Host& Layer(const host::Host& replay, const host::Host& local);

    void FrameShown(int64_t frame, uint64_t (*worldHash)()) override;
    void End(int status) override;

    void Pump();
    void Close();
    void CreateWindow(const std::string& caption);
    void SetCaption(const std::string& caption);

private:
    class LinkSource : public recording::Source {
    public:
        explicit LinkSource(Joining& side) : side_(side) {}
        long Read(uint8_t* bytes, size_t size, std::string& error) override;

    private:
        Joining& side_;
        std::vector<uint8_t> buffer_;
        size_t at_ = 0;
    };

    // Tab or the window's close on this machine, between two steps or while waiting on
    // the host: this machine leaves the game.
    void LeaveOnRequest();
    [[noreturn]] void Stop(int status);

    EndGame end_;
    LinkSource source_{*this};
    const host::Host* replay_ = nullptr;
    const host::Host* local_ = nullptr;
    host::Host table_{};
    std::string where_;
    recording::Sink* record_ = nullptr;
    uint32_t step_ = 0;
    bool leftByUs_ = false;
};

}  // namespace netgame
