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
// Where DoEvents asks whether the run should now end as Tab would (the program's frame
// count has been reached); the program sets it, and until then no request comes.
void SetQuitRequest(bool (*takeRequest)());

}  // namespace window
