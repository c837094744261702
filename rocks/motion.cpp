// SPDX-License-Identifier: GPL-3.0-or-later
// Rock motion and drawing.
#include "rocks.h"

void ClipToScreen(float position, int16_t size, int32_t screen, int16_t cutShortening, int32_t& destination,
                  int32_t& skipped, int32_t& visible) {
    destination = 0;
    skipped = 0;
    visible = size;
    if (double(size) + double(position) > double(screen)) visible = RoundDifference(screen, position);
    if (position < 0) {
        skipped = RoundSum(-position, 0);
        visible = RoundSum(position, size - cutShortening);
    } else {
        destination = RoundSum(position, 0);
    }
}

namespace {

void MoveAndDraw(SpriteState& rock, const DirectDrawSurface7& sheet) {
    rock.Y = rock.Y + rock.VY;
    rock.X = rock.X + rock.VX;

    if (rock.Y >= kScreenHeight) rock.Y = -rock.Height;
    if (rock.X >= kScreenWidth) rock.X = -rock.Width;
    // A rock leaving at the top comes back with its top row on the last screen row.
    if (rock.Y <= -1 - rock.Height) rock.Y = kScreenHeight - 1;
    if (rock.X <= -1 - rock.Width) rock.X = kScreenWidth - 1;

    // A rock cut by the top or left edge shows one row or column fewer than is on screen.
    int32_t x, y, l, t, w, h;
    ClipToScreen(rock.Y, rock.Height, kScreenHeight, 1, y, t, h);
    ClipToScreen(rock.X, rock.Width, kScreenWidth, 1, x, l, w);

    if (rock.FrameDelay > 0) {
        rock.DelayCount = uint8_t(rock.DelayCount + 1);
        if (rock.DelayCount > rock.FrameDelay) {
            rock.DelayCount = 0;
            rock.Frame = uint8_t(rock.Frame + 1);
        }
    } else {
        rock.Frame = uint8_t(rock.Frame + 1);
    }
    if (rock.Frame > rock.LastFrame) rock.Frame = 0;

    RECT source;
    source.Left = (rock.Frame % rock.FramesPerRow) * rock.Width + l;
    source.Top = (rock.Frame / rock.FramesPerRow) * rock.Height + t;
    source.Right = source.Left + w;
    source.Bottom = source.Top + h;
    if (source.Right > source.Left && source.Bottom > source.Top)
        ddsBack.BltFast(x, y, sheet, source, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
}

void UpdateKind(const RockKind& kind) {
    for (int i = 0; i < kind.count; ++i)
        if (kind.rocks[i].Active) MoveAndDraw(kind.rocks[i], kind.sheets[kind.sheetPerRock ? i : 0]);
}

}  // namespace

// The donuts are drawn first, by kind from the biggest, and the asteroids over them.
void UpdateRocks() {
    for (int k = kBigDonutKind; k < kRockKindCount; ++k) UpdateKind(kRockKinds[k]);
    UpdateKind(kRockKinds[kAsteroidKind]);
}
