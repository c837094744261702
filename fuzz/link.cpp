// SPDX-License-Identifier: GPL-3.0-or-later
// The link's message handling and connection states, against a machine that says anything:
// the link listens (even first byte) or joins (odd), and the rest of the input is a run of
// orders to the other machine, a real ENet host on the loopback (connect, send a message,
// send a raw datagram from its own address, such as a forged DISCONNECT, disconnect), to
// the link (service it, send and take what its side sends and takes) and to the link's
// clock (let time pass). Whatever comes, the link must not hang, and what it hands out
// must stay within its bounds.
#include "link.h"

#include <enet/enet.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "1 fuzz 42";

net::Clock::time_point gNow;
net::Clock::time_point Now() { return gNow; }

// The input, read one order at a time; nothing left reads as zeros.
struct Orders {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Left() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::vector<uint8_t> Bytes() {
        const size_t n = std::min<size_t>(Byte(), size - std::min(at, size));
        std::vector<uint8_t> bytes(data + at, data + at + n);
        at += n;
        return bytes;
    }
};

void Check(bool holds) {
    if (!holds) std::abort();
}

// Drains the other machine's events; its peer to the link is kept in `peer`.
void Drain(ENetHost* other, ENetPeer*& peer) {
    ENetEvent event;
    while (enet_host_service(other, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) peer = event.peer;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer) peer = nullptr;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
}

void SendRaw(ENetHost* from, const ENetAddress& to, const std::vector<uint8_t>& bytes) {
    ENetBuffer buffer{};
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(from->socket, &to, &buffer, 1);
}

void CheckState(const net::Link& link, bool hosting) {
    if (hosting && link.State() == net::Peer::Joined) Check(link.Joins() > 0 && !link.JoinerAddress().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = enet_initialize() == 0;
    if (!started || size == 0) return 0;
    Orders orders{data, size};
    const bool hosting = (orders.Byte() & 1) == 0;
    gNow = net::Clock::time_point{};
    net::Link link(Now);
    std::string error;
    ENetAddress loopback{};
    enet_address_set_host(&loopback, "127.0.0.1");

    // The other machine: a joiner that connects to the link, or a host the link joins.
    ENetHost* other = nullptr;
    ENetPeer* peer = nullptr;
    ENetAddress linkAddress = loopback;
    if (hosting) {
        if (!link.Listen(0, kHeader, error)) return 0;
        linkAddress.port = link.ListeningPort();
        other = enet_host_create(nullptr, 1, 1, 0, 0);
    } else {
        ENetAddress address = loopback;
        address.port = 0;
        other = enet_host_create(&address, 1, 1, 0, 0);
        ENetAddress bound{};
        if (other) enet_socket_get_address(other->socket, &bound);
        if (!other || !link.Connect("127.0.0.1", bound.port, kHeader, error)) {
            if (other) enet_host_destroy(other);
            return 0;
        }
    }
    if (!other) return 0;

    for (int turn = 0; turn < 200 && orders.Left(); ++turn) {
        switch (orders.Byte() % 9) {
            case 0:  // the joiner connects (again)
                if (hosting && !peer) {
                    peer = enet_host_connect(other, &linkAddress, 1, 0);
                    enet_host_flush(other);
                }
                break;
            case 1: {  // a message of the link's, or anything, reliable and in order
                const std::vector<uint8_t> bytes = orders.Bytes();
                if (peer && !bytes.empty()) {
                    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
                    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
                }
                enet_host_flush(other);
                break;
            }
            case 2: {  // a datagram from the other machine's own address
                const std::vector<uint8_t> bytes = orders.Bytes();
                if (peer) linkAddress = peer->address;
                SendRaw(other, linkAddress, bytes);
                break;
            }
            case 3:  // the other machine goes, politely or not
                if (peer) {
                    if (orders.Byte() & 1)
                        enet_peer_disconnect(peer, orders.Byte());
                    else
                        enet_peer_reset(peer);
                    enet_host_flush(other);
                    if (peer->state == ENET_PEER_STATE_DISCONNECTED) peer = nullptr;
                }
                break;
            case 4:
                link.Service(0);
                CheckState(link, hosting);
                break;
            case 5:  // time passes on the link's clock
                gNow += std::chrono::milliseconds(50 * orders.Byte());
                break;
            case 6:
                Drain(other, peer);
                break;
            case 7: {  // what the link's own side sends
                const std::vector<uint8_t> bytes = orders.Bytes();
                if (hosting) {
                    link.SendStream(bytes.data(), bytes.size());
                    link.SendHash(orders.Byte(), orders.Byte());
                } else {
                    link.SendInput(orders.Byte(), bytes.data(), bytes.size());
                }
                link.Flush();
                break;
            }
            case 8: {  // what the link's own side takes
                if (hosting) {
                    net::StepInput input;
                    if (link.NewestInput(input)) Check(input.bytes.size() < net::kLongestMessage);
                } else {
                    std::vector<uint8_t> stream;
                    link.ReceiveStream(stream, 0);
                    Check(stream.size() <= (8u << 20));
                    uint64_t hash = 0;
                    link.HashAt(orders.Byte(), hash);
                    Check(link.Refusal().size() <= 500);
                }
                break;
            }
        }
    }
    enet_host_destroy(other);
    return 0;
}
