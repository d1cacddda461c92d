// SPDX-License-Identifier: GPL-3.0-or-later
// The application core: the one armed schedule (the target as chosen and as postponed, its phase, the
// grace period, the warning moments) and every rule about it, and the power-off's own thread that
// requests the power-off at the target on the wall clock, so that nothing the window thread does (a long
// layout, a stuck dialog) can hold it up. Front ends call its operations on their window thread and hear
// back through a Listener, on that thread, by way of the post function they inject.
// Standard library only: also built for Windows.
#pragma once

#include "Clock.h"
#include "Countdown.h"
#include "PowerOff.h"
#include "Services.h"
#include "WarningSchedule.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zrv {

class ShutdownCore
{
public:
    // Runs the function on the window thread, later (a queued call); callable from any thread.
    using Post = std::function<void(std::function<void()>)>;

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
    // What a warning's "推迟10分钟" adds.
    static constexpr std::int64_t WarningPostponeMs = 10 * 60 * 1000;

    // What the core tells the front end, on the window thread. Each change of phase is told once per
    // arming, by whichever of the two threads noticed it first.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Armed, or the target postponed, by whoever asked (the window, the command line, a warning).
        virtual void armed() = 0;
        virtual void postponed() = 0;
        // Stopped by a cancel from elsewhere than the window (a warning, the command line).
        virtual void stopped() = 0;
        // The target passed while nothing could count towards it: the grace period runs. zoneChanged: the
        // zone's offset from UTC changed since arming, which explains the jump by itself.
        virtual void missed(int graceSecondsLeft, bool zoneChanged) = 0;
        // The clock went back past the day of the target: the countdown has stopped.
        virtual void clockMovedBack() = 0;
        virtual void requested() = 0;
        virtual void accepted() = 0;
        // The system refused the power-off: back to idle.
        virtual void refused(const PowerResult& result) = 0;
        // Asked at arming: the system may not let the power-off happen at the target.
        virtual void mayBeRefused(const PowerResult& result) = 0;
        // A warning's postpone went past the bound: the target stays.
        virtual void postponeRefused() = 0;
        // The last minute has come and no warning reached the user.
        virtual void attentionNeeded() = 0;
    };

    enum class ArmRefusal {
        None,
        AlreadyRunning, // a countdown is on (or the power-off under way): stop it first
        NotLater, // the time of day is not later today
        SkippedByClockChange, // the clock skips that time of day today (spring forward)
        TooFar, // more than a day ahead
    };
    using Postponement = Countdown::Postponement;
    using State = Countdown::State;

    ShutdownCore(const Clock& clock, PowerOff& power, Post post, Wait wait = systemWait());
    ~ShutdownCore();
    ShutdownCore(const ShutdownCore&) = delete;
    ShutdownCore& operator=(const ShutdownCore&) = delete;

    // Before the first operation; null: none (the tests of the power thread alone).
    void setListener(Listener* listener);
    void setServices(WarningService* warnings, PowerOutlookService* outlook, SleepInhibitor* inhibitor);

    // The operations, on the window thread.
    // timeOfDayMs: the normalised time of day chosen (0 to a day). Refused unless it lies later today, the
    // clock shows it today and nothing is running.
    ArmRefusal armAt(std::int64_t timeOfDayMs);
    // The same from the command line, where a countdown that is counting or in its grace period (not yet
    // requested) takes the new target instead, as if armed afresh: its postponements are forgotten. The
    // caller reads the old target before, to say what changed.
    ArmRefusal armOrMoveAt(std::int64_t timeOfDayMs);
    // At an absolute local time (now plus a duration): it may lie past midnight, at most a day ahead.
    ArmRefusal armOrMoveToLocal(std::int64_t localMs);
    // Stop: false when nothing was running. The listener is not told: the caller knows.
    bool cancel();
    // Moves the target ms later (from now, in the grace period), up to a day past the time chosen.
    Postponement postpone(std::int64_t ms);
    // The answer "立即关机" to the overdue question.
    void fireNow();
    // Reads the clock once: what the display shows now, and when to ask again.
    Countdown::Tick tick();

    // What the front ends show: all from the one schedule. The state is the one the listener has been
    // told, so that a front end never finds it ahead of its widgets.
    State state() const;
    Countdown::Status status() const;
    std::int64_t targetMs() const;
    std::int64_t targetTimeOfDayMs() const;
    std::int64_t chosenTimeOfDayMs() const;
    std::int64_t msToNextTick() const;
    // The bar's full length in seconds: from arming to the target, plus what postponing added since.
    std::int64_t barMaximum() const { return m_barMaximum; }
    // What the power service said at the last minute (empty before): who was in the way, should the
    // request fail.
    const Outlook& lastOutlook() const { return m_lastOutlook; }
    // Which power service this system offers, learnt on the helper thread at start-up (empty until then).
    const std::string& family() const { return m_family; }

    // Sleeps on the real wall clock with an absolute deadline: glibc turns this into a CLOCK_REALTIME
    // wait, which follows changes of the system time. Wakes every few minutes anyway, to pick up a
    // changed local-time offset (daylight saving, time zone).
    static Wait systemWait();
    static constexpr std::int64_t LongestSleepMs = 5 * 60 * 1000;

