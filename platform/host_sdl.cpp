// The real game's host, on SDL2. Frames arrive as 640 x 480 palette indices and go out
// through an ARGB streaming texture scaled by whole factors; sounds become SDL_mixer
// chunks, each voice owning one mixer channel.
#include "host.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <utility>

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

void ConvertToArgb(const uint8_t* pixels, const PALETTEENTRY* palette, uint32_t* out, int count) {
    uint32_t table[256];
    BuildArgbTable(palette, table);
    MapThroughTable(pixels, table, out, count);
}

namespace {

// ---- State -----------------------------------------------------------------------------

struct Display {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::string caption;
};

struct Voice {
    bool inUse = false;
    bool rewound = false;
    int32_t pan = 0;
};

struct Sound {
    bool open = false;
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    int mixerChannels = 0;
    std::vector<Voice> voices;
    // Clips hold an id rather than the chunk itself: closing the sound frees every chunk,
    // and a clip released afterwards must find nothing rather than a dangling pointer.
    std::unordered_map<uintptr_t, Mix_Chunk*> chunks;
    uintptr_t nextClipId = 1;
};

bool gStarted = false;
bool gWindowed = false;
Display gDisplay;
std::vector<SDL_Joystick*> gJoysticks;
Sound gSound;
Uint64 gRefreshEpoch = 0;

// Read and written by the event watch, which runs on whichever thread queues an event.
std::atomic<bool> gExclusive{false};
std::atomic<bool> gFocusedSinceExclusive{false};
std::atomic<bool> gTextureLost{false};
std::atomic<DisplayLoss> gLoss{DisplayLoss::None};

constexpr int kMaxJoysticks = 2;
constexpr int kBytesPerRow = kScreenWidth * 4;
constexpr int kDefaultRefreshRate = 60;
constexpr Uint64 kSpinMilliseconds = 2;
constexpr int kMixRate = 44100;
constexpr int kMixChunkFrames = 1024;
constexpr int kFirstMixerChannels = 16;

bool Fail(std::string& error, const char* what) {
    error = std::string(what) + ": " + SDL_GetError();
    return false;
}

// ---- Display loss ----------------------------------------------------------------------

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

// Watching the queue as events enter it means a loss is known even when nobody polls.
int WatchForDisplayLoss(void*, SDL_Event* event) {
    switch (event->type) {
        case SDL_RENDER_DEVICE_RESET:
            gTextureLost = true;
            RecordLoss(DisplayLoss::Surface);
            break;
        case SDL_RENDER_TARGETS_RESET:
            RecordLoss(DisplayLoss::Surface);
            break;
        case SDL_WINDOWEVENT:
            WatchWindowEvent(event->window.event);
            break;
        default:
            break;
    }
    return 0;
}

DisplayLoss CheckDisplayLoss() { return gLoss.load(); }

int32_t TakeInjectedFailure() { return 0; }

// ---- Start and end ---------------------------------------------------------------------

void SetHints() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The game's own frame cap sets its speed, so presenting must never wait for a refresh.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
    // Switching away from the full-screen game gives the desktop back, as it always did.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, gWindowed ? "0" : "1");
    // The window's close already arrives as its own event; a second Close would be a repeat.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

void OpenJoysticks() {
    const int attached = SDL_NumJoysticks();
    for (int i = 0; i < attached && int(gJoysticks.size()) < kMaxJoysticks; ++i) {
        if (SDL_Joystick* joystick = SDL_JoystickOpen(i)) {
            gJoysticks.push_back(joystick);
        }
    }
}

void CloseJoysticks() {
    for (SDL_Joystick* joystick : gJoysticks) {
        SDL_JoystickClose(joystick);
    }
    gJoysticks.clear();
}

bool Open(const Options& options, std::string& error) {
    if (gStarted) {
        return true;
    }
    gWindowed = options.window;
    SetHints();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
        Fail(error, "cannot start SDL video");
        SDL_Quit();
        return false;
    }
    gStarted = true;
    // The game reads keys, never text; an input method left on could swallow key presses.
    SDL_StopTextInput();
    gLoss = DisplayLoss::None;
    SDL_AddEventWatch(WatchForDisplayLoss, nullptr);
    OpenJoysticks();
    gRefreshEpoch = SDL_GetPerformanceCounter();
    return true;
}

