// SPDX-License-Identifier: GPL-3.0-or-later
// Text taken from a file (a script's word, a recording's header) as a message quotes it:
// control characters (a NUL, a CR, an escape sequence's ESC) as \xNN, so that the message
// shows the text as it was written, stays one line, and cannot steer the terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string ShownText(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (uint8_t(c) >= 0x20 && c != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(uint8_t(c)));
        shown += escaped;
    }
    return shown;
}