private:
    enum class Ending { None, Cancelled, ClockMovedBack, Refused };
    struct Told
    {
        std::uint64_t arming = 0;
        State state = State::Idle;
        bool accepted = false;
    };

    ArmRefusal armAtTimeOfDay(std::int64_t timeOfDayMs, bool move);
    ArmRefusal arm(std::int64_t targetMs, bool move);

    // The power thread.
    void run();
    void runJobs();
    std::int64_t step(std::unique_lock<std::mutex>& lock);
    void fire(std::unique_lock<std::mutex>& lock);
    void postLookUp();
    void scheduleLookUp(std::int64_t nowMs);
    void callOnHelper(std::function<void()> job);

    // The window thread.
    // Tells the listener what has changed since it was last told, and keeps the services in step.
    void tellChanges();
    bool tellOneChange();
    void keepServicesInStep();
    // At arming and after a postpone: the warnings come (again) before the target as it now stands.
    void rearmWarnings(std::int64_t nowMs);
    void pollWarnings(std::int64_t nowMs);
    void showWarning(WarningSchedule::Warning stage, const Outlook& outlook);
    void closeWarnings();
    void postponeFromWarning();
    void cancelFromElsewhere();
    // Posts to the window thread a call that is dropped once the core is gone.
    void postToWindow(std::function<void()> call);

    const Clock& m_clock;
    PowerOff& m_power;
    Post m_post;
    Wait m_wait;

    // Shared by the window thread and the power thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Countdown m_schedule;
    std::uint64_t m_arming = 0;
    Ending m_ending = Ending::None;
    PowerResult m_result; // the answer to the last request
    bool m_fireNow = false;
    std::int64_t m_lastNowMs = 0;
    std::int64_t m_lookUpAtMs = NoDeadline; // the look-up before the target, while it is to come
    bool m_lookUpQueued = false;
    std::condition_variable m_jobWake;
    std::deque<std::function<void()>> m_jobs;
    bool m_changed = false; // set by every call from outside: look again before sleeping
    bool m_quit = false;

    // The window thread's alone.
    Listener* m_listener = nullptr;
    WarningService* m_warnings = nullptr;
    PowerOutlookService* m_outlook = nullptr;
    SleepInhibitor* m_inhibitor = nullptr;
    Told m_told;
    std::int64_t m_barMaximum = 0;
    std::int64_t m_armedUtcOffsetMs = 0;
    WarningSchedule m_warningMoments;
    WarningSchedule::Warning m_sentWarning = WarningSchedule::Warning::None;
    std::uint64_t m_warningRound = 0; // each arming, postpone and close starts a new one
    Outlook m_lastOutlook;
    std::string m_family;
    // Posted calls made after the core is gone do nothing; the flag is shared with them.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::weak_ptr<bool> alive() const { return m_alive; }

    // Last: they start once everything above is ready.
    std::thread m_thread;
    std::thread m_jobThread;
};

} // namespace zrv
