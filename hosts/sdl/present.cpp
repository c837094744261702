// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's presenter: a thread of its own that shows the game's frames in the
// window's surface, so that showing a frame costs the game's thread almost nothing. A flip
// lends the presenter the frame's buffer (palette indices), with its palette and the rows
// that can have changed, through a one-slot mailbox; the presenter converts the newest
// one, scaled by the largest whole factor that fits and centred on black, and lets go of
// the buffer. A frame not yet shown is replaced by a newer one. The window's own changes
// (shown, hidden, resized, full-screen or windowed, destroyed) happen on the game's thread
// with the presenter parked outside every SDL call.
#include "sdl_host.h"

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
    std::shared_ptr<const PixelBuffer> pixels;  // lent by the game until the presenter has drawn it
    std::array<PALETTEENTRY, 256> palette;
};

// The locks are never destroyed (as gSound), so no end of the process destroys one a
// thread still waits on.
std::mutex& gMailLock = *new std::mutex;  // guards the mailbox and the flags below
std::condition_variable& gMailChanged = *new std::condition_variable;
Frame gPosted;
// The rows where the frames posted since the presenter last took one can differ from it.
ScreenRows gPostedRows = ScreenRows().set();
bool gFresh = false;      // the mailbox holds a frame not yet shown
bool gRedraw = false;     // show the last frame again (the window was exposed or resized)
bool gHaveFrame = false;  // the presenter holds a frame to show again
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

// The black around the picture is drawn with the whole frame into a surface it has not
// drawn into before, or after the window was uncovered or resized.
void DrawBorders(SDL_Surface* surface, int left, int top, int width, int height) {
    const SDL_Rect borders[4] = {{0, 0, surface->w, top},
                                 {0, top + height, surface->w, surface->h - top - height},
                                 {0, top, left, height},
                                 {left + width, top, surface->w - left - width, height}};
    SDL_FillRects(surface, borders, 4, SDL_MapRGB(surface->format, 0, 0, 0));
}

// Where the frame goes in a surface: the largest whole factor that fits, centred, and the
// part of the frame shown when even 1x does not fit.
struct Placement {
    int scale, width, height, left, top, sourceLeft, sourceTop;
};

Placement PlacementIn(const SDL_Surface* surface) {
    Placement p{};
    p.scale = std::max(1, std::min(surface->w / kScreenWidth, surface->h / kScreenHeight));
    p.width = std::min(surface->w, kScreenWidth * p.scale);
    p.height = std::min(surface->h, kScreenHeight * p.scale);
    p.left = (surface->w - p.width) / 2;
    p.top = (surface->h - p.height) / 2;
    p.sourceLeft = (kScreenWidth - p.width / p.scale) / 2;
    p.sourceTop = (kScreenHeight - p.height / p.scale) / 2;
    return p;
}

void MapPalette(const SDL_Surface* surface, const PALETTEENTRY* palette, Uint32 table[256]) {
    for (int i = 0; i < 256; ++i)
        table[i] = SDL_MapRGB(surface->format, palette[i].peRed, palette[i].peGreen, palette[i].peBlue);
}

// The last frame the presenter took, and the surface it drew it into. A surface SDL makes
// anew (the window resized, or made again) carries no mark, so it is drawn whole.
SurfaceContents& gOnSurface = *new SurfaceContents;

// A frame taken while there was no surface to draw it into is kept whole, to be drawn
// whole once there is.
void KeepUndrawn(const uint8_t* pixels, const PALETTEENTRY* palette) {
    if (pixels != gOnSurface.pixels.data()) std::memcpy(gOnSurface.pixels.data(), pixels, gOnSurface.pixels.size());
    std::memcpy(gOnSurface.palette.data(), palette, sizeof gOnSurface.palette);
    gOnSurface.surface = nullptr;
}

