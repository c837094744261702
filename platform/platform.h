// SPDX-License-Identifier: GPL-3.0-or-later
// The game's only view of the machine: a small stand-in for the display, sound and input
// objects, the window and the few system calls the game makes. Everything here speaks in
// the project's own types; no SDL type appears in this header.
//
// Objects are reached through handles. A handle is empty until its object is created and
// again after Release(); any operation on an empty handle raises ERR_OBJECT_NOT_SET, which
// is how the game stops after Tab has released everything.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// ---- Failures --------------------------------------------------------------------------

// Every platform failure is raised as a PlatformError carrying the platform's error code.
constexpr int32_t ERR_OVERFLOW = 6;  // a value does not fit its width
constexpr int32_t ERR_FILE_NOT_FOUND = 53;
constexpr int32_t ERR_OBJECT_NOT_SET = 91;  // an operation on an empty handle
constexpr int32_t ERR_INVALID_PICTURE = 481;
constexpr int32_t E_FAIL_CODE = int32_t(0x80004005);
constexpr int32_t E_INVALIDARG_CODE = int32_t(0x80070057);
constexpr int32_t DDERR_NOEXCLUSIVEMODE = int32_t(0x887600E1);
constexpr int32_t DDERR_SURFACELOST = int32_t(0x887601C2);
constexpr int32_t DDERR_INVALIDRECT = int32_t(0x88760096);
constexpr int32_t DSERR_NODRIVER = int32_t(0x88780078);
constexpr int32_t DIERR_INPUTLOST = int32_t(0x8007001E);  // the device is gone (unplugged)

class PlatformError : public std::runtime_error {
public:
    PlatformError(int32_t code, const std::string& what);
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};

[[noreturn]] void RaiseError(int32_t code, const std::string& what);

// ---- Plain records ---------------------------------------------------------------------

