// SPDX-License-Identifier: GPL-3.0-or-later
// The countdown to the shutdown time: target normalisation is the window's business, everything from the
// stored target on (the figures, the display text, when to tick and when to power off) is here.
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

// Hours, minutes and seconds between the target and now, both times of day; each figure reads the clock
// afresh, in that order, as the display always has.
Figures remainingFigures(double target, const Clock& clock);

// "H:M:S" without leading zeros: 7205.5 s left reads "2:0:5".
std::string displayText(const Figures& figures);

class Countdown
{
public:
    enum class State {
        Idle, // nothing pending
        Counting, // ticking towards the target
        Missed, // the target passed while no tick could run: a grace period before powering off
        Fired, // the power-off has been requested
    };

    struct StartResult
    {
        bool started = false;
        std::int64_t barMaximum = 0;
        std::int64_t barPosition = 0;
    };

    struct Tick
    {
        enum class Kind {
            Display, // show figures and text
            PowerOff, // request the power-off now (figures and text hold the last display)
            Missed, // the target has passed by more than a second: start the grace period
            Grace, // still in the grace period: graceSecondsLeft until the power-off
        };
        Kind kind = Kind::Display;
        Figures figures;
        std::string text;
        int graceSecondsLeft = 0;
    };

    // Display ticks land this long before each whole second left, so that the display shows the second
    // that is running out; the last tick lands this long after the target, so the request never goes out
    // early. A tick that comes later than its phase shows what it finds and the next one is timed again.
    static constexpr std::int64_t TickLeadMs = 20;
    static constexpr std::int64_t PowerOffLagMs = 10;
    // A tick that finds the target passed by a second or more did not run in time (sleep, clock change).
    static constexpr std::int64_t MissedAfterMs = 1000;
    static constexpr int GraceSeconds = 60;

    explicit Countdown(const Clock& clock);

    // target: the normalised time of day chosen by the user. Refused unless it lies later today.
    StartResult start(double target);
    void stop();
    // After the grace period's "shut down now", or when the request has been made.
    void powerOffRequested();
    // The system refused: back to Idle so that the user can try again.
    void powerOffFailed();

    Tick tick();
    // How long until the next tick should run; meaningful while Counting or Missed.
    std::int64_t msToNextTick() const;

    State state() const { return m_state; }
    double target() const { return m_target; }

private:
    std::int64_t msToTarget(std::int64_t nowMs) const;

    const Clock& m_clock;
    State m_state = State::Idle;
    double m_target = 0.0;
    std::int64_t m_targetMs = 0; // the absolute local time the target stands for
    std::int64_t m_graceEndMs = 0;
};

} // namespace zrv
