// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL host's video: the window, full-screen or windowed, the watch for a lost display,
// the wait for the vertical blank, and where frames go. Frames arrive as 640 x 480 palette
// indices. On X11 the presenter thread shows them in the window's own surface (no
// renderer, so no OpenGL); where SDL offers no window surface (Wayland, KMS/DRM, the dummy
// and off-screen drivers) they go out on the game's thread through an ARGB streaming
// texture, kept from the flip until the next frame's first tick read so that showing them
// costs the game no time of its own.
#include "executable.h"
#include "picfile.h"
#include "sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace host {
namespace {

void BuildArgbTable(const PALETTEENTRY* palette, uint32_t table[256]) {
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& entry = palette[i];
        table[i] = 0xFF000000u | uint32_t(entry.peRed) << 16 | uint32_t(entry.peGreen) << 8 | entry.peBlue;
    }
}

void MapThroughTable(const uint8_t* pixels, const uint32_t table[256], uint32_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = table[pixels[i]];
    }
}

}  // namespace
}  // namespace host

namespace host::sdl {
namespace {

struct Display {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::string caption;
};

Display& gDisplay = *new Display;  // never destroyed, as gSound
// The display's refresh periods, in nanoseconds of the monotonic clock: the wait for the
// vertical blank and the presenter count them alike.
int64_t gRefreshEpoch = 0;
std::atomic<int64_t> gRefreshPeriod{1000000000 / 60};

// Read and written by the event watch, which runs on whichever thread queues an event.
std::atomic<bool> gExclusive{false};
std::atomic<bool> gFocusedSinceExclusive{false};
std::atomic<bool> gTextureLost{false};
std::atomic<DisplayLoss> gLoss{DisplayLoss::None};

// The frame the last flip left for the game's thread to show. The event watch marks it
// for showing again, so the flags are atomic: SDL runs the watch on whichever thread
// queues an event, and though window events come only from the game thread's pumping,
// SDL's audio and joystick threads queue events of their own.
uint8_t gKeptPixels[kScreenWidth * kScreenHeight];
PALETTEENTRY gKeptPalette[256];
std::atomic<bool> gHaveKept{false};
std::atomic<bool> gKeptWaiting{false};
std::atomic<int64_t> gKeptSince{0};  // nanoseconds of the monotonic clock

constexpr int kBytesPerRow = kScreenWidth * 4;
constexpr int64_t kLongestKeptMilliseconds = 4;
constexpr int kDefaultRefreshRate = 60;

}  // namespace

// ---- Display loss ----------------------------------------------------------------------

namespace {

// A surface loss that comes after an exclusive loss does not make the loss any smaller.
void RecordLoss(DisplayLoss loss) {
    DisplayLoss seen = gLoss.load();
    while (seen < loss && !gLoss.compare_exchange_weak(seen, loss)) {
    }
}

// Switching away from the full-screen game takes its display, as it did on the old system.
// A focus loss only counts once the window has had focus since it went full-screen, so the
// late focus-out of a window hidden earlier does not read as a fresh loss.
void WatchWindowEvent(Uint8 windowEvent) {
    if (!gExclusive || gWindowed) {
        return;
    }
    if (windowEvent == SDL_WINDOWEVENT_FOCUS_GAINED) {
        gFocusedSinceExclusive = true;
    } else if (windowEvent == SDL_WINDOWEVENT_MINIMIZED ||
               (windowEvent == SDL_WINDOWEVENT_FOCUS_LOST && gFocusedSinceExclusive)) {
        RecordLoss(DisplayLoss::Exclusive);
    }
}

// A window uncovered or resized shows its frame again at once, even while the game waits.
void ShowFrameAgain() {
    if (PresenterRunning()) {
        RedrawPresentedFrame();
    } else if (gHaveKept) {
        gKeptWaiting = true;
        gKeptSince = 0;
    }
}

// Watching the queue as events enter it means a loss is known even when nobody polls.
int WatchForDisplayLoss(void*, SDL_Event* event) {
    switch (event->type) {
        case SDL_SYSWMEVENT:
            NoteX11Event(*event);
            break;
        case SDL_RENDER_DEVICE_RESET:
            gTextureLost = true;
            RecordLoss(DisplayLoss::Surface);
            break;
        case SDL_RENDER_TARGETS_RESET:
            RecordLoss(DisplayLoss::Surface);
            break;
        case SDL_WINDOWEVENT:
            WatchWindowEvent(event->window.event);
            if (event->window.event == SDL_WINDOWEVENT_EXPOSED || event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                ShowFrameAgain();
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

DisplayLoss CheckDisplayLoss() {
    if (DisplayConnectionLost()) RecordLoss(DisplayLoss::Surface);
    return gLoss.load();
}

// ---- Drivers that show nothing ---------------------------------------------------------

namespace {

bool gNoUsableDisplay = false;

// Whether `driver` is one of the names in SDL_VIDEODRIVER (a comma-separated list).
bool AskedForByName(const char* driver) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked) return false;
    const std::string names = std::string(asked) + ",";
    for (size_t start = 0, comma; (comma = names.find(',', start)) != std::string::npos; start = comma + 1)
        if (SDL_strcasecmp(names.substr(start, comma - start).c_str(), driver) == 0) return true;
    return false;
}

}  // namespace

bool DriverShowsNothing(const char* driver) {
    for (const char* unseen : {"dummy", "offscreen", "evdev"})
        if (driver && SDL_strcasecmp(driver, unseen) == 0) return true;
    return false;
}

void StartVideo() {
    // Where no display can be reached SDL falls back on a driver that shows nothing, and
    // the game would run unseen for ever; only a tester naming that driver gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    gNoUsableDisplay = DriverShowsNothing(driver) && !AskedForByName(driver);
    gLoss = DisplayLoss::None;
    SDL_AddEventWatch(WatchForDisplayLoss, nullptr);
    gRefreshEpoch = NowNanoseconds();
}

void StopVideo() { SDL_DelEventWatch(WatchForDisplayLoss, nullptr); }

// ---- The window ------------------------------------------------------------------------

namespace {

// The window's icon is the desktop's, drawn by the build beside the executable; without
// the file the window simply has none.
void SetWindowIcon(SDL_Window* window) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!picfile::ReadPng(ExecutableFolder() + "/quibbleton.png", 4, width, height, rgba)) return;
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, 4 * width, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

bool MakeWindow() {
    gDisplay.window = SDL_CreateWindow(gDisplay.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kScreenWidth, kScreenHeight, SDL_WINDOW_HIDDEN);
    if (gDisplay.window) SetWindowIcon(gDisplay.window);
    WatchX11Window(gDisplay.window);
    return gDisplay.window != nullptr;
}

}  // namespace

void CreateWindow(const std::string& caption) {
    gDisplay.caption = caption;
    if (DisplayConnectionLost()) return;
    if (gDisplay.window) {
        const auto video = EnterSdlVideo();
        Guarded([&] { SDL_SetWindowTitle(gDisplay.window, caption.c_str()); });
    } else {
        MakeWindow();
    }
}

void DestroyWindow() {
    gExclusive = false;
    StopPresenter();
    gHaveKept = false;
    gKeptWaiting = false;
    ForgetX11Window();
    // After a lost connection the handles are abandoned: the process is about to end.
    if (DisplayConnectionLost()) {
        gDisplay = Display{.caption = gDisplay.caption};
        return;
    }
    if (gDisplay.texture) {
        SDL_DestroyTexture(gDisplay.texture);
    }
    if (gDisplay.renderer) {
        SDL_DestroyRenderer(gDisplay.renderer);
    }
    if (gDisplay.window) {
        Guarded([] { SDL_DestroyWindow(gDisplay.window); });
    }
    gDisplay.texture = nullptr;
    gDisplay.renderer = nullptr;
    gDisplay.window = nullptr;
}

void SetCaption(const std::string& caption) {
    gDisplay.caption = caption;
    if (gDisplay.window && !DisplayConnectionLost()) {
        const auto video = EnterSdlVideo();
        Guarded([&] { SDL_SetWindowTitle(gDisplay.window, caption.c_str()); });
    }
}

void SetCursorVisible(bool visible) {
    if (DisplayConnectionLost()) return;
    const auto video = EnterSdlVideo();
    Guarded([&] { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); });
}

// ---- The display -----------------------------------------------------------------------

namespace {

int WindowDisplayIndex() {
    const int index = gDisplay.window ? SDL_GetWindowDisplayIndex(gDisplay.window) : 0;
    return std::max(index, 0);
}

int LargestWholeScaleThatFits(int display) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(display, &bounds) != 0) {
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) {
            return 1;
        }
        bounds.w = desktop.w;
        bounds.h = desktop.h;
    }
    return std::max(1, std::min(bounds.w / kScreenWidth, bounds.h / kScreenHeight));
}

