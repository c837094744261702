// SPDX-License-Identifier: GPL-3.0-or-later
// The floor the game's window is measured against: a bare SDL2 program that opens a
// 640 x 480 window ("bare SDL2 window", full-screen unless --window is given, as the game)
// and runs an event loop until it is closed. scripts/bench-window times its window's
// mapping and counts its shared objects beside the game's.
#include <SDL.h>

#include <cstring>

int main(int argc, char** argv) {
    const bool windowed = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare SDL2 window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                          windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window) return 1;
    for (SDL_Event event; SDL_WaitEvent(&event) && event.type != SDL_QUIT;) {
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