void CloseSound();
void DestroyWindow();

void Close() {
    CloseSound();
    DestroyWindow();
    CloseJoysticks();
    if (gStarted) {
        SDL_DelEventWatch(WatchForDisplayLoss, nullptr);
        SDL_Quit();
        gStarted = false;
    }
}

// Milliseconds since the machine started, wrapping through the whole int32 range.
int32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

// ---- The window ------------------------------------------------------------------------

// The window's 32 x 32 icon in 16 colours: a donut with pink icing and sprinkles, drawn
// here so that the game needs no icon file.
void SetWindowIcon(SDL_Window* window) {
    constexpr int kSize = 32;
    constexpr Uint32 kColours[] = {0x00000000, 0xFF8A4B1E, 0xFFC07A3A, 0xFFE0A060, 0xFFFF6FA8,
                                   0xFFFFA0C8, 0xFFFFFFFF, 0xFF50C8FF, 0xFFFFE040, 0xFF60E070};
    Uint32 pixels[kSize * kSize];
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double angle = std::atan2(dy, dx);
            int colour = 0;
            if (r >= 4.5 && r <= 15.0) colour = r < 6.0 || r > 13.5 ? 1 : (dy < 0 ? 3 : 2);
            if (r >= 6.0 && r <= 12.5) colour = dy < -dx * 0.3 ? 5 : 4;
            const int sprinkle = int(std::floor((angle + M_PI) * 12 / M_PI));
            if (colour >= 4 && r > 8.0 && r < 10.5 && sprinkle % 3 == 0 && ((x + y) & 1)) colour = 6 + sprinkle % 4;
            pixels[y * kSize + x] = kColours[colour];
        }
    }
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

bool MakeWindow() {
    gDisplay.window = SDL_CreateWindow(gDisplay.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kScreenWidth, kScreenHeight, SDL_WINDOW_HIDDEN);
    if (gDisplay.window) SetWindowIcon(gDisplay.window);
    return gDisplay.window != nullptr;
}

void CreateWindow(const std::string& caption) {
    gDisplay.caption = caption;
    if (gDisplay.window) {
        SDL_SetWindowTitle(gDisplay.window, caption.c_str());
    } else {
        MakeWindow();
    }
}

void DestroyWindow() {
    gExclusive = false;
    if (gDisplay.texture) {
        SDL_DestroyTexture(gDisplay.texture);
    }
    if (gDisplay.renderer) {
        SDL_DestroyRenderer(gDisplay.renderer);
    }
    if (gDisplay.window) {
        SDL_DestroyWindow(gDisplay.window);
    }
    gDisplay.texture = nullptr;
    gDisplay.renderer = nullptr;
    gDisplay.window = nullptr;
}

void SetCaption(const std::string& caption) {
    gDisplay.caption = caption;
    if (gDisplay.window) {
        SDL_SetWindowTitle(gDisplay.window, caption.c_str());
    }
}

void SetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

// ---- The display -----------------------------------------------------------------------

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
    if (gDisplay.window) {
        SDL_SetWindowFullscreen(gDisplay.window, 0);
        SDL_HideWindow(gDisplay.window);
    }
}

