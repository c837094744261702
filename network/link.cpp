// SPDX-License-Identifier: GPL-3.0-or-later
// The two machines' link over ENet: one channel, every message reliable and in order, one
// message a packet, its first byte saying what it is.
#include "link.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

namespace {

enum Kind : uint8_t {
    kHello = 'H',    // joiner -> host: the joiner's recording header
    kWelcome = 'W',  // host -> joiner: let in
    kRefused = 'R',  // host -> joiner: not let in, and why (text)
    kStream = 'S',   // host -> joiner: stream bytes
    kHash = 'X',     // host -> joiner: frame (8 bytes) and world hash (8 bytes)
    kInput = 'I',    // joiner -> host: step (4 bytes) and that step's input
    kBye = 'B',      // host -> joiner: the game has ended here, nothing more will come
    kAlive = 'A',    // either way: nothing else to say, but still here
};

// The data of a disconnection: the other machine left on purpose (anything else is a lost
// link).
constexpr uint32_t kGoodbye = 0x6279;
constexpr uint32_t kTurnedAway = 0x7277;
constexpr size_t kPeerSlots = 4;  // the joiner and a few it turns away
constexpr size_t kBacklogChunk = 16384;
constexpr size_t kLongestRefusal = 500;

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

// ENet's retransmission doubles its wait with every try, so that after an outage of a few
// seconds its next try may be seconds away: the wait is held to kMostResendMs instead, and
// the link carries on as soon as it is back.
void HoldResendWait(ENetPeer* peer) {
    for (ENetListIterator at = enet_list_begin(&peer->sentReliableCommands);
         at != enet_list_end(&peer->sentReliableCommands); at = enet_list_next(at)) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(at);
        command->roundTripTimeout = std::min<enet_uint32>(command->roundTripTimeout, net::kMostResendMs);
    }
}

// What a peer can make this machine hold is bounded: one message at most kLongestMessage,
// and a few MiB received and not yet handled.
void Bound(ENetHost* link) {
    link->maximumPacketSize = net::kLongestMessage + 1;
    link->maximumWaitingData = 4u << 20;
}

// ENet's own timeout only backs the link's rule up.
void SetTimeouts(ENetPeer* peer) {
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, net::kEnetTimeoutMs, net::kEnetTimeoutMs);
}

bool gEnetStarted = false;

bool StartEnet(std::string& error) {
    if (!gEnetStarted && enet_initialize() != 0)
        return error = "the network cannot be used (ENet did not start)", false;
    gEnetStarted = true;
    return true;
}

std::string AddressText(const ENetAddress& address) {
    char name[64] = {};
    if (enet_address_get_host_ip(&address, name, sizeof name) != 0) std::strcpy(name, "?");
    return std::string(name) + ":" + std::to_string(address.port);
}

uint32_t MsBetween(net::Clock::time_point from, net::Clock::time_point to) {
    return uint32_t(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()));
}

}  // namespace

