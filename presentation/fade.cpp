// SPDX-License-Identifier: GPL-3.0-or-later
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

void FadeToBlack(const Entries& saved, Entries& working) {
    // The step count comes from a byte counter going 255, 250, ..., 10.
    for (uint8_t counter = 255; counter > 5; counter = uint8_t(counter - 5)) {
        StepFadeOut(working);
        WriteAfterVerticalBlank(working);
    }
    ddsBack.BltColorFill(RECT{}, 0);
    ddsFront.Flip(nullptr, 0);
    ddPalette.SetEntries(0, kFadedEntries, saved);
}

void FadeFromBlack(const Entries& saved, Entries& working) {
    dd.WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, 0);
    for (PALETTEENTRY& entry : working) entry = PALETTEENTRY{};
    ddPalette.SetEntries(0, kFadedEntries, working);
    ddsFront.Flip(nullptr, 0);
    // The step count comes from a byte counter going 0, 5, ..., 250.
    for (uint8_t counter = 0; counter < 255; counter = uint8_t(counter + 5)) {
        StepFadeIn(saved, working);
        WriteAfterVerticalBlank(working);
    }
    WriteAfterVerticalBlank(saved);
}

}  // namespace

// Entry 0 is never stepped down, so the clear colour stays as it was while all else fades.
void StepFadeOut(PALETTEENTRY (&working)[256]) {
    for (int i = 255; i >= 1; --i) {
        StepDown(working[i].peBlue);
        StepDown(working[i].peGreen);
        StepDown(working[i].peRed);
        working[i].peFlags = 0;
    }
}

void StepFadeIn(const PALETTEENTRY (&saved)[256], PALETTEENTRY (&working)[256]) {
    for (int i = 0; i < kFadedEntries; ++i) {
        StepUp(working[i].peBlue, saved[i].peBlue);
        StepUp(working[i].peGreen, saved[i].peGreen);
        StepUp(working[i].peRed, saved[i].peRed);
        working[i].peFlags = 0;
    }
}

void FadePalette(Flag fadeIn) {
    Entries saved{};
    Entries working{};
    ddPalette.GetEntries(0, kFadedEntries, saved);
    ddPalette.GetEntries(0, kFadedEntries, working);
    if (fadeIn != 0) {
        FadeFromBlack(saved, working);
    } else {
        FadeToBlack(saved, working);
    }
}
