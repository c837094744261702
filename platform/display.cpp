// SPDX-License-Identifier: GPL-3.0-or-later
// Software 8-bit surfaces, the flip chain and the screen palette.
#include "display.h"
#include "host.h"
#include "test_hooks.h"
#include "text.h"

#include <algorithm>
#include <atomic>

// Keeps surfaces as 8-bit index buffers in memory and hands finished frames to the host. A caller
// sets the exclusive level, then the display mode, and only then can create the primary surface
// with its back buffer. Blits and fills check the display and their rectangles, obtain the buffer
// through WritablePixels, and note the rows they touch. Flip swaps the two buffers, and
// PresentPrimary passes the front one with its noted rows and the screen palette to the host. The
// primary surface, screen palette and exclusive flag are shared by the whole program. Failures are
// thrown as PlatformError.
PlatformError::PlatformError(int32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}

void RaiseError(int32_t code, const std::string& what) { throw PlatformError(code, what); }

namespace {

// Weak, so this shared state does not keep a surface or palette alive. Once the last owner lets
// go, Primary and ScreenPalette return null and nothing is presented.
std::weak_ptr<SurfaceObject> gPrimary;
std::weak_ptr<PaletteObject> gScreenPalette;
bool gExclusive = false;

constexpr int32_t kLargestSurface = 8192;

// A rectangle of four zeros stands for the whole surface in BltFast and BltColorFill.
bool IsWholeRect(const RECT& r) { return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0; }

RECT WholeOf(const PixelBuffer& buffer) { return RECT{0, 0, buffer.width, buffer.height}; }

// Right and Bottom are exclusive, and an empty or reversed rectangle is refused. The row loops and
// fill lengths depend on this.
bool Inside(const RECT& r, const PixelBuffer& buffer) {
    return r.Left >= 0 && r.Top >= 0 && r.Left < r.Right && r.Top < r.Bottom && r.Right <= buffer.width &&
           r.Bottom <= buffer.height;
}

std::shared_ptr<PixelBuffer> NewPixels(int32_t width, int32_t height) {
    auto pixels = std::make_shared<PixelBuffer>();
    pixels->width = width;
    pixels->height = height;
    pixels->data.assign(size_t(width) * size_t(height), 0);
    return pixels;
}

// A buffer of the flip chain, every row of it unlike anything the host was given.
std::shared_ptr<PixelBuffer> NewScreenPixels() {
    auto pixels = NewPixels(kScreenWidth, kScreenHeight);
    pixels->tracksRows = true;
    // All rows start as written, so the first frame presented from this buffer counts as changed
    // throughout.
    pixels->written.set();
    return pixels;
}

void CopyRows(const PixelBuffer& from, const RECT& r, PixelBuffer& to, int32_t x, int32_t y, bool keyed,
              DDCOLORKEY key) {
    // The key's range cut to the indices there are; a range holding none keys nothing.
    const int32_t low = std::max<int32_t>(key.low, 0), high = std::min<int32_t>(key.high, 255);
    // For a key of 300 to 400, low is 300 and high is 255, so the range is empty and the rows are
    // copied plainly.
    if (low > high) keyed = false;
    // One unsigned comparison tests both ends of the range. For a key of 10 to 12, first is 10 and
    // span is 2: index 11 gives 1 and keeps the destination, 13 gives 3 and is copied, and 9 wraps
    // to 255 and is copied.
    const uint8_t first = uint8_t(low), span = uint8_t(high - low);
    const int32_t w = r.Right - r.Left;
    for (int32_t row = 0; row < r.Bottom - r.Top; ++row) {
        const uint8_t* src = &from.data[size_t(r.Top + row) * from.width + r.Left];
        uint8_t* dst = &to.data[size_t(y + row) * to.width + x];
        if (!keyed) {
            std::copy(src, src + w, dst);
            continue;
        }
        // Written as a choice on every pixel rather than a skipped store, so that the
        // compiler can copy many pixels at a time.
        for (int32_t i = 0; i < w; ++i) dst[i] = uint8_t(src[i] - first) <= span ? dst[i] : src[i];
    }
}

}  // namespace

