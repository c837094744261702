// SPDX-License-Identifier: GPL-3.0-or-later
// The hit-box file parser, fed as LoadHitBoxes feeds it: the whole file's bytes, parsed and
// stored into the donut tables.
#include "fuzz.h"
#include "rocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StoreHitBoxes(reinterpret_cast<const char*>(data), size);
    return 0;
}
