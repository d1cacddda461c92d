// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShutdownCore.h"

#include "LocalTime.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace zrv {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t timeOfDayMs(std::int64_t localMs)
{
    const std::int64_t inDay = localMs % MsPerDay;
    return inDay < 0 ? inDay + MsPerDay : inDay;
}

} // namespace

ShutdownCore::ShutdownCore(const Clock& clock, PowerOff& power, Post post, Wait wait)
    : m_clock(clock)
    , m_power(power)
    , m_post(std::move(post))
    , m_wait(std::move(wait))
    , m_schedule(clock)
    , m_thread([this] { run(); })
    , m_jobThread([this] { runJobs(); })
{
    // Asked once, off the window thread; this also opens the backend's connection before any target.
    callOnHelper([this] {
        std::string family = m_power.family();
        postToWindow([this, family] { m_family = family; });
    });
}

ShutdownCore::~ShutdownCore()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_jobWake.notify_all();
    // A request or a call under way finishes first: the backend bounds it in time.
    m_thread.join();
    m_jobThread.join();
}

void ShutdownCore::setListener(Listener* listener)
{
    m_listener = listener;
}

void ShutdownCore::setServices(
    WarningService* warnings, PowerOutlookService* outlook, SleepInhibitor* inhibitor)
{
    m_warnings = warnings;
    m_outlook = outlook;
    m_inhibitor = inhibitor;
    if (m_warnings) {
        m_warnings->setActions({ [this] { postponeFromWarning(); }, [this] { cancelFromElsewhere(); },
            [this] {
                // Only the warning that went out last counts: a five-minute one still failing does not.
                if (m_warningMoments.armed() && m_sentWarning == WarningSchedule::Warning::OneMinute
                    && m_listener)
                    m_listener->attentionNeeded();
            } });
    }
}

// --- The operations, on the window thread ---------------------------------------------------------------

ShutdownCore::ArmRefusal ShutdownCore::armAt(std::int64_t timeOfDayMs)
{
    return armAtTimeOfDay(timeOfDayMs, false);
}

ShutdownCore::ArmRefusal ShutdownCore::armOrMoveAt(std::int64_t timeOfDayMs)
{
    return armAtTimeOfDay(timeOfDayMs, true);
}

ShutdownCore::ArmRefusal ShutdownCore::armAtTimeOfDay(std::int64_t timeOfDayMs, bool move)
{
    if (state() != State::Idle && !move)
        return ArmRefusal::AlreadyRunning;
    const std::int64_t nowMs = m_clock.localMs();
    const std::int64_t targetTodayMs = floorDiv(nowMs, MsPerDay) * MsPerDay + timeOfDayMs;
    // Compared as times of day, as the user sees them: a target within the current second is not later.
    if (timeOfDayMs < 0 || timeOfDayMs >= MsPerDay || !(timeOfDay(targetTodayMs) > timeOfDay(nowMs)))
        return ArmRefusal::NotLater;
    return arm(targetTodayMs, move);
}

ShutdownCore::ArmRefusal ShutdownCore::armOrMoveToLocal(std::int64_t localMs)
{
    if (localMs - m_clock.localMs() > MsPerDay)
        return ArmRefusal::TooFar;
    return arm(localMs, true);
}

ShutdownCore::ArmRefusal ShutdownCore::arm(std::int64_t targetMs, bool move)
{
    const State before = state();
    const bool moving = before == State::Counting || before == State::Missed;
    if (before != State::Idle && !(move && moving))
        return ArmRefusal::AlreadyRunning;
    // A time that the clock skips today (spring forward) would never come; one it shows twice (autumn) is
    // met the first time, as the countdown follows the wall clock.
    const std::int64_t nowMs = m_clock.localMs();
    if (targetMs > nowMs && !existsLocally(targetMs))
        return ArmRefusal::SkippedByClockChange;
    Countdown::StartResult started;
    std::uint64_t arming = 0;
    {
        const std::lock_guard lock(m_mutex);
        started = m_schedule.startAt(targetMs, move);
        if (started.refusal == Countdown::Refusal::AlreadyRunning)
            return ArmRefusal::AlreadyRunning;
        if (started.refusal == Countdown::Refusal::NotLater)
            return ArmRefusal::NotLater;
        arming = ++m_arming;
        m_ending = Ending::None;
        m_fireNow = false;
        m_changed = true;
        postLookUp();
        scheduleLookUp(nowMs);
    }
    m_wake.notify_all();
    m_told = { arming, State::Counting, false };
    m_barMaximum = started.barMaximum;
    m_armedUtcOffsetMs = utcOffsetNowMs();
    rearmWarnings(m_clock.localMs());
    // Better to hear now than at the target that the system will not let us power off.
    callOnHelper([this, arming] {
        const PowerResult result = m_power.canPowerOff();
        postToWindow([this, arming, result] {
            if (result.ok() || arming != m_told.arming || state() != State::Counting || !m_listener)
                return;
            m_listener->mayBeRefused(result);
        });
    });
    if (m_listener)
        m_listener->armed();
    return ArmRefusal::None;
}