bool ShowDisplay(std::string& error) {
    if (!gDisplay.window && !MakeWindow()) {
        return Fail(error, "cannot create the window");
    }
    // An OpenGL renderer makes the window anew, so the window is placed only after.
    if (!(gDisplay.renderer || MakeRenderer(error)) || !(gDisplay.texture || MakeTexture(error))) {
        return false;
    }
    if (gWindowed) {
        ShowWindowed();
    } else if (!ShowFullScreen(error)) {
        return false;
    }
    SDL_RaiseWindow(gDisplay.window);
    return true;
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
    SDL_PumpEvents();
    gFocusedSinceExclusive = (SDL_GetWindowFlags(gDisplay.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    gLoss = DisplayLoss::None;
    gExclusive = true;
    return true;
}

bool SetExclusive(bool on, std::string& error) {
    if (on) {
        return EnterExclusive(error);
    }
    if (gExclusive) {
        HideDisplay();
    }
    return true;
}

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

void Present(const uint8_t* pixels, const PALETTEENTRY* palette) {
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

int RefreshRate() {
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(WindowDisplayIndex(), &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return kDefaultRefreshRate;
}

// Sleeps for most of the wait and spins the last moments, since a sleep may overshoot.
void WaitUntilCounter(Uint64 target) {
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 spin = frequency * kSpinMilliseconds / 1000;
    for (Uint64 now = SDL_GetPerformanceCounter(); now < target; now = SDL_GetPerformanceCounter()) {
        if (target - now > spin) {
            SDL_Delay(Uint32((target - now - spin) * 1000 / frequency));
        }
    }
}

// Refresh periods are counted from a fixed epoch, so each wait ends at the next period's
// start and two waits can never end in the same period.
void WaitForVerticalBlank() {
    const Uint64 period = SDL_GetPerformanceFrequency() / Uint64(RefreshRate());
    const Uint64 elapsed = SDL_GetPerformanceCounter() - gRefreshEpoch;
    WaitUntilCounter(gRefreshEpoch + (elapsed / period + 1) * period);
}

// ---- Window events ---------------------------------------------------------------------

// The old system's virtual-key code of a key, or 0 for a key the game never hears of.
int16_t VirtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return int16_t('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return int16_t('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return int16_t(112 + (key - SDLK_F1));
    }
    switch (key) {
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return 18;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_SPACE:
            return 32;
        case SDLK_LEFT:
            return 37;
        case SDLK_UP:
            return 38;
        case SDLK_RIGHT:
            return 39;
        case SDLK_DOWN:
            return 40;
        default:
            return 0;
    }
}

int16_t ShiftStateOf(Uint16 modifiers) {
    return int16_t(((modifiers & KMOD_SHIFT) ? 1 : 0) | ((modifiers & KMOD_CTRL) ? 2 : 0) |
                   ((modifiers & KMOD_ALT) ? 4 : 0));
}

// Key repeats arrive as further key-downs, as they did on the old system.
bool TranslateKey(const SDL_KeyboardEvent& key, WindowEvent& event) {
    const int16_t code = VirtualKeyOf(key.keysym.sym);
    if (code == 0) {
        return false;
    }
    event.kind = key.type == SDL_KEYDOWN ? WindowEvent::KeyDown : WindowEvent::KeyUp;
    event.keyCode = code;
    event.shift = ShiftStateOf(key.keysym.mod);
    return true;
}

bool Translate(const SDL_Event& sdlEvent, WindowEvent& event) {
    switch (sdlEvent.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return TranslateKey(sdlEvent.key, event);
        case SDL_QUIT:
            event = WindowEvent{WindowEvent::Close};
            return true;
        case SDL_WINDOWEVENT:
            if (sdlEvent.window.event == SDL_WINDOWEVENT_CLOSE) {
                event = WindowEvent{WindowEvent::Close};
                return true;
            }
            return false;
        default:
            return false;
    }
}

void PumpEvents() { SDL_PumpEvents(); }

bool PollWindowEvent(WindowEvent& event) {
    SDL_Event sdlEvent;
    while (gStarted && SDL_PollEvent(&sdlEvent)) {
        if (Translate(sdlEvent, event)) {
            return true;
        }
    }
    return false;
}

bool WaitWindowEvent(WindowEvent& event) {
    SDL_Event sdlEvent;
    while (gStarted && SDL_WaitEvent(&sdlEvent)) {
        if (Translate(sdlEvent, event)) {
            return true;
        }
    }
    return false;
}

// ---- Input snapshots -------------------------------------------------------------------

using ScanCodeTable = std::array<uint8_t, SDL_NUM_SCANCODES>;

constexpr void MapLetters(ScanCodeTable& table, const char* letters, uint8_t firstCode) {
    for (int i = 0; letters[i] != '\0'; ++i) {
        table[SDL_SCANCODE_A + (letters[i] - 'A')] = uint8_t(firstCode + i);
    }
}

// SDL's scan codes are the keys' positions, as DirectInput's are; only the numbers differ.
constexpr ScanCodeTable MakeDirectInputCodes() {
    ScanCodeTable table{};
    MapLetters(table, "QWERTYUIOP", 0x10);
    MapLetters(table, "ASDFGHJKL", 0x1E);
    MapLetters(table, "ZXCVBNM", 0x2C);
    for (int i = 0; i < 10; ++i) {
        table[SDL_SCANCODE_1 + i] = uint8_t(0x02 + i);  // 1..9 then 0 in both numberings
        table[SDL_SCANCODE_F1 + i] = uint8_t(0x3B + i);
    }
    const std::pair<SDL_Scancode, uint8_t> others[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_MINUS, 0x0C},        {SDL_SCANCODE_EQUALS, 0x0D},
        {SDL_SCANCODE_BACKSPACE, 0x0E},    {SDL_SCANCODE_TAB, 0x0F},          {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},       {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_SEMICOLON, 0x27},    {SDL_SCANCODE_APOSTROPHE, 0x28},   {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x2A},       {SDL_SCANCODE_BACKSLASH, 0x2B},    {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34},       {SDL_SCANCODE_SLASH, 0x35},        {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37},  {SDL_SCANCODE_LALT, 0x38},         {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_CAPSLOCK, 0x3A},     {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
        {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_KP_8, 0x48},         {SDL_SCANCODE_KP_9, 0x49},
        {SDL_SCANCODE_KP_MINUS, 0x4A},     {SDL_SCANCODE_KP_4, 0x4B},         {SDL_SCANCODE_KP_5, 0x4C},
        {SDL_SCANCODE_KP_6, 0x4D},         {SDL_SCANCODE_KP_PLUS, 0x4E},      {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_KP_2, 0x50},         {SDL_SCANCODE_KP_3, 0x51},         {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_F11, 0x57},          {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_ENTER, 0x9C},     {SDL_SCANCODE_RCTRL, 0x9D},        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_RALT, 0xB8},         {SDL_SCANCODE_HOME, 0xC7},         {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_PAGEUP, 0xC9},       {SDL_SCANCODE_LEFT, 0xCB},         {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_END, 0xCF},          {SDL_SCANCODE_DOWN, 0xD0},         {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_INSERT, 0xD2},       {SDL_SCANCODE_DELETE, 0xD3},
    };
    for (const auto& [scanCode, code] : others) {
        table[scanCode] = code;
    }
    return table;
}

constexpr ScanCodeTable kDirectInputCodes = MakeDirectInputCodes();

// Pumping moves the machine's events into SDL's queue, which updates the key state without
// handing the window's key events out: those still wait for PollWindowEvent.
const Uint8* CurrentKeyState(int& count) {
    SDL_PumpEvents();
    const Uint8* state = SDL_GetKeyboardState(&count);
    count = std::min(count, int(SDL_NUM_SCANCODES));
    return state;
}

void ReadKeyboard(uint8_t keys[256]) {
    std::memset(keys, 0, 256);
    int count = 0;
    const Uint8* state = CurrentKeyState(count);
    for (int scanCode = 0; scanCode < count; ++scanCode) {
        if (state[scanCode] && kDirectInputCodes[scanCode] != 0) {
            keys[kDirectInputCodes[scanCode]] = 0x80;
        }
    }
}

// Virtual keys name what a key means in the keyboard layout, so each held key is read
// through the layout, the way the window's key events are.
bool AsyncKeyDown(int virtualKey) {
    int count = 0;
    const Uint8* state = CurrentKeyState(count);
    for (int scanCode = 0; scanCode < count; ++scanCode) {
        if (state[scanCode] && virtualKey != 0 &&
            VirtualKeyOf(SDL_GetKeyFromScancode(SDL_Scancode(scanCode))) == virtualKey) {
            return true;
        }
    }
    return false;
}

int JoystickCount() { return int(gJoysticks.size()); }

int32_t AxisReading(SDL_Joystick* joystick, int axis) { return int32_t(SDL_JoystickGetAxis(joystick, axis)) + 32768; }

void ReadJoystick(int index, JoystickReading& reading) {
    reading = JoystickReading{};
    if (index < 0 || index >= JoystickCount()) {
        return;
    }
    SDL_JoystickUpdate();
    SDL_Joystick* joystick = gJoysticks[size_t(index)];
    reading.x = AxisReading(joystick, 0);
    reading.y = AxisReading(joystick, 1);
    reading.button0 = SDL_JoystickGetButton(joystick, 0) != 0;
    reading.button1 = SDL_JoystickGetButton(joystick, 1) != 0;
}

// ---- Message box -----------------------------------------------------------------------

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
    return !driver || (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0);
}

void ShowMessageBox(const std::string& caption, const std::string& text) {
    const std::string lines = WithUnixLineEnds(text);
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), lines.c_str());
    std::fflush(stderr);
    if (DisplayCanShowBoxes()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), lines.c_str(), nullptr);
    }
}

