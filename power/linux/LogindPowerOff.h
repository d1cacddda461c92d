// SPDX-License-Identifier: GPL-3.0-or-later
// The logind / ConsoleKit2 backend with a chosen time limit (tests use a short one). The limit bounds each
// operation as a whole, the look-up and the request alike, however many D-Bus calls it takes.
#pragma once

#include "PowerOff.h"

namespace zrv {

// logind answers at once; a wedged bus must still not hold the power-off for long.
inline constexpr int DefaultTimeLimitMs = 10'000;

std::unique_ptr<PowerOff> createLogindPowerOff(int timeLimitMs);

} // namespace zrv
