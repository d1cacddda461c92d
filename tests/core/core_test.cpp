// SPDX-License-Identifier: GPL-3.0-or-later
// The application core without a window: schedules on a fake clock whose power thread sleeps until the
// test moves the time, through recording services, and what the core tells its front end on the way. The
// power-off is requested once at the target and never before, and nothing on the helper thread holds it up.
#include "Check.h"
#include "Eventually.h"
#include "RecordingPowerOff.h"
#include "RecordingServices.h"
#include "SettlingClock.h"
#include "ShutdownCore.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using zrv::ShutdownCore;
using zrv::test::Checks;
using zrv::test::eventually;
using State = ShutdownCore::State;
using Warning = zrv::WarningSchedule::Warning;

namespace {

// A whole number of days counted from the epoch, so that Day plus a time of day lands at that time
// on one fixed day; every absolute time in these tests is built from it.
constexpr std::int64_t Day = 20000LL * zrv::MsPerDay;
constexpr std::int64_t Minute = 60'000;
// Noon is 720 minutes, or 43,200,000 ms. The fixture's clock starts at Day + Noon, so "later
// today" means any time of day above this.
constexpr std::int64_t Noon = 12 * 60 * Minute;

// What the front end hears, in order, as one word each.
struct Listener final : ShutdownCore::Listener
{
    // Each callback appends one word, so the vector keeps the order in which the window thread
    // delivered the calls.
    std::vector<std::string> heard;
    // Stays at -1 until missed() has been called at least once, so a check can tell "never missed"
    // apart from a grace of zero.
    int lastGraceSeconds = -1;
    std::string refusedWith; // the system's name for the refusal
    void armed() override { heard.push_back("armed"); }
    void postponed() override { heard.push_back("postponed"); }
    void stopped() override { heard.push_back("stopped"); }
    void missed(int graceSecondsLeft, bool) override
    {
        lastGraceSeconds = graceSecondsLeft;
        heard.push_back("missed");
    }
    void clockMovedBack() override { heard.push_back("clockMovedBack"); }
    void requested() override { heard.push_back("requested"); }
    void accepted() override { heard.push_back("accepted"); }
    void refused(const zrv::PowerResult& result) override
    {
        refusedWith = result.errorName;
        heard.push_back("refused");
    }
    void mayBeRefused(const zrv::PowerResult&) override { heard.push_back("mayBeRefused"); }
    void postponeRefused() override { heard.push_back("postponeRefused"); }
    void attentionNeeded() override { heard.push_back("attentionNeeded"); }

