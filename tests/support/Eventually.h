// SPDX-License-Identifier: GPL-3.0-or-later
// Waits up to 10 s for something another thread does, for the tests without an event loop.
#pragma once

#include <chrono>
#include <thread>

namespace zrv::test {

template <typename Condition> bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace zrv::test
