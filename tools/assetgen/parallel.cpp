// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel.h"

#include <algorithm>
#include <thread>

namespace assetgen {

void RunAll(const std::vector<std::function<void()>>& tasks) {
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t i = next++; i < tasks.size(); i = next++) tasks[i]();
    };
    // More than a few threads buy little here and slow the sanitizer builds down a lot,
    // where every big allocation costs page faults that the threads queue up for.
    constexpr size_t kMostThreads = 4;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                              std::min(kMostThreads, std::max<size_t>(1, tasks.size())));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool) thread.join();
}

}  // namespace assetgen