// The surface stays allocated while the presenter converts into it outside the video
// lock: only this thread's next SDL_GetWindowSurface or a change made while it is parked
// replaces it (a resize seen by the game's thread marks it stale, and the update fails).
// Only the parts of the window that changed are sent to the display.
// False when there was no surface to draw into.
bool ShowFrame(SDL_Window* window, const uint8_t* pixels, const PALETTEENTRY* palette, const ScreenRows& rows) {
    SDL_Surface* surface = nullptr;
    {
        std::lock_guard video(gVideoLock);
        if (DisplayConnectionLost()) return false;
        if (!Guarded([&] { surface = SDL_GetWindowSurface(window); })) return false;
    }
    if (!surface) return false;
    SDL_Rect changed[kMostChangedBands];
    const int count = DrawChangesInto(surface, pixels, palette, rows, gOnSurface, changed);
    if (count == 0) return true;
    std::lock_guard video(gVideoLock);
    if (!DisplayConnectionLost()) Guarded([&] { SDL_UpdateWindowSurfaceRects(window, changed, count); });
    return true;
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
        // Without a fresh frame, the one held is drawn again whole.
        Frame taken;
        ScreenRows rows;
        if (gFresh) {
            std::swap(taken, gPosted);
            rows = std::exchange(gPostedRows, ScreenRows());
            gFresh = false;
            gHaveFrame = true;
        }
        if (gRedraw) gOnSurface.surface = nullptr;
        gRedraw = false;
        mail.unlock();
        {
            const uint8_t* pixels = taken.pixels ? taken.pixels->data.data() : gOnSurface.pixels.data();
            const PALETTEENTRY* palette = taken.pixels ? taken.palette.data() : gOnSurface.palette.data();
            std::lock_guard surface(gSurfaceLock);
            const bool drawn =
                gWindow && gVisible && !DisplayConnectionLost() && ShowFrame(gWindow, pixels, palette, rows);
            if (!drawn) KeepUndrawn(pixels, palette);
        }
        taken.pixels.reset();  // the game may draw into the buffer again
        mail.lock();
    }
}

}  // namespace

// The surface's own size counts, not the window's: the window may have changed since.
void DrawFrameInto(SDL_Surface* surface, const uint8_t* pixels, const PALETTEENTRY* palette) {
    const Placement p = PlacementIn(surface);
    DrawBorders(surface, p.left, p.top, p.width, p.height);
    Uint32 table[256];
    MapPalette(surface, palette, table);
    const int bytesPerPixel = surface->format->BytesPerPixel;
    static Uint32 wideRow[kScreenWidth * 8];
    const int columns = std::min(p.width / p.scale, int(std::size(wideRow)) / p.scale);
    const size_t pitch = size_t(surface->pitch);
    auto* base = static_cast<uint8_t*>(surface->pixels) + size_t(p.top) * pitch + size_t(p.left) * bytesPerPixel;
    for (int y = 0; y < p.height; y += p.scale) {
        const uint8_t* from = pixels + size_t(p.sourceTop + y / p.scale) * kScreenWidth + p.sourceLeft;
        uint8_t* row = base + size_t(y) * pitch;
        const int rows = std::min(p.scale, p.height - y);
        if (bytesPerPixel == 4 && rows == p.scale) {
            MapRows(from, columns, table, p.scale, row, pitch);
            continue;
        }
        auto* wide = bytesPerPixel == 4 ? reinterpret_cast<Uint32*>(row) : wideRow;
        for (int x = 0; x < columns; ++x) std::fill_n(wide + x * p.scale, p.scale, table[from[x]]);
        if (bytesPerPixel != 4) StoreRow(wideRow, columns * p.scale, bytesPerPixel, row);
        for (int copy = 1; copy < rows; ++copy)
            std::memcpy(row + copy * pitch, row, size_t(columns * p.scale * bytesPerPixel));
    }
#if defined(__SSE2__)
    _mm_sfence();  // the non-temporal stores are complete before the window is updated
#endif
}

namespace {

// A frame is compared with what the surface holds in blocks of this many pixels of a row,
// and rows in bands of this many: each band that changed is one rectangle for the display.
constexpr int kBlock = 64;
constexpr int kBlocksPerRow = kScreenWidth / kBlock;
constexpr int kBandRows = kScreenHeight / kMostChangedBands;
static_assert(kScreenWidth % kBlock == 0 && kScreenHeight % kMostChangedBands == 0);

void MarkSurface(SDL_Surface* surface, SurfaceContents& held, const uint8_t* pixels, const PALETTEENTRY* palette) {
    if (pixels != held.pixels.data()) std::memcpy(held.pixels.data(), pixels, held.pixels.size());
    std::memcpy(held.palette.data(), palette, sizeof held.palette);
    held.surface = surface;
    surface->userdata = &held;
}

// Only a surface of 4-byte pixels that shows the whole frame is drawn in parts.
bool Holds(const SurfaceContents& held, const SDL_Surface* surface, const PALETTEENTRY* palette) {
    const Placement p = PlacementIn(surface);
    return held.surface == surface && surface->userdata == &held && surface->format->BytesPerPixel == 4 &&
           p.width == kScreenWidth * p.scale && p.height == kScreenHeight * p.scale &&
           std::memcmp(held.palette.data(), palette, sizeof held.palette) == 0;
}

}  // namespace

