// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalTime.h"

#include "Clock.h"

#include <chrono>
#include <ctime>

namespace zrv {

namespace {

constexpr std::int64_t MsPerSecond = 1000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The local wall clock at a whole UTC second, on the Clock::localMs scale.
std::int64_t localMsAt(std::int64_t utcSeconds)
{
    const auto seconds = static_cast<std::time_t>(utcSeconds);
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    using namespace std::chrono;
    const year_month_day date { year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
        day(static_cast<unsigned>(local.tm_mday)) };
    const std::int64_t days = sys_days(date).time_since_epoch().count();
    return days * MsPerDay + ((local.tm_hour * 60LL + local.tm_min) * 60LL + local.tm_sec) * MsPerSecond;
}

} // namespace

std::int64_t utcOffsetMs(std::int64_t utcMs)
{
    const std::int64_t second = floorDiv(utcMs, MsPerSecond);
    return localMsAt(second) - second * MsPerSecond;
}

bool utcOffsetChanged(std::int64_t fromUtcMs, std::int64_t toUtcMs)
{
    return utcOffsetMs(fromUtcMs) != utcOffsetMs(toUtcMs);
}

std::int64_t utcOffsetNowMs()
{
    // The C library reads the zone once; the system's zone may have been changed since.
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
    return utcOffsetMs(static_cast<std::int64_t>(std::time(nullptr)) * MsPerSecond);
}

std::optional<std::int64_t> firstOccurrence(std::int64_t localMs)
{
    // A wall time can only be one of the offsets in force around it. Zones change their offset at most
    // once within a day on either side, so the offsets a day before and a day after are all candidates;
    // a candidate counts only if the zone really has that offset at the instant it gives.
    std::optional<std::int64_t> first;
    for (const std::int64_t probe : { localMs - MsPerDay, localMs + MsPerDay }) {
        const std::int64_t offset = utcOffsetMs(probe - utcOffsetMs(probe));
        const std::int64_t candidate = localMs - offset;
        if (utcOffsetMs(candidate) == offset && (!first || candidate < *first))
            first = candidate;
    }
    return first;
}

bool existsLocally(std::int64_t localMs)
{
    return firstOccurrence(localMs).has_value();
}

} // namespace zrv
