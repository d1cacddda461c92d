// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

#include "LocalTime.h"

#include <chrono>

namespace zrv {

std::int64_t SystemClock::localMs() const
{
    using namespace std::chrono;
    const std::int64_t utcMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Adding the zone's offset at this instant makes whole days fall on local calendar dates.
    return utcMs + utcOffsetMs(utcMs);
}

double timeOfDay(std::int64_t localMs)
{
    std::int64_t inDay = localMs % MsPerDay;
    // The remainder keeps the sign of localMs: -1000 gives -1000, which becomes 86'399'000
    // (23:59:59).
    if (inDay < 0)
        inDay += MsPerDay;
    return static_cast<double>(inDay) / static_cast<double>(MsPerDay);
}

} // namespace zrv
