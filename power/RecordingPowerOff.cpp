// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingPowerOff.h"

namespace zrv {

std::string RecordingPowerOff::GetPlatformFamily()
{
    calls.emplace_back("GetPlatformFamily");
    return family;
}

PowerResult RecordingPowerOff::EnableShutdownPrivilege()
{
    calls.emplace_back("EnableShutdownPrivilege");
    return privilegeAnswer;
}

PowerResult RecordingPowerOff::ShutdownComputer()
{
    calls.emplace_back("ShutdownComputer");
    return shutdownAnswer;
}

} // namespace zrv
