// SPDX-License-Identifier: GPL-3.0-or-later
// Collisions, splitting and scoring.
#include "devices.h"
#include "players.h"
#include "rocks.h"

#include <algorithm>
#include <cmath>

namespace {

enum class Cause { Ship, Bullet };

struct Hit {
    SpriteState* rock = nullptr;
    int kind = kAsteroidKind;
    RECT box;
};

// Rocks do not move during the pass, so each rock's box is worked out once per pass, when
// first needed; a slot that takes a new child forgets its box. The boxes are kept in the
// order of the rock kinds.
RECT gBoxes[kAllRocks];
bool gBoxKnown[kAllRocks];

// The rock's hit box for the frame it shows; asteroids always use their first entry.
RECT RockBox(const SpriteState& rock, int frame) {
    return RECT{RoundSum(rock.X, rock.HitLeft[frame]), RoundSum(rock.Y, rock.HitTop[frame]),
                RoundSum(rock.X, rock.Width - rock.HitRight[frame]),
                RoundSum(rock.Y, rock.Height - rock.HitBottom[frame])};
}

bool FirstIn(int kind, const RECT& box, Hit& hit) {
    const RockKind& rocks = kRockKinds[kind];
    const int first = FirstRockOf(kind);
    for (int i = 0; i < rocks.count; ++i) {
        SpriteState& rock = rocks.rocks[i];
        if (!rock.Active) continue;
        RECT& rockBox = gBoxes[first + i];
        if (!gBoxKnown[first + i]) {
            rockBox = RockBox(rock, kind == kAsteroidKind ? 0 : rock.Frame);
            gBoxKnown[first + i] = true;
        }
        if (RectsOverlap(rockBox, box)) {
            hit.rock = &rock;
            hit.kind = kind;
            hit.box = rockBox;
            return true;
        }
    }
    return false;
}

// The first active rock the box overlaps, by kind in their order, each kind by slot.
bool FindHit(const RECT& box, Hit& hit) {
    hit = Hit{};
    for (int kind = 0; kind < kRockKindCount; ++kind)
        if (FirstIn(kind, box, hit)) return true;
    return false;
}

// A slow child gets a fixed velocity component instead, by parent and cause.
float Fallback(bool first, bool medium, Cause cause, bool vertical) {
    const float sign = first ? 1.0f : -1.0f;
    if (medium && cause == Cause::Ship && vertical) return -sign;
    return sign;
}

// Two children of the next smaller kind at the parent's corner, with random velocities in
// [-SpeedFactor/2, SpeedFactor/2) and a random frame; each is counted in RocksLeft.
void SplitDonut(const SpriteState& parent, int parentKind, Cause cause) {
    const int kind = kRockKinds[parentKind].splitsInto;
    SpriteState* const children = kRockKinds[kind].rocks;
    const int count = kRockKinds[kind].count;
    const bool medium = parentKind == kMediumDonutKind;
    for (int c = 0; c < 2; ++c) {
        SpriteState* child = std::find_if(children, children + count, [](const SpriteState& s) { return !s.Active; });
        if (child == children + count) continue;
        gBoxKnown[FirstRockOf(kind) + (child - children)] = false;
        child->Active = kTrue;
        child->X = parent.X;
        child->Y = parent.Y;
        child->VX = float(Rnd() * SpeedFactor - SpeedFactor / 2.0);
        child->VY = float(Rnd() * SpeedFactor - SpeedFactor / 2.0);
        if (std::abs(child->VX) < 0.5f) child->VX = Fallback(c == 0, medium, cause, false);
        if (std::abs(child->VY) < 0.5f) child->VY = Fallback(c == 0, medium, cause, true);
        child->Frame = uint8_t(RoundProduct(Rnd(), 59));
        ++RocksLeft;
    }
}

void DestroyDonut(const Hit& hit, Cause cause) {
    --RocksLeft;
    hit.rock->Active = kFalse;
    if (kRockKinds[hit.kind].splitsInto >= 0) SplitDonut(*hit.rock, hit.kind, cause);
}

// The hit sound copies are used in turn, panned by the hit rock's left edge.
void PlayHitSound(const RECT& rockBox) {
    PlayPanned(dsbHits[NextHit], PanAt(rockBox.Left));
    if (++NextHit > 18) NextHit = 0;
}

void CheckShips() {
    for (uint8_t p = 0; p < PlayerCount; ++p) {
        const ShipState& ship = Ships[p];
        if (!ship.Active) continue;
        const int32_t left = RoundToInt32(ship.X), top = RoundToInt32(ship.Y);
        Hit hit;
        if (!FindHit(RECT{left, top, left + ship.Width, top + ship.Height}, hit)) continue;
        if (hit.kind == kAsteroidKind) {
            KillShip(p);
            continue;
        }
        DestroyDonut(hit, Cause::Ship);
        KillShip(p);
        AddToScore(p, hit.rock->Points);
    }
}

void CheckBullets() {
    for (uint8_t p = 0; p < PlayerCount; ++p) {
        for (int i = 0; i < 6; ++i) {
            BulletState& bullet = Bullets[i][p];
            if (!bullet.Active) continue;
            const int32_t left = RoundToInt32(bullet.X), top = RoundToInt32(bullet.Y);
            Hit hit;
            if (!FindHit(RECT{left, top, left + bullet.Width, top + bullet.Height}, hit)) continue;
            if (hit.kind == kAsteroidKind) {
                PlayHitSound(hit.box);
                bullet.Active = kFalse;
                // No speed limit: every bullet that hits an asteroid adds a tenth of its velocity.
                hit.rock->VX = float(hit.rock->VX + 0.1 * bullet.VX);
                hit.rock->VY = float(hit.rock->VY + 0.1 * bullet.VY);
                continue;
            }
            AddToScore(p, hit.rock->Points);
            PlayHitSound(hit.box);
            DestroyDonut(hit, Cause::Bullet);
            bullet.Active = kFalse;
        }
    }
}

}  // namespace

// Ships first, then bullets, so rocks split off by a ship can be hit by any bullet of the
// same frame, and those split off by one bullet by the next.
void CheckCollisions() {
    std::fill_n(gBoxKnown, kAllRocks, false);
    CheckShips();
    CheckBullets();
}

Flag RectsOverlap(const RECT& a, const RECT& b) {
    const bool across = std::max(a.Left, b.Left) < std::min(a.Right, b.Right);
    const bool down = std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
    return across && down ? kTrue : kFalse;
}
