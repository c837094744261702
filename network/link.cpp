// SPDX-License-Identifier: GPL-3.0-or-later
// The two machines' link over ENet: one channel, every message reliable and in order, one
// message a packet, its first byte saying what it is.
#include "link.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>

namespace {

enum Kind : uint8_t {
    kHello = 'H',    // joiner -> host: the joiner's recording header
    kWelcome = 'W',  // host -> joiner: let in
    kRefused = 'R',  // host -> joiner: not let in, and why (text)
    kStream = 'S',   // host -> joiner: stream bytes
    kHash = 'X',     // host -> joiner: frame (8 bytes) and world hash (8 bytes)
    kInput = 'I',    // joiner -> host: step (4 bytes) and that step's input
    kBye = 'B',      // host -> joiner: the game has ended here, nothing more will come
};

// The data of a disconnection: the other machine left on purpose (anything else, such as
// ENet's own timeout, is a lost link).
constexpr uint32_t kGoodbye = 0x6279;
constexpr uint32_t kTurnedAway = 0x7277;
constexpr size_t kPeerSlots = 4;  // the joiner and a few it turns away
constexpr size_t kMostQueuedInputs = 4096;
constexpr size_t kBacklogChunk = 16384;

using Clock = std::chrono::steady_clock;

struct Pending {
    ENetPeer* peer = nullptr;
    Clock::time_point since;
};

bool gStarted = false;
ENetHost* gLink = nullptr;
ENetPeer* gOther = nullptr;  // the joined machine (host side) or the host (joiner side)
bool gHosting = false;
net::Peer gState = net::Peer::None;
bool gEverJoined = false;
std::string gHeader;
std::vector<Pending> gPending;  // connected to the host but not yet let in
net::Traffic gTraffic;

// Host side: everything sent so far, for a joiner that comes while the game is on.
std::vector<uint8_t> gStreamSent;
std::vector<std::pair<int64_t, uint64_t>> gHashesSent;
std::deque<net::StepInput> gInputs;
net::StepInput gNewest;
bool gHaveNewest = false;
bool gHaveInputs = false;
uint32_t gLastStep = 0;

// Joiner side.
std::vector<uint8_t> gStreamIn;
std::map<int64_t, uint64_t> gHashesIn;
bool gWelcomed = false;
std::string gRefusal;

bool Start(std::string& error) {
    if (!gStarted && enet_initialize() != 0) return error = "the network cannot be used (ENet did not start)", false;
    gStarted = true;
    return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint64_t GetLE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

void Send(ENetPeer* peer, Kind kind, const uint8_t* bytes, size_t size) {
    if (!peer) return;
    ENetPacket* packet = enet_packet_create(nullptr, size + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return;
    packet->data[0] = kind;
    if (size) std::memcpy(packet->data + 1, bytes, size);
    gTraffic.messageBytesOut += size + 1;
    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

void SendText(ENetPeer* peer, Kind kind, const std::string& text) {
    Send(peer, kind, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void TurnAway(ENetPeer* peer, const std::string& why) {
    SendText(peer, kRefused, why);
    enet_peer_disconnect_later(peer, kTurnedAway);
}

// What a peer can make this machine hold is bounded: one message at most kLongestMessage,
// and a few MiB received and not yet handled.
void Bound(ENetHost* link) {
    link->maximumPacketSize = net::kLongestMessage + 1;
    link->maximumWaitingData = 4u << 20;
}

void SetTimeouts(ENetPeer* peer) { enet_peer_timeout(peer, 0, net::kLinkTimeoutMs, net::kLinkTimeoutMs); }

void SendHashTo(ENetPeer* peer, int64_t frame, uint64_t hash) {
    std::vector<uint8_t> body;
    PutU64(body, uint64_t(frame));
    PutU64(body, hash);
    Send(peer, kHash, body.data(), body.size());
}

// A joiner let in mid-game gets everything sent so far first: the hashes, then the stream.
void LetIn(ENetPeer* peer) {
    gOther = peer;
    gState = net::Peer::Joined;
    gEverJoined = true;
    Send(peer, kWelcome, nullptr, 0);
    for (const auto& [frame, hash] : gHashesSent) SendHashTo(peer, frame, hash);
    for (size_t at = 0; at < gStreamSent.size(); at += kBacklogChunk)
        Send(peer, kStream, gStreamSent.data() + at, std::min(kBacklogChunk, gStreamSent.size() - at));
    // Only one machine ever joins: what it was sent is not kept any longer.
    std::vector<uint8_t>().swap(gStreamSent);
    std::vector<std::pair<int64_t, uint64_t>>().swap(gHashesSent);
}

void HostReceived(ENetPeer* peer, const uint8_t* data, size_t size) {
    if (peer == gOther) {
        // Inputs come in step order; anything else from the joiner is dropped.
        if (size < 5 || data[0] != kInput || size > net::kLongestMessage) return;
        const uint32_t step = uint32_t(GetLE(data + 1, 4));
        if (gHaveInputs && step <= gLastStep) return;
        if (gInputs.size() >= kMostQueuedInputs) return;
        gHaveInputs = true;
        gLastStep = step;
        gInputs.push_back({step, std::vector<uint8_t>(data + 5, data + size), Clock::now()});
        return;
    }
    const auto pending =
        std::find_if(gPending.begin(), gPending.end(), [&](const Pending& p) { return p.peer == peer; });
    if (pending == gPending.end() || size < 1 || data[0] != kHello) return;
    gPending.erase(pending);
    const std::string header(reinterpret_cast<const char*>(data + 1), size - 1);
    if (gOther || gEverJoined)
        TurnAway(peer, "Another player has already joined this game.");
    else if (header != gHeader)
        TurnAway(peer,
                 "The two machines do not run the same game: another version, or other data files "
                 "(pictures, sounds, Donuts.bin, the font).");
    else
        LetIn(peer);
}

void JoinerReceived(const uint8_t* data, size_t size) {
    if (size < 1) return;
    switch (data[0]) {
        case kWelcome:
            gWelcomed = true;
            gState = net::Peer::Joined;
            break;
        case kRefused:
            if (!gWelcomed) gRefusal.assign(reinterpret_cast<const char*>(data + 1), std::min<size_t>(size - 1, 500));
            break;
        case kStream:
            if (gWelcomed) gStreamIn.insert(gStreamIn.end(), data + 1, data + size);
            break;
        case kHash:
            if (gWelcomed && size == 17 && gHashesIn.size() < kMostQueuedInputs)
                gHashesIn[int64_t(GetLE(data + 1, 8))] = GetLE(data + 9, 8);
            break;
        case kBye:
            // Everything the host sent came before this: the link can close.
            if (gWelcomed && gOther) {
                gState = net::Peer::Left;
                enet_peer_disconnect_later(gOther, kGoodbye);
            }
            break;
        default:
            break;
    }
}

void Handle(const ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            SetTimeouts(event.peer);
            if (gHosting) {
                if (gOther || gEverJoined)
                    TurnAway(event.peer, "Another player has already joined this game.");
                else
                    gPending.push_back({event.peer, Clock::now()});
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            gTraffic.messageBytesIn += event.packet->dataLength;
            if (event.packet->dataLength <= net::kLongestMessage) {
                if (gHosting)
                    HostReceived(event.peer, event.packet->data, event.packet->dataLength);
                else if (event.peer == gOther)
                    JoinerReceived(event.packet->data, event.packet->dataLength);
            }
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer == gOther) {
                if (gState != net::Peer::Left) gState = event.data == kGoodbye ? net::Peer::Left : net::Peer::Lost;
                gOther = nullptr;
            }
            gPending.erase(std::remove_if(gPending.begin(), gPending.end(),
                                          [&](const Pending& p) { return p.peer == event.peer; }),
                           gPending.end());
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

void ServiceFor(uint32_t waitMs) {
    if (!gLink) return;
    ENetEvent event;
    int got = enet_host_service(gLink, &event, waitMs);
    while (got > 0) {
        Handle(event);
        got = enet_host_service(gLink, &event, 0);
    }
    // A machine that connects but never says which game it runs is not kept waiting for.
    const auto now = Clock::now();
    std::erase_if(gPending, [&](const Pending& p) {
        if (now - p.since <= std::chrono::milliseconds(net::kLinkTimeoutMs)) return false;
        enet_peer_disconnect(p.peer, kTurnedAway);
        return true;
    });
    gTraffic.wireBytesOut = gLink->totalSentData;
    gTraffic.wireBytesIn = gLink->totalReceivedData;
    gTraffic.packetsOut = gLink->totalSentPackets;
    gTraffic.packetsIn = gLink->totalReceivedPackets;
}

uint32_t MsSince(Clock::time_point start) {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

namespace net {

bool Listen(uint16_t port, const std::string& header, std::string& error) {
    if (!Start(error)) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    gLink = enet_host_create(&address, kPeerSlots, 1, 0, 0);
    if (!gLink) return error = "cannot host a game on port " + std::to_string(port) + ": the port is in use", false;
    Bound(gLink);
    gHosting = true;
    gHeader = header;
    return true;
}

uint16_t ListeningPort() {
    ENetAddress address{};
    if (!gLink || enet_socket_get_address(gLink->socket, &address) != 0) return 0;
    return address.port;
}

void Service(uint32_t waitMs) { ServiceFor(waitMs); }

bool WaitForJoiner(uint32_t timeoutMs) {
    const auto start = Clock::now();
    while (gState != Peer::Joined) {
        const uint32_t waited = MsSince(start);
        if (waited >= timeoutMs) return false;
        ServiceFor(std::min<uint32_t>(timeoutMs - waited, 50));
    }
    return true;
}

bool WaitForInput(uint32_t step, StepInput& input) {
    for (;;) {
        while (!gInputs.empty() && gInputs.front().step <= step) {
            gNewest = std::move(gInputs.front());
            gHaveNewest = true;
            gInputs.pop_front();
        }
        // A step the joiner never sent (it cannot skip one) is played with its last input.
        if (gHaveNewest && (gNewest.step == step || !gInputs.empty())) {
            input = gNewest;
            return true;
        }
        if (gState != Peer::Joined) return false;
        ServiceFor(5);
    }
}

bool NewestInput(StepInput& input) {
    while (!gInputs.empty()) {
        gNewest = std::move(gInputs.front());
        gHaveNewest = true;
        gInputs.pop_front();
    }
    if (gHaveNewest) input = gNewest;
    return gHaveNewest;
}

void SendStream(const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    if (!gEverJoined) gStreamSent.insert(gStreamSent.end(), bytes, bytes + size);
    for (size_t at = 0; at < size; at += kBacklogChunk)
        Send(gOther, kStream, bytes + at, std::min(kBacklogChunk, size - at));
}

void SendHash(int64_t frame, uint64_t hash) {
    if (!gEverJoined) gHashesSent.emplace_back(frame, hash);
    SendHashTo(gOther, frame, hash);
}

void Flush() {
    if (gLink) enet_host_flush(gLink);
}

bool Join(const std::string& address, uint16_t port, const std::string& header, std::string& error) {
    if (!Start(error)) return false;
    const std::string where = address + ":" + std::to_string(port);
    ENetAddress target{};
    if (enet_address_set_host(&target, address.c_str()) != 0)
        return error = "Cannot join a game at " + where + ": no such machine.", false;
    target.port = port;
    gLink = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!gLink) return error = "the network cannot be used (no socket)", false;
    Bound(gLink);
    gOther = enet_host_connect(gLink, &target, 1, 0);
    if (!gOther) return error = "the network cannot be used (no connection)", false;
    SetTimeouts(gOther);
    const auto start = Clock::now();
    bool hello = false;
    while (!gWelcomed && gRefusal.empty() && gOther) {
        if (MsSince(start) >= kConnectTimeoutMs) break;
        ServiceFor(20);
        if (!hello && gOther && gOther->state == ENET_PEER_STATE_CONNECTED) {
            SendText(gOther, kHello, header);
            hello = true;
        }
    }
    if (gWelcomed) return true;
    if (!gRefusal.empty()) return error = "Cannot join the game at " + where + ": " + gRefusal, false;
    return error = "Cannot join a game at " + where + ": nobody is hosting one there.", false;
}

bool ReceiveStream(std::vector<uint8_t>& bytes, uint32_t waitMs) {
    if (gStreamIn.empty() && gState == Peer::Joined) ServiceFor(waitMs);
    bytes.insert(bytes.end(), gStreamIn.begin(), gStreamIn.end());
    const bool any = !gStreamIn.empty();
    gStreamIn.clear();
    return any || gState == Peer::Joined;
}

bool HashAt(int64_t frame, uint64_t& hash) {
    const auto found = gHashesIn.find(frame);
    if (found == gHashesIn.end()) return false;
    hash = found->second;
    gHashesIn.erase(gHashesIn.begin(), std::next(found));
    return true;
}

void SendInput(uint32_t step, const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> body;
    PutU32(body, step);
    body.insert(body.end(), bytes, bytes + size);
    Send(gOther, kInput, body.data(), body.size());
}

Peer State() { return gState; }

Traffic Counted() { return gTraffic; }

uint32_t RoundTripMs() { return gOther ? gOther->roundTripTime : 0; }

void Leave() {
    if (!gLink) return;
    if (gOther) {
        // The host's goodbye is a message after everything it sent, since ENet's own drops
        // what has not been delivered; the joiner closes the link once it has it. A joiner
        // just goes.
        if (gHosting)
            Send(gOther, kBye, nullptr, 0);
        else
            enet_peer_disconnect_later(gOther, kGoodbye);
        const auto start = Clock::now();
        ENetEvent event;
        for (int got = 0;
             gOther && MsSince(start) < kLinkTimeoutMs && (got = enet_host_service(gLink, &event, 20)) >= 0;) {
            if (got == 0) continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == gOther) gOther = nullptr;
        }
        gOther = nullptr;
    }
    for (size_t i = 0; i < gLink->peerCount; ++i)
        if (gLink->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(&gLink->peers[i]);
    enet_host_destroy(gLink);
    gLink = nullptr;
}

}  // namespace net