struct RECT {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct PALETTEENTRY {
    uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};

struct DDCOLORKEY {
    int32_t low = 0, high = 0;
};

struct DDSCAPS2 {
    int32_t lCaps = 0;
};

struct DDSURFACEDESC2 {
    int32_t lFlags = 0;
    int32_t lHeight = 0;
    int32_t lWidth = 0;
    int32_t lBackBufferCount = 0;
    DDSCAPS2 ddsCaps;
};

// A window's font (the game's is Arial 9 point bold); text output draws every font as the
// bundled Liberation Sans Bold at the point size given, at 96 dots per inch.
struct StdFont {
    std::string Name;
    int16_t Size = 9;
};

// The keyboard record: one byte per scan code, bit 7 set while the key is down.
struct DIKEYBOARDSTATE {
    uint8_t key[256] = {};
};

// The 80-byte joystick record: axes 0 to 65535 (32768 at rest), 32 button bytes.
struct DIJOYSTATE {
    int32_t lX = 0, lY = 0, lZ = 0, lRx = 0, lRy = 0, lRz = 0;
    int32_t rglSlider[2] = {};
    uint32_t rgdwPOV[4] = {};
    uint8_t rgbButtons[32] = {};
};
static_assert(sizeof(DIJOYSTATE) == 80);

// ---- Constants of the display, sound and input calls -----------------------------------

// The one display mode offered (with 8 bits a pixel), and the size of every frame shown.
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

constexpr int32_t DDSCL_NORMAL = 8;
constexpr int32_t DDSCL_FULLSCREEN = 1;
constexpr int32_t DDSCL_EXCLUSIVE = 0x10;
constexpr int32_t DDSD_CAPS = 1;
constexpr int32_t DDSD_HEIGHT = 2;
constexpr int32_t DDSD_WIDTH = 4;
constexpr int32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr int32_t DDSCAPS_BACKBUFFER = 4;
constexpr int32_t DDSCAPS_COMPLEX = 8;
constexpr int32_t DDSCAPS_FLIP = 0x10;
constexpr int32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr int32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr int32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr int32_t DDCKEY_SRCBLT = 8;
constexpr int32_t DDBLTFAST_SRCCOLORKEY = 1;
constexpr int32_t DDBLTFAST_WAIT = 16;
constexpr int32_t DDWAITVB_BLOCKBEGIN = 1;

constexpr int32_t DSSCL_NORMAL = 1;
constexpr int32_t DSBCAPS_PRIMARYBUFFER = 1;
constexpr int32_t DSBPLAY_DEFAULT = 0;

constexpr int32_t DIFORMAT_KEYBOARD = 1;
constexpr int32_t DIFORMAT_JOYSTICK = 3;
constexpr int32_t DISCL_EXCLUSIVE = 1;
constexpr int32_t DISCL_NONEXCLUSIVE = 2;
constexpr int32_t DISCL_BACKGROUND = 8;
constexpr int32_t DIDEVTYPE_JOYSTICK = 4;
constexpr int32_t DIEDFL_ATTACHEDONLY = 1;

// DirectInput keyboard scan codes the game and its testers name.
constexpr int DIK_BACK = 0x0E, DIK_TAB = 0x0F, DIK_Q = 0x10, DIK_R = 0x13;
constexpr int DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D, DIK_D = 0x20, DIK_F = 0x21, DIK_G = 0x22;
constexpr int DIK_LSHIFT = 0x2A, DIK_RSHIFT = 0x36;
constexpr int DIK_RCONTROL = 0x9D, DIK_UP = 0xC8, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD, DIK_DOWN = 0xD0;

// Virtual-key codes of the window's key events. A letter or digit key's is its upper-case
// character ('Z'); every other key's that the hosts or the game name is here.
constexpr int16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18;
constexpr int16_t VK_ESCAPE = 27, VK_SPACE = 32, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40;
constexpr int16_t VK_F1 = 112;  // F2 to F12 follow it

// ---- Objects behind the handles (defined in the platform's sources) -------------------

struct SurfaceObject;
struct PaletteObject;
struct DisplayObject;
struct SoundDeviceObject;
struct SoundBufferObject;
struct InputObject;
struct InputDeviceObject;
struct DeviceListObject;
struct PictureObject;

class DirectDrawPalette7;
class StdPicture;

// The kind of object a handle holds, as failure messages name it ("surface").
template <size_t N>
struct HandleKind {
    char name[N];
    constexpr HandleKind(const char (&text)[N]) { std::copy_n(text, N, name); }
};

// A handle holds its object shared with the other handles to it (a copy of a handle is
// the same object). It is empty until the object is made and again after Release(); any
// operation on an empty handle raises ERR_OBJECT_NOT_SET.
template <typename T, HandleKind Kind>
class Handle {
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<T> object) : object_(std::move(object)) {}

    bool IsEmpty() const { return !object_; }
    void Release() { object_.reset(); }

    // The object, for the platform's own sources: raises ERR_OBJECT_NOT_SET when empty.
    T& Object() const {
        if (!object_) RaiseError(ERR_OBJECT_NOT_SET, std::string("operation on an empty ") + Kind.name + " handle");
        return *object_;
    }
    const std::shared_ptr<T>& Shared() const { return object_; }

private:
    std::shared_ptr<T> object_;
};

// ---- Display ---------------------------------------------------------------------------

class DirectDrawSurface7 : public Handle<SurfaceObject, "surface"> {
public:
    using Handle::Handle;

    DirectDrawSurface7 GetAttachedSurface(const DDSCAPS2& caps) const;
    void SetPalette(const DirectDrawPalette7& palette) const;
    void SetColorKey(int32_t flags, const DDCOLORKEY& key) const;
    // Copies `source`'s rectangle (all zero = the whole source) to (x, y) without clipping:
    // a rectangle that does not lie inside both surfaces fails with DDERR_INVALIDRECT.
    void BltFast(int32_t x, int32_t y, const DirectDrawSurface7& source, const RECT& sourceRect, int32_t flags) const;
    // Fills the rectangle (all zero = the whole surface) with a palette index.
    void BltColorFill(const RECT& rect, int32_t color) const;
    void Flip(const DirectDrawSurface7* overrideSurface, int32_t flags) const;

    // Text output on the surface, in the font and colour set beforehand.
    void SetFontTransparency(bool transparent) const;
    void SetForeColor(int32_t rgb) const;
    void SetFont(const StdFont& font) const;
    void DrawText(int32_t x, int32_t y, std::string_view text) const;
    // The average character width of the font set, in pixels (what the old platform's text
    // metrics of the surface's device context gave).
    int32_t AverageCharWidth() const;

