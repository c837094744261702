// The SDL host's presenter: a thread of its own that shows the game's frames in the
// window's surface, so that showing a frame costs the game's thread only a copy. A flip
// leaves the frame (palette indices and palette) in a one-slot mailbox; the presenter
// converts the newest one, scaled by the largest whole factor that fits and centred on
// black, and a frame not yet shown is replaced by a newer one. The window's own changes
// (shown, hidden, resized, full-screen or windowed, destroyed) happen on the game's thread
// with the presenter parked outside every SDL call.
#include "host_sdl_internal.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

namespace host::sdl {
namespace {

struct Frame {
    std::array<uint8_t, kScreenWidth * kScreenHeight> pixels;
    std::array<PALETTEENTRY, 256> palette;
};

// Three frames change hands: the game fills the spare, swaps it into the mailbox, and the
// presenter swaps the mailbox's frame for the one it showed last.
Frame gFrames[3];
Frame* gSpare = &gFrames[0];
Frame* gPosted = &gFrames[1];
Frame* gShowing = &gFrames[2];

std::mutex gMailLock;  // guards the mailbox and the flags below
std::condition_variable gMailChanged;
bool gFresh = false;      // the mailbox holds a frame not yet shown
bool gRedraw = false;     // show the last frame again (the window was exposed or resized)
bool gHaveFrame = false;  // the presenter has a frame to show again
bool gStopping = false;

// Held by the presenter while it touches the window, and by the game's thread while it
// changes the window: holding it parks the presenter.
std::mutex gSurfaceLock;
SDL_Window* gWindow = nullptr;  // guarded by gSurfaceLock
bool gVisible = false;          // guarded by gSurfaceLock

pthread_t gPresenter;
bool gPresenterStarted = false;

void MapRow(const uint8_t* from, int count, const Uint32 table[256], int scale, Uint32* out) {
    if (scale == 1) {
        for (int x = 0; x < count; ++x) out[x] = table[from[x]];
    } else if (scale == 2) {
        for (int x = 0; x < count; ++x) out[2 * x] = out[2 * x + 1] = table[from[x]];
    } else {
        for (int x = 0; x < count; ++x) std::fill_n(out + x * scale, scale, table[from[x]]);
    }
}

// Pixels of 1, 2 or 3 bytes are written byte by byte; the window surface of an ordinary
// desktop has 4 and takes the fast path.
void StoreRow(const Uint32* row, int count, int bytesPerPixel, uint8_t* out) {
    for (int x = 0; x < count; ++x) std::memcpy(out + x * bytesPerPixel, &row[x], size_t(bytesPerPixel));
}

void ShowFrame(SDL_Window* window, const Frame& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    // The surface's own size counts, not the window's: the window may have changed since.
    const int scale = std::max(1, std::min(surface->w / kScreenWidth, surface->h / kScreenHeight));
    const int width = std::min(surface->w, kScreenWidth * scale);
    const int height = std::min(surface->h, kScreenHeight * scale);
    const int left = (surface->w - width) / 2, top = (surface->h - height) / 2;
    const int sourceLeft = (kScreenWidth - width / scale) / 2, sourceTop = (kScreenHeight - height / scale) / 2;
    const SDL_Rect borders[4] = {{0, 0, surface->w, top},
                                 {0, top + height, surface->w, surface->h - top - height},
                                 {0, top, left, height},
                                 {left + width, top, surface->w - left - width, height}};
    SDL_FillRects(surface, borders, 4, SDL_MapRGB(surface->format, 0, 0, 0));

    Uint32 table[256];
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& entry = frame.palette[size_t(i)];
        table[i] = SDL_MapRGB(surface->format, entry.peRed, entry.peGreen, entry.peBlue);
    }
    const int bytesPerPixel = surface->format->BytesPerPixel;
    static Uint32 wideRow[kScreenWidth * 8];
    const int columns = std::min(width / scale, int(std::size(wideRow)) / scale);
    auto* base = static_cast<uint8_t*>(surface->pixels) + size_t(top) * surface->pitch + size_t(left) * bytesPerPixel;
    for (int y = 0; y < height; y += scale) {
        const uint8_t* from = frame.pixels.data() + size_t(sourceTop + y / scale) * kScreenWidth + sourceLeft;
        uint8_t* row = base + size_t(y) * surface->pitch;
        if (bytesPerPixel == 4) {
            MapRow(from, columns, table, scale, reinterpret_cast<Uint32*>(row));
        } else {
            MapRow(from, columns, table, scale, wideRow);
            StoreRow(wideRow, columns * scale, bytesPerPixel, row);
        }
        for (int copy = 1; copy < scale && y + copy < height; ++copy)
            std::memcpy(row + size_t(copy) * surface->pitch, row, size_t(columns * scale * bytesPerPixel));
    }
    SDL_UpdateWindowSurface(window);
}

void* RunPresenter(void*) {
    pthread_setname_np(pthread_self(), "presenter");
    // A batch thread never preempts the game's thread when a flip wakes it: on a busy
    // machine the frame waits for a free moment rather than the game for the frame.
    const sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    std::unique_lock mail(gMailLock);
    for (;;) {
        gMailChanged.wait(mail, [] { return gStopping || gFresh || (gRedraw && gHaveFrame); });
        if (gStopping) return nullptr;
        if (gFresh) {
            std::swap(gPosted, gShowing);
            gFresh = false;
            gHaveFrame = true;
        }
        gRedraw = false;
        mail.unlock();
        {
            std::lock_guard surface(gSurfaceLock);
            if (gWindow && gVisible) ShowFrame(gWindow, *gShowing);
        }
        mail.lock();
    }
}

}  // namespace

bool StartPresenter(SDL_Window* window) {
    // Making the window's surface here, on the game's thread, tells whether there is one.
    if (!SDL_GetWindowSurface(window)) return false;
    {
        std::lock_guard surface(gSurfaceLock);
        gWindow = window;
        gVisible = true;
    }
    if (!gPresenterStarted) {
        std::lock_guard mail(gMailLock);
        gStopping = false;
        gFresh = gRedraw = gHaveFrame = false;
        gPresenterStarted = pthread_create(&gPresenter, nullptr, RunPresenter, nullptr) == 0;
    }
    return gPresenterStarted;
}

void StopPresenter() {
    if (!gPresenterStarted) return;
    {
        std::lock_guard mail(gMailLock);
        gStopping = true;
    }
    gMailChanged.notify_one();
    pthread_join(gPresenter, nullptr);
    gPresenterStarted = false;
    std::lock_guard surface(gSurfaceLock);
    gWindow = nullptr;
    gVisible = false;
}

bool PresenterRunning() { return gPresenterStarted; }

std::unique_lock<std::mutex> ParkPresenter() { return std::unique_lock(gSurfaceLock); }

void SetPresenterVisible(const std::unique_lock<std::mutex>&, bool visible) { gVisible = visible; }

void PostFrame(const uint8_t* pixels, const PALETTEENTRY* palette) {
    std::memcpy(gSpare->pixels.data(), pixels, gSpare->pixels.size());
    std::memcpy(gSpare->palette.data(), palette, sizeof gSpare->palette);
    {
        std::lock_guard mail(gMailLock);
        std::swap(gSpare, gPosted);
        gFresh = true;
    }
    gMailChanged.notify_one();
}

void RedrawPresentedFrame() {
    {
        std::lock_guard mail(gMailLock);
        gRedraw = true;
    }
    gMailChanged.notify_one();
}

}  // namespace host::sdl