// ---- Sound -----------------------------------------------------------------------------

void EnsureMixerChannels(int needed) {
    if (gSound.open && needed > gSound.mixerChannels) {
        gSound.mixerChannels = Mix_AllocateChannels(std::max(needed, gSound.mixerChannels * 2));
    }
}

bool OpenSound(std::string& error) {
    if (gSound.open) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return Fail(error, "cannot start SDL audio");
    }
    if (Mix_OpenAudio(kMixRate, AUDIO_S16SYS, 2, kMixChunkFrames) != 0) {
        Fail(error, "cannot open the sound device");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_QuerySpec(&gSound.rate, &gSound.format, &gSound.channels);
    gSound.open = true;
    gSound.mixerChannels = 0;
    EnsureMixerChannels(std::max(kFirstMixerChannels, int(gSound.voices.size())));
    return true;
}

void FreeAllChunks() {
    for (const auto& [id, chunk] : gSound.chunks) {
        Mix_FreeChunk(chunk);
    }
    gSound.chunks.clear();
}

void CloseSound() {
    if (!gSound.open) {
        return;
    }
    Mix_HaltChannel(-1);
    FreeAllChunks();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gSound.open = false;
    gSound.mixerChannels = 0;
    for (Voice& voice : gSound.voices) {
        voice.rewound = false;
    }
}

