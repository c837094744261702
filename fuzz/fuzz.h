// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share. Each target is one fuzz/NAME.cpp defining
// LLVMFuzzerTestOneInput; it is built as fuzz_NAME and run by `scripts/fuzz NAME TIME`,
// which seeds its corpus from the paths listed in fuzz/NAME.seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Writes the input into a file of a temporary folder of this process (removed at exit) and
// returns its path, so that the loaders read it exactly as they read the game's files.
// The same `name` gives the same path each time.
std::string AsFile(const std::string& name, const uint8_t* data, size_t size);

}  // namespace fuzz
