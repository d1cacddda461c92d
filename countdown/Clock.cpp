// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

#include <chrono>
#include <ctime>

namespace zrv {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), after H. Hinnant.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of the counted year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::int64_t SystemClock::localMs() const
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // Counting from the local date and time, not the epoch seconds, makes the result local
    // milliseconds, so each multiple of MsPerDay is local midnight.
    const std::int64_t days = daysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
        static_cast<unsigned>(local.tm_mday));
    return days * MsPerDay + ((local.tm_hour * 60LL + local.tm_min) * 60LL + local.tm_sec) * 1000LL
        + (ms < 0 ? ms + 1000 : ms);
}

double timeOfDay(std::int64_t localMs)
{
    // The remainder keeps the sign of a negative localMs: -1 becomes MsPerDay - 1.
    std::int64_t inDay = localMs % MsPerDay;
    if (inDay < 0)
        inDay += MsPerDay;
    return static_cast<double>(inDay) / static_cast<double>(MsPerDay);
}

} // namespace zrv