bool ShutdownCore::cancel()
{
    {
        const std::lock_guard lock(m_mutex);
        // Ended already on the power thread (refused, the clock moved back) but not yet told: the stop
        // comes first, and what was not told is not told any more.
        if (m_schedule.state() == State::Idle && m_told.state == State::Idle)
            return false;
        if (m_schedule.state() != State::Idle)
            m_schedule.stop();
        m_ending = Ending::Cancelled;
        m_fireNow = false;
        m_changed = true;
    }
    m_wake.notify_all();
    m_told.state = State::Idle;
    m_told.accepted = false;
    keepServicesInStep();
    return true;
}

ShutdownCore::Postponement ShutdownCore::postpone(std::int64_t ms)
{
    bool wasCounting = false;
    {
        const std::lock_guard lock(m_mutex);
        const State now = m_schedule.state();
        if ((now != State::Counting && now != State::Missed) || ms <= 0)
            return Postponement::NotArmed;
        wasCounting = now == State::Counting;
        const Postponement result = m_schedule.postpone(ms);
        if (result != Postponement::Postponed)
            return result;
        m_fireNow = false;
        scheduleLookUp(m_clock.localMs());
        m_changed = true;
    }
    m_wake.notify_all();
    m_told.state = State::Counting;
    // The bar keeps measuring from arming: the delay makes it that much longer.
    const std::int64_t delaySeconds = std::min<std::int64_t>(ms / 1000, std::numeric_limits<int>::max() / 2);
    m_barMaximum = wasCounting ? m_barMaximum + delaySeconds : std::max(m_barMaximum, delaySeconds);
    // The warnings come again before the new target.
    rearmWarnings(m_clock.localMs());
    if (m_listener)
        m_listener->postponed();
    return Postponement::Postponed;
}

void ShutdownCore::fireNow()
{
    {
        const std::lock_guard lock(m_mutex);
        const State now = m_schedule.state();
        if (now != State::Counting && now != State::Missed)
            return;
        m_fireNow = true;
        m_changed = true;
    }
    m_wake.notify_all();
}

Countdown::Tick ShutdownCore::tick()
{
    Countdown::Tick tick;
    bool changed = false;
    {
        const std::lock_guard lock(m_mutex);
        tick = m_schedule.tick();
        switch (tick.kind) {
        case Countdown::Tick::Kind::Missed:
            // Whatever kept the countdown from running (a sleep, most likely) may have restarted the
            // service; and the power thread now waits for the end of the grace period.
            m_lookUpAtMs = NoDeadline;
            postLookUp();
            changed = m_changed = true;
            break;
        case Countdown::Tick::Kind::ClockMovedBack:
            m_ending = Ending::ClockMovedBack;
            changed = m_changed = true;
            break;
        case Countdown::Tick::Kind::Display:
        case Countdown::Tick::Kind::PowerOff:
        case Countdown::Tick::Kind::Grace:
            break;
        }
    }
    if (changed)
        m_wake.notify_all();
    if (tick.kind == Countdown::Tick::Kind::Display && m_told.state == State::Counting)
        pollWarnings(tick.nowMs);
    tellChanges();
    return tick;
}

ShutdownCore::State ShutdownCore::state() const
{
    return m_told.state;
}

Countdown::Status ShutdownCore::status() const
{
    Countdown::Status result;
    {
        const std::lock_guard lock(m_mutex);
        result = m_schedule.status();
    }
    // The system's answer counts once the front end has heard it, as the state does.
    if (m_told.state == State::Fired) {
        result.phase
            = m_told.accepted ? Countdown::Status::Phase::Accepted : Countdown::Status::Phase::Requested;
        result.left = {};
    }
    return result;
}

std::int64_t ShutdownCore::targetMs() const
{
    const std::lock_guard lock(m_mutex);
    return m_schedule.targetMs();
}

std::int64_t ShutdownCore::targetTimeOfDayMs() const
{
    const std::lock_guard lock(m_mutex);
    return m_schedule.targetTimeOfDayMs();
}

std::int64_t ShutdownCore::chosenTimeOfDayMs() const
{
    const std::lock_guard lock(m_mutex);
    return timeOfDayMs(m_schedule.chosenTargetMs());
}

