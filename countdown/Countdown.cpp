// SPDX-License-Identifier: GPL-3.0-or-later
#include "Countdown.h"

#include <cmath>

namespace zrv {

namespace {

std::int64_t truncated(double span, double unitsPerDay)
{
    // The product is rounded to a double before truncating, as the display has always computed it.
    const volatile double product = span * unitsPerDay;
    return static_cast<std::int64_t>(std::trunc(product));
}

std::int64_t secondsFigure(double target, const Clock& clock)
{
    return truncated(std::fabs(target - timeOfDay(clock.localMs())), 86400.0);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

Figures remainingFigures(double target, const Clock& clock)
{
    Figures figures;
    figures.hours = truncated(std::fabs(target - timeOfDay(clock.localMs())), 24.0);
    figures.minutes = truncated(std::fabs(target - timeOfDay(clock.localMs())), 1440.0);
    figures.seconds = secondsFigure(target, clock);
    return figures;
}

std::string displayText(const Figures& figures)
{
    return std::to_string(figures.hours) + ':' + std::to_string(figures.minutes % 60) + ':'
        + std::to_string(figures.seconds % 60);
}

Countdown::Countdown(const Clock& clock)
    : m_clock(clock)
{
}

Countdown::StartResult Countdown::start(double target)
{
    if (m_state == State::Counting || m_state == State::Missed)
        return {};
    const std::int64_t nowMs = m_clock.localMs();
    if (!(target > timeOfDay(nowMs)))
        return {};

    m_target = target;
    m_targetMs = floorDiv(nowMs, MsPerDay) * MsPerDay + std::llround(target * static_cast<double>(MsPerDay));
    m_state = State::Counting;
    StartResult result;
    result.started = true;
    result.barMaximum = secondsFigure(m_target, m_clock);
    result.barPosition = secondsFigure(m_target, m_clock);
    return result;
}

void Countdown::stop()
{
    m_state = State::Idle;
}

void Countdown::powerOffRequested()
{
    m_state = State::Fired;
}

void Countdown::powerOffFailed()
{
    m_state = State::Idle;
}

std::int64_t Countdown::msToTarget(std::int64_t nowMs) const
{
    return m_targetMs - nowMs;
}

Countdown::Tick Countdown::tick()
{
    Tick result;
    if (m_state == State::Missed) {
        const std::int64_t left = m_graceEndMs - m_clock.localMs();
        if (left <= 0) {
            m_state = State::Fired;
            result.kind = Tick::Kind::PowerOff;
            return result;
        }
        result.kind = Tick::Kind::Grace;
        result.graceSecondsLeft = static_cast<int>((left + 999) / 1000);
        return result;
    }

    const std::int64_t nowMs = m_clock.localMs();
    const std::int64_t toTarget = msToTarget(nowMs);
    if (toTarget <= -MissedAfterMs) {
        // Counting on from here would show the figures growing again and never power off; powering
        // off at once could surprise someone who has just woken the machine. Let the user decide.
        m_state = State::Missed;
        m_graceEndMs = nowMs + GraceSeconds * 1000LL;
        result.kind = Tick::Kind::Missed;
        result.graceSecondsLeft = GraceSeconds;
        return result;
    }

    result.figures = remainingFigures(m_target, m_clock);
    result.text = displayText(result.figures);
    // The display's rule alone ("less than one whole second left") would hold up to a second early; a
    // tick that arrives late past its phase shows 0:0:0 and the next one is timed to the target itself.
    if (result.figures.seconds <= 0 && msToTarget(m_clock.localMs()) <= 0) {
        m_state = State::Fired;
        result.kind = Tick::Kind::PowerOff;
        return result;
    }
    result.kind = Tick::Kind::Display;
    return result;
}

std::int64_t Countdown::msToNextTick() const
{
    if (m_state == State::Missed)
        return 1000;
    if (m_state != State::Counting)
        return 0;
    const std::int64_t toTarget = msToTarget(m_clock.localMs());
    if (toTarget <= 0)
        return 0;
    // The next phase point at least half a second away, so that ticks stay about a second apart.
    const std::int64_t wholeSeconds = floorDiv(toTarget - TickLeadMs - 500, 1000);
    if (wholeSeconds >= 1)
        return toTarget - (wholeSeconds * 1000 + TickLeadMs);
    return toTarget + PowerOffLagMs;
}

} // namespace zrv
