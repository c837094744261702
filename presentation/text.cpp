// Text drawing: every piece of text in the game goes through these two.
#include "presentation.h"

// Colour, transparency and font are set again on every call: nothing carries over.
void DrawText(int32_t X, int32_t Y, std::string_view Text, int32_t Color) {
    ddsBack.SetFontTransparency(true);
    ddsBack.SetForeColor(Color);
    ddsBack.SetFont(frmZephyrine.Font());
    ddsBack.DrawText(X, Y, Text);
}

// Centres by the number of characters and the font's average width, not by the actual
// widths, so strings of narrow or wide letters sit a little off centre.
int32_t CenterTextX(std::string_view Text) {
    return kScreenWidth / 2 - (int32_t(Text.size()) * ddsBack.AverageCharWidth()) / 2;
}
