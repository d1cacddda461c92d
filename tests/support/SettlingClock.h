// SPDX-License-Identifier: GPL-3.0-or-later
// A fake clock for a power thread whose waits end only when the test moves the time. The thread, when it
// sleeps, records the deadline it sleeps for; the test moves the time and then waits until the thread
// sleeps again, so every check sees a settled thread.
#pragma once

#include "Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zrv::test {

class SettlingClock final : public Clock
{
public:
    using Wait = std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
        std::int64_t deadlineMs, std::int64_t nowMs)>;

    std::int64_t localMs() const override { return m_now.load(); }

    explicit SettlingClock(std::int64_t startMs)
        : m_now(startMs)
    {
    }

    Wait wait()
    {
        return [this](std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::int64_t deadline, std::int64_t) {
            {
                const std::lock_guard guard(m_mutex);
                m_threadMutex = lock.mutex();
                m_threadWake = &wake;
                m_deadline = deadline;
                m_waiting = true;
                ++m_waits;
            }
            m_settled.notify_all();
            wake.wait(lock);
            const std::lock_guard guard(m_mutex);
            m_waiting = false;
        };
    }

    void set(std::int64_t ms) { m_now = ms; }
    int waits() const
    {
        const std::lock_guard guard(m_mutex);
        return m_waits;
    }
    std::int64_t deadline() const
    {
        const std::lock_guard guard(m_mutex);
        return m_deadline;
    }

    // Waits until the thread sleeps again after the wait numbered `after`.
    bool settle(int after)
    {
        std::unique_lock guard(m_mutex);
        return m_settled.wait_for(
            guard, std::chrono::seconds(10), [&] { return m_waiting && m_waits > after; });
    }

    // Moves the time to ms, wakes the sleeping thread and waits until it sleeps again.
    bool moveTo(std::int64_t ms)
    {
        std::mutex* threadMutex = nullptr;
        std::condition_variable* threadWake = nullptr;
        int before = 0;
        {
            const std::lock_guard guard(m_mutex);
            threadMutex = m_threadMutex;
            threadWake = m_threadWake;
            before = m_waits;
        }
        {
            const std::lock_guard guard(*threadMutex);
            m_now = ms;
            threadWake->notify_all();
        }
        return settle(before);
    }

private:
    std::atomic<std::int64_t> m_now;
    mutable std::mutex m_mutex;
    std::condition_variable m_settled;
    std::mutex* m_threadMutex = nullptr;
    std::condition_variable* m_threadWake = nullptr;
    std::int64_t m_deadline = 0;
    bool m_waiting = false;
    int m_waits = 0;
};

} // namespace zrv::test
