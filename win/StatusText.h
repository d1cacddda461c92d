// SPDX-License-Identifier: GPL-3.0-or-later
// The status line that --status prints, in the words of the Linux program's (app/StatusText.cpp).
#pragma once

#include "Countdown.h"

#include <string>

namespace zrv::win {

// "空闲", "将在 23:00:00 关机，还剩 2:0:5", the seconds left in the grace period, or the request and its
// answer.
std::wstring statusLine(const Countdown::Status& status);
// "23:00:00"
std::wstring timeOfDayText(std::int64_t timeOfDayMs);

} // namespace zrv::win
