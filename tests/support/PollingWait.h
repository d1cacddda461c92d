// SPDX-License-Identifier: GPL-3.0-or-later
// A wait for the power thread that looks at a fake clock every 2 ms while armed, so that a test moves the
// time and the thread follows at once (the real wait sleeps on the real wall clock). It remembers the last
// time the thread saw, so that a test can wait until the thread has caught up with a move.
#pragma once

#include "Clock.h"
#include "ShutdownCore.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace zrv::test {

class PollingWait
{
public:
    ShutdownCore::Wait wait() const
    {
        return [seen = m_seen](std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::int64_t deadline, std::int64_t nowMs) {
            seen->store(nowMs);
            if (deadline == ShutdownCore::NoDeadline)
                wake.wait(lock);
            else
                wake.wait_for(lock, std::chrono::milliseconds(2));
        };
    }

    // True once the armed power thread has looked at the clock's current time.
    bool caughtUp(const Clock& clock) const { return m_seen->load() == clock.localMs(); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> m_seen = std::make_shared<std::atomic<std::int64_t>>(0);
};

inline ShutdownCore::Wait pollingWait()
{
    return PollingWait().wait();
}

} // namespace zrv::test