std::int64_t ShutdownCore::msToNextTick() const
{
    const std::lock_guard lock(m_mutex);
    return m_schedule.msToNextTick();
}

// --- Telling the front end, on the window thread --------------------------------------------------------

void ShutdownCore::postToWindow(std::function<void()> call)
{
    if (!m_post)
        return;
    m_post([alive = alive(), call = std::move(call)] {
        if (alive.lock())
            call();
    });
}

void ShutdownCore::tellChanges()
{
    // One change at a time, each from a fresh look: the listener may act on the core as it hears.
    while (tellOneChange()) { }
    keepServicesInStep();
}

bool ShutdownCore::tellOneChange()
{
    State now = State::Idle;
    bool accepted = false;
    Ending ending = Ending::None;
    PowerResult result;
    std::int64_t graceEndMs = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_arming != m_told.arming)
            return false;
        now = m_schedule.state();
        accepted = m_schedule.status().phase == Countdown::Status::Phase::Accepted;
        ending = m_ending;
        result = m_result;
        graceEndMs = m_schedule.graceEndMs();
    }
    const State told = m_told.state;
    if (now == told && accepted == m_told.accepted)
        return false;
    Listener* const listener = m_listener;
    if (now == State::Missed && told == State::Counting) {
        m_told.state = State::Missed;
        keepServicesInStep();
        const std::int64_t leftMs = graceEndMs - m_clock.localMs();
        const int secondsLeft = static_cast<int>(std::max<std::int64_t>((leftMs + 999) / 1000, 0));
        if (listener)
            listener->missed(secondsLeft, utcOffsetNowMs() != m_armedUtcOffsetMs);
        return true;
    }
    if (now == State::Fired && told != State::Fired) {
        m_told.state = State::Fired;
        keepServicesInStep();
        if (listener)
            listener->requested();
        return true;
    }
    if (now == State::Fired && accepted && !m_told.accepted) {
        m_told.accepted = true;
        if (listener)
            listener->accepted();
        return true;
    }
    if (now == State::Idle && told != State::Idle) {
        // A request refused before the window heard of it is told as made, then refused.
        if (ending == Ending::Refused && told != State::Fired) {
            m_told.state = State::Fired;
            if (listener)
                listener->requested();
            return true;
        }
        m_told.state = State::Idle;
        m_told.accepted = false;
        keepServicesInStep();
        if (!listener)
            return true;
        switch (ending) {
        case Ending::ClockMovedBack:
            listener->clockMovedBack();
            break;
        case Ending::Refused:
            listener->refused(result);
            break;
        case Ending::Cancelled:
        case Ending::None:
            listener->stopped();
            break;
        }
        return true;
    }
    return false;
}

void ShutdownCore::keepServicesInStep()
{
    const State told = m_told.state;
    // Kept awake while a power-off is ahead; warned only while counting towards it.
    if (m_inhibitor) {
        if (told == State::Counting || told == State::Missed)
            m_inhibitor->acquire();
        else
            m_inhibitor->release();
    }
    if (told != State::Counting && m_warningMoments.armed())
        closeWarnings();
}

void ShutdownCore::rearmWarnings(std::int64_t nowMs)
{
    closeWarnings();
    m_warningMoments.arm(nowMs, targetMs());
    m_lastOutlook = {}; // what the system said about an earlier target says nothing about this one
    keepServicesInStep();
}

void ShutdownCore::pollWarnings(std::int64_t nowMs)
{
    const WarningSchedule::Warning due = m_warningMoments.poll(nowMs, targetMs());
    if (due == WarningSchedule::Warning::None)
        return;
    if (due == WarningSchedule::Warning::FiveMinutes || !m_outlook) {
        showWarning(due, {});
        return;
    }
    // The last-minute warning waits for the system's answer, which comes within the service's time limit.
    const std::uint64_t round = m_warningRound;
    m_outlook->check([this, round, alive = alive()](const Outlook& outlook) {
        if (!alive.lock())
            return;
        m_lastOutlook = outlook;
        // The answer counts only for the arming that asked.
        if (m_warningMoments.armed() && round == m_warningRound)
            showWarning(WarningSchedule::Warning::OneMinute, outlook);
    });
}

void ShutdownCore::showWarning(WarningSchedule::Warning stage, const Outlook& outlook)
{
    m_sentWarning = stage;
    if (m_warnings)
        m_warnings->show({ stage, targetTimeOfDayMs(), outlook });
}