// ---- Shared display state --------------------------------------------------------------

namespace display {

// The result owns a share while the caller holds it, and is null if no primary surface exists any
// more.
std::shared_ptr<SurfaceObject> Primary() { return gPrimary.lock(); }
std::shared_ptr<PaletteObject> ScreenPalette() { return gScreenPalette.lock(); }
void SetPrimary(const std::shared_ptr<SurfaceObject>& primary) { gPrimary = primary; }
void SetScreenPalette(const std::shared_ptr<PaletteObject>& palette) { gScreenPalette = palette; }
bool Exclusive() { return gExclusive; }
void SetExclusive(bool on) { gExclusive = on; }

void CheckDisplay() {
    const host::Host& h = host::Current();
    // RaiseError throws, so the first two cases do not fall through into the next.
    switch (h.CheckDisplayLoss()) {
        case host::DisplayLoss::Exclusive:
            RaiseError(DDERR_NOEXCLUSIVEMODE, "exclusive use of the display was lost");
        case host::DisplayLoss::Surface:
            RaiseError(DDERR_SURFACELOST, "a display surface was lost");
        case host::DisplayLoss::None:
            break;
    }
    // Looked at only when the display is not lost, so a real loss does not use up an injected
    // failure. A code of 0 means none.
    if (h.tester)
        if (const int32_t code = h.tester->TakeInjectedFailure()) RaiseError(code, "injected failure");
}

PixelBuffer& WritablePixels(SurfaceObject& surface) {
    // A second owner means that somebody, such as the host showing a frame, still reads this
    // buffer. The copy carries the noted rows with it. As surface.pixels may be replaced here,
    // references to the old buffer must not be used for later drawing.
    if (surface.pixels.use_count() > 1) {
        surface.pixels = std::make_shared<PixelBuffer>(*surface.pixels);
        return *surface.pixels;
    }
    // The host's last look at the buffer, before it let go of it, comes before these writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return *surface.pixels;
}

void NoteRowsWritten(PixelBuffer& pixels, int32_t top, int32_t bottom) {
    if (!pixels.tracksRows) return;
    // Rows outside the screen are left out, and a range that is empty after the cut marks nothing.
    for (int32_t row = std::max(top, 0); row < std::min(bottom, kScreenHeight); ++row) pixels.written.set(size_t(row));
}

// The host is lent the primary surface's buffer itself. From then on both buffers of the
// chain count their written rows from this frame: the back buffer can differ from it
// wherever it differed from the frame before, or this frame did.
void PresentPrimary() {
    const auto primary = Primary();
    const auto palette = ScreenPalette();
    // Without a primary surface, a palette or exclusive mode the call does nothing, and the noted
    // rows stay for the next one that presents.
    if (!primary || !palette || !gExclusive) return;
    PixelBuffer& front = *primary->pixels;
    // The shared pointer itself is passed, so a host that keeps it raises the use count, and the
    // next draw into this buffer goes to a copy.
    host::Current().Present(primary->pixels, front.written, palette->entries.data());
    // Has to happen before the reset below, or the back buffer would not learn which rows this
    // frame changed.
    if (primary->backBuffer) primary->backBuffer->pixels->written |= front.written;
    front.written.reset();
}

uint8_t NearestIndex(const std::array<PALETTEENTRY, 256>& palette, uint8_t r, uint8_t g, uint8_t b) {
    int best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int32_t dr = palette[i].peRed - r, dg = palette[i].peGreen - g, db = palette[i].peBlue - b;
        // The largest possible distance is 3 * 255 * 255 = 195075, well inside 32 bits.
        const int32_t distance = dr * dr + dg * dg + db * db;
        // Strictly less, so of several equally near colours the lowest index wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return uint8_t(best);
}

}  // namespace display

// ---- Surfaces --------------------------------------------------------------------------

