// SPDX-License-Identifier: GPL-3.0-or-later
// Explosions.
#include "rocks.h"

void DrawExplosions() {
    for (SpriteState& explosion : Explosions) {
        // Compared with true itself, where every other flag is tested for non-zero: the game
        // always wrote it so, and an explosion whose flag holds another value stays undrawn.
        if (explosion.Active != kTrue) continue;
        int32_t x, y, l, t, w, h;
        ClipToScreen(explosion.X, explosion.Width, kScreenWidth, 0, x, l, w);
        ClipToScreen(explosion.Y, explosion.Height, kScreenHeight, 0, y, t, h);

        // An explosion that ends, or shows nothing, ends the pass: the second slot waits
        // for the next frame.
        if (explosion.Frame > explosion.LastFrame) {
            explosion.Frame = 0;
            explosion.Active = kFalse;
            return;
        }
        RECT source;
        source.Left = (explosion.Frame % explosion.FramesPerRow) * explosion.Width + l;
        source.Top = (explosion.Frame / explosion.FramesPerRow) * explosion.Height + t;
        source.Right = source.Left + w;
        source.Bottom = source.Top + h;
        if (source.Top >= source.Bottom || source.Left >= source.Right) return;

        ddsBack.BltFast(x, y, ddsExplosion, source, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
        explosion.Frame = uint8_t(explosion.Frame + 1);
    }
}