void ShowWindowed() {
    const int display = WindowDisplayIndex();
    const int scale = LargestWholeScaleThatFits(display);
    SDL_SetWindowSize(gDisplay.window, kScreenWidth * scale, kScreenHeight * scale);
    SDL_SetWindowPosition(gDisplay.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_ShowWindow(gDisplay.window);
}

bool ShowFullScreen(std::string& error) {
    if (SDL_SetWindowFullscreen(gDisplay.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        return Fail(error, "cannot show the game full-screen");
    }
    SDL_ShowWindow(gDisplay.window);
    FillX11ScreenWithoutManager(gDisplay.window);
    return true;
}

SDL_Renderer* CreateRendererWithFallback() {
    if (SDL_Renderer* accelerated = SDL_CreateRenderer(gDisplay.window, -1, SDL_RENDERER_ACCELERATED)) {
        return accelerated;
    }
    return SDL_CreateRenderer(gDisplay.window, -1, SDL_RENDERER_SOFTWARE);
}

// The picture is scaled by the largest whole factor that fits and centred on black.
bool MakeRenderer(std::string& error) {
    gDisplay.renderer = CreateRendererWithFallback();
    if (!gDisplay.renderer) {
        return Fail(error, "cannot create the renderer");
    }
    // Some renderers start with vsync whatever the hint says.
    SDL_RenderSetVSync(gDisplay.renderer, 0);
    if (SDL_RenderSetLogicalSize(gDisplay.renderer, kScreenWidth, kScreenHeight) != 0 ||
        SDL_RenderSetIntegerScale(gDisplay.renderer, SDL_TRUE) != 0) {
        Fail(error, "cannot scale the display");
        SDL_DestroyRenderer(gDisplay.renderer);
        gDisplay.renderer = nullptr;
        return false;
    }
    return true;
}

bool MakeTexture(std::string& error) {
    gDisplay.texture = SDL_CreateTexture(gDisplay.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         kScreenWidth, kScreenHeight);
    if (!gDisplay.texture) {
        return Fail(error, "cannot create the display texture");
    }
    SDL_SetTextureScaleMode(gDisplay.texture, SDL_ScaleModeNearest);
    gTextureLost = false;
    return true;
}

void HideDisplay() {
    gExclusive = false;
    gKeptWaiting = false;
    if (gDisplay.window && !DisplayConnectionLost()) {
        const auto parked = ParkPresenter();
        SetPresenterVisible(parked, false);
        Guarded([] {
            SDL_SetWindowFullscreen(gDisplay.window, 0);
            SDL_HideWindow(gDisplay.window);
        });
    }
}

// SDL 2.26 makes X11's window surface thread-safe in practice (it starts Xlib's threads
// and backs the surface with shared memory); elsewhere the game's thread shows frames.
bool PresentsFromItsOwnThread() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

bool HasRendererAndTexture(std::string& error) {
    return (gDisplay.renderer || MakeRenderer(error)) && (gDisplay.texture || MakeTexture(error));
}

bool ShowDisplay(std::string& error) {
    if (!gDisplay.window && !MakeWindow()) {
        return Fail(error, "cannot create the window");
    }
    const bool ownThread = PresentsFromItsOwnThread() && !gDisplay.renderer;
    // An OpenGL renderer makes the window anew, so the window is placed only after.
    if (!ownThread && !HasRendererAndTexture(error)) {
        return false;
    }
    {
        const auto parked = ParkPresenter();
        bool shown = true;
        if (!Guarded([&] {
                if (gWindowed) {
                    ShowWindowed();
                } else {
                    shown = ShowFullScreen(error);
                }
                if (shown) SDL_RaiseWindow(gDisplay.window);
            }))
            error = "the display was lost";
        if (!shown || DisplayConnectionLost()) return false;
        SetPresenterVisible(parked, true);
    }
    return !ownThread || PresenterRunning() || StartPresenter(gDisplay.window) || HasRendererAndTexture(error);
}

int RefreshRate() {
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(WindowDisplayIndex(), &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return kDefaultRefreshRate;
}

bool EnterExclusive(std::string& error) {
    if (gExclusive) {
        return true;
    }
    if (!ShowDisplay(error)) {
        HideDisplay();
        return false;
    }
    // What the window stirred up while it was being shown belongs to no loss of the display.
    {
        const auto video = EnterSdlVideo();
        Guarded([] { SDL_PumpEvents(); });
        gFocusedSinceExclusive = (SDL_GetWindowFlags(gDisplay.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
        gRefreshPeriod = 1000000000 / RefreshRate();
    }
    gLoss = DisplayLoss::None;
    gExclusive = true;
    return true;
}

}  // namespace

bool SetExclusive(bool on, std::string& error) {
    if (on && DisplayConnectionLost()) {
        error = "the display was lost";
        return false;
    }
    if (on && gNoUsableDisplay) {
        error = std::string("no usable display (SDL found only its ") + SDL_GetCurrentVideoDriver() + " driver)";
        return false;
    }
    if (on) {
        return EnterExclusive(error);
    }
    if (gExclusive) {
        HideDisplay();
    }
    return true;
}

namespace {

// All textures are gone after a device reset; the display's is made again before use.
bool RenewTextureIfLost() {
    if (!gTextureLost) {
        return gDisplay.texture != nullptr;
    }
    if (gDisplay.texture) {
        SDL_DestroyTexture(gDisplay.texture);
        gDisplay.texture = nullptr;
    }
    std::string ignored;
    return MakeTexture(ignored);
}

void RenderFrame(const uint8_t* pixels, const PALETTEENTRY* palette) {
    if (!gExclusive || !RenewTextureIfLost()) {
        return;
    }
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(gDisplay.texture, nullptr, &target, &pitch) != 0) {
        return;
    }
    uint32_t table[256];
    BuildArgbTable(palette, table);
    auto* row = static_cast<uint8_t*>(target);
    if (pitch == kBytesPerRow) {
        MapThroughTable(pixels, table, reinterpret_cast<uint32_t*>(row), kScreenWidth * kScreenHeight);
    } else {
        for (int y = 0; y < kScreenHeight; ++y, row += pitch) {
            MapThroughTable(pixels + y * kScreenWidth, table, reinterpret_cast<uint32_t*>(row), kScreenWidth);
        }
    }
    SDL_UnlockTexture(gDisplay.texture);
    SDL_SetRenderDrawColor(gDisplay.renderer, 0, 0, 0, 255);
    SDL_RenderClear(gDisplay.renderer);
    SDL_RenderCopy(gDisplay.renderer, gDisplay.texture, nullptr, nullptr);
    SDL_RenderPresent(gDisplay.renderer);
}

}  // namespace

// A flip or a palette change: the presenter is lent the frame, or the game's thread
// copies it to show later, and goes on.
void Present(const std::shared_ptr<const PixelBuffer>& frame, const ScreenRows& changed, const PALETTEENTRY* palette) {
    if (!gExclusive || DisplayConnectionLost()) {
        ForgetPostedRows();
        return;
    }
    if (PresenterRunning()) {
        PostFrame(frame, changed, palette);
        return;
    }
    std::memcpy(gKeptPixels, frame->data.data(), sizeof gKeptPixels);
    std::memcpy(gKeptPalette, palette, sizeof gKeptPalette);
    gHaveKept = true;
    gKeptWaiting = true;
    gKeptSince = NowNanoseconds();
}

void ShowKeptFrame() {
    if (!DisplayConnectionLost() && gKeptWaiting.exchange(false)) {
        RenderFrame(gKeptPixels, gKeptPalette);
    }
}

void ShowKeptFrameIfWaiting() {
    if (gKeptWaiting && NowNanoseconds() - gKeptSince >= kLongestKeptMilliseconds * 1000000) {
        ShowKeptFrame();
    }
}

int64_t RefreshPeriodNow() { return (NowNanoseconds() - gRefreshEpoch) / gRefreshPeriod; }

int64_t RefreshPeriodStart(int64_t period) { return gRefreshEpoch + period * gRefreshPeriod; }

// Refresh periods are counted from a fixed epoch, so each wait ends at the next period's
// start and two waits can never end in the same period. The thread sleeps until then:
// with its small timer slack it wakes within a few microseconds of the period's start.
void WaitForVerticalBlank() {
    ShowKeptFrame();
    SleepUntilNanoseconds(RefreshPeriodStart(RefreshPeriodNow() + 1));
}

}  // namespace host::sdl