// The one attached surface there is: the primary surface's back buffer.
DirectDrawSurface7 DirectDrawSurface7::GetAttachedSurface(const DDSCAPS2&) const {
    const SurfaceObject& self = Object();
    // Offscreen surfaces and the back buffer itself have no back buffer, so they end here.
    if (!self.backBuffer) RaiseError(E_INVALIDARG_CODE, "the surface has no attached back buffer");
    return DirectDrawSurface7(self.backBuffer);
}

void DirectDrawSurface7::SetPalette(const DirectDrawPalette7& palette) const {
    SurfaceObject& self = Object();
    palette.Object();
    self.palette = palette.Shared();
    if (self.primary) {
        // The back buffer gets the same palette, so text drawn there picks its index from the
        // colours it will be shown with.
        if (auto back = self.backBuffer) back->palette = self.palette;
        display::SetScreenPalette(self.palette);
        // The new colours take effect at once, without waiting for a flip.
        display::PresentPrimary();
    }
}

// Every key is a source colour key.
void DirectDrawSurface7::SetColorKey(int32_t, const DDCOLORKEY& key) const {
    SurfaceObject& self = Object();
    // The key is only stored here. BltFast applies it when this surface is the source and the call
    // asks for keying.
    self.hasSourceKey = true;
    self.sourceKey = key;
}

void DirectDrawSurface7::BltFast(int32_t x, int32_t y, const DirectDrawSurface7& source, const RECT& sourceRect,
                                 int32_t flags) const {
    SurfaceObject& dest = Object();
    SurfaceObject& src = source.Object();
    // Comes before a pixel is touched, so a lost display leaves the destination as it was.
    display::CheckDisplay();
    const RECT from = IsWholeRect(sourceRect) ? WholeOf(*src.pixels) : sourceRect;
    // The source is checked before its size is taken, and the destination's far corner is
    // found in 64 bits: no rectangle, however extreme, overflows on its way to the refusal.
    if (!Inside(from, *src.pixels)) RaiseError(DDERR_INVALIDRECT, "BltFast rectangle outside a surface");
    const int64_t right = int64_t(x) + (from.Right - from.Left), bottom = int64_t(y) + (from.Bottom - from.Top);
    if (x < 0 || y < 0 || right > dest.pixels->width || bottom > dest.pixels->height)
        RaiseError(DDERR_INVALIDRECT, "BltFast rectangle outside a surface");
    // Both are needed: with the flag but no key set on the source, the copy is a plain one.
    const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) && src.hasSourceKey;
    // Taken only after the rectangles have passed, so a refused call does not copy a buffer the
    // host holds.
    PixelBuffer& to = display::WritablePixels(dest);
    // src.pixels is looked up again here. If source and destination are the same surface, the line
    // above may just have replaced its buffer.
    CopyRows(*src.pixels, from, to, x, y, keyed, src.sourceKey);
    // The narrowing loses nothing, since bottom was found to be no larger than the destination's
    // height.
    display::NoteRowsWritten(to, y, int32_t(bottom));
}

void DirectDrawSurface7::BltColorFill(const RECT& rect, int32_t color) const {
    SurfaceObject& self = Object();
    display::CheckDisplay();
    const RECT r = IsWholeRect(rect) ? WholeOf(*self.pixels) : rect;
    if (!Inside(r, *self.pixels)) RaiseError(DDERR_INVALIDRECT, "BltColorFill rectangle outside the surface");
    PixelBuffer& pixels = display::WritablePixels(self);
    display::NoteRowsWritten(pixels, r.Top, r.Bottom);
    // Only the low 8 bits of color are used, so 256 fills with index 0.
    for (int32_t row = r.Top; row < r.Bottom; ++row)
        std::fill_n(&pixels.data[size_t(row) * pixels.width + r.Left], r.Right - r.Left, uint8_t(color));
}

// Both arguments are ignored, as there is just one back buffer to flip to.
void DirectDrawSurface7::Flip(const DirectDrawSurface7*, int32_t) const {
    SurfaceObject& self = Object();
    display::CheckDisplay();
    if (!self.backBuffer) RaiseError(E_INVALIDARG_CODE, "Flip needs the primary surface of a flip chain");
    // Only the buffers change places, so handles to the primary and back surfaces stay valid. The
    // back surface now has the previous frame, and if the host still holds that one,
    // WritablePixels copies it before the next draw.
    std::swap(self.pixels, self.backBuffer->pixels);
    display::PresentPrimary();
}