    // Joins the words with commas and no spaces, for example "armed,requested,accepted". If
    // nothing was heard it returns an empty string, which is what the refusal checks compare
    // against.
    std::string text() const
    {
        std::string result;
        for (const std::string& word : heard)
            result += (result.empty() ? "" : ",") + word;
        return result;
    }
};

// The window thread: what the core posts waits here until the test runs it.
class WindowQueue
{
public:
    // Callable from any thread, including the power thread and the helper thread; the mutex is the
    // only thing guarding the deque.
    void post(std::function<void()> call)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Takes one call at a time under the lock and runs it with the lock released. A call that
    // posts again therefore does not deadlock, and its new call is picked up by the same loop. run
    // returns only when the queue is found empty.
    void run()
    {
        while (true) {
            std::function<void()> call;
            {
                const std::lock_guard lock(m_mutex);
                if (m_calls.empty())
                    return;
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            call();
        }
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

// Members are built in declaration order, so core comes last. The clock, the recording services,
// the listener and the window all exist before the core's post lambda can reach the window through
// this.
struct Fixture
{
    zrv::test::SettlingClock time { Day + Noon };
    zrv::RecordingPowerOff power;
    zrv::RecordingWarnings warnings;
    zrv::RecordingOutlook outlook;
    zrv::RecordingInhibitor inhibitor;
    Listener listener;
    WindowQueue window;
    // The post function hands every call from the core to the window queue. Nothing reaches the
    // listener until a test calls window.run().
    ShutdownCore core { time, power, [this](std::function<void()> call) { window.post(std::move(call)); },
        time.wait() };

    Fixture()
    {
        // Waits for the power thread's first wait (the count starts from 0) before any test moves
        // the time.
        time.settle(0);
        core.setListener(&listener);
        core.setServices(&warnings, &outlook, &inhibitor);
    }

    // Arms and lets the power thread settle on it.
    ShutdownCore::ArmRefusal arm(std::int64_t timeOfDayMs)
    {
        // The wait count is taken before armAt, so settle can tell a wait that begins after the
        // arming from those that came before.
        const int before = time.waits();
        const ShutdownCore::ArmRefusal refusal = core.armAt(timeOfDayMs);
        // Settling happens only for a successful arming. A refusal gives the power thread nothing
        // new to wait on.
        if (refusal == ShutdownCore::ArmRefusal::None)
            time.settle(before);
        return refusal;
    }
    // Moves the time, lets the power thread act, then the window thread hear of it.
    void moveTo(std::int64_t ms)
    {
        time.moveTo(ms);
        window.run();
    }
    void tickAt(std::int64_t ms)
    {
        time.moveTo(ms);
        window.run();
        // tick() runs after the window queue has been drained, the way a display timer would run.
        // It is the only helper that calls it, so the tick-driven warnings and the missed notice
        // appear only in steps that use tickAt.
        core.tick();
    }
};

void armingRules(Checks& check)
{
    Fixture f;
    // When the core is idle, fireNow must neither request a power-off nor tell the listener
    // anything; the empty text checked below also covers this.
    f.core.fireNow(); // nothing to fire
    check.that("not later: refused", f.core.armAt(Noon) == ShutdownCore::ArmRefusal::NotLater);
    check.that("earlier: refused", f.core.armAt(Noon - Minute) == ShutdownCore::ArmRefusal::NotLater);
    // MsPerDay as a time of day would be midnight at the end of the day. armAt rejects it as not
    // later, not as too far.
    check.that("a day or more: refused", f.core.armAt(zrv::MsPerDay) == ShutdownCore::ArmRefusal::NotLater);
    check.equal("refused: nothing heard", f.listener.text(), std::string());
    check.that("later today: armed", f.arm(Noon + 10 * Minute) == ShutdownCore::ArmRefusal::None);
    check.that("counting", f.core.state() == State::Counting);
    check.equal("the target", f.core.targetMs(), Day + Noon + 10 * Minute);
    // Ten minutes is 600,000 ms, which reports 599 here. The 20-minute case in commandLineArming
    // reports 1199 in the same way.
    check.equal("the bar: the whole seconds to the target", f.core.barMaximum(), 599);
    check.that(
        "armed again: refused", f.core.armAt(Noon + 20 * Minute) == ShutdownCore::ArmRefusal::AlreadyRunning);
    check.equal("the target stays", f.core.targetMs(), Day + Noon + 10 * Minute);
    check.that("kept awake", f.inhibitor.held());
    // The power thread's next wake-up is not the target itself but T − 1 min = Day + Noon + 9 min,
    // when the power service is looked up again.
    check.equal("the power thread sleeps until the look-up a minute before", f.time.deadline(),
        Day + Noon + 9 * Minute);
    // The "armed" notice stays queued until the window runs, so it is heard only here, after the
    // checks above.
    f.window.run();
    check.equal("heard", f.listener.text(), std::string("armed"));
    check.that("cancelled", f.core.cancel());
    check.that("cancelled: idle", f.core.state() == State::Idle);
    check.that("cancelled: awake no more", !f.inhibitor.held());
    check.that("cancelled again: nothing to cancel", !f.core.cancel());
    // After the cancel, moving the clock past the old target must not request anything.
    f.moveTo(Day + Noon + 10 * Minute);
    check.equal("nothing requested", f.power.count("requestPowerOff"), 0);
}

// The command line's arming: a countdown already armed takes the new target, and a duration may reach past
// midnight, up to a day ahead.
void commandLineArming(Checks& check)
{
    Fixture f;
    // Does the same as Fixture::arm but for any arming call. The wait count is taken first, and
    // the settle happens only when the operation returns None.
    const auto settled = [&f](auto operation) {
        const int before = f.time.waits();
        const ShutdownCore::ArmRefusal refusal = operation();
        if (refusal == ShutdownCore::ArmRefusal::None)
            f.time.settle(before);
        return refusal;
    };
    // 00:30 on the following day. armOrMoveToLocal takes an absolute local time, so it can go past
    // midnight, which armAt's time of day cannot.
    const std::int64_t HalfPastMidnight = Day + zrv::MsPerDay + 30 * Minute;
    check.that("past midnight from idle: armed",
        settled([&] { return f.core.armOrMoveToLocal(HalfPastMidnight); }) == ShutdownCore::ArmRefusal::None);
    check.equal("past midnight: the target", f.core.targetMs(), HalfPastMidnight);
    check.equal("past midnight: its time of day", f.core.targetTimeOfDayMs(), 30 * Minute);
    check.that("counting", f.core.state() == State::Counting);
    check.that("more than a day ahead: refused",
        f.core.armOrMoveToLocal(Day + Noon + zrv::MsPerDay + 1000) == ShutdownCore::ArmRefusal::TooFar);
    check.that("now: not later", f.core.armOrMoveToLocal(Day + Noon) == ShutdownCore::ArmRefusal::NotLater);
    check.equal("refused: the target stays", f.core.targetMs(), HalfPastMidnight);
    // The 10-minute postpone is here so the move below can be shown to drop it. The bar below
    // starts from now, not from the first arming.
    f.core.postpone(10 * Minute);
    check.that("a time of day while armed: moved",
        settled([&] { return f.core.armOrMoveAt(Noon + 20 * Minute); }) == ShutdownCore::ArmRefusal::None);
    check.equal("moved: the target", f.core.targetMs(), Day + Noon + 20 * Minute);
    check.equal("moved: chosen afresh", f.core.chosenTimeOfDayMs(), Noon + 20 * Minute);
    // Now is Day + Noon and the new target is 20 minutes on, or 1200 s, which reports 1199. The
    // postponed minutes are not counted.
    check.equal("moved: the bar measures from now", f.core.barMaximum(), 1199);
    check.that("an earlier time of day while armed: refused",
        f.core.armOrMoveAt(Noon - Minute) == ShutdownCore::ArmRefusal::NotLater);
    check.that("the window's Start while armed: still refused",
        f.core.armAt(Noon + 30 * Minute) == ShutdownCore::ArmRefusal::AlreadyRunning);
    check.equal("the target stays", f.core.targetMs(), Day + Noon + 20 * Minute);
    f.window.run();
    // Missed (asleep past the target): a new time ends the grace period.
    f.moveTo(Day + Noon + 20 * Minute + 5000);
    check.that("missed", f.core.state() == State::Missed);
    check.that("in the grace period: moved",
        settled([&] { return f.core.armOrMoveAt(Noon + 40 * Minute); }) == ShutdownCore::ArmRefusal::None);
    check.that("moved: counting again", f.core.state() == State::Counting);
    f.window.run();
    // In order: the first arming, the postpone, the move to Noon + 20 min, the missed target, and
    // the move out of the grace period. The refused calls add nothing.
    check.equal("heard", f.listener.text(), std::string("armed,postponed,armed,missed,armed"));
    check.equal("nothing requested", f.power.count("requestPowerOff"), 0);
}

// A table of schedules: what the front end hears and what the system is asked, step by step.
void schedules(Checks& check)
{
    enum class Do { Tick, Move, Postpone, FireNow, Cancel, Arm };
    struct Step
    {
        Do what;
        // Times of day for Tick, Move and Arm are made absolute by adding Day in the loop below.
        std::int64_t ms = 0; // Tick, Move, Arm: the time of day; Postpone: by how much
        int requestsSoFar = -1; // checked after the step when not -1
    };
    struct Row
    {
        const char* name;
        std::int64_t target; // time of day, armed at noon
        std::vector<Step> steps;
        const char* heard;
        int requests;
        State state;
    };
    // The same target is used in every row: 12:10. Each Fixture arms at the clock's start of Day +
    // Noon, so it is ten minutes ahead.
    const std::int64_t T = Noon + 10 * Minute;
    const std::vector<Row> rows {
        { "the target: the request, once", T,
            { { Do::Tick, T - 1000 }, { Do::Move, T, 1 }, { Do::Move, T + 5000 } },
            "armed,requested,accepted", 1, State::Fired },
        { "a millisecond early: none", T, { { Do::Move, T - 1 } }, "armed", 0, State::Counting },
        { "asleep across the target: the grace period, then the request", T,
            { { Do::Move, T + Minute, 0 }, { Do::Move, T + 2 * Minute - 1, 0 },
                { Do::Move, T + 2 * Minute } },
            "armed,missed,requested,accepted", 1, State::Fired },
        { "the tick notices the missed target first", T, { { Do::Tick, T + 5 * Minute } }, "armed,missed", 0,
            State::Missed },
        { "the grace period answered with 立即关机: its end adds none", T,
            { { Do::Move, T + Minute }, { Do::FireNow, 0, 1 }, { Do::Move, T + 3 * Minute } },
            "armed,missed,requested,accepted", 1, State::Fired },
        { "the grace period cancelled", T,
            { { Do::Move, T + Minute }, { Do::Cancel }, { Do::Move, T + 3 * Minute } }, "armed,missed", 0,
            State::Idle },
        { "postponed: nothing at the old target, the request at the new one", T,
            { { Do::Postpone, 10 * Minute }, { Do::Move, T, 0 }, { Do::Move, T + 10 * Minute } },
            "armed,postponed,requested,accepted", 1, State::Fired },
        { "postponed from the grace period: from now", T,
            { { Do::Move, T + Minute }, { Do::Postpone, 10 * Minute }, { Do::Move, T + 11 * Minute - 1, 0 },
                { Do::Move, T + 11 * Minute } },
            "armed,missed,postponed,requested,accepted", 1, State::Fired },
        { "the clock moved back past the day: stopped", T,
            { { Do::Move, T - 2 * zrv::MsPerDay }, { Do::Move, T } }, "armed,clockMovedBack", 0,
            State::Idle },
        { "cancelled before the target", T, { { Do::Cancel }, { Do::Move, T + Minute } }, "armed", 0,
            State::Idle },
        { "stopped after the request and armed again: a second request", T,
            { { Do::Move, T, 1 }, { Do::Cancel }, { Do::Arm, T + Minute }, { Do::Move, T + Minute } },
            "armed,requested,accepted,armed,requested,accepted", 2, State::Fired },
    };
    // Each row gets a new Fixture, so rows share no clock, core or recordings.
    for (const Row& row : rows) {
        Fixture f;
        f.arm(row.target);
        for (const Step& step : row.steps) {
            switch (step.what) {
            case Do::Tick:
                // Tick also calls core.tick(). In the "notices the missed target first" row, this
                // is how Missed appears without the power thread reaching the target.
                f.tickAt(Day + step.ms);
                break;
            case Do::Move:
                f.moveTo(Day + step.ms);
                break;
            case Do::Postpone: {
                // Postpone and FireNow wake the power thread with new work, so the step settles on
                // its next wait before moving on. Cancel does not settle.
                const int before = f.time.waits();
                f.core.postpone(step.ms);
                f.time.settle(before);
                break;
            }
            case Do::FireNow: {
                const int before = f.time.waits();
                f.core.fireNow();
                f.time.settle(before);
                break;
            }
            case Do::Cancel:
                f.core.cancel();
                break;
            case Do::Arm:
                f.arm(step.ms);
                break;
            }
            // Checked before the window runs, so it counts requests made on the power thread
            // alone.
            if (step.requestsSoFar >= 0)
                check.equal(std::string(row.name) + ": requests after a step",
                    f.power.count("requestPowerOff"), step.requestsSoFar);
        }
        // Any notices still queued are delivered here, before the heard text is compared.
        f.window.run();
        const std::string name = row.name;
        check.equal(name + ": heard", f.listener.text(), std::string(row.heard));
        check.equal(name + ": requests", f.power.count("requestPowerOff"), row.requests);
        check.that(name + ": state", f.core.state() == row.state);
        // The inhibitor must be held exactly when the final state is Counting or Missed, and
        // released in Idle and Fired. For example, the cancelled rows end Idle and not held.
        check.equal(name + ": kept awake only while a power-off is ahead", f.inhibitor.held(),
            row.state == State::Counting || row.state == State::Missed);
    }
}

void graceCountsDown(Checks& check)
{
    Fixture f;
    const std::int64_t T = Noon + 10 * Minute;
    f.arm(T);
    // Five seconds late, the grace period starts at T + 5 s and runs the full 60 s. The power
    // thread then sleeps until T + 5 s + 60 s = T + 65,000 ms.
    f.moveTo(Day + T + 5000);
    check.equal("missed: the full grace period", f.listener.lastGraceSeconds, 60);
    check.equal("missed: the power thread sleeps until its end", f.time.deadline(), Day + T + 65'000);
    const zrv::Countdown::Status status = f.core.status();
    check.that("missed: status in the grace period", status.phase == zrv::Countdown::Status::Phase::Grace);
    check.equal("missed: status seconds", status.left.seconds, 60);
    // The clock's own moveTo is used without running the window. The countdown below comes from
    // tick() reading the clock directly: 60 − 10 = 50 seconds left, shown as "0:0:50".
    f.time.moveTo(Day + T + 15'000);
    const zrv::Countdown::Tick tick = f.core.tick();
    check.equal("ten seconds on: the display counts down", tick.text, std::string("0:0:50"));
    check.equal("ten seconds on: status", f.core.status().left.seconds, 50);
}

void refusedReturnsToIdle(Checks& check)
{
    Fixture f;
    // Every request in this fixture is answered with this failure. The listener keeps its error
    // name in refusedWith.
    f.power.setRequestAnswer(
        zrv::PowerResult::failure("org.freedesktop.login1.BlockedByInhibitorLock", "no"));
    const std::int64_t T = Noon + 10 * Minute;
    f.arm(T);
    f.moveTo(Day + T);
    check.equal("refused: heard", f.listener.text(), std::string("armed,requested,refused"));
    check.equal("refused: the system's words", f.listener.refusedWith,
        std::string("org.freedesktop.login1.BlockedByInhibitorLock"));
    check.that("refused: idle", f.core.state() == State::Idle);
    // After a refusal the core is Idle again, so a new arming is accepted rather than reported as
    // AlreadyRunning.
    check.that("refused: armed again later", f.arm(T + Minute) == ShutdownCore::ArmRefusal::None);
}

void postponeIsBounded(Checks& check)
{
    Fixture f;
    const std::int64_t T = Noon + 10 * Minute;
    f.arm(T);
    int postponed = 0;
    // Each postpone adds 10 minutes. A day is 1440 minutes, so 144 postpones reach exactly a day
    // past the chosen time. The remaining 6 are refused and not counted.
    for (int i = 0; i < 150; ++i)
        postponed += f.core.postpone(10 * Minute) == ShutdownCore::Postponement::Postponed;
    check.equal("150 postpones: those within a day", postponed, 144);
    check.equal("150 postpones: a day after the time chosen", f.core.targetMs() - (Day + T), zrv::MsPerDay);
    check.equal("150 postpones: the time chosen kept", f.core.chosenTimeOfDayMs(), T);
    // 599 seconds for the first ten minutes, plus 600 for each accepted postpone: 599 + 86,400 =
    // 86,999.
    check.equal("150 postpones: the bar grows with them", f.core.barMaximum(), 599 + 144 * 600);
    f.window.run();
    // The target is now a day away, more than the usual one-day limit. The core must not treat
    // that as the clock having gone back.
    check.that("150 postpones: never taken for a clock moved back", f.core.state() == State::Counting);
    // From a warning the refusal is told, since nobody else hears of it.
    f.warnings.pressPostpone();
    check.equal(
        "a warning's postpone past the bound: told", f.listener.heard.back(), std::string("postponeRefused"));
    // The request comes exactly at the postponed target: nothing at 1 ms before it, one at the
    // target itself.
    f.moveTo(Day + T + zrv::MsPerDay - 1);
    check.equal("a day on: none a millisecond early", f.power.count("requestPowerOff"), 0);
    f.moveTo(Day + T + zrv::MsPerDay);
    check.equal("a day on: the request at the postponed target", f.power.count("requestPowerOff"), 1);
    Fixture idle;
    check.that(
        "idle: nothing to postpone", idle.core.postpone(Minute) == ShutdownCore::Postponement::NotArmed);

    // What postponing added is the user's doing; the clock going back by more than that is not.
    Fixture back;
    back.arm(T);
    // 144 postpones move the target by a full day. The clock then goes back two days from the
    // original target, more than the postpones added, so the core stops.
    for (int i = 0; i < 144; ++i)
        back.core.postpone(10 * Minute);
    back.window.run();
    back.moveTo(Day + T - 2 * zrv::MsPerDay);
    check.equal("postponed by a day, the clock back by two: stopped", back.listener.heard.back(),
        std::string("clockMovedBack"));
    // The postponed target is reached after the stop, and still nothing is requested.
    back.moveTo(Day + T + zrv::MsPerDay);
    check.equal(
        "postponed by a day, the clock back by two: no request", back.power.count("requestPowerOff"), 0);
}

// The warnings five minutes and one minute before, the last one with what the system says then, and the
// power service looked up a minute before so that the request goes out alone.
void warningMoments(Checks& check)
{
    Fixture f;
    const std::int64_t T = Noon + 10 * Minute;
    f.arm(T);
    // The look-up made at arming runs off the test thread, so its count is polled with eventually
    // instead of read once.
    check.that("armed: the service looked up on the helper thread",
        eventually([&] { return f.power.count("prepare") == 1; }));
    f.tickAt(Day + T - 5 * Minute - 1000);
    check.equal("before T-5: none", f.warnings.shown().size(), std::size_t(0));
    // The five-minute warning is shown by the tick at exactly T − 5 min; the tick 1 s earlier
    // showed nothing.
    f.tickAt(Day + T - 5 * Minute);
    check.equal("T-5: one", f.warnings.shown().size(), std::size_t(1));
    check.that("T-5: five minutes", f.warnings.shown().back().stage == Warning::FiveMinutes);
    check.equal("T-5: the target's time of day", f.warnings.shown().back().targetTimeOfDayMs, T);
    check.equal("T-5: the power thread wakes for the look-up next", f.time.deadline(), Day + T - Minute);
    // At T − 1 min the tick starts two things: a second look-up of the power service, and one
    // question to the outlook. The one-minute warning waits for that answer.
    f.tickAt(Day + T - Minute);
    check.that("T-1: the service looked up again", eventually([&] { return f.power.count("prepare") == 2; }));
    check.equal("T-1: the system is asked first", f.outlook.checks(), 1);
    check.equal("T-1: no warning before its answer", f.warnings.shown().size(), std::size_t(1));
    // A hand-made answer. Its canPowerOff value and its single blocker must reach the warning, and
    // the blocker must stay in lastOutlook() for use if the request is refused.
    zrv::Outlook answer;
    answer.answered = true;
    answer.canPowerOff = "challenge";
    answer.blockers.push_back({ "shutdown", "editor", "unsaved", "block" });
    f.outlook.answer(answer);
    check.equal("T-1: the warning", f.warnings.shown().size(), std::size_t(2));
    check.that("T-1: one minute", f.warnings.shown().back().stage == Warning::OneMinute);
    check.equal(
        "T-1: with the answer", f.warnings.shown().back().outlook.canPowerOff, std::string("challenge"));
    check.equal("T-1: kept for a refusal", f.core.lastOutlook().blockers.size(), std::size_t(1));
    check.equal("T-1: the power thread sleeps until the target", f.time.deadline(), Day + T);
    // If the warning cannot be shown anywhere, the listener is asked for attention so the window
    // comes forward.
    f.warnings.failToShow();
    check.equal(
        "T-1 shown nowhere: the window must come", f.listener.heard.back(), std::string("attentionNeeded"));
    f.warnings.pressCancel();
    check.equal("cancelled from the warning: told", f.listener.heard.back(), std::string("stopped"));
    check.that("cancelled from the warning: idle", f.core.state() == State::Idle);
    // After the cancel from the warning, reaching the old target must request nothing.
    f.moveTo(Day + T);
    check.equal("cancelled from the warning: no request", f.power.count("requestPowerOff"), 0);

    // Postponed from the last-minute warning: both come again before the new target.
    Fixture g;
    g.arm(T);
    g.tickAt(Day + T - Minute);
    // An empty answer is enough to let the one-minute warning appear before its postpone button is
    // pressed.
    g.outlook.answer({});
    const int closesBefore = g.warnings.closes();
    g.warnings.pressPostpone();
    check.equal("postponed from a warning: ten minutes on", g.core.targetMs(), Day + T + 10 * Minute);
    check.that("postponed from a warning: the warning closed", g.warnings.closes() > closesBefore);
    // The new target is T + 10 min, so T + 5 min is again five minutes before it, and the
    // five-minute warning comes back.
    g.tickAt(Day + T + 5 * Minute);
    check.that("postponed: T-5 again", g.warnings.shown().back().stage == Warning::FiveMinutes);
    // An answer for an earlier arming is not shown.
    Fixture h;
    h.arm(T);
    h.tickAt(Day + T - Minute);
    h.core.cancel();
    // This answer belongs to the arming that was just cancelled. It must not bring up a warning
    // for a countdown that no longer exists.
    h.outlook.answer({});
    check.equal("an answer after the cancel: not shown", h.warnings.shown().size(), std::size_t(0));
}

// The power service is looked up when the countdown is armed and a minute before the target (or as the
// grace period starts), on the helper thread, so that at the target the request goes out alone.
void looksUpTheServiceAheadOfTheTarget(Checks& check)
{
    // This marker stands for "no deadline". The check below swaps in ShutdownCore::NoDeadline in
    // its place.
    constexpr std::int64_t Asleep = INT64_MIN; // expected deadline: none
    const std::int64_t Target = Day + Noon + 10 * Minute;
    enum class Do { Move, Postpone };
    struct Step
    {
        Do what;
        std::int64_t ms; // Move: the time, from the target; Postpone: by how much
        std::int64_t deadline; // what the power thread then sleeps until, from the target
        int lookUps; // so far
    };
    struct Row
    {
        const char* name;
        std::int64_t armedAt; // from the target
        std::vector<Step> steps; // the first: arming, its ms unused
    };
    const std::vector<Row> rows {
        { "armed ten minutes ahead", -10 * Minute,
            { { Do::Move, 0, -Minute, 1 }, { Do::Move, -Minute - 1, -Minute, 1 }, { Do::Move, -Minute, 0, 2 },
                { Do::Move, 0, Asleep, 2 } } },
        { "armed in the last minute", -30'000, { { Do::Move, 0, 0, 1 }, { Do::Move, 0, Asleep, 1 } } },
        { "the clock moved over the minute before, then postponed", -10 * Minute,
            { { Do::Move, 0, -Minute, 1 }, { Do::Move, -30'000, 0, 2 },
                { Do::Postpone, 10 * Minute, 9 * Minute, 2 }, { Do::Move, 9 * Minute, 10 * Minute, 3 },
                { Do::Move, 10 * Minute, Asleep, 3 } } },
        { "overdue: the grace period starts with a look-up", -10 * Minute,
            { { Do::Move, 0, -Minute, 1 }, { Do::Move, 5 * Minute, 6 * Minute, 2 },
                { Do::Move, 6 * Minute, Asleep, 2 } } },
    };
    for (const Row& row : rows) {
        Fixture f;
        // Moves the clock before arming so the arming happens at the row's distance from the
        // target. For the first row this is the fixture's own starting time.
        f.time.set(Target + row.armedAt);
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Step& step = row.steps[i];
            const std::string name = std::string(row.name) + ", step " + std::to_string(i);
            if (i == 0) {
                // Every row arms for the same time of day. The Target line shows that it is ten
                // minutes past noon on Day.
                f.arm(Noon + 10 * Minute);
            } else if (step.what == Do::Move) {
                // Only the clock moves here. The window is not run, since these rows check only
                // deadlines and look-ups.
                f.time.moveTo(Target + step.ms);
            } else {
                const int before = f.time.waits();
                f.core.postpone(step.ms);
                f.time.settle(before);
            }
            check.equal(name + ": deadline", f.time.deadline(),
                step.deadline == Asleep ? ShutdownCore::NoDeadline : Target + step.deadline);
            // First waits for at least the expected number of look-ups, which come in from the
            // helper thread. The exact check after it fails if there are any extra ones.
            check.that(
                name + ": look-ups", eventually([&] { return f.power.count("prepare") >= step.lookUps; }));
            check.equal(name + ": no more look-ups", f.power.count("prepare"), step.lookUps);
        }
        check.equal(std::string(row.name) + ": one request", f.power.count("requestPowerOff"), 1);
        // A look-up made at the target would show by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // (The question asked at arming runs on the helper thread too and may come after, on a busy machine.)
        const std::vector<zrv::RecordingPowerOff::Call> calls = f.power.calls();
        // Finds the first request in the recorded call order. Any prepare recorded after it would
        // be a look-up made at the target itself.
        const auto request = std::find_if(calls.begin(), calls.end(),
            [](const zrv::RecordingPowerOff::Call& call) { return call.name == "requestPowerOff"; });
        check.that(std::string(row.name) + ": a request", request != calls.end());
        if (request == calls.end())
            continue;
        check.that(std::string(row.name) + ": no look-up after the request",
            std::none_of(request, calls.end(),
                [](const zrv::RecordingPowerOff::Call& call) { return call.name == "prepare"; }));
        for (const zrv::RecordingPowerOff::Call& call : calls) {
            if (call.name == "prepare")
                check.that(std::string(row.name) + ": look-up on the helper thread",
                    call.thread != std::this_thread::get_id() && call.thread != request->thread);
        }
    }
}

// Nothing stuck on the helper thread (the question asked at arming, the look-up a minute before, on a system
// that does not answer) holds up the request at the target.
void aHangingHelperDoesNotDelayTheRequest(Checks& check)
{
    const std::int64_t Target = Day + Noon + 10 * Minute;
    struct Row
    {
        const char* name;
        const char* call; // the one that hangs
        int number; // the how-manyth of its kind
    };
    for (const Row& row : std::vector<Row> { { "the question asked at arming", "canPowerOff", 1 },
             { "the look-up a minute before", "prepare", 2 } }) {
        // Before the fixture: the helper thread still leaves the hang when the fixture ends.
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool release = false;
        std::thread::id ranOn;
        Fixture f;
        const std::string name = row.name;
        // Blocks inside the recording service, but only for the row's named call at the given
        // occurrence: the first canPowerOff, or the second prepare. Other calls pass straight
        // through. While blocked, the callback holds the helper thread until release is set.
        f.power.setDuringCall([&](const std::string& call) {
            if (call != row.call || f.power.count(call) != row.number)
                return;
            std::unique_lock lock(mutex);
            ranOn = std::this_thread::get_id();
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
        f.arm(Noon + 10 * Minute);
        if (row.number == 2) {
            // Until the look-up at arming has begun, it stands for the one a minute before as well.
            check.that(
                name + ": looked up at arming", eventually([&] { return f.power.count("prepare") == 1; }));
            // Moving to T − 1 min starts the second look-up, which is the one that hangs in this
            // row.
            f.time.moveTo(Target - Minute);
        }
        {
            std::unique_lock lock(mutex);
            // Waits up to ten seconds for the callback to report that it is blocked, so the
            // request below is made while the helper thread is stuck.
            check.that(
                name + ": hangs", changed.wait_for(lock, std::chrono::seconds(10), [&] { return started; }));
        }
        check.that(name + ": on another thread", ranOn != std::this_thread::get_id());
        // The helper thread is still stuck here, but reaching the target must still request
        // exactly once and tell the front end in the usual order.
        f.moveTo(Target);
        check.equal(name + ": the request went out", f.power.count("requestPowerOff"), 1);
        check.equal(name + ": heard", f.listener.text(), std::string("armed,requested,accepted"));
        {
            // Sets release under the lock and notifies after the lock is dropped. The blocked
            // callback can then return before the next row's fixture is built.
            const std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
    }
}

// A time of day that the clock skips today is refused; the gap of 31 March 2024 in Berlin.
void skippedTimeIsRefused(Checks& check)
{
#ifndef _WIN32
    // POSIX only: the process's local time follows Europe/Berlin, and tzset makes the C library
    // read the new rule.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2024-03-31 is day 19813; the clock jumps from 02:00 to 03:00.
    zrv::test::SettlingClock time { 19813LL * zrv::MsPerDay + 60 * Minute };
    zrv::RecordingPowerOff power;
    ShutdownCore core { time, power, {}, time.wait() };
    // 150 minutes is 02:30, inside the skipped hour. 210 minutes is 03:30, just after it.
    check.that("02:30 in the gap: refused",
        core.armAt(150 * Minute) == ShutdownCore::ArmRefusal::SkippedByClockChange);
    check.that("03:30 after it: armed", core.armAt(210 * Minute) == ShutdownCore::ArmRefusal::None);
    // Clears the override and calls tzset again, so the process goes back to its default local
    // time.
    unsetenv("TZ");
    tzset();
#else
    (void)check;
#endif
}

} // namespace

int main()
{
    // One Checks object collects the results of every test. The tests run in order, each with its
    // own fixtures, and finish() gives the value main returns.
    Checks check;
    armingRules(check);
    commandLineArming(check);
    schedules(check);
    graceCountsDown(check);
    refusedReturnsToIdle(check);
    postponeIsBounded(check);
    warningMoments(check);
    looksUpTheServiceAheadOfTheTarget(check);
    aHangingHelperDoesNotDelayTheRequest(check);
    skippedTimeIsRefused(check);
    return check.finish();
}
