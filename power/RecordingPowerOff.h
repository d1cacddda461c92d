// SPDX-License-Identifier: GPL-3.0-or-later
// A power-off backend that only records what it is asked and answers as told: for tests.
#pragma once

#include "PowerOff.h"

#include <vector>

namespace zrv {

class RecordingPowerOff final : public PowerOff
{
public:
    std::string GetPlatformFamily() override;
    PowerResult EnableShutdownPrivilege() override;
    PowerResult ShutdownComputer() override;

    std::string family = "fake";
    PowerResult privilegeAnswer = PowerResult::success();
    PowerResult shutdownAnswer = PowerResult::success();
    std::vector<std::string> calls;
};

} // namespace zrv