int32_t DirectDrawSurface7::AverageCharWidth() const {
    SurfaceObject& self = Object();
    display::CheckDisplay();  // as taking the surface's device context did
    return text::AverageCharWidth(self.font);
}

// The setting is accepted without effect. Only the handle's object is looked up.
void DirectDrawSurface7::SetFontTransparency(bool) const { Object(); }

void DirectDrawSurface7::SetForeColor(int32_t rgb) const { Object().foreColor = rgb; }

void DirectDrawSurface7::SetFont(const StdFont& font) const { Object().font = font; }

void DirectDrawSurface7::DrawText(int32_t x, int32_t y, std::string_view message) const {
    SurfaceObject& self = Object();
    display::CheckDisplay();
    // The surface's own palette comes first. A surface without one falls back to the screen's, and
    // text is refused if neither exists.
    const auto palette = self.palette ? self.palette : display::ScreenPalette();
    if (!palette) RaiseError(E_FAIL_CODE, "text output needs the display palette");
    const uint32_t c = uint32_t(self.foreColor);
    // Red is in the lowest byte of the colour, then green, then blue: 0x0000FF is pure red. The
    // text is drawn in the palette entry nearest to it.
    const uint8_t index = display::NearestIndex(palette->entries, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
    text::Draw(display::WritablePixels(self), x, y, message, self.font, index);
}

int32_t DirectDrawSurface7::Width() const { return Object().pixels->width; }
int32_t DirectDrawSurface7::Height() const { return Object().pixels->height; }

// Reads the buffer in place, without a display check and without making a copy, even while the
// host holds it.
uint8_t PixelAt(const DirectDrawSurface7& surface, int32_t x, int32_t y) {
    const PixelBuffer& p = *surface.Object().pixels;
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) RaiseError(DDERR_INVALIDRECT, "pixel outside the surface");
    return p.data[size_t(y) * p.width + x];
}

void SetPixelAt(const DirectDrawSurface7& surface, int32_t x, int32_t y, uint8_t index) {
    SurfaceObject& self = surface.Object();
    if (x < 0 || y < 0 || x >= self.pixels->width || y >= self.pixels->height)
        RaiseError(DDERR_INVALIDRECT, "pixel outside the surface");
    // Follows the bounds check, so a refused write copies nothing. Like the blits, a single pixel
    // has to go through WritablePixels, or it would change a frame still being shown.
    PixelBuffer& p = display::WritablePixels(self);
    p.data[size_t(y) * p.width + x] = index;
    display::NoteRowsWritten(p, y, y + 1);
}

// Returns a copy, row by row from the top, so later drawing does not alter it.
std::vector<uint8_t> PixelsOf(const DirectDrawSurface7& surface) { return surface.Object().pixels->data; }

// ---- Palettes --------------------------------------------------------------------------

namespace {

void CheckPaletteRange(int32_t start, int32_t count) {
    // Added in 64 bits, since a start of 1 with the largest 32-bit count would overflow. A count
    // of 0 passes, even at start 256.
    if (start < 0 || count < 0 || int64_t(start) + count > 256) RaiseError(E_INVALIDARG_CODE, "palette range");
}

}  // namespace

void DirectDrawPalette7::GetEntries(int32_t start, int32_t count, PALETTEENTRY* entries) const {
    PaletteObject& self = Object();
    CheckPaletteRange(start, count);
    // The caller's array must have room for count entries.
    std::copy_n(self.entries.begin() + start, count, entries);
}

void DirectDrawPalette7::SetEntries(int32_t start, int32_t count, const PALETTEENTRY* entries) const {
    PaletteObject& self = Object();
    CheckPaletteRange(start, count);
    std::copy_n(entries, count, self.entries.begin() + start);
    // A change to the palette in effect is shown at once, even if no pixel was drawn since the
    // last frame. Other palettes are only updated.
    if (display::ScreenPalette().get() == &self) display::PresentPrimary();
}

