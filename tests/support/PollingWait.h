// SPDX-License-Identifier: GPL-3.0-or-later
// A wait for the power thread that looks at a fake clock every 2 ms while armed, so that a test moves the
// time and the thread follows at once (the real wait sleeps on the real wall clock).
#pragma once

#include "PowerClock.h"

#include <chrono>

namespace zrv::test {

inline PowerClock::Wait pollingWait()
{
    return [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t deadline,
               std::int64_t) {
        if (deadline == PowerClock::NoDeadline)
            wake.wait(lock);
        else
            wake.wait_for(lock, std::chrono::milliseconds(2));
    };
}

} // namespace zrv::test
