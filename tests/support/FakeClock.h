// SPDX-License-Identifier: GPL-3.0-or-later
// A clock that stands still until the test moves it. The power thread reads it too, hence the atomic.
#pragma once

#include "Clock.h"

#include <atomic>

namespace zrv::test {

class FakeClock final : public Clock
{
public:
    // Day 20000 is in 2024; any day works, the countdown only looks at differences and the time of day.
    static constexpr std::int64_t Day = 20000;

    std::int64_t localMs() const override { return m_ms.load(); }

    void setTimeOfDay(int hours, int minutes, int seconds, int ms = 0)
    {
        m_ms = Day * MsPerDay + ((hours * 60LL + minutes) * 60LL + seconds) * 1000LL + ms;
    }
    void advance(std::int64_t ms) { m_ms += ms; }
    void setLocalMs(std::int64_t ms) { m_ms = ms; }

private:
    std::atomic<std::int64_t> m_ms { Day * MsPerDay + 12LL * 3600 * 1000 };
};

constexpr std::int64_t msOfDay(int hours, int minutes, int seconds)
{
    return ((hours * 60LL + minutes) * 60LL + seconds) * 1000LL;
}

constexpr double timeOfDayOf(int hours, int minutes, int seconds)
{
    return ((hours * 60.0 + minutes) * 60.0 + seconds) / 86400.0;
}

} // namespace zrv::test
