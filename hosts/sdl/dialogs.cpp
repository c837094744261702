// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's message boxes: SDL's simple dialog, with the text also on standard error.
#include "sdl_host.h"

#include <SDL.h>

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

}  // namespace

void ShowMessageBox(const std::string& caption, const std::string& text) {
    const std::string lines = WithUnixLineEnds(text);
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), lines.c_str());
    std::fflush(stderr);
    if (DisplayCanShowBoxes() && !DisplayConnectionLost()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), lines.c_str(), nullptr);
    }
}

}  // namespace host::sdl