namespace net {

Link::Link(Clock::time_point (*now)()) : now_(now) {}

Link::~Link() {
    if (!link_) return;
    for (size_t i = 0; i < link_->peerCount; ++i)
        if (link_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(&link_->peers[i]);
    enet_host_destroy(link_);
}

void Link::Send(ENetPeer* peer, uint8_t kind, const uint8_t* bytes, size_t size) {
    if (!peer) return;
    ENetPacket* packet = enet_packet_create(nullptr, size + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return;
    packet->data[0] = kind;
    if (size) std::memcpy(packet->data + 1, bytes, size);
    traffic_.messageBytesOut += size + 1;
    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    if (peer == other_) said_ = now_();
}

void Link::SendText(ENetPeer* peer, uint8_t kind, const std::string& text) {
    Send(peer, kind, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Link::TurnAway(ENetPeer* peer, const std::string& why) {
    SendText(peer, kRefused, why);
    enet_peer_disconnect_later(peer, kTurnedAway);
}

void Link::SendHashTo(ENetPeer* peer, int64_t frame, uint64_t hash) {
    std::vector<uint8_t> body;
    PutU64(body, uint64_t(frame));
    PutU64(body, hash);
    Send(peer, kHash, body.data(), body.size());
}

// A joiner let in mid-game gets everything sent so far first: the hashes, then the stream.
void Link::LetIn(ENetPeer* peer) {
    other_ = peer;
    state_ = Peer::Joined;
    heard_ = said_ = now_();
    joinerAddress_ = AddressText(peer->address);
    ++joins_;
    inputs_.clear();
    haveNewest_ = haveInputs_ = false;
    lastStep_ = 0;
    Send(peer, kWelcome, nullptr, 0);
    for (const auto& [frame, hash] : hashesSent_) SendHashTo(peer, frame, hash);
    for (size_t at = 0; at < streamSent_.size(); at += kBacklogChunk)
        Send(peer, kStream, streamSent_.data() + at, std::min(kBacklogChunk, streamSent_.size() - at));
}

void Link::HostReceived(ENetPeer* peer, const uint8_t* data, size_t size) {
    if (peer == other_) {
        // Inputs come in step order; anything else from the joiner is dropped.
        if (size < 5 || data[0] != kInput) return;
        const uint32_t step = uint32_t(GetLE(data + 1, 4));
        if ((haveInputs_ && step <= lastStep_) || inputs_.size() >= kMostQueued) return;
        haveInputs_ = true;
        lastStep_ = step;
        inputs_.push_back({step, std::vector<uint8_t>(data + 5, data + size), now_()});
        return;
    }
    const auto pending =
        std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.peer == peer; });
    if (pending == pending_.end() || size < 1 || data[0] != kHello) return;
    pending_.erase(pending);
    const std::string header(reinterpret_cast<const char*>(data + 1), size - 1);
    if (other_)
        TurnAway(peer, "Another player has already joined this game.");
    else if (header != header_)
        TurnAway(peer,
                 "The two machines do not run the same game: another version, or other data files "
                 "(pictures, sounds, Donuts.bin, the font).");
    else
        LetIn(peer);
}

void Link::JoinerReceived(const uint8_t* data, size_t size) {
    if (size < 1) return;
    switch (data[0]) {
        case kWelcome:
            if (refusal_.empty() && state_ == Peer::None) {
                welcomed_ = true;
                state_ = Peer::Joined;
            }
            break;
        case kRefused:
            if (!welcomed_ && refusal_.empty())
                refusal_.assign(reinterpret_cast<const char*>(data + 1), std::min(size - 1, kLongestRefusal));
            break;
        case kStream:
            if (state_ == Peer::Joined) streamIn_.insert(streamIn_.end(), data + 1, data + size);
            break;
        case kHash:
            if (state_ == Peer::Joined && size == 17 && hashesIn_.size() < kMostQueued)
                hashesIn_[int64_t(GetLE(data + 1, 8))] = GetLE(data + 9, 8);
            break;
        case kBye:
            // Everything the host sent came before this: the link can close.
            if (state_ == Peer::Joined) {
                state_ = Peer::Left;
                enet_peer_disconnect_later(other_, kGoodbye);
            }
            break;
        default:
            break;
    }
}

void Link::Handle(const ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            SetTimeouts(event.peer);
            if (!hosting_) break;
            if (other_)
                TurnAway(event.peer, "Another player has already joined this game.");
            else
                pending_.push_back({event.peer, now_()});
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            traffic_.messageBytesIn += event.packet->dataLength;
            if (event.peer == other_) heard_ = now_();
            if (event.packet->dataLength <= kLongestMessage) {
                if (hosting_)
                    HostReceived(event.peer, event.packet->data, event.packet->dataLength);
                else if (event.peer == other_)
                    JoinerReceived(event.packet->data, event.packet->dataLength);
            }
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer == other_) {
                // ENet has already let go of the peer.
                other_ = nullptr;
                if (state_ == Peer::Joined) state_ = event.data == kGoodbye ? Peer::Left : Peer::Lost;
            }
            std::erase_if(pending_, [&](const Pending& p) { return p.peer == event.peer; });
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

// Silence is counted by this machine's clock after everything that has arrived has been
// handled, so that a machine busy for a while does not take its own delay for the other's.
void Link::ApplyRule() {
    const Clock::time_point now = now_();
    // The joiner says which game it runs once its connection stands.
    if (!hosting_ && !helloSent_ && other_ && other_->state == ENET_PEER_STATE_CONNECTED) {
        SendText(other_, kHello, header_);
        helloSent_ = true;
    }
    if (state_ == Peer::Joined && other_) {
        if (MsBetween(heard_, now) >= kLinkTimeoutMs) {
            // Told at once, in case only this way of the link is down.
            enet_peer_disconnect_now(other_, 0);
            other_ = nullptr;
            state_ = Peer::Lost;
        } else {
            if (MsBetween(said_, now) >= kAliveEveryMs) Send(other_, kAlive, nullptr, 0);
            HoldResendWait(other_);
        }
    }
    // A machine that connects but never says which game it runs is not kept waiting for.
    std::erase_if(pending_, [&](const Pending& p) {
        if (MsBetween(p.since, now) < kLinkTimeoutMs) return false;
        enet_peer_reset(p.peer);
        return true;
    });
}

void Link::Service(uint32_t waitMs) {
    if (!link_) return;
    ENetEvent event;
    int got = enet_host_service(link_, &event, waitMs);
    while (got > 0) {
        Handle(event);
        got = enet_host_service(link_, &event, 0);
    }
    ApplyRule();
    traffic_.wireBytesOut = link_->totalSentData;
    traffic_.wireBytesIn = link_->totalReceivedData;
    traffic_.packetsOut = link_->totalSentPackets;
    traffic_.packetsIn = link_->totalReceivedPackets;
}

void Link::Flush() {
    if (link_) enet_host_flush(link_);
}

uint32_t Link::RoundTripMs() const { return other_ ? other_->roundTripTime : 0; }

bool Link::Listen(uint16_t port, const std::string& header, std::string& error) {
    if (!StartEnet(error)) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    link_ = enet_host_create(&address, kPeerSlots, 1, 0, 0);
    if (!link_) return error = "cannot host a game on port " + std::to_string(port) + ": the port is in use", false;
    Bound(link_);
    hosting_ = true;
    header_ = header;
    return true;
}

uint16_t Link::ListeningPort() const {
    ENetAddress address{};
    if (!link_ || enet_socket_get_address(link_->socket, &address) != 0) return 0;
    return address.port;
}

bool Link::WaitForJoiner(uint32_t timeoutMs, bool (*stop)()) {
    const auto start = now_();
    while (state_ != Peer::Joined) {
        const uint32_t waited = MsBetween(start, now_());
        if (waited >= timeoutMs || (stop && stop())) return false;
        Service(std::min<uint32_t>(timeoutMs - waited, 50));
    }
    return true;
}

void Link::TakeInputs() {
    while (!inputs_.empty()) {
        newest_ = std::move(inputs_.front());
        haveNewest_ = true;
        inputs_.pop_front();
    }
}

bool Link::WaitForInput(uint32_t step, StepInput& input, bool (*stop)()) {
    for (;;) {
        while (!inputs_.empty() && inputs_.front().step <= step) {
            newest_ = std::move(inputs_.front());
            haveNewest_ = true;
            inputs_.pop_front();
        }
        // A step the joiner never sent (it cannot skip one) is played with its last input.
        if (haveNewest_ && (newest_.step == step || !inputs_.empty())) {
            input = newest_;
            return true;
        }
        if (state_ != Peer::Joined || (stop && stop())) return false;
        Service(5);
    }
}

bool Link::NewestInput(StepInput& input) {
    TakeInputs();
    if (haveNewest_) input = newest_;
    return haveNewest_;
}

void Link::SendStream(const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    streamSent_.insert(streamSent_.end(), bytes, bytes + size);
    for (size_t at = 0; at < size; at += kBacklogChunk)
        Send(other_, kStream, bytes + at, std::min(kBacklogChunk, size - at));
}

void Link::SendHash(int64_t frame, uint64_t hash) {
    hashesSent_.emplace_back(frame, hash);
    SendHashTo(other_, frame, hash);
}

bool Link::Connect(const std::string& address, uint16_t port, const std::string& header, std::string& error) {
    if (!StartEnet(error)) return false;
    const std::string where = address + ":" + std::to_string(port);
    ENetAddress target{};
    if (enet_address_set_host(&target, address.c_str()) != 0)
        return error = "Cannot join a game at " + where + ": no such machine.", false;
    target.port = port;
    link_ = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!link_) return error = "the network cannot be used (no socket)", false;
    Bound(link_);
    other_ = enet_host_connect(link_, &target, 1, 0);
    if (!other_) return error = "the network cannot be used (no connection)", false;
    SetTimeouts(other_);
    header_ = header;
    heard_ = said_ = now_();
    return true;
}

Link::Answer Link::Answered() const {
    if (welcomed_) return Answer::Welcomed;
    return refusal_.empty() ? Answer::Waiting : Answer::Refused;
}

bool Link::Join(const std::string& address, uint16_t port, const std::string& header, std::string& error) {
    if (!Connect(address, port, header, error)) return false;
    const std::string where = address + ":" + std::to_string(port);
    const auto start = now_();
    while (Answered() == Answer::Waiting && other_ && MsBetween(start, now_()) < kConnectTimeoutMs) Service(20);
    if (Answered() == Answer::Welcomed) return true;
    if (Answered() == Answer::Refused) return error = "Cannot join the game at " + where + ": " + refusal_, false;
    return error = "Cannot join a game at " + where + ": nobody is hosting one there.", false;
}

bool Link::ReceiveStream(std::vector<uint8_t>& bytes, uint32_t waitMs) {
    if (streamIn_.empty() && state_ == Peer::Joined) Service(waitMs);
    bytes.insert(bytes.end(), streamIn_.begin(), streamIn_.end());
    const bool any = !streamIn_.empty();
    streamIn_.clear();
    return any || state_ == Peer::Joined;
}

bool Link::HashAt(int64_t frame, uint64_t& hash) {
    const auto found = hashesIn_.find(frame);
    if (found == hashesIn_.end()) return false;
    hash = found->second;
    hashesIn_.erase(hashesIn_.begin(), std::next(found));
    return true;
}

void Link::SendInput(uint32_t step, const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> body;
    PutU32(body, step);
    body.insert(body.end(), bytes, bytes + size);
    Send(other_, kInput, body.data(), body.size());
}

void Link::Leave() {
    if (!link_) return;
    if (other_) {
        // The host's goodbye is a message after everything it sent, since ENet's own drops
        // what has not been delivered; the joiner closes the link once it has it. A joiner
        // just goes.
        if (hosting_)
            Send(other_, kBye, nullptr, 0);
        else
            enet_peer_disconnect_later(other_, kGoodbye);
        const auto start = now_();
        ENetEvent event;
        while (other_ && MsBetween(start, now_()) < kLeaveWaitMs) {
            const int got = enet_host_service(link_, &event, 10);
            if (got < 0) break;
            if (got == 0) continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == other_) other_ = nullptr;
        }
        // Not heard in time: the other machine counts the link as lost instead.
        if (other_) enet_peer_disconnect_now(other_, kGoodbye);
        other_ = nullptr;
    }
    for (size_t i = 0; i < link_->peerCount; ++i)
        if (link_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(&link_->peers[i]);
    enet_host_destroy(link_);
    link_ = nullptr;
}

}  // namespace net