    int32_t Width() const;
    int32_t Height() const;
};

class DirectDrawPalette7 : public Handle<PaletteObject, "palette"> {
public:
    using Handle::Handle;

    void GetEntries(int32_t start, int32_t count, PALETTEENTRY* entries) const;
    // Entry changes of the display's palette show on the screen at once.
    void SetEntries(int32_t start, int32_t count, const PALETTEENTRY* entries) const;
};

class DirectDraw7 : public Handle<DisplayObject, "display"> {
public:
    using Handle::Handle;

    void SetCooperativeLevel(int32_t hWnd, int32_t flags) const;
    void SetDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t refreshRate, int32_t flags) const;
    void RestoreDisplayMode() const;
    DirectDrawSurface7 CreateSurface(const DDSURFACEDESC2& desc) const;
    DirectDrawPalette7 LoadPaletteFromBitmap(const std::string& path) const;
    void WaitForVerticalBlank(int32_t flags, int32_t eventHandle) const;
};

// A decoded GIF or BMP picture; Width and Height are its size in pixels.
class StdPicture : public Handle<PictureObject, "picture"> {
public:
    using Handle::Handle;

    int32_t Width() const;
    int32_t Height() const;
};

// Decodes a GIF or BMP file; fails with ERR_FILE_NOT_FOUND, or with ERR_INVALID_PICTURE for
// anything that is not a whole, undamaged picture of a sane size.
StdPicture LoadPicture(const std::string& path);
// Copies the picture onto the surface from its top-left corner, each colour becoming the
// nearest colour of the display palette (a picture made in that palette keeps its indices).
void CopyPicture(const DirectDrawSurface7& dest, const StdPicture& picture);

// ---- Sound -----------------------------------------------------------------------------

struct DSBUFFERDESC {
    int32_t lFlags = 0;
};

class DirectSoundBuffer : public Handle<SoundBufferObject, "sound buffer"> {
public:
    using Handle::Handle;

    void SetCurrentPosition(int32_t position) const;
    void SetPan(int32_t pan) const;
    void Play(int32_t flags) const;
    // The name the sound log shows for this buffer, such as "dsbLaser(0)".
    void SetLogName(const std::string& name) const;
};

class DirectSound : public Handle<SoundDeviceObject, "sound device"> {
public:
    using Handle::Handle;

    void SetCooperativeLevel(int32_t hWnd, int32_t level) const;
    // Only the primary buffer (DSBCAPS_PRIMARYBUFFER) is made empty; it plays nothing.
    DirectSoundBuffer CreateSoundBuffer(const DSBUFFERDESC& desc) const;
    // A buffer holding the WAV file's sound, panned and played through a voice of its own.
    DirectSoundBuffer CreateSoundBufferFromFile(const std::string& path) const;
    DirectSoundBuffer DuplicateSoundBuffer(const DirectSoundBuffer& source) const;
};

// ---- Input -----------------------------------------------------------------------------

class DirectInputDevice7 : public Handle<InputDeviceObject, "input device"> {
public:
    using Handle::Handle;

    void SetCommonDataFormat(int32_t format) const;
    void SetCooperativeLevel(int32_t hWnd, int32_t flags) const;
    void Acquire() const;
    void Unacquire() const;
    void Poll() const;
    void GetDeviceState(int32_t size, DIKEYBOARDSTATE& state) const;
    void GetDeviceState(int32_t size, DIJOYSTATE& state) const;
};

// Which input device: the system keyboard, or an attached joystick by its place in the
// list of attached joysticks.
struct DeviceGuid {
    int32_t joystick = -1;  // -1: the keyboard
};
constexpr DeviceGuid GUID_SysKeyboard{};

class DirectInputDeviceInstance {
public:
    explicit DirectInputDeviceInstance(DeviceGuid guid) : guid_(guid) {}
    DeviceGuid GetGuidInstance() const { return guid_; }

private:
    DeviceGuid guid_;
};

class DirectInputEnumDevices : public Handle<DeviceListObject, "device list"> {
public:
    using Handle::Handle;

