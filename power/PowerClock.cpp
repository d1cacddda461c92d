// SPDX-License-Identifier: GPL-3.0-or-later
#include "PowerClock.h"

#include "Countdown.h"

#include <algorithm>
#include <chrono>

namespace zrv {

// Both threads start running as soon as they are constructed, so every member that run() and
// runJobs() use must already be initialised at this point.
PowerClock::PowerClock(const Clock& clock, PowerOff& power, Report report, Wait wait)
    : m_clock(clock)
    , m_power(power)
    , m_report(std::move(report))
    , m_wait(std::move(wait))
    , m_thread([this] { run(); })
    , m_jobThread([this] { runJobs(); })
{
}

// The quit flag is set under the lock, then both threads are woken. runJobs returns before taking
// any job still queued, so those jobs never run.
PowerClock::~PowerClock()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_jobWake.notify_all();
    // A request or a job under way finishes first: the backend bounds it in time.
    m_thread.join();
    m_jobThread.join();
}

// Each arming gets a new number, which every Event of this arming carries. A look-up is queued at
// once, and a second one is scheduled for LookUpAheadMs before the target.
std::uint64_t PowerClock::arm(std::int64_t targetMs, std::int64_t postponedMs)
{
    std::uint64_t arming = 0;
    {
        const std::lock_guard lock(m_mutex);
        arming = ++m_arming;
        m_targetMs = targetMs;
        m_postponedMs = postponedMs;
        m_phase = Phase::Armed;
        m_changed = true;
        postLookUp();
        scheduleLookUp(m_clock.localMs());
    }
    m_wake.notify_all();
    return arming;
}

void PowerClock::disarm()
{
    {
        const std::lock_guard lock(m_mutex);
        m_phase = Phase::Idle;
        m_changed = true;
    }
    m_wake.notify_all();
}

// While Armed, the delay is added to the current target. In Grace the target has already passed,
// so the delay counts from now: a 10-minute postpone at 23:31 gives 23:41. In any other phase the
// call is ignored. m_postponedMs accumulates and is passed to decide().
void PowerClock::postpone(std::int64_t ms)
{
    {
        const std::lock_guard lock(m_mutex);
        const std::int64_t nowMs = m_clock.localMs();
        if (m_phase == Phase::Armed)
            m_targetMs += ms;
        else if (m_phase == Phase::Grace)
            m_targetMs = nowMs + ms;
        else
            return;
        m_postponedMs += ms;
        m_phase = Phase::Armed;
        scheduleLookUp(nowMs);
        m_changed = true;
    }
    m_wake.notify_all();
}

void PowerClock::fireNow()
{
    {
        const std::lock_guard lock(m_mutex);
        // Only a countdown that is still pending can be brought forward. Idle and a FireNow
        // already set are left as they are.
        if (m_phase != Phase::Armed && m_phase != Phase::Grace)
            return;
        m_phase = Phase::FireNow;
        m_changed = true;
    }
    m_wake.notify_all();
}

void PowerClock::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobWake.notify_all();
}

bool PowerClock::armed() const
{
    const std::lock_guard lock(m_mutex);
    return m_phase != Phase::Idle;
}

// m_changed is cleared before step(). step() can drop the lock while reporting or firing, and any
// setter that runs in that gap sets m_changed again, which sends the loop back round instead of
// sleeping on a stale deadline.
void PowerClock::run()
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

void PowerClock::runJobs()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // A quit takes priority over pending jobs.
        m_jobWake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        if (m_quit)
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The job runs without the lock. The look-up job takes m_mutex itself, and a job may call
        // post().
        lock.unlock();
        job();
        lock.lock();
    }
}