// ---- The display object ----------------------------------------------------------------

void DirectDraw7::SetCooperativeLevel(int32_t hWnd, int32_t flags) const {
    DisplayObject& self = Object();
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    // Giving up exclusive mode needs no window, so 0 is refused only when it is asked for.
    if (exclusive && hWnd == 0) RaiseError(E_INVALIDARG_CODE, "exclusive mode needs the window");
    // Just remembered on this object. The host is switched later, by SetDisplayMode, which
    // requires it.
    self.exclusiveLevel = exclusive;
}

void DirectDraw7::SetDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t, int32_t) const {
    DisplayObject& self = Object();
    if (!self.exclusiveLevel) RaiseError(DDERR_NOEXCLUSIVEMODE, "the display mode needs exclusive mode");
    if (width != kScreenWidth || height != kScreenHeight || bpp != 8)
        RaiseError(E_INVALIDARG_CODE, "only 640 x 480 x 8 is offered");
    std::string error;
    // If the host refuses, its message goes into the error and neither flag below is set, so a
    // primary surface still cannot be created on that account.
    if (!host::Current().SetExclusive(true, error)) RaiseError(DDERR_NOEXCLUSIVEMODE, error);
    self.modeSet = true;
    display::SetExclusive(true);
}

void DirectDraw7::RestoreDisplayMode() const {
    DisplayObject& self = Object();
    std::string error;
    // The host's answer is not looked at, and the flags are cleared either way.
    host::Current().SetExclusive(false, error);
    self.modeSet = false;
    // From here on PresentPrimary does nothing until a display mode is set again.
    display::SetExclusive(false);
}

// The primary surface is the screen's flip chain with its one back buffer; any other
// surface is an offscreen one of the size asked for.
DirectDrawSurface7 DirectDraw7::CreateSurface(const DDSURFACEDESC2& desc) const {
    const DisplayObject& self = Object();
    auto surface = std::make_shared<SurfaceObject>();
    // The size in desc is ignored for the primary surface, whose two buffers always have the
    // screen's size.
    if (desc.ddsCaps.lCaps & DDSCAPS_PRIMARYSURFACE) {
        if (!self.modeSet) RaiseError(DDERR_NOEXCLUSIVEMODE, "the primary surface needs the display mode");
        surface->primary = true;
        surface->pixels = NewScreenPixels();
        auto back = std::make_shared<SurfaceObject>();
        back->pixels = NewScreenPixels();
        // The primary surface owns its back buffer, and GetAttachedSurface hands out a share of
        // it.
        surface->backBuffer = back;
        // Only a weak reference is kept, so the surface lives as long as the handle returned and
        // its copies.
        display::SetPrimary(surface);
        return DirectDrawSurface7(surface);
    }
    // Bounds the allocation below to 8192 * 8192 = 67108864 bytes, and keeps zero and negative
    // sizes out of it.
    if (desc.lWidth <= 0 || desc.lHeight <= 0 || desc.lWidth > kLargestSurface || desc.lHeight > kLargestSurface)
        RaiseError(E_INVALIDARG_CODE, "an offscreen surface needs a size from 1 to 8192");
    surface->pixels = NewPixels(desc.lWidth, desc.lHeight);
    return DirectDrawSurface7(surface);
}

void DirectDraw7::WaitForVerticalBlank(int32_t, int32_t) const {
    Object();
    host::Current().WaitForVerticalBlank();
}

// ---- The root object -------------------------------------------------------------------

int32_t DirectX7::TickCount() const { return host::Current().TickCount(); }

// The name is ignored. Each call makes a fresh display object with no exclusive level and no mode
// set, while the primary surface and screen palette remain shared between such objects.
DirectDraw7 DirectX7::DirectDrawCreate(const std::string&) const {
    return DirectDraw7(std::make_shared<DisplayObject>());
}
