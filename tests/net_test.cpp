// SPDX-License-Identifier: GPL-3.0-or-later
// Two headless games on the loopback, one hosting and one joining, each with its own script:
// one game on both machines, player 2 played from the joining one, and every way the pair
// can come apart.
#include "support.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

using support::ReadJson;
using support::ReadWhole;
using support::WriteFile;

namespace {

// A game started in the background, its output in files of its own folder.
class Game {
public:
    explicit Game(std::vector<std::string> args) : folder_(fixture::NewFolder("game")) {
        args.insert(args.begin(), BUILD_DIR "/quibbleton");
        pid_ = support::Spawn(args, {}, folder_ + "/stdout", folder_ + "/stderr");
    }
    ~Game() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The port a game started with --host 0 says it listens on (0 if it ended first).
    int Port() {
        const std::regex said("on port ([0-9]+)\\.");
        for (int i = 0; i < 3000; ++i) {
            std::smatch m;
            const std::string out = ReadWhole(folder_ + "/stdout");
            if (std::regex_search(out, m, said)) return std::stoi(m[1]);
            if (Ended()) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // Its exit status, once it has ended.
    int Wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    // Its exit status once it has ended, or -1 when it has not within `seconds`.
    int WaitAtMost(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!Ended() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid_ > 0 ? -1 : status_;
    }
    void Signal(int signal) const {
        if (pid_ > 0) kill(pid_, signal);
    }
    std::string Err() const { return ReadWhole(folder_ + "/stderr"); }
    std::string Out() const { return ReadWhole(folder_ + "/stdout"); }

private:
    bool Ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    std::string folder_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// A port on which nobody listens (bound by us a moment ago, then freed).
int FreePort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(s);
    // Port 1 is where nobody listens when no port could be had.
    return bound ? ntohs(address.sin_port) : 1;
}

// Garbage at the port until stopped: random datagrams, and a machine that speaks ENet but
// sends nonsense.
class Noise {
public:
    explicit Noise(int port) {
        thread_ = std::thread([this, port] {
            const int s = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(uint16_t(port));
            std::mt19937 random(7);
            uint8_t bytes[1500];
            while (!stop_) {
                const size_t size = random() % sizeof bytes;
                for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(random());
                sendto(s, bytes, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            close(s);
        });
        rogue_ = std::thread([this, port] { Rogue(port); });
    }
    ~Noise() {
        stop_ = true;
        thread_.join();
        rogue_.join();
    }

private:
    // A machine speaking ENet that connects and sends messages of every kind, well formed
    // or not, as if it were the joiner.
    void Rogue(int port) {
        if (enet_initialize() != 0) return;
        ENetHost* link = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress to{};
        enet_address_set_host(&to, "127.0.0.1");
        to.port = uint16_t(port);
        ENetPeer* peer = link ? enet_host_connect(link, &to, 1, 0) : nullptr;
        std::mt19937 random(9);
        const uint8_t kinds[] = {'H', 'W', 'R', 'S', 'X', 'I', 'B', 0, 255};
        while (peer && !stop_) {
            ENetEvent event;
            while (enet_host_service(link, &event, 1) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (peer->state != ENET_PEER_STATE_CONNECTED) continue;
            uint8_t bytes[64];
            const size_t size = 1 + random() % (sizeof bytes - 1);
            for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(random());
            bytes[0] = kinds[random() % sizeof kinds];
            enet_peer_send(peer, 0, enet_packet_create(bytes, size, ENET_PACKET_FLAG_RELIABLE));
        }
        if (link) enet_host_destroy(link);
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::thread rogue_;
};

// Waits until the game has written that file: it has got that far.
void WaitForFile(const std::string& path) {
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct Pair {
    std::string data, hostDump, joinDump;
    std::string hostScript, joinScript;
};

// Player 1 joins from the host's keyboard (the new game's fade-out follows) and turns; player
// 2 joins, turns the other way and thrusts from the joiner's. Backspace on the joiner pauses
// both, its Q plays on.
Pair MakePair(const std::string& name) {
    Pair pair;
    pair.data = fixture::NewFolder(name);
    fixture::WriteDataFolder(pair.data);
    pair.hostScript = WriteFile(pair.data + "/host.script",
                                "1000 key Enter down\n1100 key Enter up\n"
                                "2000 key Left down\n2600 key Left up\n");
    pair.joinScript = WriteFile(pair.data + "/join.script",
                                "2000 key Q down\n2100 key Q up\n"
                                "2200 key G down\n2600 key G up\n"
                                "2700 key R down\n3500 key R up\n"
                                "3600 key Backspace down\n3700 key Backspace up\n"
                                "4000 key Q down\n4100 key Q up\n");
    pair.hostDump = pair.data + "/host.json";
    pair.joinDump = pair.data + "/join.json";
    return pair;
}

std::vector<std::string> HostArgs(const Pair& pair, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless", "--seed",        "5",          "--data", pair.data,
                                     "--script",   pair.hostScript, "--host",     "0",      "--frames",
                                     "240",        "--dump",        pair.hostDump};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> JoinArgs(const Pair& pair, int port, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless",
                                     "--data",
                                     pair.data,
                                     "--script",
                                     pair.joinScript,
                                     "--join",
                                     "127.0.0.1:" + std::to_string(port),
                                     "--dump",
                                     pair.joinDump};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const char kOtherLeft[] = "The other player has left.\n";

// Both games of a pair to their end: the host's status and message, the joiner's.
struct Ends {
    int hostStatus, joinStatus;
    std::string hostErr, joinErr;
};

Ends Play(const Pair& pair, bool noise = false) {
    Game host(HostArgs(pair));
    const int port = host.Port();
    EXPECT_NE(port, 0) << host.Err();
    std::unique_ptr<Noise> garbage;
    if (noise) garbage = std::make_unique<Noise>(port);
    Game joiner(JoinArgs(pair, port));
    Ends ends{host.Wait(), joiner.Wait(), host.Err(), joiner.Err()};
    return ends;
}

}  // namespace

// The same game on both machines, player 2 as the joiner's script plays it, the same every
// time, and the same with garbage thrown at the host's port throughout.
TEST(TwoMachines, OneGameOnBothScreensEveryTime) {
    const Pair pair = MakePair("pair");
    std::vector<nlohmann::json> dumps;
    for (const bool noise : {false, false, true}) {
        const Ends ends = Play(pair, noise);
        ASSERT_EQ(ends.hostStatus, 0) << ends.hostErr;
        EXPECT_EQ(ends.hostErr, "");
        EXPECT_EQ(ends.joinStatus, 0) << ends.joinErr;
        EXPECT_EQ(ends.joinErr, kOtherLeft);
        const auto host = ReadJson(pair.hostDump), joiner = ReadJson(pair.joinDump);
        EXPECT_EQ(host, joiner) << "noise " << noise;
        dumps.push_back(host);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_EQ(dumps[0], dumps[2]);

    // Player 1 turned and stands still; player 2 turned and thrust away; the pause from the
    // joiner's Backspace to its Q is left out of the level time (the level began at 1835 ms).
    const auto& ships = dumps[0]["Ships"];
    EXPECT_EQ(ships[0]["Active"], -1);
    EXPECT_EQ(ships[1]["Active"], -1);
    EXPECT_NE(ships[0]["Frame"], 12);
    EXPECT_NE(ships[1]["Frame"], 12);
    EXPECT_NE(ships[0]["Frame"], ships[1]["Frame"]);
    EXPECT_EQ(ships[0]["VX"], 0);
    EXPECT_NE(ships[1]["VX"], 0);
    EXPECT_GT(int(dumps[0]["LevelStartTick"]), 1835 + 300);
}

// A host with no joystick of its own has two slots while it hosts: at rest they change
// nothing (the game is a one-machine game's but for the world's JoysticksOn), and slot 1
// takes the joiner's stick, which plays player 2 exactly as the same moves on its keys do.
TEST(TwoMachines, TheJoinersJoystickPlaysPlayer2OnAHostWithoutOne) {
    Pair pair = MakePair("stick");
    const auto playWith = [&](const std::string& script, std::vector<std::string> joinerMore) {
        pair.joinScript = WriteFile(pair.data + "/joiner.script", script);
        Game host(HostArgs(pair));
        Game joiner(JoinArgs(pair, host.Port(), std::move(joinerMore)));
        EXPECT_EQ(host.Wait(), 0) << host.Err();
        EXPECT_EQ(joiner.Wait(), 0) << joiner.Err();
        const auto dump = ReadJson(pair.hostDump);
        EXPECT_EQ(dump, ReadJson(pair.joinDump)) << script;
        return dump;
    };

    auto resting = playWith("", {});
    EXPECT_EQ(resting["JoysticksOn"], -1);
    ASSERT_EQ(support::RunGame({"--headless", "--seed", "5", "--data", pair.data, "--script", pair.hostScript,
                                "--frames", "240", "--dump", pair.data + "/alone.json"})
                  .status,
              0);
    auto alone = ReadJson(pair.data + "/alone.json");
    EXPECT_EQ(alone["JoysticksOn"], 0);
    resting.erase("JoysticksOn");
    alone.erase("JoysticksOn");
    EXPECT_EQ(resting, alone);

    // Join, turn right, thrust, turn right and thrust at once, fire: on the stick, then on the keys.
    const auto byStick = playWith(
        "2000 joy 0 32768 32768 0 1\n2100 joy 0 32768 32768 0 0\n2200 joy 0 65535 32768 0 0\n"
        "2500 joy 0 32768 0 0 0\n2900 joy 0 65535 0 1 0\n3200 joy 0 32768 32768 0 0\n",
        {"--joysticks", "1"});
    const auto byKeys = playWith(
        "2000 key Q down\n2100 key Q up\n2200 key G down\n2500 key G up\n2500 key R down\n"
        "2900 key G down\n2900 key LeftCtrl down\n3200 key G up\n3200 key R up\n3200 key LeftCtrl up\n",
        {});
    EXPECT_EQ(byStick, byKeys);
    const auto& ship = byStick["Ships"][1];
    EXPECT_EQ(ship["Active"], -1);
    EXPECT_NE(ship["Frame"], 12);
    EXPECT_NE(ship["VY"], 0);
}

// Nobody joins a headless host: it gives up after its 30 s, and still writes its dump.
TEST(TwoMachines, AHeadlessHostThatNobodyJoinsEnds) {
    const Pair pair = MakePair("alone");
    const auto run = support::RunGameWithMessage(HostArgs(pair));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("nobody joined the game within 30 s"), std::string::npos) << run.err;
    EXPECT_EQ(ReadJson(pair.hostDump)["frames"], 0);
}

TEST(TwoMachines, JoiningWhereNobodyHostsFailsAtOnce) {
    const Pair pair = MakePair("nobody");
    const auto run = support::RunGameWithMessage(JoinArgs(pair, FreePort()));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("nobody is hosting one there"), std::string::npos) << run.err;
}

// Turned away: a joiner with other data files, and a second joiner; the game is played on
// with the one that was let in.
TEST(TwoMachines, OtherGamesAndASecondJoinerAreTurnedAway) {
    const Pair pair = MakePair("turned");
    const std::string other = fixture::NewFolder("other");
    fixture::WriteDataFolder(other);
    WriteFile(other + "/Donuts.bin", "1,2,3\n");
    Game host(HostArgs(pair));
    const int port = host.Port();
    ASSERT_NE(port, 0);
    const auto stranger =
        support::RunGameWithMessage({"--headless", "--data", other, "--join", "127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(stranger.status, 1);
    EXPECT_NE(stranger.err.find("do not run the same game"), std::string::npos) << stranger.err;
    Game joiner(JoinArgs(pair, port, {"--dump-at", "5:" + pair.data + "/at5.json"}));
    WaitForFile(pair.data + "/at5.json");
    // The joiner holds the pair's game still (shorter than a lost link takes), which could
    // otherwise be over before the second joiner knocks.
    joiner.Signal(SIGSTOP);
    const auto second =
        support::RunGameWithMessage({"--headless", "--data", pair.data, "--join", "127.0.0.1:" + std::to_string(port)});
    joiner.Signal(SIGCONT);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("Another player has already joined"), std::string::npos) << second.err;
    EXPECT_EQ(host.Wait(), 0) << host.Err();
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Err();
    EXPECT_EQ(ReadJson(pair.hostDump), ReadJson(pair.joinDump));
}

// How a pair comes apart: the joiner's Tab (the host plays on alone, saying nothing), the
// joiner's machine gone silent (the host says so after 5 s and plays on), the host's
// machine gone silent (the joiner says so after 5 s and ends with status 1).
TEST(TwoMachines, ADroppedLinkEndsAsItShould) {
    {
        Pair pair = MakePair("tab");
        pair.joinScript = WriteFile(pair.data + "/tab.script", "2000 key Q down\n2100 key Q up\n2500 key Tab down\n");
        Game host(HostArgs(pair));
        Game joiner(JoinArgs(pair, host.Port()));
        EXPECT_EQ(joiner.Wait(), 0);
        EXPECT_EQ(joiner.Err(), "");
        EXPECT_EQ(host.Wait(), 0);
        EXPECT_EQ(host.Err(), "");
        EXPECT_EQ(ReadJson(pair.hostDump)["frames"], 240);
    }
    {
        Pair pair = MakePair("joinerlost");
        // Frames enough that the pair, a second's play at its full speed, is still playing
        // when the joiner stops, and no pause of the joiner's, which the host alone could
        // not end.
        pair.joinScript = WriteFile(pair.data + "/nopause.script", "2000 key Q down\n2100 key Q up\n");
        Game host(HostArgs(pair, {"--frames", "20000"}));
        Game joiner(JoinArgs(pair, host.Port(), {"--dump-at", "20:" + pair.data + "/at20.json"}));
        WaitForFile(pair.data + "/at20.json");
        joiner.Signal(SIGSTOP);
        EXPECT_EQ(host.Wait(), 0);
        EXPECT_NE(host.Err().find("the link to the other player was lost"), std::string::npos) << host.Err();
        EXPECT_EQ(ReadJson(pair.hostDump)["frames"], 20000);
        joiner.Signal(SIGKILL);
    }
    {
        const Pair pair = MakePair("hostlost");
        Game host(HostArgs(pair, {"--frames", "100000", "--dump-at", "20:" + pair.data + "/at20.json"}));
        Game joiner(JoinArgs(pair, host.Port()));
        WaitForFile(pair.data + "/at20.json");
        host.Signal(SIGSTOP);
        EXPECT_EQ(joiner.Wait(), 1);
        EXPECT_NE(joiner.Err().find("The link to the other player was lost"), std::string::npos) << joiner.Err();
        host.Signal(SIGKILL);
    }
}

// A wait for input ends for want of script only once neither machine's script has any left:
// the joiner's pause outlasts the host's script and is ended by the joiner's Q (the first
// test), while a pause that neither script ends closes the host's window, and the joiner
// follows it.
TEST(TwoMachines, AWaitNeitherScriptCanEndEndsBothGames) {
    Pair pair = MakePair("idle");
    pair.joinScript = WriteFile(pair.data + "/idle.script",
                                "2000 key Q down\n2100 key Q up\n2500 key Backspace down\n2600 key Backspace up\n");
    Game host(HostArgs(pair));
    Game joiner(JoinArgs(pair, host.Port()));
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_NE(host.Err().find("the script has none left"), std::string::npos) << host.Err();
    EXPECT_EQ(joiner.Wait(), 0);
    EXPECT_EQ(joiner.Err(), kOtherLeft);
    EXPECT_EQ(ReadJson(pair.hostDump), ReadJson(pair.joinDump));
    EXPECT_LT(ReadJson(pair.hostDump)["frames"], 240);
}

namespace {

// A hosting machine played by the test: it lets the joiner in, sends the hashes and the
// stream it is given (a real recording), then waits for the joiner to go.
class FakeHost {
public:
    FakeHost(std::vector<std::pair<int64_t, uint64_t>> hashes, std::vector<uint8_t> stream) {
        enet_initialize();
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = 0;
        link_ = enet_host_create(&address, 2, 1, 0, 0);
        enet_socket_get_address(link_->socket, &address);
        port_ = address.port;
        thread_ = std::thread([this, hashes = std::move(hashes), stream = std::move(stream)] {
            for (bool welcomed = false; !stop_;) {
                ENetEvent event;
                if (enet_host_service(link_, &event, 10) <= 0) continue;
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                const bool hello = event.packet->dataLength > 0 && event.packet->data[0] == 'H';
                enet_packet_destroy(event.packet);
                if (!hello || welcomed) continue;
                welcomed = true;
                Send(event.peer, {'W'});
                for (const auto& [frame, hash] : hashes) {
                    std::vector<uint8_t> message = {'X'};
                    for (int i = 0; i < 8; ++i) message.push_back(uint8_t(uint64_t(frame) >> (8 * i)));
                    for (int i = 0; i < 8; ++i) message.push_back(uint8_t(hash >> (8 * i)));
                    Send(event.peer, message);
                }
                for (size_t at = 0; at < stream.size(); at += 16384) {
                    std::vector<uint8_t> message = {'S'};
                    message.insert(message.end(), stream.begin() + std::ptrdiff_t(at),
                                   stream.begin() + std::ptrdiff_t(std::min(stream.size(), at + 16384)));
                    Send(event.peer, message);
                }
            }
        });
    }
    ~FakeHost() {
        stop_ = true;
        thread_.join();
        enet_host_destroy(link_);
    }
    int Port() { return port_; }

private:
    static void Send(ENetPeer* peer, const std::vector<uint8_t>& message) {
        enet_peer_send(peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
    }

    ENetHost* link_ = nullptr;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// What the joiner does with a host it cannot trust: a world hash that differs from its own
// stops it at once, and damaged stream bytes end it with the replay's message.
TEST(TwoMachines, AJoinerStopsWhenTheGamesDiffer) {
    const Pair pair = MakePair("differ");
    const std::string recording = pair.data + "/game.rec";
    ASSERT_EQ(support::RunGame({"--headless", "--seed", "5", "--data", pair.data, "--script", pair.hostScript,
                                "--frames", "130", "--record", recording})
                  .status,
              0);
    const std::string bytes = ReadWhole(recording);
    std::vector<uint8_t> stream(bytes.begin(), bytes.end());
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, uint64_t>> hashes;
        size_t damageAt;  // 0: none
        const char* message;
    } cases[] = {
        {"another world at frame 60", {{60, 12345}}, 0, "The games no longer match (frame 60).\n"},
        {"damaged stream", {}, stream.size() / 2, "damaged"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> sent = stream;
        if (c.damageAt)
            for (size_t i = c.damageAt; i < c.damageAt + 64 && i < sent.size(); ++i) sent[i] ^= 0x5A;
        FakeHost host(c.hashes, sent);
        const auto run = support::RunGameWithMessage(JoinArgs(pair, host.Port()));
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
}

// A signal ends either machine's game as its window's close would: one line and status 0
// there; the joiner's leaving lets the host play on, saying nothing, and the host's leaving
// ends the joiner's game as the other player's leaving does.
TEST(TwoMachines, ASignalEndsEitherSideAsItsWindowsClose) {
    const auto expectSignalled = [](Game& game, const char* name) {
        EXPECT_EQ(game.Wait(), 0) << game.Err();
        const std::string err = game.Err();
        EXPECT_EQ(err.find(std::string("quibbleton: ") + name + " at "), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    };
    {
        const Pair pair = MakePair("joinersignal");
        Game host(HostArgs(pair, {"--frames", "100000", "--dump-at", "200:" + pair.data + "/host200.json"}));
        Game joiner(JoinArgs(pair, host.Port(), {"--dump-at", "20:" + pair.data + "/at20.json"}));
        WaitForFile(pair.data + "/at20.json");
        joiner.Signal(SIGTERM);
        expectSignalled(joiner, "SIGTERM");
        // The host plays on alone.
        WaitForFile(pair.data + "/host200.json");
        host.Signal(SIGINT);
        expectSignalled(host, "SIGINT");
        EXPECT_GT(ReadJson(pair.hostDump)["frames"], ReadJson(pair.joinDump)["frames"]);
    }
    {
        const Pair pair = MakePair("hostsignal");
        Game host(HostArgs(pair, {"--frames", "100000", "--dump-at", "20:" + pair.data + "/at20.json"}));
        Game joiner(JoinArgs(pair, host.Port()));
        WaitForFile(pair.data + "/at20.json");
        host.Signal(SIGHUP);
        expectSignalled(host, "SIGHUP");
        EXPECT_EQ(joiner.Wait(), 0) << joiner.Err();
        EXPECT_EQ(joiner.Err(), kOtherLeft);
        EXPECT_EQ(ReadJson(pair.hostDump), ReadJson(pair.joinDump));
    }
}

namespace {

// scripts/lossy-relay between the two machines, with no delay or loss of its own: the
// tests cut the link, mend it, and forge packets through it.
// Each way, so that a pair in lock-step through the relay plays about 500 steps a second:
// over the bare loopback it plays 2000 frames in a fraction of a second, which could be
// over before an outage the test orders at frame 20 has begun.
constexpr int kRelayDelayMs = 2;

class Relay {
public:
    explicit Relay(int target) : port_(FreePort()), control_(FreePort()), folder_(fixture::NewFolder("relay")) {
        pid_ =
            support::Spawn({TEST_DATA_DIR "/../../scripts/lossy-relay", std::to_string(port_), std::to_string(target),
                            std::to_string(kRelayDelayMs), "0", "0", std::to_string(control_)},
                           {}, folder_ + "/stdout", folder_ + "/stderr");
        for (int i = 0; i < 500 && ReadWhole(folder_ + "/stdout").find("relay ready") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Relay() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    int Port() const { return port_; }
    // "cut", "mend", "forge-disconnect client" (to the joiner), "forge-disconnect target"
    // (to the host); answered once done.
    void Order(const std::string& order) const {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(control_));
        timeval wait{2, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sendto(s, order.data(), order.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        char answer[8];
        EXPECT_EQ(recv(s, answer, sizeof answer, 0), 2) << order;
        close(s);
    }

private:
    int port_, control_;
    std::string folder_;
    pid_t pid_ = -1;
};

using Seconds = std::chrono::duration<double>;

// Seconds from `since` until `game` writes `text` on standard error (-1: not within 15 s).
double SecondsUntilSaid(const Game& game, const std::string& text, std::chrono::steady_clock::time_point since) {
    for (int i = 0; i < 1500; ++i) {
        if (game.Err().find(text) != std::string::npos)
            return Seconds(std::chrono::steady_clock::now() - since).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

const char kHostLost[] = "the link to the other player was lost";
const char kJoinerLost[] = "The link to the other player was lost (nothing heard for 5 s).";

}  // namespace

// An outage shorter than the limit ends nothing: the game waits, goes on at most a second
// after the link is back (the longest the joiner's input was awaited), and is the same game
// as over the loopback.
TEST(TwoMachines, AShortOutageEndsNothing) {
    const Pair pair = MakePair("outage");
    const std::vector<std::string> longer = {"--frames", "2000"};
    {
        Game host(HostArgs(pair, longer));
        Game joiner(JoinArgs(pair, host.Port()));
        ASSERT_EQ(host.WaitAtMost(30), 0) << host.Err();
        ASSERT_EQ(joiner.WaitAtMost(30), 0) << joiner.Err();
    }
    const auto direct = ReadJson(pair.hostDump);
    Game host(HostArgs(pair, longer));
    Relay relay(host.Port());
    Game joiner(JoinArgs(pair, relay.Port(), {"--dump-at", "20:" + pair.data + "/at20.json"}));
    WaitForFile(pair.data + "/at20.json");
    constexpr int kOutageMs = 3800;
    relay.Order("cut");
    std::this_thread::sleep_for(std::chrono::milliseconds(kOutageMs));
    relay.Order("mend");
    EXPECT_EQ(host.WaitAtMost(30), 0) << host.Err();
    std::smatch longest;
    const std::string out = host.Out();
    ASSERT_TRUE(std::regex_search(out, longest, std::regex("ms \\(mean\\), ([0-9.]+) ms \\(max\\)"))) << out;
    EXPECT_LT(std::stod(longest[1]), kOutageMs + 1000) << out;
    EXPECT_EQ(joiner.WaitAtMost(30), 0) << joiner.Err();
    EXPECT_EQ(host.Err(), "");
    EXPECT_EQ(joiner.Err(), kOtherLeft);
    EXPECT_EQ(ReadJson(pair.hostDump), direct);
    EXPECT_EQ(ReadJson(pair.joinDump), direct);
}

// A link that stays down is lost on both machines by their own clocks, 5 s after the last
// they heard: the joiner ends, the host plays on alone. A forged DISCONNECT to either
// machine, from the other's address, ends the link the same way, never the game's wait.
// The three pairs play at once.
TEST(TwoMachines, ALinkThatStaysDownIsLostOnBothSides) {
    struct Case {
        const char* order;
        Pair pair;
        std::unique_ptr<Game> host, joiner;
        std::unique_ptr<Relay> relay;
        double hostSaid = -1, joinerSaid = -1;
    };
    Case cases[] = {{"cut", MakePair("cut"), {}, {}, {}},
                    {"forge-disconnect client", MakePair("forgedtojoiner"), {}, {}, {}},
                    {"forge-disconnect target", MakePair("forgedtohost"), {}, {}, {}}};
    for (Case& c : cases) {
        // No pause of the joiner's, which the host alone could not end.
        c.pair.joinScript = WriteFile(c.pair.data + "/nopause.script", "2000 key Q down\n2100 key Q up\n");
        c.host = std::make_unique<Game>(HostArgs(c.pair, {"--frames", "2000"}));
        c.relay = std::make_unique<Relay>(c.host->Port());
        c.joiner = std::make_unique<Game>(
            JoinArgs(c.pair, c.relay->Port(), {"--dump-at", "20:" + c.pair.data + "/at20.json"}));
    }
    std::vector<std::thread> watchers;
    for (Case& c : cases)
        watchers.emplace_back([&c] {
            WaitForFile(c.pair.data + "/at20.json");
            const auto start = std::chrono::steady_clock::now();
            c.relay->Order(c.order);
            std::thread host([&c, start] { c.hostSaid = SecondsUntilSaid(*c.host, kHostLost, start); });
            c.joinerSaid = SecondsUntilSaid(*c.joiner, kJoinerLost, start);
            host.join();
        });
    for (std::thread& watcher : watchers) watcher.join();
    for (Case& c : cases) {
        EXPECT_EQ(c.joiner->WaitAtMost(5), 1) << c.order << ": " << c.joiner->Err();
        EXPECT_EQ(c.host->WaitAtMost(30), 0) << c.order << ": " << c.host->Err();
        EXPECT_EQ(ReadJson(c.pair.hostDump)["frames"], 2000) << c.order;
        if (std::string(c.order) == "cut") {
            EXPECT_GE(c.hostSaid, 4.5) << c.host->Err();
            EXPECT_GE(c.joinerSaid, 4.5) << c.joiner->Err();
        }
        // The machine a DISCONNECT reaches may take it at once.
        EXPECT_LE(c.hostSaid, 6.5) << c.order << ": " << c.host->Err();
        EXPECT_LE(c.joinerSaid, 6.5) << c.order << ": " << c.joiner->Err();
        EXPECT_GE(c.hostSaid, 0) << c.order;
        EXPECT_GE(c.joinerSaid, 0) << c.order;
    }
}

// After a joiner has left, another takes player 2: it is sent the game so far, catches up,
// and plays the rest in lock-step, the host saying who came and went.
TEST(TwoMachines, AnotherJoinerTakesPlayer2AfterTheFirstLeft) {
    Pair pair = MakePair("rejoin");
    pair.joinScript = WriteFile(pair.data + "/first.script", "2000 key Q down\n2100 key Q up\n2500 key Tab down\n");
    Game host(HostArgs(pair, {"--frames", "10000"}));
    const int port = host.Port();
    Game first(JoinArgs(pair, port));
    EXPECT_EQ(first.WaitAtMost(30), 0) << first.Err();
    // Alone, the host would play its frames out before the second joiner has started: it
    // stands still until the second has begun knocking (which it keeps doing for 3 s).
    host.Signal(SIGSTOP);
    Game second(
        {"--headless", "--data", pair.data, "--join", "127.0.0.1:" + std::to_string(port), "--dump", pair.joinDump});
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    host.Signal(SIGCONT);
    EXPECT_EQ(host.WaitAtMost(60), 0) << host.Err();
    EXPECT_EQ(second.WaitAtMost(30), 0) << second.Err();
    EXPECT_EQ(second.Err(), kOtherLeft);
    EXPECT_EQ(ReadJson(pair.hostDump), ReadJson(pair.joinDump));
    const std::regex lines(
        "Hosting a two-machine game on port [0-9]+\\.\n"
        "Player 2 joined from 127\\.0\\.0\\.1:[0-9]+\\.\n"
        "Player 2 has left; the game goes on on this machine\\.\n"
        "Player 2 joined from 127\\.0\\.0\\.1:[0-9]+\\.\n"
        "Link: .*\n(Latency: .*\n)?");
    EXPECT_TRUE(std::regex_match(host.Out(), lines)) << host.Out();
}

// The joining machine records the game it played, and the recording replays to its dump.
TEST(TwoMachines, AJoinerRecordsTheGameItPlayed) {
    const Pair pair = MakePair("joinrec");
    const std::string recording = pair.data + "/join.rec";
    Game host(HostArgs(pair));
    Game joiner(JoinArgs(pair, host.Port(), {"--record", recording}));
    ASSERT_EQ(host.WaitAtMost(30), 0) << host.Err();
    ASSERT_EQ(joiner.WaitAtMost(30), 0) << joiner.Err();
    const auto replay = support::RunGame(
        {"--headless", "--data", pair.data, "--replay", recording, "--dump", pair.data + "/replay.json"});
    EXPECT_EQ(replay.status, 0);
    EXPECT_EQ(ReadJson(pair.data + "/replay.json"), ReadJson(pair.joinDump));
}

// A signal ends a headless host's game at once, even while it waits on a joiner that has
// stopped answering.
TEST(TwoMachines, ASignalEndsAHostWaitingOnAFrozenJoiner) {
    const Pair pair = MakePair("frozen");
    Game host(HostArgs(pair, {"--frames", "100000"}));
    Game joiner(JoinArgs(pair, host.Port(), {"--dump-at", "20:" + pair.data + "/at20.json"}));
    WaitForFile(pair.data + "/at20.json");
    joiner.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    host.Signal(SIGTERM);
    EXPECT_EQ(host.WaitAtMost(1.5), 0) << host.Err();
    EXPECT_NE(host.Err().find("quibbleton: SIGTERM at"), std::string::npos) << host.Err();
    joiner.Signal(SIGKILL);
}
