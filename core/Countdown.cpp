// SPDX-License-Identifier: GPL-3.0-or-later
#include "Countdown.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace zrv {

namespace {

std::int64_t truncated(double span, double unitsPerDay)
{
    // The product is rounded to a double before truncating, as the display has always computed it.
    const volatile double product = span * unitsPerDay;
    return static_cast<std::int64_t>(std::trunc(product));
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The span between target and now as a fraction of a day: the difference of the two times of day, plus
// the whole days between their dates (none unless the target was postponed past midnight).
double daySpan(std::int64_t targetMs, std::int64_t nowMs)
{
    const auto days = static_cast<double>(floorDiv(targetMs, MsPerDay) - floorDiv(nowMs, MsPerDay));
    return std::fabs(days + timeOfDay(targetMs) - timeOfDay(nowMs));
}

} // namespace

Figures remainingFigures(std::int64_t targetMs, std::int64_t nowMs)
{
    const double span = daySpan(targetMs, nowMs);
    return { truncated(span, 24.0), truncated(span, 1440.0), truncated(span, 86400.0) };
}

Figures secondsFigures(std::int64_t seconds)
{
    return { seconds / 3600, seconds / 60, seconds };
}

std::string displayText(const Figures& figures)
{
    return std::to_string(figures.hours) + ':' + std::to_string(figures.minutes % 60) + ':'
        + std::to_string(figures.seconds % 60);
}

Decision decide(std::int64_t targetMs, std::int64_t nowMs, std::int64_t postponedMs)
{
    const std::int64_t toTarget = targetMs - nowMs;
    // Measured against the target before postponing: a day of postponing is no sign of a clock gone back.
    if (toTarget - postponedMs > LongestWaitMs)
        return { Decision::Kind::ClockMovedBack, 0 };
    if (toTarget > 0)
        return { Decision::Kind::Wait, toTarget };
    // Counting on from a target long gone would show the figures growing again and never power off;
    // powering off at once could surprise someone who has just woken the machine: the user decides.
    if (toTarget <= -OverdueAfterMs)
        return { Decision::Kind::Overdue, 0 };
    return { Decision::Kind::PowerOff, 0 };
}

Countdown::Countdown(const Clock& clock)
    : m_clock(clock)
{
}

Countdown::StartResult Countdown::start(std::int64_t timeOfDayMs)
{
    StartResult result;
    if (m_state != State::Idle) {
        result.refusal = Refusal::AlreadyRunning;
        return result;
    }
    const std::int64_t nowMs = m_clock.localMs();
    const std::int64_t targetMs = floorDiv(nowMs, MsPerDay) * MsPerDay + timeOfDayMs;
    // Compared as times of day, as the user sees them: a target within the current second is not later.
    if (!(timeOfDay(targetMs) > timeOfDay(nowMs)) || timeOfDayMs >= MsPerDay) {
        result.refusal = Refusal::NotLater;
        return result;
    }
    return startFrom(targetMs, nowMs, false);
}

Countdown::StartResult Countdown::startAt(std::int64_t targetMs, bool move)
{
    return startFrom(targetMs, m_clock.localMs(), move);
}

// One reading of the clock for the whole start, so that the checks and the figures agree.
Countdown::StartResult Countdown::startFrom(std::int64_t targetMs, std::int64_t nowMs, bool move)
{
    StartResult result;
    const bool armed = m_state == State::Counting || m_state == State::Missed;
    if (m_state != State::Idle && !(move && armed)) {
        result.refusal = Refusal::AlreadyRunning;
        return result;
    }
    // Whole seconds, as the user sees them: a target within the current second is not later.
    if (floorDiv(targetMs, 1000) <= floorDiv(nowMs, 1000)) {
        result.refusal = Refusal::NotLater;
        return result;
    }
    m_targetMs = targetMs;
    m_chosenTargetMs = targetMs;
    m_postponedMs = 0;
    m_graceEndMs = 0;
    m_accepted = false;
    m_state = State::Counting;
    result.barMaximum = remainingFigures(m_targetMs, nowMs).seconds;
    result.barPosition = result.barMaximum;
    result.msToNextTick = nextTickFrom(nowMs);
    return result;
}

void Countdown::stop()
{
    assert(m_state != State::Idle && "stop while idle");
    m_state = State::Idle;
}

void Countdown::powerOffRequested()
{
    assert((m_state == State::Counting || m_state == State::Missed) && "power-off requested while not armed");
    if (m_state == State::Counting || m_state == State::Missed)
        m_state = State::Fired;
}

void Countdown::powerOffFailed()
{
    assert(m_state == State::Fired && "power-off failed without a request");
    if (m_state == State::Fired)
        m_state = State::Idle;
}

void Countdown::powerOffAccepted()
{
    assert(m_state == State::Fired && "power-off accepted without a request");
    if (m_state == State::Fired)
        m_accepted = true;
}

Countdown::Postponement Countdown::postpone(std::int64_t ms)
{
    assert((m_state == State::Counting || m_state == State::Missed) && ms > 0 && "postpone while not armed");
    if ((m_state != State::Counting && m_state != State::Missed) || ms <= 0)
        return Postponement::NotArmed;
    // From a target that has passed (the grace period), the delay counts from now.
    const std::int64_t targetMs = (m_state == State::Missed ? m_clock.localMs() : m_targetMs) + ms;
    // Without a bound, postponing again and again would push the target days away, where a countdown can
    // no longer tell it from a clock moved back, and the machine would stay on indefinitely.
    if (targetMs - m_chosenTargetMs > LongestPostponeMs)
        return Postponement::PastLimit;
    m_targetMs = targetMs;
    m_postponedMs += ms;
    m_state = State::Counting;
    return Postponement::Postponed;
}

void Countdown::enterGrace(std::int64_t nowMs)
{
    assert(m_state == State::Counting && "grace period while not counting");
    if (m_state != State::Counting)
        return;
    m_state = State::Missed;
    m_graceEndMs = nowMs + GraceSeconds * 1000LL;
}

std::int64_t Countdown::targetTimeOfDayMs() const
{
    const std::int64_t inDay = m_targetMs % MsPerDay;
    return inDay < 0 ? inDay + MsPerDay : inDay;
}

Countdown::Tick Countdown::tick()
{
    const std::int64_t nowMs = m_clock.localMs();
    Tick result;
    result.nowMs = nowMs;
    if (m_state == State::Missed) {
        const std::int64_t left = m_graceEndMs - nowMs;
        if (left <= 0) {
            result.kind = Tick::Kind::PowerOff;
            result.text = displayText(result.figures);
            return result;
        }
        result.kind = Tick::Kind::Grace;
        result.graceSecondsLeft = static_cast<int>((left + 999) / 1000);
        result.figures = secondsFigures(result.graceSecondsLeft);
        result.text = displayText(result.figures);
        result.msToNextTick = nextTickFrom(nowMs);
        return result;
    }
    if (m_state != State::Counting)
        return result; // a tick that was still queued when the countdown ended: show nothing new

    switch (decide(m_targetMs, nowMs, m_postponedMs).kind) {
    case Decision::Kind::ClockMovedBack:
        m_state = State::Idle;
        result.kind = Tick::Kind::ClockMovedBack;
        return result;
    case Decision::Kind::Overdue:
        enterGrace(nowMs);
        result.kind = Tick::Kind::Missed;
        result.graceSecondsLeft = GraceSeconds;
        result.figures = secondsFigures(GraceSeconds);
        result.text = displayText(result.figures);
        result.msToNextTick = nextTickFrom(nowMs);
        return result;
    case Decision::Kind::PowerOff:
        result.kind = Tick::Kind::PowerOff;
        break;
    case Decision::Kind::Wait:
        result.kind = Tick::Kind::Display;
        result.msToNextTick = nextTickFrom(nowMs);
        break;
    }
    result.figures = remainingFigures(m_targetMs, nowMs);
    result.text = displayText(result.figures);
    return result;
}

std::int64_t Countdown::msToNextTick() const
{
    return nextTickFrom(m_clock.localMs());
}

Countdown::Status Countdown::status() const
{
    Status result;
    result.targetTimeOfDayMs = targetTimeOfDayMs();
    switch (m_state) {
    case State::Idle:
        return result;
    case State::Fired:
        result.phase = m_accepted ? Status::Phase::Accepted : Status::Phase::Requested;
        return result;
    case State::Missed:
        result.phase = Status::Phase::Grace;
        result.left
            = secondsFigures(std::max<std::int64_t>((m_graceEndMs - m_clock.localMs() + 999) / 1000, 0));
        return result;
    case State::Counting:
        break;
    }
    const std::int64_t nowMs = m_clock.localMs();
    result.phase = Status::Phase::Counting;
    result.daysAhead = std::max<std::int64_t>(floorDiv(m_targetMs, MsPerDay) - floorDiv(nowMs, MsPerDay), 0);
    switch (decide(m_targetMs, nowMs, m_postponedMs).kind) {
    case Decision::Kind::Overdue:
        // Passed while no tick ran: the next one starts the grace period, from its full length.
        result.phase = Status::Phase::Grace;
        result.left = secondsFigures(GraceSeconds);
        break;
    case Decision::Kind::PowerOff:
        break; // the request is going out: nothing left, and never the time since the target
    case Decision::Kind::Wait:
    case Decision::Kind::ClockMovedBack:
        result.left = remainingFigures(m_targetMs, nowMs);
        break;
    }
    return result;
}

std::int64_t Countdown::nextTickFrom(std::int64_t nowMs) const
{
    if (m_state == State::Missed)
        return 1000;
    if (m_state != State::Counting)
        return 0;
    const std::int64_t toTarget = m_targetMs - nowMs;
    if (toTarget <= 0)
        return 1; // at once: the next tick decides
    // The next phase point at least half a second away, so that ticks stay about a second apart.
    const std::int64_t wholeSeconds = floorDiv(toTarget - TickLeadMs - 500, 1000);
    if (wholeSeconds >= 1)
        return toTarget - (wholeSeconds * 1000 + TickLeadMs);
    return toTarget + PowerOffLagMs;
}

} // namespace zrv
