// SPDX-License-Identifier: GPL-3.0-or-later
// Runs independent tasks on all cores. Each task writes only its own result slot, so
// the output is the same however the tasks are spread over the threads.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

namespace assetgen {

void RunAll(const std::vector<std::function<void()>>& tasks);

}  // namespace assetgen
