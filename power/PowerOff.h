// SPDX-License-Identifier: GPL-3.0-or-later
// Powering the machine off, one backend per platform (chosen by the build, not by #ifdefs).
#pragma once

#include <memory>
#include <string>

namespace zrv {

struct PowerResult
{
    bool ok = false;
    std::string errorName; // the system's own name for what went wrong, e.g. a D-Bus error name
    std::string message; // the system's own text

    static PowerResult success() { return { true, {}, {} }; }
    static PowerResult failure(std::string name, std::string text)
    {
        return { false, std::move(name), std::move(text) };
    }
};

class PowerOff
{
public:
    virtual ~PowerOff() = default;

    // Which power service this system offers: "NT" or "WIN9X" on Windows, "logind" or "ConsoleKit" on
    // Linux; empty when there is none.
    virtual std::string GetPlatformFamily() = 0;
    // Makes sure the program may power the machine off without asking (on Linux: CanPowerOff is "yes").
    virtual PowerResult EnableShutdownPrivilege() = 0;
    // Requests a forced power-off now; the machine's user sees "关机提示：时间到".
    virtual PowerResult ShutdownComputer() = 0;
};

// The backend of the platform the program is built for.
std::unique_ptr<PowerOff> createSystemPowerOff();

// The message shown with the power-off request, in UTF-8.
inline constexpr const char* ShutdownMessage = "关机提示：时间到";

} // namespace zrv