    int32_t GetCount() const;
    DirectInputDeviceInstance GetItem(int32_t index) const;  // 1-based
};

class DirectInput7 : public Handle<InputObject, "input"> {
public:
    using Handle::Handle;

    DirectInputDevice7 CreateDevice(const DeviceGuid& guid) const;
    DirectInputEnumDevices GetDIEnumDevices(int32_t deviceType, int32_t flags) const;
};

// ---- The root object -------------------------------------------------------------------

// Source of the millisecond tick count and factory of the other objects; never released.
class DirectX7 {
public:
    int32_t TickCount() const;
    DirectDraw7 DirectDrawCreate(const std::string& guid) const;
    DirectSound DirectSoundCreate(const std::string& guid) const;
    DirectInput7 DirectInputCreate() const;
};

// ---- The window ------------------------------------------------------------------------

struct FormEvents {
    void (*Load)() = nullptr;
    void (*KeyDown)(int16_t keyCode, int16_t shift) = nullptr;
    void (*KeyUp)(int16_t keyCode, int16_t shift) = nullptr;
    // The desktop asks to close the window; without a handler the window just unloads.
    void (*QueryUnload)() = nullptr;
};

// The program's one window. Loading it raises its Load event; its key events are
// delivered only while pending events are processed (DoEvents).
class Form {
public:
    Form(const FormEvents& events, const StdFont& font, std::string caption)
        : events_(events), font_(font), caption_(std::move(caption)) {}

    void Load();
    void Unload();
    bool Loaded() const { return loaded_; }
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }
    int32_t hWnd() const { return loaded_ ? 1 : 0; }
    const StdFont& Font() const { return font_; }

    const FormEvents& Events() const { return events_; }

private:
    FormEvents events_;
    StdFont font_;
    bool loaded_ = false;
    std::string caption_;
};

// Lets the window process its pending events: key events and the desktop's close.
void DoEvents();
// Win32 ShowCursor: hides the cursor while the display count is below 0; returns the count.
int32_t ShowCursor(bool show);
// Win32 GetAsyncKeyState: bit 0x8000 set while the virtual key is down.
int16_t GetAsyncKeyState(int32_t virtualKey);
// A modal box with one OK button; lines of `text` are joined by "\r\n".
void MessageBox(const std::string& text, const std::string& caption);

// ---- The process -----------------------------------------------------------------------

// The program's folder: where the pictures, sounds and hit-box file are read from.
std::string AppPath();
void ChDir(const std::string& path);
bool FileExists(const std::string& path);
// How a bounded read of a file ended.
enum class FileRead { Read, NotAFile, TooLarge, Failed };
// Reads the file at `path` into `bytes`. It must be a regular file (a device, a pipe or a
// folder could hold the start-up for ever or fill the memory: NotAFile), and its size is
// checked against `limit` before anything is read: a longer file is TooLarge and not read,
// or with `startOnly` only its first `limit` bytes are read. Anything but Read leaves
// `problem` saying what was wrong, in the same words for every file.
FileRead ReadBoundedFile(const std::string& path, size_t limit, bool startOnly, std::vector<uint8_t>& bytes,
                         std::string& problem);
// The seed for the random source: the system timer, unless a tester fixed it.
uint32_t TimerSeed();
// The level every new game starts on: 1, unless a tester or player asked for another.
int16_t FirstLevel();
// Ends the process at once with the given status (0 normal end, 1 set-up failure).
[[noreturn]] void EndProcess(int status);
// The frame loop says it has flipped one frame (testers count and capture these).
void FrameShown();

// ---- Start and end (called by the program's entry point) -------------------------------

// Parses the command line and chooses the host. Returns -1 to go on, or an exit status
// (0 after --help, 2 for a bad command line).
int StartPlatform(int argc, char** argv);
// After Main has returned: keeps the window's events flowing while it is still loaded,
// then ends the process.
[[noreturn]] void RunUntilWindowUnloaded();

// The game's part of the state dump for testers: it appends its members ("name": value,
// separated by commas, without the enclosing braces) to `json`.
void SetStateDumpWriter(void (*writer)(std::string& json));
