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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The locks are never destroyed (as gSound), so no end of the process destroys one a
// thread still waits on.
std::mutex& gMailLock = *new std::mutex;  // guards the mailbox and the flags below
std::condition_variable& gMailChanged = *new std::condition_variable;
bool gFresh = false;      // the mailbox holds a frame not yet shown
bool gRedraw = false;     // show the last frame again (the window was exposed or resized)
bool gHaveFrame = false;  // the presenter has a frame to show again
bool gStopping = false;

// Held by the presenter while it shows a frame, and by the game's thread while it changes
// the window: holding it parks the presenter.
std::mutex& gSurfaceLock = *new std::mutex;
SDL_Window* gWindow = nullptr;  // guarded by gSurfaceLock
bool gVisible = false;          // guarded by gSurfaceLock

// Held by the presenter only around its two SDL calls, and by the game's thread around
// each of its own while the presenter runs (EnterSdlVideo).
std::mutex& gVideoLock = *new std::mutex;

// Frames are shown at most once a refresh period of the display, counted from the same
// epoch as the wait for the vertical blank: a fade's step, made just after a period
// begins, is shown in that period, and a wait that flips far faster than the display
// refreshes costs no more than the display can show.
int64_t gShownPeriod = -1;

pthread_t gPresenter;
bool gPresenterStarted = false;

// One row of palette indices into 4-byte pixels, each repeated `scale` times across and
// the row `scale` times down (rows `pitch` bytes apart). Where the target allows, the
// pixels go out in 16-byte non-temporal stores: the presenter never reads them back, so
// they need not pass through its cache, and each byte of the window is written once.
void MapRows(const uint8_t* from, int count, const Uint32 table[256], int scale, uint8_t* out, size_t pitch) {
    auto* first = reinterpret_cast<Uint32*>(out);
#if defined(__SSE2__)
    // The row is made in a buffer that stays in the cache, then streamed out.
    alignas(16) static Uint32 row[kScreenWidth * 2];
    const size_t bytes = size_t(count * scale) * 4;
    if ((reinterpret_cast<uintptr_t>(out) | pitch | bytes) % 16 == 0 && scale <= 2) {
        if (scale == 1) {
            for (int x = 0; x < count; ++x) row[x] = table[from[x]];
        } else {
            for (int x = 0; x < count; ++x) row[2 * x] = row[2 * x + 1] = table[from[x]];
        }
        const auto* source = reinterpret_cast<const __m128i*>(row);
        for (int copy = 0; copy < scale; ++copy) {
            auto* target = reinterpret_cast<__m128i*>(out + copy * pitch);
            for (size_t i = 0; i < bytes / 16; ++i) _mm_stream_si128(target + i, _mm_load_si128(source + i));
        }
        return;
    }
#endif
    for (int x = 0; x < count; ++x) std::fill_n(first + x * scale, scale, table[from[x]]);
    for (int copy = 1; copy < scale; ++copy) std::memcpy(out + copy * pitch, out, size_t(count * scale) * 4);
}

// Pixels of 1, 2 or 3 bytes are written byte by byte; the window surface of an ordinary
// desktop has 4 and takes the fast path.
void StoreRow(const Uint32* row, int count, int bytesPerPixel, uint8_t* out) {
    for (int x = 0; x < count; ++x) std::memcpy(out + x * bytesPerPixel, &row[x], size_t(bytesPerPixel));
}

// The black around the picture is drawn once a surface: it stays until the surface is
// made anew, or the window is uncovered or resized.
const void* gBordered = nullptr;
int gBorderedWidth = 0, gBorderedHeight = 0;

void ForgetBorders() { gBordered = nullptr; }

void DrawBorders(SDL_Surface* surface, int left, int top, int width, int height) {
    if (gBordered == surface->pixels && gBorderedWidth == surface->w && gBorderedHeight == surface->h) return;
    const SDL_Rect borders[4] = {{0, 0, surface->w, top},
                                 {0, top + height, surface->w, surface->h - top - height},
                                 {0, top, left, height},
                                 {left + width, top, surface->w - left - width, height}};
    SDL_FillRects(surface, borders, 4, SDL_MapRGB(surface->format, 0, 0, 0));
    gBordered = surface->pixels;
    gBorderedWidth = surface->w;
    gBorderedHeight = surface->h;
}

