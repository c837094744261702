// The objects behind the platform's handles, and the display state shared by the
// platform's own sources. Pure data and logic: no SDL here.
#pragma once

#include "host.h"
#include "platform.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct PixelBuffer {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> data;
};

struct PaletteObject {
    std::array<PALETTEENTRY, 256> entries{};
};

struct SurfaceObject {
    std::shared_ptr<PixelBuffer> pixels;
    bool primary = false;
    std::shared_ptr<SurfaceObject> backBuffer;  // of a primary surface: attached, kept alive by it
    std::shared_ptr<PaletteObject> palette;     // attached with SetPalette
    bool hasSourceKey = false;
    DDCOLORKEY sourceKey;
    bool dcTaken = false;
    // Text output state.
    bool fontTransparent = false;
    int32_t foreColor = 0;
    StdFont font;
};

struct DisplayObject {
    bool exclusiveLevel = false;
    bool modeSet = false;
};

struct PictureObject {
    PixelBuffer indexed;  // when the file holds a colour table
    std::array<PALETTEENTRY, 256> colours{};
    int32_t colourCount = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB per pixel otherwise
    int32_t widthPixels = 0;
    int32_t heightPixels = 0;
};

namespace display {

// The surface at the head of the flip chain and the palette in effect for the screen.
std::shared_ptr<SurfaceObject> Primary();
std::shared_ptr<PaletteObject> ScreenPalette();
void SetPrimary(const std::shared_ptr<SurfaceObject>& primary);
void SetScreenPalette(const std::shared_ptr<PaletteObject>& palette);
bool Exclusive();
void SetExclusive(bool on);

// Raises the failure a display operation meets now: a lost display or an injected one.
void CheckDisplay();
// Shows the primary surface as it is now.
void PresentPrimary();
// The palette index whose colour is nearest to 0x00BBGGRR (lowest index among equals).
uint8_t NearestIndex(const std::array<PALETTEENTRY, 256>& palette, uint8_t r, uint8_t g, uint8_t b);

}  // namespace display

namespace text {

// Draws `text` with its top-left corner at (x, y) in palette index `index`, glyph pixels
// only, clipped to the buffer.
void Draw(PixelBuffer& target, int32_t x, int32_t y, std::string_view text, const StdFont& font, uint8_t index);
int32_t AverageCharWidth(const StdFont& font);
// Where the font file is looked for; checked at start-up.
std::string FontPath();
void Shutdown();

}  // namespace text

namespace process {

// The folder of the executable, without a trailing separator.
std::string ExecutableFolder();
void WriteScreenshot(const std::string& path);
// The path names one of the game's own files (its pictures, sounds, hit boxes, font,
// executable or script), which no output may replace.
bool WouldReplaceGameFile(const std::string& path);
// An output the tester asked for could not be written: says so on standard error, and the
// run will end with status 1.
void ReportOutputFailure(const std::string& message);
std::string StateDump();
bool WindowLoaded();
bool CursorShown();
const std::string& WindowCaption();
// The frame count set by --frames has been reached: the next DoEvents delivers Tab.
bool TakeQuitRequest();
// Back to no frames shown and no quit request, for a test's new run.
void ResetCounters();

}  // namespace process

namespace window {

Form* Current();
Form* Last();
void Dispatch(const host::WindowEvent& event);
int32_t CursorCount();
// The cursor count back at 0 (shown), for a test's new run.
void ResetCursor();

}  // namespace window
