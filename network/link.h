// SPDX-License-Identifier: GPL-3.0-or-later
// The link between the two machines of a two-machine game, over ENet (reliable, ordered,
// over UDP). The hosting machine listens and takes one joining machine at a time; the
// joining machine connects, and each says what game it runs (the recording's header: its
// format, the game's version, the data files' hash), which must be the same on both. Then
// the host sends everything its game reads (the stream) and a hash of the world every 60
// frames, and the joiner sends the input it read at each step.
//
// Whether the link holds is the link's own rule, not ENet's: each machine sends something
// at least every kAliveEveryMs, and a machine that has heard nothing from the other for
// kLinkTimeoutMs by its own clock counts the link as lost, whatever state ENet's peer is
// in. ENet's own timeout comes later than that, and its retransmission waits at most
// kMostResendMs, so a link that comes back within the limit carries on at once.
//
// Nothing that arrives is trusted: a packet that is not a message of the link, a message
// out of turn or from a machine that is not the joined one is dropped; a second joiner is
// refused while one plays; after a joiner has gone, another may take its place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace net {

constexpr uint16_t kDefaultPort = 7410;
constexpr uint32_t kLinkTimeoutMs = 5000;     // nothing heard for this long: the link is lost
constexpr uint32_t kAliveEveryMs = 250;       // each machine sends something at least this often
constexpr uint32_t kMostResendMs = 200;       // the longest ENet waits before sending again what is unacknowledged
constexpr uint32_t kEnetTimeoutMs = 10000;    // ENet's own timeout, which the link's rule comes before
constexpr uint32_t kConnectTimeoutMs = 3000;  // a joiner that is not let in by then gives up
constexpr uint32_t kLeaveWaitMs = 700;        // the longest a goodbye waits to be acknowledged
constexpr size_t kLongestMessage = 1 << 16;   // anything longer is not a message of the link
constexpr size_t kMostQueued = 4096;          // the joiner's inputs, the host's hashes, waiting

using Clock = std::chrono::steady_clock;

// What the other machine is, as far as this one knows.
enum class Peer {
    None,    // nobody has joined (yet, or again)
    Joined,  // the other machine is in the game
    Left,    // it said goodbye (its player pressed Tab)
    Lost,    // nothing heard from it for kLinkTimeoutMs
};

// The input a joining machine read at one step, as bytes of its own encoding.
struct StepInput {
    uint32_t step = 0;
    std::vector<uint8_t> bytes;
    Clock::time_point arrived;  // when this machine had it
};

// Bytes sent and received in messages of the link (payloads, before ENet's own headers),
// and the same on the wire as ENet counts it (UDP payloads, headers included).
struct Traffic {
    uint64_t messageBytesOut = 0, messageBytesIn = 0;
    uint64_t wireBytesOut = 0, wireBytesIn = 0;
    uint64_t packetsOut = 0, packetsIn = 0;
};

class Link {
public:
    // `now` is the machine's clock, which the link's rule counts by.
    explicit Link(Clock::time_point (*now)() = Clock::now);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // ---- The hosting machine ----

    // Listens on `port` (0: one the system chooses) on every address. `header` is this
    // machine's recording header: a joiner whose header differs is refused.
    bool Listen(uint16_t port, const std::string& header, std::string& error);
    uint16_t ListeningPort() const;

    // Waits up to `timeoutMs` for a joiner to be let in, unless `stop` says to give up; true
    // once one is.
    bool WaitForJoiner(uint32_t timeoutMs, bool (*stop)() = nullptr);
    // The joiner's input for `step`, waiting for it while the joiner is still in the game
    // and `stop` (when given) does not say to give up. False when the joiner has gone (left
    // or lost) before it came, or the wait gave up.
    bool WaitForInput(uint32_t step, StepInput& input, bool (*stop)() = nullptr);
    // The newest input received so far, without waiting; false when none has come.
    bool NewestInput(StepInput& input);