// The surface stays allocated while the presenter converts into it outside the video
// lock: only this thread's next SDL_GetWindowSurface or a change made while it is parked
// replaces it (a resize seen by the game's thread marks it stale, and the update fails).
void ShowFrame(SDL_Window* window, const Frame& frame) {
    SDL_Surface* surface = nullptr;
    {
        std::lock_guard video(gVideoLock);
        if (DisplayConnectionLost()) return;
        if (!Guarded([&] { surface = SDL_GetWindowSurface(window); })) return;
    }
    if (!surface) return;
    DrawFrameInto(surface, frame.pixels.data(), frame.palette.data());
    std::lock_guard video(gVideoLock);
    if (!DisplayConnectionLost()) Guarded([&] { SDL_UpdateWindowSurface(window); });
}

void* RunPresenter(void*) {
    pthread_setname_np(pthread_self(), "presenter");
    // A batch thread never preempts the game's thread when a flip wakes it: on a busy
    // machine the frame waits for a free moment rather than the game for the frame.
    const sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    gShownPeriod = -1;
    std::unique_lock mail(gMailLock);
    for (;;) {
        gMailChanged.wait(mail, [] { return gStopping || gFresh || (gRedraw && gHaveFrame); });
        if (gStopping) return nullptr;
        if (RefreshPeriodNow() <= gShownPeriod) {
            mail.unlock();
            SleepUntilNanoseconds(RefreshPeriodStart(gShownPeriod + 1));
            mail.lock();
            continue;
        }
        gShownPeriod = RefreshPeriodNow();
        if (gFresh) {
            std::swap(gPosted, gShowing);
            gFresh = false;
            gHaveFrame = true;
        }
        if (gRedraw) ForgetBorders();
        gRedraw = false;
        mail.unlock();
        {
            std::lock_guard surface(gSurfaceLock);
            if (gWindow && gVisible && !DisplayConnectionLost()) ShowFrame(gWindow, *gShowing);
        }
        mail.lock();
    }
}

}  // namespace

// The surface's own size counts, not the window's: the window may have changed since.
void DrawFrameInto(SDL_Surface* surface, const uint8_t* pixels, const PALETTEENTRY* palette) {
    const int scale = std::max(1, std::min(surface->w / kScreenWidth, surface->h / kScreenHeight));
    const int width = std::min(surface->w, kScreenWidth * scale);
    const int height = std::min(surface->h, kScreenHeight * scale);
    const int left = (surface->w - width) / 2, top = (surface->h - height) / 2;
    const int sourceLeft = (kScreenWidth - width / scale) / 2, sourceTop = (kScreenHeight - height / scale) / 2;
    DrawBorders(surface, left, top, width, height);

    Uint32 table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = SDL_MapRGB(surface->format, palette[i].peRed, palette[i].peGreen, palette[i].peBlue);
    const int bytesPerPixel = surface->format->BytesPerPixel;
    static Uint32 wideRow[kScreenWidth * 8];
    const int columns = std::min(width / scale, int(std::size(wideRow)) / scale);
    const size_t pitch = size_t(surface->pitch);
    auto* base = static_cast<uint8_t*>(surface->pixels) + size_t(top) * pitch + size_t(left) * bytesPerPixel;
    for (int y = 0; y < height; y += scale) {
        const uint8_t* from = pixels + size_t(sourceTop + y / scale) * kScreenWidth + sourceLeft;
        uint8_t* row = base + size_t(y) * pitch;
        const int rows = std::min(scale, height - y);
        if (bytesPerPixel == 4 && rows == scale) {
            MapRows(from, columns, table, scale, row, pitch);
            continue;
        }
        auto* wide = bytesPerPixel == 4 ? reinterpret_cast<Uint32*>(row) : wideRow;
        for (int x = 0; x < columns; ++x) std::fill_n(wide + x * scale, scale, table[from[x]]);
        if (bytesPerPixel != 4) StoreRow(wideRow, columns * scale, bytesPerPixel, row);
        for (int copy = 1; copy < rows; ++copy)
            std::memcpy(row + copy * pitch, row, size_t(columns * scale * bytesPerPixel));
    }
#if defined(__SSE2__)
    _mm_sfence();  // the non-temporal stores are complete before the window is updated
#endif
}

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
    // After a lost connection the presenter may never come back out of Xlib; the process
    // is about to end, so it is left where it is.
    if (DisplayConnectionLost()) {
        pthread_detach(gPresenter);
        gPresenterStarted = false;
        return;
    }
    pthread_join(gPresenter, nullptr);
    gPresenterStarted = false;
    std::lock_guard surface(gSurfaceLock);
    gWindow = nullptr;
    gVisible = false;
}

bool PresenterRunning() { return gPresenterStarted; }

std::unique_lock<std::mutex> ParkPresenter() { return std::unique_lock(gSurfaceLock); }

std::unique_lock<std::mutex> EnterSdlVideo() { return std::unique_lock(gVideoLock); }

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
