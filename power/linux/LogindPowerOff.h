// SPDX-License-Identifier: GPL-3.0-or-later
// The logind / ConsoleKit2 backend with a chosen time limit for each D-Bus call (tests use a short one).
#pragma once

#include "PowerOff.h"

namespace zrv {

// logind answers at once; a wedged bus must still not hold the power-off for long.
inline constexpr int DefaultCallTimeoutMs = 10'000;

std::unique_ptr<PowerOff> createLogindPowerOff(int timeoutMs);

} // namespace zrv