// Mix_FreeChunk releases the samples with SDL_free when the chunk says it owns them.
Mix_Chunk* ChunkOwning(Uint8* samples, Uint32 length) {
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (!chunk) {
        SDL_free(samples);
        return nullptr;
    }
    chunk->allocated = 1;
    chunk->abuf = samples;
    chunk->alen = length;
    chunk->volume = MIX_MAX_VOLUME;
    return chunk;
}

Mix_Chunk* ChunkInDeviceFormat(const SoundClip& clip) {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, Uint8(clip.channels), clip.sampleRate, gSound.format,
                          Uint8(gSound.channels), gSound.rate) < 0) {
        return nullptr;
    }
    const size_t frames = clip.samples.size() / size_t(clip.channels);
    const size_t bytes = frames * size_t(clip.channels) * sizeof(int16_t);
    if (bytes > size_t(INT_MAX / std::max(cvt.len_mult, 1))) {
        SDL_SetError("sound clip too long");
        return nullptr;
    }
    cvt.len = int(bytes);
    cvt.buf = static_cast<Uint8*>(SDL_malloc(bytes * size_t(std::max(cvt.len_mult, 1))));
    if (!cvt.buf) {
        return nullptr;
    }
    if (bytes == 0) {
        return ChunkOwning(cvt.buf, 0);
    }
    std::memcpy(cvt.buf, clip.samples.data(), bytes);
    if (!cvt.needed) {
        return ChunkOwning(cvt.buf, Uint32(bytes));
    }
    if (SDL_ConvertAudio(&cvt) != 0) {
        SDL_free(cvt.buf);
        return nullptr;
    }
    return ChunkOwning(cvt.buf, Uint32(cvt.len_cvt));
}

uintptr_t ClipId(const SoundClip& clip) { return reinterpret_cast<uintptr_t>(clip.hostData); }

Mix_Chunk* ChunkOf(const SoundClip& clip) {
    const auto found = gSound.chunks.find(ClipId(clip));
    return found == gSound.chunks.end() ? nullptr : found->second;
}

void FreeClip(SoundClip& clip) {
    const auto found = gSound.chunks.find(ClipId(clip));
    if (found != gSound.chunks.end()) {
        Mix_FreeChunk(found->second);
        gSound.chunks.erase(found);
    }
    clip.hostData = nullptr;
}

bool PrepareClip(SoundClip& clip) {
    FreeClip(clip);
    if (!gSound.open || clip.channels <= 0 || clip.sampleRate <= 0) {
        return false;
    }
    Mix_Chunk* chunk = ChunkInDeviceFormat(clip);
    if (!chunk) {
        return false;
    }
    const uintptr_t id = gSound.nextClipId++;
    gSound.chunks.emplace(id, chunk);
    clip.hostData = reinterpret_cast<void*>(id);
    return true;
}

