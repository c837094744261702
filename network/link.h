// SPDX-License-Identifier: GPL-3.0-or-later
// The link between the two machines of a two-machine game, over ENet (reliable, ordered,
// over UDP, with its own keep-alive). The hosting machine listens and takes one joining
// machine; the joining machine connects, and each says what game it runs (the recording's
// header: its format, the game's version, the data files' hash), which must be the same
// on both. Then the host sends everything its game reads (the stream) and a hash of the
// world every 60 frames, and the joiner sends the input it read at each step.
//
// Nothing that arrives is trusted: a packet that is not a message of the link, a message
// out of turn or from a machine that is not the joined one is dropped; a second joiner is
// refused; a link that hears nothing for kLinkTimeoutMs is lost.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

constexpr uint16_t kDefaultPort = 7410;
constexpr uint32_t kLinkTimeoutMs = 5000;     // no packet for this long: the link is lost
constexpr uint32_t kConnectTimeoutMs = 3000;  // a joiner that is not let in by then gives up
constexpr size_t kLongestMessage = 1 << 16;   // anything longer is not a message of the link

// What the other machine is, as far as this one knows.
enum class Peer {
    None,    // nobody has joined (yet)
    Joined,  // the other machine is in the game
    Left,    // it said goodbye (its player pressed Tab)
    Lost,    // nothing heard from it for kLinkTimeoutMs
};

// The input a joining machine read at one step, as bytes of its own encoding.
struct StepInput {
    uint32_t step = 0;
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point arrived;  // when this machine had it
};

// ---- The hosting machine ----

// Listens on `port` (0: one the system chooses) on every address. `header` is this
// machine's recording header: a joiner whose header differs is refused.
bool Listen(uint16_t port, const std::string& header, std::string& error);
// The port listened on.
uint16_t ListeningPort();

// Handles everything that has arrived, waiting up to `waitMs` for the first of it.
void Service(uint32_t waitMs);

// Waits up to `timeoutMs` for a joiner to be let in; true once one is.
bool WaitForJoiner(uint32_t timeoutMs);

// The joiner's input for `step`, waiting for it while the joiner is still in the game.
// False when the joiner has gone (left or lost) before it came.
bool WaitForInput(uint32_t step, StepInput& input);
// The newest input received so far, without waiting; false when none has come.
bool NewestInput(StepInput& input);

// Bytes of the stream, and the world's hash after a frame; both go to the joiner in the
// order they are sent, and nowhere while nobody has joined.
void SendStream(const uint8_t* bytes, size_t size);
void SendHash(int64_t frame, uint64_t hash);
// Sends what has been queued now rather than at the next Service.
void Flush();

// ---- The joining machine ----

// Connects to `address`:`port` and asks to join with `header`; waits for the host's answer
// for at most kConnectTimeoutMs. False with a message for the player when nobody answers,
// or the host refuses (another game, another player already joined).
bool Join(const std::string& address, uint16_t port, const std::string& header, std::string& error);

// Stream bytes received so far (appended to `bytes`), waiting up to `waitMs` when none has
// come. Returns false once no more can come: the host has left or the link is lost (see
// State). The hashes received with them are kept for HashAt.
bool ReceiveStream(std::vector<uint8_t>& bytes, uint32_t waitMs);
// The host's world hash after `frame`, when it has arrived.
bool HashAt(int64_t frame, uint64_t& hash);
void SendInput(uint32_t step, const uint8_t* bytes, size_t size);

// ---- Both ----

Peer State();
// Bytes sent and received in messages of the link (payloads, before ENet's own headers),
// and the same on the wire as ENet counts it (UDP payloads, headers included).
struct Traffic {
    uint64_t messageBytesOut = 0, messageBytesIn = 0;
    uint64_t wireBytesOut = 0, wireBytesIn = 0;
    uint64_t packetsOut = 0, packetsIn = 0;
};
Traffic Counted();
// The round-trip time ENet measures to the other machine, in ms (0 when none).
uint32_t RoundTripMs();

// Says goodbye to the other machine (it sees Peer::Left) and closes the link.
void Leave();

}  // namespace net
