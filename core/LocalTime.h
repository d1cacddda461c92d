// SPDX-License-Identifier: GPL-3.0-or-later
// Wall-clock times around the zone's clock changes: a time of day that the clock skips in spring, one
// that it shows twice in autumn, and whether the zone's offset moved between two instants.
#pragma once

#include <cstdint>
#include <optional>

namespace zrv {

// The first instant (milliseconds since the epoch, UTC) at which the local wall clock shows localMs (on
// the scale of Clock::localMs); when the clock shows it twice (autumn), the earlier one. Empty when the
// clock jumps over it (spring).
std::optional<std::int64_t> firstOccurrence(std::int64_t localMs);

// Whether the local wall clock shows localMs at all.
bool existsLocally(std::int64_t localMs);

// How far the local wall clock is ahead of UTC at the given instant (ms since the epoch, UTC), in ms.
std::int64_t utcOffsetMs(std::int64_t utcMs);

// The offset now, after reading the system's zone afresh: comparing it with one taken earlier tells a
// change of zone or a daylight-saving change in between.
std::int64_t utcOffsetNowMs();

// Whether the zone's offset from UTC differs between the two instants: a clock change between them,
// rather than a sleep or a change of the system time.
bool utcOffsetChanged(std::int64_t fromUtcMs, std::int64_t toUtcMs);

} // namespace zrv
