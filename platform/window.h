// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one window as the platform's sources see it.
#pragma once

#include "host.h"
#include "platform.h"

namespace window {

Form* Current();
Form* Last();
void Dispatch(const host::WindowEvent& event);
int32_t CursorCount();

}  // namespace window