// Returns the next deadline on the local clock, or NoDeadline, in which case the thread waits
// until something wakes it.
std::int64_t PowerClock::step(std::unique_lock<std::mutex>& lock)
{
    switch (m_phase) {
    case Phase::Idle:
        return NoDeadline;
    case Phase::FireNow:
        m_lastNowMs = m_clock.localMs();
        fire(lock, m_lastNowMs);
        return NoDeadline;
    case Phase::Grace: {
        const std::int64_t nowMs = m_lastNowMs = m_clock.localMs();
        if (nowMs < m_graceEndMs)
            return m_graceEndMs;
        fire(lock, nowMs);
        return NoDeadline;
    }
    case Phase::Armed:
        break;
    }

    const std::int64_t nowMs = m_lastNowMs = m_clock.localMs();
    const Decision decision = decide(m_targetMs, nowMs, m_postponedMs);
    Event event;
    event.arming = m_arming;
    event.atMs = nowMs;
    switch (decision.kind) {
    case Decision::Kind::Wait:
        // Once the look-up time has passed, the look-up is posted and cleared, so the following
        // wait runs only until the target.
        if (nowMs >= m_lookUpAtMs) {
            m_lookUpAtMs = NoDeadline;
            postLookUp();
        }
        return std::min(m_targetMs, m_lookUpAtMs);
    case Decision::Kind::PowerOff:
        fire(lock, nowMs);
        return NoDeadline;
    // The target passed while the countdown was not running. Rather than firing at once, the clock
    // enters a grace period of Countdown::GraceSeconds, reports it, and fires at its end unless
    // the user postpones or disarms first.
    case Decision::Kind::Overdue:
        m_phase = Phase::Grace;
        m_graceEndMs = nowMs + Countdown::GraceSeconds * 1000LL;
        // Whatever kept the countdown from running (a sleep, most likely) may have restarted the service.
        m_lookUpAtMs = NoDeadline;
        postLookUp();
        event.kind = Event::Kind::Overdue;
        event.graceEndMs = m_graceEndMs;
        report(lock, event);
        return m_graceEndMs;
    // No power-off is requested. The clock goes idle and reports why.
    case Decision::Kind::ClockMovedBack:
        m_phase = Phase::Idle;
        event.kind = Event::Kind::ClockMovedBack;
        report(lock, event);
        return NoDeadline;
    }
    return NoDeadline;
}

void PowerClock::fire(std::unique_lock<std::mutex>& lock, std::int64_t nowMs)
{
    // Idle before the lock is dropped: whatever happens meanwhile, this arming requests once.
    m_phase = Phase::Idle;
    Event event;
    event.arming = m_arming;
    event.atMs = nowMs;
    event.kind = Event::Kind::Requested;
    report(lock, event);
    lock.unlock();
    PowerResult result = m_power.requestPowerOff();
    lock.lock();
    // Both reports carry the same arming and atMs. The second one adds the backend's result.
    event.kind = result.ok() ? Event::Kind::Succeeded : Event::Kind::Refused;
    event.result = std::move(result);
    report(lock, event);
}

void PowerClock::postLookUp()
{
    // Called with m_mutex held. The flag keeps at most one prepare job in the queue, and it is
    // cleared when that job starts, so a new look-up can be queued while prepare() is still
    // running.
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

void PowerClock::scheduleLookUp(std::int64_t nowMs)
{
    // Armed within the last minute, the look-up at arming is the last one.
    const std::int64_t dueMs = m_targetMs - LookUpAheadMs;
    m_lookUpAtMs = dueMs > nowMs ? dueMs : NoDeadline;
}

// The callback runs without the lock, so it can call arm, disarm or postpone. These set m_changed,
// so run() looks again before sleeping.
void PowerClock::report(std::unique_lock<std::mutex>& lock, const Event& event)
{
    lock.unlock();
    if (m_report)
        m_report(event);
    lock.lock();
}

// The deadline and nowMs are both on the local clock, and the wait covers their difference. It is
// capped at LongestSleepMs, so run() re-reads the clock at least that often. A deadline already
// reached returns at once.
PowerClock::Wait PowerClock::systemWait()
{
    return [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t deadlineMs,
               std::int64_t nowMs) {
        if (deadlineMs == NoDeadline) {
            // A spurious or early wake-up does no harm, because run() re-evaluates the phase every
            // time round its loop.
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
