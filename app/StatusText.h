// SPDX-License-Identifier: GPL-3.0-or-later
// The words for where the countdown stands, in one place: the status line that the window gives to
// --status and to Status() on the session bus, and what its display shows.
#pragma once

#include "Countdown.h"

#include <QString>

namespace zrv {

// "空闲", "将在 23:00:00 关机，还剩 2:0:5", the seconds left in the grace period, or the request and its
// answer.
QString statusLine(const Countdown::Status& status);
// The target as the status line names it: "23:00:00", or "明天 00:30:00" past midnight.
QString targetText(std::int64_t timeOfDayMs, std::int64_t daysAhead);
// The window's display: the time left, counting down to the power-off also in the grace period; once the
// power-off has been requested, that it has.
QString statusDisplay(const Countdown::Status& status);

} // namespace zrv
