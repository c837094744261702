// SPDX-License-Identifier: GPL-3.0-or-later
// The host the view calls, as the program has chosen it.
#include "host.h"

namespace host {

namespace {
const Host* gCurrent = nullptr;
}  // namespace

const Host& Current() { return *gCurrent; }
void Choose(const Host& chosen) { gCurrent = &chosen; }

}  // namespace host
