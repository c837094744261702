// Palette fades: every colour of the screen stepped towards black or back up to its own
// value, one step per vertical blank, without touching a pixel.
#include "presentation.h"

namespace {

constexpr int kChannelStep = 8;
// Entries 0 to 254 are read and written; entry 255 keeps its colour through every fade.
constexpr int32_t kFadedEntries = 255;

using Entries = PALETTEENTRY[256];

void StepDown(uint8_t& value) {
    if (value > kChannelStep) value = uint8_t(value - kChannelStep);
}

void StepUp(uint8_t& value, uint8_t target) {
    if (int(value) + kChannelStep < int(target)) {
        value = uint8_t(value + kChannelStep);
    } else if (value > target) {
        value = target;
    }
}

void WriteAfterVerticalBlank(const Entries& entries) {
    dd.WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0);
    ddPalette.SetEntries(0, kFadedEntries, entries);
}

void FadeToBlack(const Entries& Saved, Entries& Working) {
    // The step count comes from a byte counter going 255, 250, ..., 10.
    for (uint8_t counter = 255; counter > 5; counter = uint8_t(counter - 5)) {
        StepFadeOut(Working);
        WriteAfterVerticalBlank(Working);
    }
    ddsBack.BltColorFill(RECT{}, 0);
    ddsFront.Flip(nullptr, 0);
    ddPalette.SetEntries(0, kFadedEntries, Saved);
}

void FadeFromBlack(const Entries& Saved, Entries& Working) {
    dd.WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0);
    for (PALETTEENTRY& entry : Working) entry = PALETTEENTRY{};
    ddPalette.SetEntries(0, kFadedEntries, Working);
    ddsFront.Flip(nullptr, 0);
    // The step count comes from a byte counter going 0, 5, ..., 250.
    for (uint8_t counter = 0; counter < 255; counter = uint8_t(counter + 5)) {
        StepFadeIn(Saved, Working);
        WriteAfterVerticalBlank(Working);
    }
    WriteAfterVerticalBlank(Saved);
}

}  // namespace

// Entry 0 is never stepped down, so the clear colour stays as it was while all else fades.
void StepFadeOut(PALETTEENTRY (&Working)[256]) {
    for (int i = 255; i >= 1; --i) {
        StepDown(Working[i].peBlue);
        StepDown(Working[i].peGreen);
        StepDown(Working[i].peRed);
        Working[i].peFlags = 0;
    }
}

void StepFadeIn(const PALETTEENTRY (&Saved)[256], PALETTEENTRY (&Working)[256]) {
    for (int i = 0; i < kFadedEntries; ++i) {
        StepUp(Working[i].peBlue, Saved[i].peBlue);
        StepUp(Working[i].peGreen, Saved[i].peGreen);
        StepUp(Working[i].peRed, Saved[i].peRed);
        Working[i].peFlags = 0;
    }
}

void FadePalette(Flag FadeIn) {
    Entries Saved{};
    Entries Working{};
    ddPalette.GetEntries(0, kFadedEntries, Saved);
    ddPalette.GetEntries(0, kFadedEntries, Working);
    if (FadeIn != 0) {
        FadeFromBlack(Saved, Working);
    } else {
        FadeToBlack(Saved, Working);
    }
}
