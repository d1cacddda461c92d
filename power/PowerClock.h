// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 window's power thread, until that window runs on core/ShutdownCore as the Qt one does: it
// sleeps until the target on the wall clock and requests the power-off itself.
// Standard library only: built for Windows.
#pragma once

#include "Clock.h"
#include "PowerOff.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zrv {

class PowerClock
{
public:
    struct Event
    {
        enum class Kind {
            Requested, // the target (or the end of the grace period, or fireNow) has come: asking the system
            Succeeded, // the system accepted the request
            Refused, // the system did not: result says why
            Overdue, // the target passed by a second or more: the grace period runs until graceEndMs
            ClockMovedBack, // the target now lies more than a day ahead: disarmed
        };
        Kind kind = Kind::Requested;
        std::uint64_t arming = 0; // which arm() this is about
        std::int64_t atMs = 0; // the local time the thread acted on
        std::int64_t graceEndMs = 0;
        PowerResult result;
    };
    // Runs on the power thread: hand the event on (a queued signal) and return.
    using Report = std::function<void(const Event&)>;

    // Waits on the power thread, with `lock` held on entry and exit, until the local time deadlineMs has
    // come or `wake` is notified; NoDeadline waits for the notification alone. nowMs is the clock's last
    // reading, just before. It may return early: the thread looks at the clock again.
    using Wait = std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
        std::int64_t deadlineMs, std::int64_t nowMs)>;
    static constexpr std::int64_t NoDeadline = INT64_MAX;

    // The power service is looked up when the countdown is armed and again this long before the target
    // (or at the start of the grace period), on the helper thread, so that at the target the request is
    // all that goes out.
    static constexpr std::int64_t LookUpAheadMs = 60 * 1000;

    PowerClock(const Clock& clock, PowerOff& power, Report report, Wait wait = systemWait());
    ~PowerClock();
    PowerClock(const PowerClock&) = delete;
    PowerClock& operator=(const PowerClock&) = delete;

    // Arms for the absolute local time targetMs (Clock::localMs scale); returns the arming's number.
    // postponedMs: how much of the wait postponing added, which is no sign of a clock moved back.
    // Looks up the power service (PowerOff::prepare) on the helper thread.
    std::uint64_t arm(std::int64_t targetMs, std::int64_t postponedMs = 0);
    void disarm();
    // Moves the target later; from the grace period, the delay counts from now.
    void postpone(std::int64_t ms);
    // The answer "立即关机" to the overdue question.
    void fireNow();
    // Runs a job on a helper thread of the power clock (calls to the backend that may take a while, e.g.
    // canPowerOff), in order; a job that hangs on a wedged bus never holds up the request at the target.
    void post(std::function<void()> job);

    bool armed() const;

    // Sleeps on the real wall clock with an absolute deadline: glibc turns this into a CLOCK_REALTIME
    // wait, which follows changes of the system time. Wakes every few minutes anyway, to pick up a
    // changed local-time offset (daylight saving, time zone).
    static Wait systemWait();
    static constexpr std::int64_t LongestSleepMs = 5 * 60 * 1000;

private:
    enum class Phase { Idle, Armed, Grace, FireNow };

    void run();
    void runJobs();
    // Returns the deadline to wait for; with the lock held, dropping it around the calls out.
    std::int64_t step(std::unique_lock<std::mutex>& lock);
    void fire(std::unique_lock<std::mutex>& lock, std::int64_t nowMs);
    void report(std::unique_lock<std::mutex>& lock, const Event& event);
    // With the lock held. A look-up still waiting in the queue serves for a second one.
    void postLookUp();
    // When the look-up before the target is due, for the target as it now stands.
    void scheduleLookUp(std::int64_t nowMs);

    const Clock& m_clock;
    PowerOff& m_power;
    Report m_report;
    Wait m_wait;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Phase m_phase = Phase::Idle;
    std::uint64_t m_arming = 0;
    std::int64_t m_targetMs = 0;
    std::int64_t m_postponedMs = 0;
    std::int64_t m_graceEndMs = 0;
    std::int64_t m_lastNowMs = 0;
    std::int64_t m_lookUpAtMs = NoDeadline; // the look-up before the target, while it is to come
    bool m_lookUpQueued = false;
    std::condition_variable m_jobWake;
    std::deque<std::function<void()>> m_jobs;
    bool m_changed = false; // set by every call from outside: look again before sleeping
    bool m_quit = false;
    // Last: they start once everything above is ready.
    std::thread m_thread;
    std::thread m_jobThread;
};

} // namespace zrv
