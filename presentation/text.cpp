// SPDX-License-Identifier: GPL-3.0-or-later
// Text drawing: every piece of text in the game goes through these two.
#include "presentation.h"

// Colour, transparency and font are set again on every call: nothing carries over.
void DrawText(int32_t x, int32_t y, std::string_view text, int32_t color) {
    ddsBack.SetFontTransparency(true);
    ddsBack.SetForeColor(color);
    ddsBack.SetFont(frmZephyrine.Font());
    ddsBack.DrawText(x, y, text);
}

// Centres by the number of characters and the font's average width, not by the actual
// widths, so strings of narrow or wide letters sit a little off centre.
int32_t CenterTextX(std::string_view text) {
    return kScreenWidth / 2 - (int32_t(text.size()) * ddsBack.AverageCharWidth()) / 2;
}
