// SPDX-License-Identifier: GPL-3.0-or-later
// The countdown to the shutdown time. The target is held once, as an absolute local time; the figures and
// the text the window shows are derived from it, and one function (decide) says what a moment means for it.
#pragma once

#include "Clock.h"

#include <cstdint>
#include <string>

namespace zrv {

struct Figures
{
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
};

// Hours, minutes and seconds between the target and now, from one reading of the clock. The span is taken
// as a fraction of a day between the two times of day, as the display has always computed it.
Figures remainingFigures(std::int64_t targetMs, std::int64_t nowMs);

// "H:M:S" without leading zeros: 7205.5 s left reads "2:0:5".
std::string displayText(const Figures& figures);

// What a moment means for an armed target. The window's tick and the power thread both ask this, so that
// they can never disagree about the rules.
struct Decision
{
    enum class Kind {
        Wait, // not yet: waitMs until the target
        PowerOff, // the target second has come
        Overdue, // passed by a second or more: nobody was there to power off in time (sleep, clock change)
        ClockMovedBack, // more than a day ahead: the system time was moved back past the day of the target
    };
    Kind kind = Kind::Wait;
    std::int64_t waitMs = 0;
};

// Whole seconds as figures: 59 s reads "0:0:59".
Figures secondsFigures(std::int64_t seconds);

// A target that has passed by this much was not reached in time.
inline constexpr std::int64_t OverdueAfterMs = 1000;
// A target further ahead than this was not set today: the clock went back. What postponing added to the
// wait is the user's doing and does not count.
inline constexpr std::int64_t LongestWaitMs = MsPerDay;
// Postponing never moves the target further than this past the time the user chose.
inline constexpr std::int64_t LongestPostponeMs = MsPerDay;

// postponedMs: how much of the wait postponing added (0 for a target as chosen).
Decision decide(std::int64_t targetMs, std::int64_t nowMs, std::int64_t postponedMs);

class Countdown
{
public:
    enum class State {
        Idle, // nothing pending
        Counting, // ticking towards the target
        Missed, // the target passed while no tick could run: a grace period before powering off
        Fired, // the power-off has been requested
    };

    enum class Refusal {
        None,
        AlreadyRunning, // a countdown is on (or the power-off under way): stop it first
        NotLater, // the time of day is not later today
    };

    enum class Postponement {
        Postponed,
        NotArmed, // nothing is counting, nor in the grace period
        PastLimit, // the target would lie more than LongestPostponeMs after the time chosen
    };

    // Where the countdown stands, from one reading of the clock: what the window, the command line and the
    // session bus say about it.
    struct Status
    {
        enum class Phase {
            Idle,
            Counting, // left: until the target (none once it has come)
            Grace, // left: until the power-off at the end of the grace period
            Requested, // the power-off has been requested, no answer yet
            Accepted, // the system has accepted it
        };
        Phase phase = Phase::Idle;
        std::int64_t targetTimeOfDayMs = 0;
        // While counting: 1 when the target lies on the next day (past midnight), 0 today.
        std::int64_t daysAhead = 0;
        Figures left;
    };

    struct StartResult
    {
        Refusal refusal = Refusal::None;
        std::int64_t barMaximum = 0;
        std::int64_t barPosition = 0;
        std::int64_t msToNextTick = 0;

        bool started() const { return refusal == Refusal::None; }
    };

    struct Tick
    {
        enum class Kind {
            Display, // show figures and text
            PowerOff, // the target second, or the end of the grace period, has come (figures and text: 0)
            // In the grace period, figures and text count down graceSecondsLeft, the seconds until the
            // power-off, rather than the time since the target.
            Missed, // the target has passed by more than a second: the grace period starts
            Grace, // still in the grace period
            ClockMovedBack, // the countdown stopped: the target lies more than a day ahead (postponing aside)
        };
        Kind kind = Kind::Display;
        Figures figures;
        std::string text;
        int graceSecondsLeft = 0;
        std::int64_t msToNextTick = 0; // when to tick again, from the same reading of the clock; 0: never
        std::int64_t nowMs = 0; // that one reading, for what else the tick drives (the warnings)
    };

    // Display ticks land this long before each whole second left, so that the display shows the second
    // that is running out; the last tick lands this long after the target, so that it sees the target
    // reached. A tick that comes later than its phase shows what it finds and the next one is timed again.
    static constexpr std::int64_t TickLeadMs = 20;
    static constexpr std::int64_t PowerOffLagMs = 10;
    static constexpr int GraceSeconds = 60;

    explicit Countdown(const Clock& clock);

    // timeOfDayMs: the normalised time of day chosen by the user. Refused unless it lies later today and
    // nothing is running.
    StartResult start(std::int64_t timeOfDayMs);
    // At an absolute local time, which may lie past midnight. With `move`, a countdown that is counting or in
    // its grace period takes the new target as if started afresh (what postponing added is forgotten).
    StartResult startAt(std::int64_t targetMs, bool move);
    void stop();
    // The user asked for the power-off in the grace period, or the power thread has requested it.
    void powerOffRequested();
    // The system refused: back to Idle so that the user can try again.
    void powerOffFailed();
    // The system accepted: the machine is going down.
    void powerOffAccepted();
    // Moves the target later (while Counting, or in the grace period, which it ends), unless that takes it
    // more than LongestPostponeMs past the time chosen at start.
    Postponement postpone(std::int64_t ms);
    // The target has passed by a second or more (Decision::Kind::Overdue) while Counting: the grace period
    // starts now, whichever thread noticed it first.
    void enterGrace(std::int64_t nowMs);
    std::int64_t graceEndMs() const { return m_graceEndMs; }

    // Reads the clock once and tells the window what to show.
    Tick tick();
    // How long until the next tick should run; meaningful while Counting or Missed.
    std::int64_t msToNextTick() const;
    Status status() const;

    State state() const { return m_state; }
    // The absolute local time of the target, and its time of day in ms (valid once started).
    std::int64_t targetMs() const { return m_targetMs; }
    std::int64_t targetTimeOfDayMs() const;
    // The target as chosen at start, and how much postponing has added to the wait since.
    std::int64_t chosenTargetMs() const { return m_chosenTargetMs; }
    std::int64_t postponedMs() const { return m_postponedMs; }

private:
    StartResult startFrom(std::int64_t targetMs, std::int64_t nowMs, bool move);
    std::int64_t nextTickFrom(std::int64_t nowMs) const;

    const Clock& m_clock;
    State m_state = State::Idle;
    std::int64_t m_targetMs = 0;
    std::int64_t m_chosenTargetMs = 0;
    std::int64_t m_postponedMs = 0;
    std::int64_t m_graceEndMs = 0;
    bool m_accepted = false;
};

} // namespace zrv
