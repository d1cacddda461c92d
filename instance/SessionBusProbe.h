// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the session bus answers at all, asked with a time limit before Qt connects to it: Qt's own
// connection is made on the window thread and waits, without any limit, for a bus daemon that has stopped.
#pragma once

#include <chrono>
#include <string>

namespace zrv::instance {

enum class BusAnswer {
    Answers, // took us in and answered a first call
    Absent, // nothing listens at any of its addresses: Qt finds that out at once by itself
    Silent, // something listens there but did not answer in time
    Unchecked, // only addresses of a kind this cannot try (autolaunch:, nonce-tcp:, ...): left to libdbus
};

// How long a start waits for the session bus before it does without.
inline constexpr std::chrono::milliseconds SessionBusProbeLimit { 2000 };

// Tries the session bus as libdbus would find it: the addresses in DBUS_SESSION_BUS_ADDRESS, or when that
// is unset or empty, the $XDG_RUNTIME_DIR/bus socket libdbus falls back to.
BusAnswer probeSessionBus(std::chrono::milliseconds limit = SessionBusProbeLimit);
// The same for an address in D-Bus's syntax, several of them separated by ';', tried in order.
BusAnswer probeBusAddress(const std::string& address, std::chrono::milliseconds limit);

// Points this process's session bus at an address that fails at once, so that neither Qt (the program's
// own calls, its tray, its accessibility bridge) nor libdbus waits on a silent bus, nor falls back to
// another one as it does when the variable is merely unset. Call before anything touches the session bus:
// libdbus reads the address once.
void shutOutSessionBus();

} // namespace zrv::instance
