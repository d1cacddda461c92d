// SPDX-License-Identifier: GPL-3.0-or-later
// The local wall clock, behind an interface so that tests can set and move it.
#pragma once

#include <cstdint>

namespace zrv {

constexpr std::int64_t MsPerDay = 86'400'000;

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 00:00:00 local time (not UTC): whole days of it are calendar days
    // of the local date, the rest is the time of day on the local wall clock.
    virtual std::int64_t localMs() const = 0;
};

class SystemClock final : public Clock
{
public:
    std::int64_t localMs() const override;
};

// The time of day as the fraction of a day since local midnight (0.5 is 12:00:00).
double timeOfDay(std::int64_t localMs);

} // namespace zrv