int DrawChangesInto(SDL_Surface* surface, const uint8_t* pixels, const PALETTEENTRY* palette,
                    const ScreenRows& candidates, SurfaceContents& held, SDL_Rect changed[kMostChangedBands]) {
    if (!Holds(held, surface, palette)) {
        DrawFrameInto(surface, pixels, palette);
        MarkSurface(surface, held, pixels, palette);
        changed[0] = {0, 0, surface->w, surface->h};
        return 1;
    }
    const Placement p = PlacementIn(surface);
    Uint32 table[256];
    MapPalette(surface, palette, table);
    const size_t pitch = size_t(surface->pitch);
    auto* base = static_cast<uint8_t*>(surface->pixels) + size_t(p.top) * pitch + size_t(p.left) * 4;
    int count = 0;
    for (int band = 0; band < kMostChangedBands; ++band) {
        int firstBlock = kBlocksPerRow, lastBlock = -1;
        for (int y = band * kBandRows; y < (band + 1) * kBandRows; ++y) {
            if (!candidates[size_t(y)]) continue;
            const uint8_t* from = pixels + size_t(y) * kScreenWidth;
            uint8_t* was = held.pixels.data() + size_t(y) * kScreenWidth;
            if (std::memcmp(from, was, kScreenWidth) == 0) continue;
            uint8_t* row = base + size_t(y * p.scale) * pitch;
            // Each run of changed blocks is converted in one go.
            for (int block = 0; block < kBlocksPerRow; ++block) {
                if (std::memcmp(from + block * kBlock, was + block * kBlock, kBlock) == 0) continue;
                int end = block + 1;
                while (end < kBlocksPerRow && std::memcmp(from + end * kBlock, was + end * kBlock, kBlock) != 0) ++end;
                const int x = block * kBlock, width = (end - block) * kBlock;
                MapRows(from + x, width, table, p.scale, row + size_t(x * p.scale) * 4, pitch);
                std::memcpy(was + x, from + x, size_t(width));
                firstBlock = std::min(firstBlock, block);
                lastBlock = std::max(lastBlock, end - 1);
                block = end;
            }
        }
        if (lastBlock < 0) continue;
        changed[count++] = {p.left + firstBlock * kBlock * p.scale, p.top + band * kBandRows * p.scale,
                            (lastBlock - firstBlock + 1) * kBlock * p.scale, kBandRows * p.scale};
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
    return count;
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
        gPosted.pixels.reset();
        gPostedRows.set();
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
    gPosted.pixels.reset();
    std::lock_guard surface(gSurfaceLock);
    gWindow = nullptr;
    gVisible = false;
}

bool PresenterRunning() { return gPresenterStarted; }

std::unique_lock<std::mutex> ParkPresenter() { return std::unique_lock(gSurfaceLock); }

std::unique_lock<std::mutex> EnterSdlVideo() { return std::unique_lock(gVideoLock); }

void SetPresenterVisible(const std::unique_lock<std::mutex>&, bool visible) { gVisible = visible; }

void PostFrame(const std::shared_ptr<const PixelBuffer>& frame, const ScreenRows& changed,
               const PALETTEENTRY* palette) {
    std::shared_ptr<const PixelBuffer> replaced;  // let go of outside the lock
    {
        std::lock_guard mail(gMailLock);
        replaced = std::exchange(gPosted.pixels, frame);
        std::memcpy(gPosted.palette.data(), palette, sizeof gPosted.palette);
        gPostedRows |= changed;
        gFresh = true;
    }
    gMailChanged.notify_one();
}

void ForgetPostedRows() {
    std::lock_guard mail(gMailLock);
    gPostedRows.set();
}

void RedrawPresentedFrame() {
    {
        std::lock_guard mail(gMailLock);
        gRedraw = true;
    }
    gMailChanged.notify_one();
}

}  // namespace host::sdl
