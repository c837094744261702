// SPDX-License-Identifier: GPL-3.0-or-later
// The display set-up: exclusive full-screen 640 x 480 x 8, the flip chain, the palette,
// every sprite surface and the frame geometry of the records drawn from them.
#include "presentation.h"
#include "rocks.h"

#include <exception>

namespace {

// The blank after the colon is part of the message's first line, as it always was: the
// line stays as players have always seen it, not trimmed.
constexpr const char* kErrorLine = "Error: ";
constexpr const char* kDriverLine =
    "Unable to create Direct Draw object. Ensure that your drivers are the latest available for your video card.";

// Covers both ships at once, so it runs after the second ship sheet. The ships stay parked until
// PlaceAtSpawn moves them.
void ShipGeometry() {
    for (ShipState& ship : Ships) {
        ship.X = kParked;
        ship.Y = kParked;
        ship.VX = 0;
        ship.VY = 0;
        ship.MaxSpeed = 3.0f;
        ship.Thrust = 1.0f;
        ship.Frame = 12;
        // All 16 rotation frames lie in one row: frame 12 is cut from x = 17 * 12 = 204, y = 0.
        ship.FramesPerRow = 16;
        ship.Width = 17;
        ship.Height = 17;
    }
}

void ExplosionGeometry() {
    for (SpriteState& explosion : Explosions) {
        explosion.LastFrame = 15;
        explosion.FramesPerRow = 16;
        explosion.Width = 17;
        explosion.Height = 17;
    }
}

void BulletGeometry() {
    for (int p = 0; p < 2; ++p) {
        // Six slots a player, the number FireBullet and UpdateBullets also go through; the counts
        // must change together.
        for (int i = 0; i < 6; ++i) {
            Bullets[i][p].Active = kFalse;
            Bullets[i][p].Width = 2;
            Bullets[i][p].Height = 2;
            Bullets[i][p].Lifetime = 10;
        }
    }
}

// Run once for each donut size, after that size's own sheet. Size, count and points come from the
// kind's row in kRockKinds, while the 60 frames in rows of 10 are common to all three.
void DonutGeometry(int kind) {
    const RockKind& donuts = kRockKinds[kind];
    for (int i = 0; i < donuts.count; ++i) {
        SpriteState& donut = donuts.rocks[i];
        donut.Active = kFalse;
        donut.Width = donuts.size;
        donut.Height = donuts.size;
        donut.FramesPerRow = 10;
        donut.LastFrame = 59;
        donut.Points = donuts.points;
    }
}

void AsteroidGeometry() {
    for (SpriteState& asteroid : Asteroids) {
        asteroid.Active = kFalse;
        asteroid.FramesPerRow = 4;
        asteroid.FrameDelay = 4;
        asteroid.Width = kRockKinds[kAsteroidKind].size;
        asteroid.LastFrame = 28;
        asteroid.HitLeft[0] = 12;
        asteroid.HitRight[0] = 12;
        asteroid.HitTop[0] = 14;
        asteroid.HitBottom[0] = 14;
    }
    // These lines must follow the loop, which gives every asteroid a LastFrame of 28; the first
    // one runs to 29. The heights are set one by one because they differ, while the width is
    // shared.
    Asteroids[0].Height = 75;
    Asteroids[0].LastFrame = 29;
    Asteroids[1].Height = 70;
    Asteroids[2].Height = 65;
    Asteroids[3].Height = 65;
}

// One picture to load: its path below the program's folder, the global surface that receives it,
// and a function to run afterwards. The function is null where there is nothing to set yet, as
// with ship1.gif, whose record is filled in after ship2.gif.
struct PictureStep {
    const char* file;
    DirectDrawSurface7* surface;
    void (*geometry)();
};

// In load order; the geometry of a sheet's records is written right after the sheet.
const PictureStep kPictures[] = {
    {"/graphics/title2.gif", &ddsTitle, nullptr},
    {"/graphics/ship1.gif", &ddsShip[0], nullptr},
    {"/graphics/ship2.gif", &ddsShip[1], ShipGeometry},
    {"/graphics/explode.gif", &ddsExplosion, ExplosionGeometry},
    {"/graphics/bullet.gif", &ddsBullet, BulletGeometry},
    {"/graphics/Donut.gif", &ddsDonutsBig, [] { DonutGeometry(kBigDonutKind); }},
    {"/graphics/asteroid1.gif", &ddsAsteroid[0], nullptr},
    {"/graphics/asteroid2.gif", &ddsAsteroid[1], nullptr},
    {"/graphics/asteroid3.gif", &ddsAsteroid[2], nullptr},
    {"/graphics/asteroid4.gif", &ddsAsteroid[3], AsteroidGeometry},
    {"/graphics/Donut1.gif", &ddsDonutMed, [] { DonutGeometry(kMediumDonutKind); }},
    {"/graphics/Donut2.gif", &ddsDonutSmall, [] { DonutGeometry(kSmallDonutKind); }},
};

void OpenDisplay() {
    dd = dx.DirectDrawCreate("");
    // DirectDraw grants a flipping primary surface only to a window with exclusive full-screen
    // access, so this comes before the surfaces are made.
    dd.SetCooperativeLevel(frmZephyrine.hWnd(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    dd.SetDisplayMode(kScreenWidth, kScreenHeight, 8, 0, 0);
    ddsdPrimary.lFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    ddsdPrimary.lBackBufferCount = 1;
    ddsdPrimary.ddsCaps.lCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY;
    ddsFront = dd.CreateSurface(ddsdPrimary);
    ddscapsBack.lCaps = DDSCAPS_BACKBUFFER;
    // The back buffer is created along with the primary surface as part of its flip chain, so it
    // is fetched here and not created.
    ddsBack = ddsFront.GetAttachedSurface(ddscapsBack);
    ddPalette = dd.LoadPaletteFromBitmap(AppPath() + "/graphics/Ship1.bmp");
    ddsFront.SetPalette(ddPalette);
}

void LoadPictures() {
    // The low and high ends of the key are both 1, so on these 8-bit surfaces palette index 1
    // alone is transparent when a blit asks for source colour keying.
    const DDCOLORKEY key{1, 1};
    for (const PictureStep& step : kPictures) {
        *step.surface = LoadSurface(dd, AppPath() + step.file);
        step.surface->SetColorKey(DDCKEY_SRCBLT, key);
        if (step.geometry) step.geometry();
    }
}

[[noreturn]] void DisplaySetupFailed(int32_t code) {
    ShutdownGame();
    std::string message = std::string(kErrorLine) + "\r\nReport this error at " + kSupportAddress;
    if (code == DDERR_NOEXCLUSIVEMODE) message += std::string("\r\n") + kDriverLine;
    MessageBox(message, kAppTitle);
    EndProcess(1);
}

}  // namespace

void InitDirectDraw() {
    try {
        OpenDisplay();
        LoadPictures();
    } catch (const PlatformError& failure) {
        // The platform's own code is passed on because it decides whether the driver line joins
        // the message.
        DisplaySetupFailed(failure.Code());
    } catch (const std::exception&) {
        DisplaySetupFailed(E_FAIL_CODE);
    }
    // Reached only when both steps have succeeded, since DisplaySetupFailed ends the process. It
    // stands outside the try, so an exception from it goes to the caller and is not reported as a
    // display failure.
    LoadHitBoxes();
}
