// SPDX-License-Identifier: GPL-3.0-or-later
// The real game's window, in an X server of the test's own (Xvfb on a free display, with a
// window manager where full-screen needs one): the caption, the size at the whole factor,
// the window's pixels against the headless screenshot of the same frame, palette changes
// and fades reaching the window step by step, and a clean end; and a two-machine game
// with one machine in it and the other headless.
#include "support.h"

#include "host.h"
#include "presentation.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using support::ExitStatus;
using support::ReadWhole;
using support::Spawn;

namespace {

using namespace std::chrono_literals;

const char kCaption[] = "Quibbleton! 2 v2.12";

// An X server on a display nobody else uses, with a window manager if asked for.
struct XServer {
    std::string folder = fixture::NewFolder("xserver");
    std::string display;
    pid_t server = -1, manager = -1;
    bool managed = false;

    XServer(int width, int height, bool windowManager) {
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        server = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                       {}, folder + "/xvfb.out", folder + "/xvfb.err", pipe[1]);
        ::close(pipe[1]);
        char number[16] = {};
        for (size_t got = 0; server > 0 && got + 1 < sizeof number;) {
            const ssize_t n = ::read(pipe[0], number + got, 1);
            if (n <= 0 || number[got] == '\n') break;
            ++got;
        }
        ::close(pipe[0]);
        if (number[0] == '\0') return;
        display = ':' + std::string(number, std::strcspn(number, "\n"));
        managed = windowManager && StartWindowManager();
    }

