// SPDX-License-Identifier: GPL-3.0-or-later
// The players' keys: the key each player does each thing with, by its scan code (the index of
// its byte in the keyboard snapshot) and by the name the players read. The ships' controls,
// the two-machine game (which machine's keyboard gives which player's keys) and the usage
// (--help, the manual page, the metainfo) all read this one table. Pure data.
#pragma once

#include "platform.h"

enum class PlayerAction : uint8_t { Join, Thrust, TurnLeft, TurnRight, Fire, Hyperspace };
inline constexpr size_t kPlayerActions = 6;

struct PlayerKey {
    uint8_t scanCode;
    const char* name;
};

// By player, then in PlayerAction's order.
inline constexpr PlayerKey kPlayerKeys[2][kPlayerActions] = {
    {{DIK_RETURN, "Enter"},
     {DIK_UP, "Up"},
     {DIK_LEFT, "Left"},
     {DIK_RIGHT, "Right"},
     {DIK_RCONTROL, "Right Ctrl"},
     {DIK_DOWN, "Down"}},
    {{DIK_Q, "Q"}, {DIK_R, "R"}, {DIK_D, "D"}, {DIK_G, "G"}, {DIK_LCONTROL, "Left Ctrl"}, {DIK_F, "F"}},
};

constexpr const PlayerKey& KeyFor(uint8_t player, PlayerAction action) { return kPlayerKeys[player][size_t(action)]; }

// Whether the key at `scanCode` is one of the player's.
constexpr bool IsPlayersKey(uint8_t player, uint8_t scanCode) {
    for (const PlayerKey& key : kPlayerKeys[player])
        if (key.scanCode == scanCode) return true;
    return false;
}
