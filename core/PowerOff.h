// SPDX-License-Identifier: GPL-3.0-or-later
// Powering the machine off, one backend per platform (chosen by the build, not by #ifdefs).
#pragma once

#include <memory>
#include <string>

namespace zrv {

struct PowerResult
{
    // What the system's answer means, as far as the user is told something different for it. The backend
    // reads it from the system's answer; errorName and message keep that answer for the details.
    enum class Kind {
        Ok,
        NoService, // no power service on this system (or it went away)
        NoReply, // the service did not answer in time
        // CanPowerOff's answers other than "yes":
        Challenge, // only after someone authenticates ("challenge": other users are logged in, or policy)
        NotPermitted, // not for this user ("no")
        NotSupported, // not on this system at all ("na": a container, a remote session)
        UnknownAnswer, // a word the program does not know, not taken as a yes
        // Refusals of the request itself:
        AccessDenied, // this user lacks the right to power off
        Inhibited, // another program holds a lock that blocks the power-off
        NeedsInteraction, // an authorisation prompt would have to be answered, and nobody is there at the target
        Error, // anything else
    };

    Kind kind = Kind::Error;
    std::string errorName; // the system's own name for what went wrong, e.g. a D-Bus error name
    std::string message; // the system's own text

    bool ok() const { return kind == Kind::Ok; }

    static PowerResult success() { return { Kind::Ok, {}, {} }; }
    static PowerResult failure(Kind kind, std::string name, std::string text)
    {
        return { kind, std::move(name), std::move(text) };
    }
    static PowerResult failure(std::string name, std::string text)
    {
        return failure(Kind::Error, std::move(name), std::move(text));
    }
};

// The calls may take as long as the system takes to answer (bounded by each backend): make them on the
// power clock's threads, never on the window's. Each call is bounded as a whole, however many calls to the
// system it takes.
class PowerOff
{
public:
    virtual ~PowerOff() = default;

    // Which power service this system offers: "NT" or "WIN9X" on Windows, "logind" or "ConsoleKit" on
    // Linux; empty when there is none or it did not answer.
    virtual std::string family() = 0;
    // Whether the program may power the machine off without asking anyone (on Linux: CanPowerOff is "yes").
    // Advice for the user only: requestPowerOff() neither asks it nor waits for it.
    virtual PowerResult canPowerOff() = 0;
    // Finds out where the request will go, ahead of the target, so that at the target nothing but the
    // request itself stands between the second and the system. Done again later it follows a change (a
    // restarted service); a look-up that fails or does not answer keeps what an earlier one found.
    virtual void prepare() = 0;
    // Requests the power-off now, to the service the last prepare() found (found now only if none ever
    // was). The system may still refuse (logind honours inhibitors); on success the machine's user is told
    // "关机提示：时间到".
    virtual PowerResult requestPowerOff() = 0;
};

// The backend of the platform the program is built for.
std::unique_ptr<PowerOff> createSystemPowerOff();

// The message shown with the power-off request, in UTF-8.
inline constexpr const char* ShutdownMessage = "关机提示：时间到";

} // namespace zrv