void ShutdownCore::closeWarnings()
{
    ++m_warningRound;
    m_warningMoments.disarm();
    m_sentWarning = WarningSchedule::Warning::None;
    if (m_warnings)
        m_warnings->close();
}

void ShutdownCore::postponeFromWarning()
{
    if (postpone(WarningPostponeMs) == Postponement::PastLimit && m_listener)
        m_listener->postponeRefused();
}

void ShutdownCore::cancelFromElsewhere()
{
    if (cancel() && m_listener)
        m_listener->stopped();
}

// --- The power thread and its helper
// ------------------------------------------------------------------------

void ShutdownCore::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        m_changed = false;
        const std::int64_t deadline = step(lock);
        // Whatever came in while the lock was dropped is looked at before sleeping.
        if (m_quit || m_changed)
            continue;
        m_wait(lock, m_wake, deadline, m_lastNowMs);
    }
}

void ShutdownCore::runJobs()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_jobWake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        if (m_quit)
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void ShutdownCore::callOnHelper(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobWake.notify_all();
}

std::int64_t ShutdownCore::step(std::unique_lock<std::mutex>& lock)
{
    const State state = m_schedule.state();
    if (state == State::Idle || state == State::Fired)
        return NoDeadline;
    const std::int64_t nowMs = m_lastNowMs = m_clock.localMs();
    if (m_fireNow) {
        fire(lock);
        return NoDeadline;
    }
    if (state == State::Missed) {
        if (nowMs < m_schedule.graceEndMs())
            return m_schedule.graceEndMs();
        fire(lock);
        return NoDeadline;
    }

    switch (decide(m_schedule.targetMs(), nowMs, m_schedule.postponedMs()).kind) {
    case Decision::Kind::Wait:
        if (nowMs >= m_lookUpAtMs) {
            m_lookUpAtMs = NoDeadline;
            postLookUp();
        }
        return std::min(m_schedule.targetMs(), m_lookUpAtMs);
    case Decision::Kind::PowerOff:
        fire(lock);
        return NoDeadline;
    case Decision::Kind::Overdue:
        m_schedule.enterGrace(nowMs);
        // Whatever kept the countdown from running (a sleep, most likely) may have restarted the service.
        m_lookUpAtMs = NoDeadline;
        postLookUp();
        postToWindow([this] { tellChanges(); });
        return m_schedule.graceEndMs();
    case Decision::Kind::ClockMovedBack:
        m_schedule.stop();
        m_ending = Ending::ClockMovedBack;
        postToWindow([this] { tellChanges(); });
        return NoDeadline;
    }
    return NoDeadline;
}

void ShutdownCore::fire(std::unique_lock<std::mutex>& lock)
{
    // Fired before the lock is dropped: whatever happens meanwhile, this arming requests once.
    const std::uint64_t arming = m_arming;
    m_fireNow = false;
    m_schedule.powerOffRequested();
    postToWindow([this] { tellChanges(); });
    lock.unlock();
    PowerResult result = m_power.requestPowerOff();
    lock.lock();
    if (arming != m_arming || m_schedule.state() != State::Fired)
        return; // stopped, or armed again, while the system answered
    if (result.ok()) {
        m_schedule.powerOffAccepted();
    } else {
        m_result = std::move(result);
        m_ending = Ending::Refused;
        m_schedule.powerOffFailed();
    }
    postToWindow([this] { tellChanges(); });
}

void ShutdownCore::postLookUp()
{
    if (m_lookUpQueued)
        return;
    m_lookUpQueued = true;
    m_jobs.push_back([this] {
        {
            const std::lock_guard lock(m_mutex);
            m_lookUpQueued = false;
        }
        m_power.prepare();
    });
    m_jobWake.notify_all();
}

void ShutdownCore::scheduleLookUp(std::int64_t nowMs)
{
    // Armed within the last minute, the look-up at arming is the last one.
    const std::int64_t dueMs = m_schedule.targetMs() - LookUpAheadMs;
    m_lookUpAtMs = dueMs > nowMs ? dueMs : NoDeadline;
}

ShutdownCore::Wait ShutdownCore::systemWait()
{
    return [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t deadlineMs,
               std::int64_t nowMs) {
        if (deadlineMs == NoDeadline) {
            wake.wait(lock);
            return;
        }
        const std::int64_t delta = std::min(deadlineMs - nowMs, LongestSleepMs);
        if (delta <= 0)
            return;
        // An absolute deadline on the system clock: if the time is set meanwhile, the wait ends at the
        // new wall time, not after the old span.
        wake.wait_until(lock, std::chrono::system_clock::now() + std::chrono::milliseconds(delta));
    };
}

} // namespace zrv