    // Bytes of the stream, and the world's hash after a frame; both go to the joiner in the
    // order they are sent. Everything is kept for a joiner that comes later.
    void SendStream(const uint8_t* bytes, size_t size);
    void SendHash(int64_t frame, uint64_t hash);
    // The joiner's address, once one has been let in ("127.0.0.1:50123").
    const std::string& JoinerAddress() const { return joinerAddress_; }
    // How many joiners have been let in so far: a new one is a new count.
    int Joins() const { return joins_; }

    // ---- The joining machine ----

    // Connects to `address`:`port` and asks to join with `header`; Answer then says how it
    // went, as Service brings the host's answer. False with a message when the address is
    // no machine's or no socket can be had.
    bool Connect(const std::string& address, uint16_t port, const std::string& header, std::string& error);
    enum class Answer { Waiting, Welcomed, Refused };
    Answer Answered() const;
    const std::string& Refusal() const { return refusal_; }
    // Connect, then the answer within kConnectTimeoutMs: false with a message for the player
    // when nobody answers or the host refuses (another game, another player playing).
    bool Join(const std::string& address, uint16_t port, const std::string& header, std::string& error);

    // Stream bytes received so far (appended to `bytes`), waiting up to `waitMs` when none
    // has come. Returns false once no more can come: the host has left or the link is lost
    // (see State). The hashes received with them are kept for HashAt.
    bool ReceiveStream(std::vector<uint8_t>& bytes, uint32_t waitMs);
    // The host's world hash after `frame`, when it has arrived.
    bool HashAt(int64_t frame, uint64_t& hash);
    void SendInput(uint32_t step, const uint8_t* bytes, size_t size);

    // ---- Both ----

    // Handles everything that has arrived, waiting up to `waitMs` for the first of it, then
    // applies the link's rule: says it is alive when it has been quiet, and counts the
    // other machine as lost when it has been silent too long.
    void Service(uint32_t waitMs);
    // Sends what has been queued now rather than at the next Service.
    void Flush();
    Peer State() const { return state_; }
    Traffic Counted() const { return traffic_; }
    // The round-trip time ENet measures to the other machine, in ms (0 when none).
    uint32_t RoundTripMs() const;
    // Says goodbye to the other machine (it sees Peer::Left), waits at most kLeaveWaitMs for
    // it to hear, and closes the link.
    void Leave();

private:
    struct Pending {
        _ENetPeer* peer = nullptr;
        Clock::time_point since;
    };

    void Send(_ENetPeer* peer, uint8_t kind, const uint8_t* bytes, size_t size);
    void SendText(_ENetPeer* peer, uint8_t kind, const std::string& text);
    void SendHashTo(_ENetPeer* peer, int64_t frame, uint64_t hash);
    void TurnAway(_ENetPeer* peer, const std::string& why);
    void LetIn(_ENetPeer* peer);
    void Handle(const _ENetEvent& event);
    void HostReceived(_ENetPeer* peer, const uint8_t* data, size_t size);
    void JoinerReceived(const uint8_t* data, size_t size);
    void ApplyRule();
    void TakeInputs();

    Clock::time_point (*now_)();
    _ENetHost* link_ = nullptr;
    _ENetPeer* other_ = nullptr;  // the joined machine (host side) or the host (joiner side)
    bool hosting_ = false;
    Peer state_ = Peer::None;
    std::string header_;
    std::vector<Pending> pending_;  // connected to the host but not yet let in
    Traffic traffic_;
    Clock::time_point heard_, said_;  // when the other machine last sent, and this one

    // Host side: everything sent so far, for a joiner that comes while the game is on.
    std::vector<uint8_t> streamSent_;
    std::vector<std::pair<int64_t, uint64_t>> hashesSent_;
    std::deque<StepInput> inputs_;
    StepInput newest_;
    bool haveNewest_ = false;
    bool haveInputs_ = false;
    uint32_t lastStep_ = 0;
    std::string joinerAddress_;
    int joins_ = 0;

    // Joiner side.
    std::vector<uint8_t> streamIn_;
    std::map<int64_t, uint64_t> hashesIn_;
    bool welcomed_ = false;
    bool helloSent_ = false;
    std::string refusal_;
};

}  // namespace net