Voice* VoiceInUse(int voice) {
    if (voice < 0 || voice >= int(gSound.voices.size()) || !gSound.voices[size_t(voice)].inUse) {
        return nullptr;
    }
    return &gSound.voices[size_t(voice)];
}

// Freed voices are handed out again, so the mixer's channel count stays as small as the
// number of sounds alive at once.
int NewVoice() {
    const auto unused =
        std::find_if(gSound.voices.begin(), gSound.voices.end(), [](const Voice& voice) { return !voice.inUse; });
    const int voice = int(unused - gSound.voices.begin());
    if (unused == gSound.voices.end()) {
        gSound.voices.emplace_back();
    }
    gSound.voices[size_t(voice)] = Voice{true};
    EnsureMixerChannels(voice + 1);
    return voice;
}

void FreeVoice(int voice) {
    if (Voice* state = VoiceInUse(voice)) {
        if (gSound.open) {
            Mix_HaltChannel(voice);
        }
        state->inUse = false;
    }
}

void RewindVoice(int voice) {
    if (Voice* state = VoiceInUse(voice)) {
        state->rewound = true;
    }
}

// The gain of a side attenuated by `hundredthsOfDb`, on the mixer's 0..255 scale.
Uint8 AttenuatedGain(int32_t hundredthsOfDb) {
    return Uint8(std::lround(255.0 * std::pow(10.0, -hundredthsOfDb / 2000.0)));
}

// A positive pan quietens the left side, a negative one the right, as on the old system.
void ApplyPan(int voice, int32_t pan) {
    const Uint8 left = pan > 0 ? AttenuatedGain(pan) : 255;
    const Uint8 right = pan < 0 ? AttenuatedGain(-pan) : 255;
    Mix_SetPanning(voice, left, right);
}

void SetVoicePan(int voice, int32_t pan) {
    Voice* state = VoiceInUse(voice);
    if (!state) {
        return;
    }
    state->pan = std::clamp(pan, int32_t(-10000), int32_t(10000));
    if (gSound.open && Mix_Playing(voice)) {
        ApplyPan(voice, state->pan);
    }
}

// SDL_mixer drops a channel's panning whenever a sound on it ends or is halted, so the
// channel is halted first and its pan set again before every start.
void PlayVoice(int voice, const SoundClip& clip) {
    Voice* state = VoiceInUse(voice);
    Mix_Chunk* chunk = gSound.open ? ChunkOf(clip) : nullptr;
    if (!state || !chunk || (Mix_Playing(voice) && !state->rewound)) {
        return;
    }
    Mix_HaltChannel(voice);
    ApplyPan(voice, state->pan);
    Mix_PlayChannel(voice, chunk, 0);
    state->rewound = false;
}

// The sound log is a tester's record of the headless game; the real game keeps none.
void NoteSoundPlayed(const std::string&, bool, int32_t) {}

}  // namespace

const Host kSdlHost = {
    .name = "sdl",
    .Open = Open,
    .Close = Close,
    .TickCount = TickCount,
    .CreateWindow = CreateWindow,
    .DestroyWindow = DestroyWindow,
    .SetCaption = SetCaption,
    .SetCursorVisible = SetCursorVisible,
    .SetExclusive = SetExclusive,
    .Present = Present,
    .WaitForVerticalBlank = WaitForVerticalBlank,
    .CheckDisplayLoss = CheckDisplayLoss,
    .TakeInjectedFailure = TakeInjectedFailure,
    .PumpEvents = PumpEvents,
    .PollWindowEvent = PollWindowEvent,
    .WaitWindowEvent = WaitWindowEvent,
    .ReadKeyboard = ReadKeyboard,
    .AsyncKeyDown = AsyncKeyDown,
    .JoystickCount = JoystickCount,
    .ReadJoystick = ReadJoystick,
    .ShowMessageBox = ShowMessageBox,
    .OpenSound = OpenSound,
    .CloseSound = CloseSound,
    .PrepareClip = PrepareClip,
    .FreeClip = FreeClip,
    .NewVoice = NewVoice,
    .FreeVoice = FreeVoice,
    .RewindVoice = RewindVoice,
    .SetVoicePan = SetVoicePan,
    .PlayVoice = PlayVoice,
    // Reading the real clock never moves it.
    .PeekTickCount = TickCount,
    .NoteSoundPlayed = NoteSoundPlayed,
};

}  // namespace host
