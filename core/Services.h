// SPDX-License-Identifier: GPL-3.0-or-later
// The platform services the core reaches besides the power-off, each a small interface: the build picks
// the implementation (D-Bus on Linux), the core's tests a recording one. Every call returns at once; an
// answer comes later, on the window thread.
#pragma once

#include "WarningSchedule.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zrv {

// What the system says, shortly before the target, about powering off then.
struct Outlook
{
    struct Blocker // a "block" lock on shutdown held by another program
    {
        std::string what;
        std::string who;
        std::string why;
        std::string mode;
    };
    bool answered = false; // the power service answered whether it may power off
    std::string canPowerOff; // its answer: "yes", "no", "na", "challenge", or something new
    std::vector<Blocker> blockers;
};

class PowerOutlookService
{
public:
    virtual ~PowerOutlookService() = default;
    // Asks afresh; done follows on the window thread within the service's own time limit, once. A new
    // check makes the answer of an earlier one void.
    virtual void check(std::function<void(const Outlook&)> done) = 0;
};

// The warnings before the power-off and the two things a user can do from one.
class WarningService
{
public:
    struct Content
    {
        WarningSchedule::Warning stage = WarningSchedule::Warning::None;
        std::int64_t targetTimeOfDayMs = 0;
        Outlook outlook; // for the last-minute warning: who is in the way
    };
    // What the user did with a warning, or that none reached the user; called on the window thread.
    struct Actions
    {
        std::function<void()> postpone;
        std::function<void()> cancel;
        std::function<void()> unavailable;
    };

    virtual ~WarningService() = default;
    virtual void setActions(Actions actions) = 0;
    // The last-minute warning takes the place of the five-minute one.
    virtual void show(const Content& content) = 0;
    // Takes the warning off the screen; what it offered may still cancel, but postpones no more.
    virtual void close() = 0;
};

// Keeps the machine from suspending itself while idle, for as long as a power-off is ahead.
class SleepInhibitor
{
public:
    virtual ~SleepInhibitor() = default;
    // Both may be called again and again: only a change does anything.
    virtual void acquire() = 0;
    virtual void release() = 0;
};

} // namespace zrv