    ~XServer() {
        for (pid_t pid : {manager, server}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    std::vector<std::string> Environment() const { return {"DISPLAY=" + display}; }

    // Runs an X client to its end and gives back what it printed.
    std::string Output(const std::vector<std::string>& words) const {
        const pid_t pid = Spawn(words, Environment(), folder + "/client.out", folder + "/client.err");
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
        return ReadWhole(folder + "/client.out");
    }

    // The manager is ready once it names itself on the root window; a window mapped before
    // that would never be made full-screen.
    // A manager that gave up at start (several start at once beside a busy ./check) is
    // started again.
    bool StartWindowManager() {
        for (int i = 0; i < 3000; ++i) {
            if (manager <= 0 || ::waitpid(manager, nullptr, WNOHANG) == manager)
                manager = Spawn({"openbox", "--sm-disable"}, Environment(), folder + "/wm.out", folder + "/wm.err");
            if (Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

struct Image {
    int width = 0, height = 0;
    std::vector<picfile::Rgb> pixels;
    picfile::Rgb At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

uint32_t BigEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

uint8_t Channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return uint8_t((pixel & mask) >> shift);
}

// An X window dump (xwd) of a true-colour window, 32 bits a pixel.
Image ReadWindowDump(const std::string& bytes) {
    Image image;
    if (bytes.size() < 100) return image;
    const uint32_t headerSize = BigEndian(bytes, 0), width = BigEndian(bytes, 16), height = BigEndian(bytes, 20);
    const uint32_t byteOrder = BigEndian(bytes, 28), bitsPerPixel = BigEndian(bytes, 44);
    const uint32_t bytesPerLine = BigEndian(bytes, 48), red = BigEndian(bytes, 56), green = BigEndian(bytes, 60);
    const uint32_t blue = BigEndian(bytes, 64), colours = BigEndian(bytes, 76);
    const size_t start = headerSize + size_t(colours) * 12;
    if (bitsPerPixel != 32 || bytes.size() < start + size_t(bytesPerLine) * height) return image;
    image.width = int(width);
    image.height = int(height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = start + size_t(y) * bytesPerLine + size_t(x) * 4;
            uint32_t pixel = 0;
            for (size_t i = 0; i < 4; ++i)
                pixel |= uint32_t(uint8_t(bytes[at + i])) << (byteOrder == 0 ? 8 * i : 8 * (3 - i));
            image.pixels.push_back({Channel(pixel, red), Channel(pixel, green), Channel(pixel, blue)});
        }
    }
    return image;
}

struct WindowInfo {
    std::string id;
    int width = 0, height = 0;
};

// The game's window, found by its caption.
WindowInfo FindWindow(const XServer& x, const std::string& caption = kCaption) {
    const std::string text = x.Output({"xwininfo", "-name", caption});
    WindowInfo info;
    const size_t id = text.find("Window id: ");
    if (id == std::string::npos) return info;
    info.id = text.substr(id + 11, text.find(' ', id + 11) - id - 11);
    const auto number = [&](const char* label) {
        const size_t at = text.find(label);
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(label));
    };
    info.width = number("Width: ");
    info.height = number("Height: ");
    return info;
}

Image Grab(const XServer& x, const std::string& window) {
    const std::string path = x.folder + "/grab.xwd";
    x.Output({"xwd", "-silent", "-id", window, "-out", path});
    return ReadWindowDump(ReadWhole(path));
}

// The picture as the window should show it: scaled by `scale`, centred on black.
Image Expected(const Image& picture, int width, int height, int scale) {
    Image image{width, height, std::vector<picfile::Rgb>(size_t(width) * height, picfile::Rgb{0, 0, 0})};
    const int left = (width - picture.width * scale) / 2, top = (height - picture.height * scale) / 2;
    for (int y = 0; y < picture.height * scale; ++y)
        for (int x = 0; x < picture.width * scale; ++x)
            image.pixels[size_t(top + y) * width + left + x] = picture.At(x / scale, y / scale);
    return image;
}

// How many pixels differ, and where the first one is.
std::string Difference(const Image& seen, const Image& wanted) {
    if (seen.width != wanted.width || seen.height != wanted.height)
        return "size " + std::to_string(seen.width) + "x" + std::to_string(seen.height);
    size_t count = 0, first = 0;
    for (size_t i = 0; i < seen.pixels.size(); ++i)
        if (!(seen.pixels[i] == wanted.pixels[i]) && count++ == 0) first = i;
    if (count == 0) return "";
    return std::to_string(count) + " pixels, the first at (" + std::to_string(first % seen.width) + ", " +
           std::to_string(first / seen.width) + ")";
}

// The window is shown by a thread of its own, so a new picture may take a moment to arrive.
std::string AwaitPicture(const XServer& x, const std::string& window, const Image& wanted) {
    std::string difference;
    for (int attempt = 0; attempt < 100; ++attempt) {
        difference = Difference(Grab(x, window), wanted);
        if (difference.empty()) break;
        std::this_thread::sleep_for(20ms);
    }
    return difference;
}

Image FromShot(const support::Shot& shot) {
    Image image{shot.width, shot.height, {}};
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) image.pixels.push_back(shot.At(x, y));
    return image;
}

struct WindowCase {
    const char* name;
    int screenWidth, screenHeight;
    bool windowed, manager;
    int scale;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class RealWindow : public ::testing::TestWithParam<WindowCase> {};

// The game runs a few hundred frames, holds one, and the window shows exactly what the
// headless game shows for that frame, also after the window is resized; closing the
// window then ends the game cleanly.
TEST_P(RealWindow, ShowsTheHeadlessFrameAtTheWholeFactor) {
    const WindowCase& c = GetParam();
    constexpr int kFrame = 200;
    const std::string folder = fixture::NewFolder("window");
    const auto headless = support::RunGame({"--headless", "--seed", "11", "--frames", std::to_string(kFrame), "--shot",
                                            std::to_string(kFrame) + ":" + folder + "/headless.png"});
    ASSERT_EQ(headless.status, 0) << headless.err;
    const Image picture = FromShot(support::ReadShot(folder + "/headless.png"));
    ASSERT_EQ(picture.width, kScreenWidth);

    XServer x(c.screenWidth, c.screenHeight, c.manager);
    ASSERT_FALSE(x.display.empty()) << ReadWhole(x.folder + "/xvfb.err");
    ASSERT_TRUE(!c.manager || x.managed) << "the window manager did not start: " << ReadWhole(x.folder + "/wm.err");
    std::vector<std::string> words = {BUILD_DIR "/quibbleton",
                                      "--seed",
                                      "11",
                                      "--hold",
                                      std::to_string(kFrame),
                                      "--dump-at",
                                      std::to_string(kFrame) + ":" + folder + "/held.json"};
    if (c.windowed) words.push_back("--window");
    auto environment = x.Environment();
    environment.insert(environment.end(), {"SDL_AUDIODRIVER=dummy"});
    const pid_t game = Spawn(words, environment, folder + "/out", folder + "/err");
    ASSERT_GT(game, 0);

    int status = 0;
    bool ended = false;
    for (int i = 0; i < 6000 && !ended && ReadWhole(folder + "/held.json").find("\"exclusive\"") == std::string::npos;
         ++i) {
        ended = ::waitpid(game, &status, WNOHANG) == game;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(ended) << "the game ended early: " << ReadWhole(folder + "/err");

    const WindowInfo window = FindWindow(x);
    EXPECT_FALSE(window.id.empty()) << "no window captioned " << kCaption;
    const int wantedWidth = c.windowed ? kScreenWidth * c.scale : c.screenWidth;
    const int wantedHeight = c.windowed ? kScreenHeight * c.scale : c.screenHeight;
    EXPECT_EQ(window.width, wantedWidth);
    EXPECT_EQ(window.height, wantedHeight);
    if (!window.id.empty()) {
        EXPECT_EQ(AwaitPicture(x, window.id, Expected(picture, wantedWidth, wantedHeight, c.scale)), "");
        // The desktop's 64-pixel icon.
        const std::string icon = x.Output({"xprop", "-id", window.id, "_NET_WM_ICON"});
        EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
    }
    // A window made smaller by hand shows the held frame again at the factor that now fits.
    if (c.windowed && !window.id.empty()) {
        x.Output({"xdotool", "windowsize", window.id, "700", "520"});
        EXPECT_EQ(AwaitPicture(x, window.id, Expected(picture, 700, 520, 1)), "");
    }

    // The desktop closing the window ends the game as Tab does.
    ::kill(game, SIGTERM);
    ASSERT_EQ(::waitpid(game, &status, 0), game);
    EXPECT_EQ(ExitStatus(status), 0);
    EXPECT_EQ(ReadWhole(folder + "/err"), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, RealWindow,
                         ::testing::Values(WindowCase{"WindowedAtOne", 800, 600, true, false, 1},
                                           WindowCase{"WindowedAtTwo", 1400, 1050, true, false, 2},
                                           WindowCase{"FullScreenAtTwo", 1400, 1050, false, true, 2},
                                           // A bare X server (a kiosk): nobody answers the
                                           // full-screen request but the game itself.
                                           WindowCase{"FullScreenWithoutManager", 1280, 1024, false, false, 2}),
                         [](const auto& test) { return std::string(test.param.name); });

// How another program or the machine takes the display away.
enum class Loss { KillServer, CloseWindow, KillClient };

struct LossCase {
    const char* name;
    Loss loss;
    bool windowed;
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class LostServer : public ::testing::TestWithParam<LossCase> {};

// The X server going away or the window destroyed from outside is a lost display like any
// other: one line saying so, the dump written, status 0, whatever the game's threads were
// doing at that moment. Several games at once, each in its own server, meet the loss at
// different moments of their frames.
TEST_P(LostServer, EndsTheGameAsALostDisplay) {
    const LossCase& c = GetParam();
    constexpr int kRuns = 5;
    struct Run {
        std::unique_ptr<XServer> x;
        std::string folder = fixture::NewFolder("lost");
        pid_t game = -1;
    };
    std::vector<Run> runs(kRuns);
    for (Run& run : runs) {
        run.x = std::make_unique<XServer>(1400, 1050, !c.windowed);
        ASSERT_FALSE(run.x->display.empty()) << ReadWhole(run.x->folder + "/xvfb.err");
        ASSERT_TRUE(c.windowed || run.x->managed) << ReadWhole(run.x->folder + "/wm.err");
        std::vector<std::string> words = {BUILD_DIR "/quibbleton", "--dump", run.folder + "/dump.json", "--dump-at",
                                          "20:" + run.folder + "/playing.json"};
        if (c.windowed) words.push_back("--window");
        auto environment = run.x->Environment();
        environment.insert(environment.end(), {"SDL_AUDIODRIVER=dummy"});
        run.game = Spawn(words, environment, run.folder + "/out", run.folder + "/err");
        ASSERT_GT(run.game, 0);
        // One game starts at a time: beside a busy ./check several at once come up slowly.
        for (int wait = 0; wait < 6000 && ReadWhole(run.folder + "/playing.json").empty(); ++wait)
            std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(ReadWhole(run.folder + "/playing.json").empty())
            << "the game never reached its 20th frame: " << ReadWhole(run.folder + "/err");
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        std::this_thread::sleep_for(std::chrono::milliseconds(7 * i));
        switch (c.loss) {
            case Loss::KillServer:
                ::kill(run.x->server, SIGKILL);
                break;
            case Loss::CloseWindow:
                run.x->Output({"xdotool", "search", "--name", kCaption, "windowclose"});
                break;
            case Loss::KillClient:
                run.x->Output({"xdotool", "search", "--name", kCaption, "windowkill"});
                break;
        }
    }
    for (Run& run : runs) {
        int status = 0;
        bool ended = false;
        for (int wait = 0; wait < 3000 && !ended; ++wait) {
            ended = ::waitpid(run.game, &status, WNOHANG) == run.game;
            if (!ended) std::this_thread::sleep_for(10ms);
        }
        if (!ended) {
            ::kill(run.game, SIGKILL);
            ::waitpid(run.game, &status, 0);
        }
        EXPECT_TRUE(ended) << "the game did not end";
        EXPECT_EQ(ExitStatus(status), 0);
        const std::string err = ReadWhole(run.folder + "/err");
        EXPECT_EQ(err.rfind("quibbleton: the display was lost: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(ReadWhole(run.folder + "/dump.json").find("\"frames\""), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LostServer,
                         ::testing::Values(LossCase{"ServerKilledWindowed", Loss::KillServer, true},
                                           LossCase{"ServerKilledFullScreen", Loss::KillServer, false},
                                           LossCase{"WindowClosedWindowed", Loss::CloseWindow, true},
                                           LossCase{"WindowClosedFullScreen", Loss::CloseWindow, false},
                                           LossCase{"ClientKilledFullScreen", Loss::KillClient, false}),
                         [](const auto& test) { return std::string(test.param.name); });

class OpenBox : public ::testing::TestWithParam<int> {};

// A message box waits for its OK, but not a signal: the game that cannot make sound shows
// its box, and SIGTERM or SIGINT then ends it at once, with a failed start-up's status.
TEST_P(OpenBox, ASignalEndsTheGameAtOnce) {
    XServer x(800, 600, false);
    ASSERT_FALSE(x.display.empty()) << ReadWhole(x.folder + "/xvfb.err");
    const std::string folder = fixture::NewFolder("box");
    auto environment = x.Environment();
    environment.insert(environment.end(), {"SDL_AUDIODRIVER=nosuchdriver"});
    const pid_t game = Spawn({BUILD_DIR "/quibbleton"}, environment, folder + "/out", folder + "/err");
    ASSERT_GT(game, 0);
    // The text on standard error comes just before the box, whose caption the window may
    // also carry for a moment.
    bool open = false;
    for (int wait = 0; wait < 1000 && !open; ++wait) {
        open = ReadWhole(folder + "/err").find("Unable to create Direct Sound object.") != std::string::npos &&
               x.Output({"xwininfo", "-name", "Quibbleton! 2"}).find("Window id") != std::string::npos;
        if (!open) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(open) << "no box: " << ReadWhole(folder + "/err");

    ::kill(game, GetParam());
    int status = 0;
    bool ended = false;
    for (int wait = 0; wait < 1000 && !ended; ++wait) {
        ended = ::waitpid(game, &status, WNOHANG) == game;
        if (!ended) std::this_thread::sleep_for(10ms);
    }
    if (!ended) {
        ::kill(game, SIGKILL);
        ::waitpid(game, &status, 0);
    }
    EXPECT_TRUE(ended) << "the box held the game: " << ReadWhole(folder + "/err");
    EXPECT_EQ(ExitStatus(status), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, OpenBox, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& test) { return std::string(test.param == SIGTERM ? "Term" : "Interrupt"); });

// What the game's front buffer shows through the display palette.
Image ScreenPicture() {
    PALETTEENTRY palette[256];
    ddPalette.GetEntries(0, 256, palette);
    Image image{kScreenWidth, kScreenHeight, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const PALETTEENTRY& entry = palette[PixelAt(ddsFront, x, y)];
            image.pixels.push_back({entry.peRed, entry.peGreen, entry.peBlue});
        }
    }
    return image;
}

bool NoBrighter(const Image& seen, const Image& than) {
    for (size_t i = 0; i < seen.pixels.size(); ++i) {
        const picfile::Rgb &a = seen.pixels[i], &b = than.pixels[i];
        if (a.r > b.r || a.g > b.g || a.b > b.b) return false;
    }
    return true;
}

long Brightness(const Image& image) {
    long sum = 0;
    for (const picfile::Rgb& p : image.pixels) sum += p.r + p.g + p.b;
    return sum;
}

// Grabs the window over and over while `fade` runs; the grabs in between its first and
// last pictures are its steps as the window showed them.
std::vector<Image> GrabThroughout(const XServer& x, const std::string& window, void (*fade)()) {
    std::atomic<bool> fading{true};
    std::vector<Image> grabs;
    std::thread grabber([&] {
        while (fading) grabs.push_back(Grab(x, window));
    });
    fade();
    fading = false;
    grabber.join();
    return grabs;
}

// An X server that is too busy to take new clients for a moment: a display of its own in
// front of a real one, whose first `refusals` connections are taken and reset unread (as a
// server whose queue of new clients overflows resets them), and whose later ones reach the
// real server.
class BusyServer {
public:
    BusyServer(const std::string& real, int refusals) : refusals_(refusals) {
        for (int number = 700; number < 800 && display_.empty(); ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (::access(path.c_str(), F_OK) == 0 ||
                ::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
                continue;
            listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(listener_, 16) == 0) {
                display_ = ':' + std::to_string(number);
                path_ = path;
            } else {
                ::close(listener_);
                listener_ = -1;
            }
        }
        realPath_ = "/tmp/.X11-unix/X" + real.substr(1);
        if (!display_.empty()) thread_ = std::thread([this] { Serve(); });
    }
    ~BusyServer() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::string& Display() const { return display_; }
    int Refused() const { return refused_; }

private:
    // Each connection let through is relayed both ways until either side closes.
    void Serve() {
        std::vector<std::pair<int, int>> pairs;
        while (!stopping_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (const auto& [client, server] : pairs) {
                watched.push_back({client, POLLIN, 0});
                watched.push_back({server, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
            if (watched[0].revents & POLLIN) Accept(pairs);
            for (size_t i = 1; i < watched.size(); ++i) {
                if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                auto& pair = pairs[(i - 1) / 2];
                const int from = watched[i].fd, to = from == pair.first ? pair.second : pair.first;
                char bytes[65536];
                const ssize_t n = ::read(from, bytes, sizeof bytes);
                // A side that has gone is a closed relay, not a SIGPIPE for the whole test.
                if (n <= 0 || ::send(to, bytes, size_t(n), MSG_NOSIGNAL) != n) {
                    ::close(pair.first);
                    ::close(pair.second);
                    pair = {-1, -1};
                }
            }
            std::erase_if(pairs, [](const std::pair<int, int>& p) { return p.first < 0; });
        }
        for (const auto& [client, server] : pairs) {
            ::close(client);
            ::close(server);
        }
    }
    void Accept(std::vector<std::pair<int, int>>& pairs) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        if (refused_ < refusals_) {
            // Closed with the client's first bytes unread, the connection is reset under it.
            pollfd sent{client, POLLIN, 0};
            ::poll(&sent, 1, 2000);
            ++refused_;
            ::close(client);
            return;
        }
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", realPath_.c_str());
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(server);
            ::close(client);
            return;
        }
        pairs.emplace_back(client, server);
    }

    int listener_ = -1;
    std::string display_, path_, realPath_;
    const int refusals_;
    std::atomic<int> refused_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A server busy when the game starts (it drops the game's first connections) is tried
// again for a moment: the game gets its window and plays, rather than failing to find a
// display.
TEST(BusyServer, TheGameConnectsOnceTheServerTakesIt) {
    XServer x(800, 600, false);
    ASSERT_FALSE(x.display.empty()) << ReadWhole(x.folder + "/xvfb.err");
    BusyServer busy(x.display, 3);
    ASSERT_FALSE(busy.Display().empty()) << "no free display number for the busy server";
    const auto run = support::RunGameWithMessage(
        {"--window", "--frames", "30"}, {"DISPLAY=" + busy.Display(), "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(busy.Refused(), 3);
}

// Palette changes and fades on the real window, in this process: each change of the
// display palette reaches the window exactly, whatever a fade shows on the way lies
// between its first and last pictures in order, and a fade ends on exactly the game's
// screen. (How many of a fade's steps a grab catches depends on the machine's load, so
// the steps themselves are checked one palette change at a time.)
TEST(RealWindowFade, PaletteStepsReachTheWindowAndFadesEndExact) {
    XServer x(800, 600, false);
    ASSERT_FALSE(x.display.empty()) << ReadWhole(x.folder + "/xvfb.err");
    ::setenv("DISPLAY", x.display.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> words = {"quibbleton", "--window", "--seed", "3"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    ASSERT_EQ(StartPlatform(int(argv.size()), argv.data()), -1);
    InitGame();
    for (int i = 0; i < 5; ++i) RunFrame();
    const WindowInfo window = FindWindow(x);
    ASSERT_FALSE(window.id.empty());
    const Image title = ScreenPicture();
    ASSERT_EQ(AwaitPicture(x, window.id, title), "");

    PALETTEENTRY saved[256];
    ddPalette.GetEntries(0, 256, saved);
    for (int halvings = 1; halvings <= 3; ++halvings) {
        PALETTEENTRY darker[256];
        for (int i = 0; i < 256; ++i)
            darker[i] = {uint8_t(saved[i].peRed >> halvings), uint8_t(saved[i].peGreen >> halvings),
                         uint8_t(saved[i].peBlue >> halvings), 0};
        ddPalette.SetEntries(0, 255, darker);
        EXPECT_EQ(AwaitPicture(x, window.id, ScreenPicture()), "") << halvings << " halvings";
    }
    ddPalette.SetEntries(0, 256, saved);
    ASSERT_EQ(AwaitPicture(x, window.id, title), "");

    const auto out = GrabThroughout(x, window.id, [] { FadePalette(kFalse); });
    const Image black = ScreenPicture();
    EXPECT_EQ(AwaitPicture(x, window.id, black), "");
    long last = Brightness(title);
    for (const Image& grab : out) {
        ASSERT_TRUE(NoBrighter(grab, title));
        EXPECT_LE(Brightness(grab), last);
        last = Brightness(grab);
    }

    // The fade-in reveals what the back buffer holds.
    ddsBack.BltFast(0, 0, ddsTitle, RECT{}, DDBLTFAST_SRCCOLORKEY);
    const auto in = GrabThroughout(x, window.id, [] { FadePalette(kTrue); });
    const Image revealed = ScreenPicture();
    EXPECT_EQ(AwaitPicture(x, window.id, revealed), "");
    last = 0;
    for (const Image& grab : in) {
        ASSERT_TRUE(NoBrighter(grab, revealed));
        EXPECT_GE(Brightness(grab), last);
        last = Brightness(grab);
    }

    ShutdownGame();
    frmZephyrine.Unload();
    host::Current().Close();
    ::unsetenv("DISPLAY");
}

// A game played on the SDL host with real key presses and recorded replays headless to the
// recorded run's own final dump, and so does its replay on the SDL host at its recorded
// pace; Tab stops such a replay before its end. A replay's window says it is one, and a
// damaged recording's replay says so in a box, as the game's other messages are shown.
TEST(RecordedWindow, RealKeyPressesReplayHeadlessToTheRecordedRunsOwnDump) {
    const std::string folder = fixture::NewFolder("recorded-window");
    XServer x(800, 600, false);
    ASSERT_FALSE(x.display.empty()) << ReadWhole(x.folder + "/xvfb.err");
    auto environment = x.Environment();
    environment.insert(environment.end(), {"SDL_AUDIODRIVER=dummy"});
    const auto start = [&](std::vector<std::string> words, const std::string& name,
                           const std::string& caption = kCaption) {
        words.insert(words.begin(), {BUILD_DIR "/quibbleton", "--window"});
        const pid_t game = Spawn(words, environment, folder + "/" + name + ".out", folder + "/" + name + ".err");
        WindowInfo window;
        for (int i = 0; i < 1000 && game > 0 && window.id.empty(); ++i) {
            window = FindWindow(x, caption);
            if (window.id.empty()) std::this_thread::sleep_for(10ms);
        }
        if (!window.id.empty()) x.Output({"xdotool", "windowfocus", "--sync", window.id});
        return std::pair(game, window);
    };
    const auto key = [&](const char* name, std::chrono::milliseconds hold) {
        x.Output({"xdotool", "keydown", name});
        std::this_thread::sleep_for(hold);
        x.Output({"xdotool", "keyup", name});
    };
    const auto end = [&](pid_t game) {
        int status = -1;
        for (int i = 0; i < 3000 && ::waitpid(game, &status, WNOHANG) != game; ++i) std::this_thread::sleep_for(10ms);
        return ExitStatus(status);
    };

    const auto [played, window] = start({"--record", folder + "/game.rec", "--dump", folder + "/played.json",
                                         "--dump-at", "3:" + folder + "/started.json"},
                                        "played");
    ASSERT_GT(played, 0);
    ASSERT_FALSE(window.id.empty()) << ReadWhole(folder + "/played.err");
    // The keys go in once the frame loop runs, however slowly the machine starts the game.
    for (int i = 0; i < 3000 && ReadWhole(folder + "/started.json").find("\"exclusive\"") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    key("Return", 300ms);
    std::this_thread::sleep_for(1500ms);
    key("Up", 400ms);
    key("Control_R", 100ms);
    key("Left", 300ms);
    key("Control_R", 100ms);
    key("Tab", 50ms);
    ASSERT_EQ(end(played), 0) << ReadWhole(folder + "/played.err");
    const auto dump = support::ReadJson(folder + "/played.json");
    // The real key presses reached the game: Enter made player 1 join.
    EXPECT_EQ(dump["Lives"][0], 3);

    const auto headless =
        support::RunGame({"--headless", "--replay", folder + "/game.rec", "--dump", folder + "/headless.json"});
    EXPECT_EQ(headless.status, 0) << headless.err;
    EXPECT_TRUE(ReadWhole(folder + "/headless.json") == ReadWhole(folder + "/played.json"));

    const auto paced =
        support::RunGame({"--window", "--replay", folder + "/game.rec", "--dump", folder + "/paced.json"},
                         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(paced.status, 0) << paced.err;
    EXPECT_TRUE(ReadWhole(folder + "/paced.json") == ReadWhole(folder + "/played.json"));

    const std::string replayOf = std::string(kCaption) + " \u2014 replay of " + folder + "/";
    const auto [stopped, replayWindow] =
        start({"--replay", folder + "/game.rec", "--dump", folder + "/stopped.json"}, "stopped", replayOf + "game.rec");
    ASSERT_GT(stopped, 0);
    EXPECT_FALSE(replayWindow.id.empty()) << "no window captioned " << replayOf << "game.rec";
    std::this_thread::sleep_for(1000ms);
    key("Tab", 50ms);
    EXPECT_EQ(end(stopped), 0) << ReadWhole(folder + "/stopped.err");
    EXPECT_LT(support::ReadJson(folder + "/stopped.json")["frames"], dump["frames"]);

    std::string damaged = ReadWhole(folder + "/game.rec");
    damaged[damaged.size() - 5] ^= 0x10;
    support::WriteFile(folder + "/damaged.rec", damaged);
    const auto [failed, failedWindow] =
        start({"--replay", folder + "/damaged.rec"}, "damaged", replayOf + "damaged.rec");
    ASSERT_GT(failed, 0);
    EXPECT_FALSE(failedWindow.id.empty());
    WindowInfo box;
    for (int i = 0; i < 3000 && box.id.empty(); ++i) {
        box = FindWindow(x, "Quibbleton! 2");
        if (box.id.empty()) std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(box.id.empty()) << "no message box; " << ReadWhole(folder + "/damaged.err");
    x.Output({"xdotool", "windowfocus", "--sync", box.id, "key", "Return"});
    EXPECT_EQ(end(failed), 1);
    EXPECT_NE(ReadWhole(folder + "/damaged.err").find("The recording is damaged at frame "), std::string::npos)
        << ReadWhole(folder + "/damaged.err");
}

// A two-machine game with one machine on the SDL host in the X server and the other
// headless, each way round.
class MixedPair : public ::testing::Test {
protected:
    MixedPair() {
        environment_ = x_.Environment();
        environment_.insert(environment_.end(), {"SDL_AUDIODRIVER=dummy"});
    }
    // A game a failed test left running goes before its X server does.
    ~MixedPair() override {
        for (const pid_t game : games_)
            if (::waitpid(game, nullptr, WNOHANG) == 0) {
                ::kill(game, SIGKILL);
                ::waitpid(game, nullptr, 0);
            }
    }

    pid_t Start(std::vector<std::string> words, const std::string& name, bool window) {
        words.insert(words.begin(), BUILD_DIR "/quibbleton");
        const pid_t game =
            Spawn(words, window ? environment_ : std::vector<std::string>{}, Path(name + ".out"), Path(name + ".err"));
        games_.push_back(game);
        return game;
    }
    // The port a game started with --host 0 says it listens on.
    int Port(const std::string& name) {
        for (int i = 0; i < 3000; ++i) {
            const std::string out = ReadWhole(Path(name + ".out"));
            const size_t at = out.find("on port ");
            if (at != std::string::npos && out.find('.', at) != std::string::npos)
                return std::atoi(out.c_str() + at + 8);
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }
    // Whether the game has ended (it is not reaped: End still gets its status).
    static bool Ended(pid_t game) {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(game), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == game;
    }
    // The game's window, found by its whole caption.
    std::string FocusWindow(pid_t game, const std::string& caption) {
        WindowInfo window;
        for (int i = 0; i < 3000 && window.id.empty() && !Ended(game); ++i) {
            window = FindWindow(x_, caption);
            if (window.id.empty()) std::this_thread::sleep_for(10ms);
        }
        if (!window.id.empty()) x_.Output({"xdotool", "windowfocus", "--sync", window.id});
        return window.id;
    }
    void Key(const char* how, const char* name) { x_.Output({"xdotool", how, name}); }
    // A dump once the game has written all of it (null when it never does).
    nlohmann::json AwaitDump(const std::string& name, pid_t game) {
        for (int i = 0; i < 6000; ++i) {
            const bool ended = Ended(game);
            const std::string text = ReadWhole(Path(name));
            if (nlohmann::json::accept(text)) return nlohmann::json::parse(text);
            if (ended) break;
            std::this_thread::sleep_for(10ms);
        }
        return nullptr;
    }
    static int End(pid_t game) {
        int status = -1;
        for (int i = 0; i < 6000 && ::waitpid(game, &status, WNOHANG) != game; ++i) std::this_thread::sleep_for(10ms);
        return ExitStatus(status);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    XServer x_{800, 600, false};
    std::vector<std::string> environment_;
    std::string folder_ = fixture::NewFolder("mixed-pair");
    std::vector<pid_t> games_;
};

// The headless host keeps lock-step with the SDL joiner: it pauses at once and waits, since
// only the joiner can end it; the joiner's real Q (held) ends the pause and joins player 2,
// then its Tab leaves, and the host plays on alone.
TEST_F(MixedPair, AHeadlessHostAndAnSdlJoinerPlayOneGame) {
    ASSERT_FALSE(x_.display.empty());
    const std::string script =
        support::WriteFile(Path("host.script"), "100 key Backspace down\n200 key Backspace up\n");
    // The pair runs as fast as the joiner draws: the host's frames leave room for its Tab.
    const pid_t host = Start({"--headless", "--seed", "5", "--script", script, "--host", "0", "--frames", "20000",
                              "--dump-at", "1000:" + Path("host1000.json"), "--dump", Path("host.json")},
                             "host", false);
    const int port = Port("host");
    ASSERT_NE(port, 0) << ReadWhole(Path("host.err"));
    const pid_t joiner =
        Start({"--window", "--join", "127.0.0.1:" + std::to_string(port), "--dump-at", "1000:" + Path("join1000.json")},
              "join", true);
    const std::string caption = std::string(kCaption) + " \u2014 joined 127.0.0.1:" + std::to_string(port);
    ASSERT_FALSE(FocusWindow(joiner, caption).empty()) << ReadWhole(Path("join.err"));
    Key("keydown", "q");
    const auto atHost = AwaitDump("host1000.json", host), atJoiner = AwaitDump("join1000.json", joiner);
    Key("keyup", "q");
    Key("key", "Tab");
    EXPECT_EQ(End(joiner), 0) << ReadWhole(Path("join.err"));
    EXPECT_EQ(End(host), 0) << ReadWhole(Path("host.err"));
    EXPECT_EQ(ReadWhole(Path("host.err")), "");
    ASSERT_FALSE(atHost.is_null());
    EXPECT_TRUE(atHost == atJoiner);
    EXPECT_EQ(atHost["Ships"][1]["Active"], -1);
    EXPECT_EQ(support::ReadJson(Path("host.json"))["frames"], 20000);
}

// The SDL host never waits for the network: the headless joiner, started once the host's
// frames run (it hears the network only then), joins a game under way, catches up, and its
// script's Q (held from the start) joins player 2 once it comes; the host's end ends both
// games at the same point.
TEST_F(MixedPair, AnSdlHostAndAHeadlessJoinerPlayOneGame) {
    ASSERT_FALSE(x_.display.empty());
    const std::string script = support::WriteFile(Path("join.script"), "0 key Q down\n");
    const pid_t host = Start({"--window", "--seed", "5", "--host", "0", "--frames", "500", "--dump-at",
                              "1:" + Path("host1.json"), "--dump", Path("host.json")},
                             "host", true);
    const int port = Port("host");
    ASSERT_NE(port, 0) << ReadWhole(Path("host.err"));
    ASSERT_FALSE(AwaitDump("host1.json", host).is_null()) << ReadWhole(Path("host.err"));
    const pid_t joiner = Start(
        {"--headless", "--script", script, "--join", "127.0.0.1:" + std::to_string(port), "--dump", Path("join.json")},
        "join", false);
    EXPECT_EQ(End(host), 0) << ReadWhole(Path("host.err"));
    EXPECT_EQ(End(joiner), 0) << ReadWhole(Path("join.err"));
    EXPECT_EQ(ReadWhole(Path("join.err")), "The other player has left.\n");
    const auto dump = support::ReadJson(Path("host.json"));
    EXPECT_TRUE(dump == support::ReadJson(Path("join.json")));
    EXPECT_EQ(dump["frames"], 500);
    EXPECT_GT(dump["Lives"][1], 0);
}

// The SDL host's end lingers for no joiner: with a joiner that has stopped answering, the
// host's process ends after its game, and its port can be hosted on at once. (How soon it
// ends is the machine's load as much as the game's: no time is asserted.)
TEST_F(MixedPair, AnSdlHostsEndDoesNotWaitForItsJoiner) {
    ASSERT_FALSE(x_.display.empty());
    const pid_t host = Start({"--window", "--seed", "5", "--host", "0", "--frames", "150", "--dump-at",
                              "1:" + Path("host1.json"), "--dump", Path("host.json")},
                             "host", true);
    const int port = Port("host");
    ASSERT_NE(port, 0) << ReadWhole(Path("host.err"));
    ASSERT_FALSE(AwaitDump("host1.json", host).is_null()) << ReadWhole(Path("host.err"));
    const pid_t joiner =
        Start({"--headless", "--join", "127.0.0.1:" + std::to_string(port), "--dump-at", "5:" + Path("join5.json")},
              "join", false);
    ASSERT_FALSE(AwaitDump("join5.json", joiner).is_null()) << ReadWhole(Path("join.err"));
    ::kill(joiner, SIGSTOP);
    ASSERT_FALSE(AwaitDump("host.json", host).is_null()) << ReadWhole(Path("host.err"));
    EXPECT_EQ(End(host), 0) << ReadWhole(Path("host.err"));
    const pid_t again = Start({"--headless", "--host", std::to_string(port)}, "again", false);
    EXPECT_EQ(Port("again"), port) << ReadWhole(Path("again.err"));
    ::kill(again, SIGKILL);
    ::kill(joiner, SIGKILL);
}

}  // namespace
