// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's message boxes: SDL's simple dialog, with the text also on standard error.
#include "sdl_host.h"

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace host::sdl {

namespace {

std::string WithUnixLineEnds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            result += text[i];
        }
    }
    return result;
}

// A dummy or off-screen display shows no box, but SDL would still find a real desktop
// for it, and a box nobody can see would wait for its OK forever.
bool DisplayCanShowBoxes() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) {
        driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    }
    return !DriverShowsNothing(driver);
}

// SDL turns SIGTERM and SIGINT into a quit event, which nobody reads while a box waits for
// its OK inside SDL: for as long as a box is open, either signal ends the process at once.
// A box reports a failure that ends the run (most of them at start-up) or comes at the
// run's end (the other machine left, the replay ended); a run cut short there has not
// finished, so the status is a failure's.
constexpr int kStatusAtSignal = 1;

void EndAtSignal(int) { _exit(kStatusAtSignal); }

class SignalsEndTheProcess {
    using Action = struct sigaction;

public:
    SignalsEndTheProcess() {
        Action end{};
        end.sa_handler = EndAtSignal;
        sigemptyset(&end.sa_mask);
        sigaction(SIGTERM, &end, &term_);
        sigaction(SIGINT, &end, &interrupt_);
    }
    ~SignalsEndTheProcess() {
        sigaction(SIGTERM, &term_, nullptr);
        sigaction(SIGINT, &interrupt_, nullptr);
    }
    SignalsEndTheProcess(const SignalsEndTheProcess&) = delete;
    SignalsEndTheProcess& operator=(const SignalsEndTheProcess&) = delete;

private:
    Action term_{}, interrupt_{};
};

}  // namespace

void ShowMessageBox(const std::string& caption, const std::string& text) {
    // From before the text is written, so that a signal sent on reading it ends the process too.
    const SignalsEndTheProcess signals;
    const std::string lines = WithUnixLineEnds(text);
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), lines.c_str());
    std::fflush(stderr);
    if (DisplayCanShowBoxes() && !DisplayConnectionLost()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), lines.c_str(), nullptr);
    }
}

}  // namespace host::sdl
