// SPDX-License-Identifier: GPL-3.0-or-later
// A whole number as a tester writes one, on the command line or in a script.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

// The whole text is digits in `base`, with a minus sign only before a negative value ("-0",
// like "+1", is refused), and fits in T.
template <typename T>
bool WholeNumber(std::string_view text, T& value, int base = 10) {
    T parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
    if (error != std::errc() || end != text.data() + text.size() || (parsed == 0 && text[0] == '-')) return false;
    value = parsed;
    return true;
}
