// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no session bus of its own to be found stopped: Qt's D-Bus there is whatever the user set up.
#include "SessionBusProbe.h"

namespace zrv::instance {

BusAnswer probeBusAddress(const std::string&, std::chrono::milliseconds)
{
    return BusAnswer::Unchecked;
}

BusAnswer probeSessionBus(std::chrono::milliseconds)
{
    return BusAnswer::Unchecked;
}

void shutOutSessionBus() { }

} // namespace zrv::instance
