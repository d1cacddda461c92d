// SPDX-License-Identifier: GPL-3.0-or-later
// The countdown driven by a fake clock: starting, the figures and their text, the timing of the ticks and
// of the power-off, the target that passes while no tick could run, and the clock that is moved back.
#include "Check.h"
#include "Countdown.h"
#include "FakeClock.h"

#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#endif

using zrv::Countdown;
using zrv::test::Checks;
using zrv::test::FakeClock;
using zrv::test::timeOfDayOf;
using zrv::test::msOfDay;
using Kind = Countdown::Tick::Kind;

namespace {

// Each row gets a fresh clock and countdown, so no refusal or start carries over. The rows show
// that start compares whole seconds: a target in the current second is refused even 300 ms before
// its end, while a target one second ahead starts even at 999 ms into the second.
void startIsRefusedUnlessLater(Checks& check)
{
    struct Row
    {
        const char* name;
        int nowMs; // now is 12:00:00 plus this
        std::int64_t target;
        bool started;
    };
    // The midnight row shows that a time of day earlier than now is refused, not carried over to
    // tomorrow.
    const std::vector<Row> rows {
        { "target equal to the current second", 300, msOfDay(12, 0, 0), false },
        { "target exactly now", 0, msOfDay(12, 0, 0), false },
        { "target a second ago", 0, msOfDay(11, 59, 59), false },
        { "target at midnight, the start of today", 0, 0, false },
        { "target one second ahead", 999, msOfDay(12, 0, 1), true },
        { "target the last second of today", 0, msOfDay(23, 59, 59), true },
    };
    for (const Row& row : rows) {
        FakeClock clock;
        clock.setTimeOfDay(12, 0, 0, row.nowMs);
        Countdown countdown(clock);
        const Countdown::StartResult result = countdown.start(row.target);
        check.equal(std::string(row.name) + ": started", result.started(), row.started);
        // The refusal must be NotLater exactly when the start was refused, and nothing else when
        // it started.
        check.equal(std::string(row.name) + ": refusal", result.refusal == Countdown::Refusal::NotLater, !row.started);
        check.equal(
            std::string(row.name) + ": state", countdown.state() == Countdown::State::Counting, row.started);
    }
}

// remainingFigures splits the distance between target and now into hours, minutes and whole
// seconds, dropping the fraction. displayText joins them with colons and no zero padding. For
// example, 7,205,500 ms is 7205 s, which is 2 h, 0 min, 5 s, so "2:0:5". A negative distance
// counts by its absolute value: 90 s past gives "0:1:30".
void figuresAndText(Checks& check)
{
    struct Row
    {
        const char* name;
        std::int64_t msBeforeTarget;
        const char* text;
    };
    const std::vector<Row> rows {
        { "7205.5 s", 7'205'500, "2:0:5" },
        { "one hour, five minutes, nine seconds", 3'909'000, "1:5:9" },
        { "just under a minute", 59'999, "0:0:59" },
        { "under a second", 400, "0:0:0" },
        { "eleven hours, fifty-nine minutes and a bit", 43'199'900, "11:59:59" },
        { "half a second past the target", -500, "0:0:0" },
        { "a minute and a half past (absolute difference)", -90'000, "0:1:30" },
    };
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0);
    // The target is the current moment, and each row's now is placed msBeforeTarget earlier, so
    // negative values put now after the target.
    const std::int64_t target = clock.localMs();
    for (const Row& row : rows) {
        check.equal(std::string(row.name) + ": text",
            zrv::displayText(zrv::remainingFigures(target, target - row.msBeforeTarget)), std::string(row.text));
    }
}

// A target less than a second ahead: the bar's maximum is 0 and the first tick shows 0:0:0 and fires.
void targetUnderOneSecondAhead(Checks& check)
{
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0, 300);
    Countdown countdown(clock);
    const Countdown::StartResult result = countdown.start(msOfDay(12, 0, 1));
    check.that("under a second: started", result.started());
    // With 700 ms left, the whole seconds remaining are 0, so the bar has no steps.
    check.equal("under a second: bar maximum", result.barMaximum, 0);
    check.equal("under a second: bar position", result.barPosition, 0);
    // Advancing by exactly msToNextTick makes the tick arrive when it is due.
    clock.advance(countdown.msToNextTick());
    const Countdown::Tick tick = countdown.tick();
    check.that("under a second: first tick powers off", tick.kind == Kind::PowerOff);
    check.equal("under a second: last display", tick.text, std::string("0:0:0"));
    // A zero msToNextTick is how a tick says that no further tick follows.
    check.equal("under a second: no tick after the last", tick.msToNextTick, 0);
}

// From 12:00:00.250 to 12:10:00 is 599.75 s, so the bar maximum is 599. After 90.25 s the clock
// reads 12:01:30.500 and 509.5 s remain, so a restart gives 509, with the position starting at the
// maximum.
void stopThenStartRecomputesTheBar(Checks& check)
{
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0, 250);
    Countdown countdown(clock);
    const std::int64_t target = msOfDay(12, 10, 0);
    check.equal("first start: bar maximum", countdown.start(target).barMaximum, 599);
    clock.advance(90'250);
    // stop must bring the countdown back to Idle; otherwise the second start would be refused as
    // AlreadyRunning.
    countdown.stop();
    check.that("stop: idle", countdown.state() == Countdown::State::Idle);
    const Countdown::StartResult again = countdown.start(target);
    check.equal("second start: bar maximum", again.barMaximum, 509);
    check.equal("second start: bar position", again.barPosition, 509);
}

// Runs a countdown to its end with every tick arriving lateMs after it was due, and checks that the display
// falls one second per tick and that the power-off goes out within 50 ms of the target, never before it.
void ticksArePhasedToTheTarget(Checks& check)
{
    struct Row
    {
        const char* name;
        int startMsIntoSecond;
        int lateMs;
    };
    const std::vector<Row> rows {
        { "start on the second, punctual ticks", 0, 0 },
        { "start late in the second, punctual ticks", 990, 0 },
        { "start early in the second, ticks 5 ms late", 10, 5 },
        { "start mid-second, ticks 19 ms late", 500, 19 },
        { "ticks 30 ms late", 250, 30 },
        { "ticks 400 ms late", 700, 400 },
        { "ticks 900 ms late", 100, 900 },
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        FakeClock clock;
        clock.setTimeOfDay(12, 0, 0, row.startMsIntoSecond);
        // This is the target on the fake clock's own scale: FakeClock::Day whole days plus
        // 12:00:10. It is compared with clock.localMs() when the power-off arrives.
        const std::int64_t targetMs = FakeClock::Day * zrv::MsPerDay + (12 * 3600 + 10) * 1000LL;
        Countdown countdown(clock);
        check.that(name + ": started", countdown.start(msOfDay(12, 0, 10)).started());

        std::int64_t previousSeconds = -1;
        bool fired = false;
        bool steady = true;
        // The cap of 40 ticks ends the loop even if the countdown never powers off; a 10 s
        // countdown needs about ten ticks.
        for (int tickCount = 0; tickCount < 40 && !fired; ++tickCount) {
            // Every tick comes lateMs after it was due, which models a busy or slow event loop.
            clock.advance(countdown.msToNextTick() + row.lateMs);
            const Countdown::Tick tick = countdown.tick();
            if (tick.kind == Kind::PowerOff) {
                fired = true;
                const std::int64_t offset = clock.localMs() - targetMs;
                check.that(name + ": not before the target (" + std::to_string(offset) + " ms)", offset >= 0);
                // With ticks 900 ms late, the power-off still lands under a second past the
                // target. So it stays a PowerOff and does not become Missed, which other rows show
                // begins at one second past.
                check.that(name + ": within 50 ms but for the lateness (" + std::to_string(offset) + " ms)",
                    offset <= 50 + row.lateMs);
                check.equal(name + ": last display", tick.text, std::string("0:0:0"));
            } else if (tick.kind == Kind::Display) {
                // Punctual ticks show every second once; late ones may show a second twice, never go up.
                if (previousSeconds >= 0)
                    steady = steady && tick.figures.seconds <= previousSeconds
                        && (row.lateMs > 50 || tick.figures.seconds == previousSeconds - 1);
                previousSeconds = tick.figures.seconds;
            } else {
                // Any Missed or Grace tick fails here, because none of these lateness values
                // reaches a full second past the target.
                check.that(name + ": no other kind of tick", false);
            }
        }
        check.that(name + ": powered off", fired);
        check.that(name + ": display counts down steadily", steady);
    }
}

// The clock jumps once past the target with no tick in between. Up to 999 ms past, the tick powers
// off. From one second past, it reports Missed and starts a 60 s grace period. The next-morning
// and three-days rows show that the comparison uses the full date, not the time of day: 08:00 is
// earlier than 12:00:10, and three days later shows the same second, yet both are Missed.
void targetPassedWhileNoTickRan(Checks& check)
{
    struct Row
    {
        const char* name;
        std::int64_t jumpMs; // from 12:00:00, the target being 12:00:10
        Kind expected;
    };
    const std::vector<Row> rows {
        { "woke half a second after the target", 10'500, Kind::PowerOff },
        { "woke a second after the target", 11'000, Kind::Missed },
        { "woke an hour after the target", 3'610'000, Kind::Missed },
        { "woke the next morning (the time of day is earlier than the target)", 20LL * 3600 * 1000,
            Kind::Missed },
        { "woke three days later at the very same second", 3 * zrv::MsPerDay + 10'000, Kind::Missed },
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        FakeClock clock;
        clock.setTimeOfDay(12, 0, 0);
        Countdown countdown(clock);
        countdown.start(msOfDay(12, 0, 10));
        clock.advance(row.jumpMs);
        const Countdown::Tick tick = countdown.tick();
        check.that(name + ": kind", tick.kind == row.expected);
        // Only Missed rows go on to walk through the grace period.
        if (row.expected != Kind::Missed)
            continue;
        // The Missed tick itself already reports the full 60 s of grace.
        check.equal(name + ": grace period", tick.graceSecondsLeft, 60);
        clock.advance(countdown.msToNextTick());
        const Countdown::Tick grace = countdown.tick();
        check.that(name + ": grace tick", grace.kind == Kind::Grace);
        check.equal(name + ": grace seconds left", grace.graceSecondsLeft, 59);
        // The grace period ends on its last millisecond: 1 ms short is still Grace, and the next
        // millisecond powers off.
        clock.advance(58'999);
        check.that(name + ": not yet at 59.999 s", countdown.tick().kind == Kind::Grace);
        clock.advance(1);
        check.that(name + ": powers off after 60 s", countdown.tick().kind == Kind::PowerOff);
        // Once the power-off is requested after the grace period, the state is Fired.
        countdown.powerOffRequested();
        check.that(name + ": fired", countdown.state() == Countdown::State::Fired);
    }

    // Cancelling the grace period returns to Idle and a new Start works.
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0);
    Countdown countdown(clock);
    countdown.start(msOfDay(12, 0, 10));
    // This puts the clock 20 s past the target, so the tick below reports Missed and the grace
    // period begins before stop cancels it.
    clock.advance(30'000);
    countdown.tick();
    countdown.stop();
    check.that("cancelled grace: idle", countdown.state() == Countdown::State::Idle);
    check.that("cancelled grace: starts again", countdown.start(msOfDay(12, 5, 0)).started());
}

// After a power-off is requested, start is refused as AlreadyRunning. powerOffFailed then returns
// the countdown to Idle, so a later start is accepted again.
void refusedPowerOffReturnsToIdle(Checks& check)
{
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0);
    Countdown countdown(clock);
    countdown.start(msOfDay(12, 0, 1));
    clock.advance(countdown.msToNextTick());
    check.that("refused: the tick fires", countdown.tick().kind == Kind::PowerOff);
    countdown.powerOffRequested();
    check.equal("refused: start while the request is under way",
        countdown.start(msOfDay(12, 1, 0)).refusal == Countdown::Refusal::AlreadyRunning, true);
    countdown.powerOffFailed();
    check.that("refused: idle", countdown.state() == Countdown::State::Idle);
    // The 5 s wait keeps 12:01:00 later than now, so the restart is refused for no other reason.
    clock.advance(5000);
    check.that("refused: start again later", countdown.start(msOfDay(12, 1, 0)).started());
}


// The same table the power thread goes by: wait, power off, overdue, or a clock that went back.
void decisions(Checks& check)
{
    using DKind = zrv::Decision::Kind;
    // decide(target, now, postponedMs) picks the action by the distance to the target. Up to a day
    // ahead it waits. Beyond a day plus what was postponed, it reports ClockMovedBack. From the
    // target millisecond to 999 ms past, it powers off. From one second past, it is Overdue,
    // whatever was postponed. For example, two days ahead with a day postponed is within 1 day + 1
    // day, so it waits; with only ten minutes postponed it is beyond 1 day + 10 min, so
    // ClockMovedBack.
    struct Row
    {
        const char* name;
        std::int64_t toTargetMs;
        std::int64_t postponedMs;
        DKind kind;
    };
    const std::vector<Row> rows {
        { "a millisecond ahead", 1, 0, DKind::Wait },
        { "exactly a day ahead", zrv::MsPerDay, 0, DKind::Wait },
        { "a day and a millisecond ahead", zrv::MsPerDay + 1, 0, DKind::ClockMovedBack },
        { "two days ahead, one of them postponed", 2 * zrv::MsPerDay, zrv::MsPerDay, DKind::Wait },
        { "two days ahead, ten minutes of them postponed", 2 * zrv::MsPerDay, 600'000,
            DKind::ClockMovedBack },
        { "the target millisecond", 0, 0, DKind::PowerOff },
        { "999 ms past", -999, 0, DKind::PowerOff },
        { "a second past", -1000, 0, DKind::Overdue },
        { "a second past a postponed target", -1000, 600'000, DKind::Overdue },
        { "a week past", -7 * zrv::MsPerDay, 0, DKind::Overdue },
    };
    // The target sits 5 s into the fake clock's day; each row places now toTargetMs before it.
    const std::int64_t target = FakeClock::Day * zrv::MsPerDay + 5000;
    for (const Row& row : rows) {
        const zrv::Decision decision = zrv::decide(target, target - row.toTargetMs, row.postponedMs);
        check.that(std::string(row.name) + ": kind", decision.kind == row.kind);
        // waitMs is only checked for Wait, where it must equal the whole distance to the target.
        if (row.kind == DKind::Wait)
            check.equal(std::string(row.name) + ": wait", decision.waitMs, row.toTargetMs);
    }
}

// Moved back so far that the target lies more than a day ahead: the countdown stops, it does not count up
// for a day and power off a day late. Moved back by less, it simply counts the longer way.
void clockMovedBack(Checks& check)
{
    struct Row
    {
        const char* name;
        std::int64_t backMs; // from 12:00:04.5, the target being 12:00:10
        Kind expected;
        const char* text;
    };
    // From 12:00:04.5, going back five minutes gives 11:55:04.5, so 305.5 s remain. Going back a
    // day less 6 s leaves 86,399.5 s, just under a day, so counting goes on. Going back a full day
    // leaves 86,405.5 s, over a day, so the countdown stops with an empty text.
    const std::vector<Row> rows {
        { "back five minutes", 5 * 60'000, Kind::Display, "0:5:5" }, // 305.5 s
        { "back to yesterday, just under a day before the target", zrv::MsPerDay - 6000, Kind::Display,
            "23:59:59" },
        { "back one day", zrv::MsPerDay, Kind::ClockMovedBack, "" },
        { "back one week", 7 * zrv::MsPerDay, Kind::ClockMovedBack, "" },
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        FakeClock clock;
        clock.setTimeOfDay(12, 0, 4, 500);
        Countdown countdown(clock);
        countdown.start(msOfDay(12, 0, 10));
        clock.advance(-row.backMs);
        const Countdown::Tick tick = countdown.tick();
        check.that(name + ": kind", tick.kind == row.expected);
        check.equal(name + ": text", tick.text, std::string(row.text));
        const bool stopped = row.expected == Kind::ClockMovedBack;
        check.equal(name + ": state", countdown.state() == Countdown::State::Idle, stopped);
        // A stopped countdown returns 0 from msToNextTick, which means no further tick; a counting
        // one schedules the next.
        check.equal(name + ": ticks on", tick.msToNextTick > 0, !stopped);
    }
}

// A clock that moves on by 400 ms each time it is read: a tick that read it more than once would show
// one moment and decide on another.
class RacingClock final : public zrv::Clock
{
public:
    // Each call returns the time before moving it on by 400 ms and counts itself in reads. Both
    // fields are mutable because the interface's localMs is const.
    std::int64_t localMs() const override
    {
        ++reads;
        const std::int64_t now = ms;
        ms += 400;
        return now;
    }
    mutable std::int64_t ms = 0;
    mutable int reads = 0;
};

// Each row places the single reading relative to the target and fixes what the tick must show and
// decide from it. If a second reading were taken, it would be 400 ms later. For example, at 0.2 s
// before, the tick would show 0:0:0 but decide PowerOff at 0.2 s past, or at -900 it would decide
// Missed. Missed shows 0:1:0, the 60 s of grace.
void oneClockReadPerTick(Checks& check)
{
    struct Row
    {
        const char* name;
        int msBeforeTarget; // at the tick's one reading
        Kind expected;
        const char* text;
    };
    const std::vector<Row> rows {
        { "1.2 s before", 1200, Kind::Display, "0:0:1" },
        { "0.2 s before", 200, Kind::Display, "0:0:0" },
        { "on the target", 0, Kind::PowerOff, "0:0:0" },
        { "0.9 s past", -900, Kind::PowerOff, "0:0:0" },
        { "1 s past", -1000, Kind::Missed, "0:1:0" }, // the grace period's seconds
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        const std::int64_t target = FakeClock::Day * zrv::MsPerDay + msOfDay(12, 0, 10);
        RacingClock clock;
        // Starting 5 s before the target lets start accept 12:00:10 from this reading.
        clock.ms = target - 5000;
        Countdown countdown(clock);
        check.that(name + ": started", countdown.start(msOfDay(12, 0, 10)).started());
        check.equal(name + ": start reads the clock once", clock.reads, 1);
        // The clock is moved and the count reset after start, so only the tick's own readings are
        // counted.
        clock.ms = target - row.msBeforeTarget;
        clock.reads = 0;
        const Countdown::Tick tick = countdown.tick();
        check.equal(name + ": the tick reads the clock once", clock.reads, 1);
        check.that(name + ": kind", tick.kind == row.expected);
        check.equal(name + ": text", tick.text, std::string(row.text));
    }
}

// A start while counting, or while in the grace period, is refused as AlreadyRunning and leaves
// the first target in place.
void startWhileRunningSaysSo(Checks& check)
{
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0);
    Countdown countdown(clock);
    countdown.start(msOfDay(13, 0, 0));
    const Countdown::StartResult again = countdown.start(msOfDay(14, 0, 0));
    check.that("second start: refused as already running", again.refusal == Countdown::Refusal::AlreadyRunning);
    check.equal("second start: the first target stays", countdown.targetTimeOfDayMs(), msOfDay(13, 0, 0));
    // This is one hour and two seconds on, so 2 s past the 13:00:00 target.
    clock.advance(3600'000 + 2000);
    countdown.tick(); // overdue: the grace period
    check.that("start in the grace period: refused as already running",
        countdown.start(msOfDay(14, 0, 0)).refusal == Countdown::Refusal::AlreadyRunning);
}

// postpone moves the target on from the current target while counting, but from now during the
// grace period, and always returns to Counting. In the first row, 12:00:10 becomes 12:10:10, and
// half a second after 12:00:05, 604.5 s remain ("0:10:4"). In the grace row, at 12:01:10 the
// target becomes 12:11:10, with 599.5 s left ("0:9:59"). Twelve hours on from 12:00:10 wraps the
// time of day to 00:00:10.
void postponeMovesTheTarget(Checks& check)
{
    struct Row
    {
        const char* name;
        std::int64_t afterStartMs; // from 12:00:00, the target being 12:00:10
        std::int64_t postponeMs;
        std::int64_t newTargetTimeOfDay;
        const char* text; // at a tick half a second after postponing
    };
    const std::vector<Row> rows {
        { "while counting", 5000, 600'000, msOfDay(12, 10, 10), "0:10:4" },
        { "in the grace period, from now", 70'000, 600'000, msOfDay(12, 11, 10), "0:9:59" },
        { "past midnight", 0, 12 * 3600'000, msOfDay(0, 0, 10), "12:0:9" },
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        FakeClock clock;
        clock.setTimeOfDay(12, 0, 0);
        Countdown countdown(clock);
        countdown.start(msOfDay(12, 0, 10));
        clock.advance(row.afterStartMs);
        // In the grace-period row, this tick is what notices the missed target and enters Grace
        // before postponing.
        countdown.tick();
        countdown.postpone(row.postponeMs);
        check.that(name + ": counting", countdown.state() == Countdown::State::Counting);
        check.equal(name + ": new target", countdown.targetTimeOfDayMs(), row.newTargetTimeOfDay);
        clock.advance(500);
        const Countdown::Tick tick = countdown.tick();
        check.that(name + ": displays", tick.kind == Kind::Display);
        check.equal(name + ": text", tick.text, std::string(row.text));
    }
}

// Postponing again and again stops a day after the time chosen, and the day it added is never taken for a
// clock moved back; a clock that does go back a day is still noticed.
void postponeIsBounded(Checks& check)
{
    // One postpone of ten minutes and one tick run in each of 150 rounds. 144 × 10 min is exactly
    // a day past the chosen time, so the last 6 are refused as PastLimit. Because the limit grows
    // with what was postponed, no tick along the way reports ClockMovedBack.
    constexpr std::int64_t TenMinutesMs = 600'000;
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0);
    Countdown countdown(clock);
    countdown.start(msOfDay(12, 0, 10));
    const std::int64_t chosen = countdown.targetMs();
    int postponed = 0;
    int refused = 0;
    bool displayedThroughout = true;
    for (int i = 0; i < 150; ++i) {
        switch (countdown.postpone(TenMinutesMs)) {
        case Countdown::Postponement::Postponed:
            ++postponed;
            break;
        case Countdown::Postponement::PastLimit:
            ++refused;
            break;
        case Countdown::Postponement::NotArmed:
            break;
        }
        // Each round ends with a tick when it is due, so the clock moves on by the 150 ticks that
        // the check below calls two and a half minutes.
        clock.advance(countdown.msToNextTick());
        displayedThroughout = displayedThroughout && countdown.tick().kind == Kind::Display;
    }
    check.equal("150 postpones: those within a day", postponed, 144);
    check.equal("150 postpones: the rest refused", refused, 6);
    // targetMs moves with each postponement, while chosenTargetMs stays at the first target; the
    // bound is measured from the latter.
    check.equal("150 postpones: a day after the time chosen", countdown.targetMs() - chosen, zrv::MsPerDay);
    check.equal("150 postpones: the time chosen kept", countdown.chosenTargetMs(), chosen);
    check.that("150 postpones: never taken for a clock moved back", displayedThroughout);
    check.that("150 postpones: still counting", countdown.state() == Countdown::State::Counting);
    const Countdown::Status status = countdown.status();
    check.that("150 postpones: status counting", status.phase == Countdown::Status::Phase::Counting);
    check.equal("150 postpones: the day less the two and a half minutes of ticks",
        zrv::displayText(status.left),
        zrv::displayText(zrv::remainingFigures(countdown.targetMs(), clock.localMs())));
    // The target is 12:00:10 tomorrow and now is about 12:02:30, so 23:57:40 is left and the hours
    // read 23.
    check.equal("150 postpones: hours left", status.left.hours, 23);

    // Two days back puts the target more than a day plus the postponed day ahead, so even the
    // widened limit is passed.
    clock.advance(-2 * zrv::MsPerDay);
    check.that("postponed, then the clock goes back two days: stopped",
        countdown.tick().kind == Kind::ClockMovedBack);

    // From the grace period the delay counts from now, and the bound is still a day after the time chosen.
    struct Row
    {
        const char* name;
        std::int64_t lateMs; // past the target, when the grace period starts
        Countdown::Postponement expected;
    };
    // From the grace period the new target is now plus ten minutes. The bound is still a day after
    // the chosen time. 23 h 50 min late plus 10 min is exactly a day, so it is accepted. 23 h 55
    // min late plus 10 min is 24 h 05 min, so it is refused.
    const std::vector<Row> rows {
        { "in the grace period, an hour late", 3600'000, Countdown::Postponement::Postponed },
        { "in the grace period, 23 h 50 min late", zrv::MsPerDay - TenMinutesMs,
            Countdown::Postponement::Postponed },
        { "in the grace period, 23 h 55 min late", zrv::MsPerDay - TenMinutesMs / 2,
            Countdown::Postponement::PastLimit },
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        FakeClock late;
        late.setTimeOfDay(12, 0, 0);
        Countdown missed(late);
        missed.start(msOfDay(12, 0, 10));
        // That is 10 s to reach the target, then lateMs more past it.
        late.advance(10'000 + row.lateMs);
        check.that(name + ": missed", missed.tick().kind == Kind::Missed);
        check.that(name + ": answer", missed.postpone(TenMinutesMs) == row.expected);
        const bool postponedFromGrace = row.expected == Countdown::Postponement::Postponed;
        check.equal(name + ": state", missed.state() == Countdown::State::Counting, postponedFromGrace);
        late.advance(1000);
        check.that(name + ": not taken for a clock moved back",
            missed.tick().kind == (postponedFromGrace ? Kind::Display : Kind::Grace));
    }
}

// What the window, --status and the session bus say, through the target and the grace period: the time
// left counts down to the power-off, never up from the target.
void statusThroughTheTarget(Checks& check)
{
    using Phase = Countdown::Status::Phase;
    // status reads the phase and time left from the clock alone, even when no tick ran. Half a
    // second past the target it is still Counting, showing 0:0:0. From a second past it is Grace
    // with the full 60 s, until a tick starts the grace period; from then the grace period counts
    // from that tick at 37 s. Counting floors the time left (10.3 s shows 10), while the grace
    // period rounds up (49.5 s shows 50, 0.5 s shows 1).
    struct Row
    {
        const char* name;
        std::int64_t atMs; // from 12:00:00, the target being 12:00:10
        bool tick; // a tick runs at that moment (otherwise the window thread was busy or the machine asleep)
        Phase phase;
        const char* left;
    };
    const std::vector<Row> rows {
        { "10.3 s before", -300, false, Phase::Counting, "0:0:10" },
        { "half a second before", 9500, true, Phase::Counting, "0:0:0" },
        { "half a second past, before the request", 10'500, false, Phase::Counting, "0:0:0" },
        { "27 s past, before any tick noticed", 37'000, false, Phase::Grace, "0:1:0" },
        { "27 s past, the grace period begins", 37'000, true, Phase::Grace, "0:1:0" },
        { "10 s into the grace period", 47'000, false, Phase::Grace, "0:0:50" },
        { "10.5 s into it, on a tick", 47'500, true, Phase::Grace, "0:0:50" },
        { "59.5 s into it", 96'500, false, Phase::Grace, "0:0:1" },
    };
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0);
    Countdown countdown(clock);
    check.that("before start: idle", countdown.status().phase == Phase::Idle);
    countdown.start(msOfDay(12, 0, 10));
    const std::int64_t start = clock.localMs();
    for (const Row& row : rows) {
        const std::string name = row.name;
        // Each row sets the clock absolutely from the start moment, so the rows do not add up.
        clock.setLocalMs(start + row.atMs);
        if (row.tick)
            countdown.tick();
        const Countdown::Status status = countdown.status();
        check.that(name + ": phase", status.phase == row.phase);
        check.equal(name + ": left", zrv::displayText(status.left), std::string(row.left));
        check.equal(name + ": target", status.targetTimeOfDayMs, msOfDay(12, 0, 10));
    }
    // 97 s is exactly 60 s after the tick at 37 s that began the grace period.
    check.that("the end of the grace period: powers off", [&] {
        clock.setLocalMs(start + 97'000);
        return countdown.tick().kind == Kind::PowerOff;
    }());
    // The phases follow the power-off request: Requested, then Accepted. stop from Accepted
    // returns to Idle, and a new start counts again.
    countdown.powerOffRequested();
    check.that("requested", countdown.status().phase == Phase::Requested);
    countdown.powerOffAccepted();
    check.that("accepted", countdown.status().phase == Phase::Accepted);
    countdown.stop();
    check.that("stopped: idle", countdown.status().phase == Phase::Idle);
    countdown.start(msOfDay(12, 5, 0));
    check.that("started again: counting", countdown.status().phase == Phase::Counting);
    countdown.stop();

    // The grace period's ticks count its seconds down in their figures and text, as the status does.
    countdown.start(msOfDay(12, 5, 0));
    // The target 12:05:00 lies 300 s after the start, so 400 s in is 100 s past it. The tick
    // reports Missed with 60 s shown, and one second later the grace tick shows 59.
    clock.setLocalMs(start + 400'000);
    const Countdown::Tick missed = countdown.tick();
    check.equal("missed tick: text", missed.text, std::string("0:1:0"));
    clock.advance(1000);
    const Countdown::Tick grace = countdown.tick();
    check.equal("grace tick: text", grace.text, std::string("0:0:59"));
    check.equal("grace tick: seconds", grace.figures.seconds, 59);
}

#ifndef _WIN32
// Runs an illegal transition in a child: debug builds stop there (assert), release builds ignore it and
// leave the state as it was.
void illegalTransitions(Checks& check)
{
    // Each row sets up a state, then makes one call that is not allowed in it. The child exits 0
    // only if the state did not change.
    struct Row
    {
        const char* name;
        void (*setUp)(Countdown&, FakeClock&);
        void (*transition)(Countdown&);
    };
    const std::vector<Row> rows {
        { "stop while idle", [](Countdown&, FakeClock&) {}, [](Countdown& c) { c.stop(); } },
        { "power-off requested while idle", [](Countdown&, FakeClock&) {},
            [](Countdown& c) { c.powerOffRequested(); } },
        { "power-off failed while counting", [](Countdown& c, FakeClock&) { c.start(msOfDay(13, 0, 0)); },
            [](Countdown& c) { c.powerOffFailed(); } },
        { "power-off requested twice",
            [](Countdown& c, FakeClock&) {
                c.start(msOfDay(13, 0, 0));
                c.powerOffRequested();
            },
            [](Countdown& c) { c.powerOffRequested(); } },
        { "postpone while idle", [](Countdown&, FakeClock&) {}, [](Countdown& c) { c.postpone(1000); } },
    };
    for (const Row& row : rows) {
        // stdout is flushed before fork so that text still buffered is not written again by the
        // child.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stderr); // the assertion's own message is expected
            FakeClock clock;
            clock.setTimeOfDay(12, 0, 0);
            Countdown countdown(clock);
            row.setUp(countdown, clock);
            const Countdown::State before = countdown.state();
            row.transition(countdown);
            // _exit leaves without running exit handlers or flushing the stdio buffers the child
            // copied.
            _exit(countdown.state() == before ? 0 : 1);
        }
        int status = 0;
        // The test reads from the parent's status whether the child was stopped by SIGABRT or
        // exited normally.
        waitpid(child, &status, 0);
#ifdef NDEBUG
        check.that(std::string(row.name) + ": ignored", WIFEXITED(status) && WEXITSTATUS(status) == 0);
#else
        check.that(std::string(row.name) + ": caught", WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
#endif
    }
}
#endif
} // namespace

// The groups run in turn on one Checks, and finish gives the process its exit code.
int main()
{
    Checks check;
    startIsRefusedUnlessLater(check);
    figuresAndText(check);
    targetUnderOneSecondAhead(check);
    stopThenStartRecomputesTheBar(check);
    ticksArePhasedToTheTarget(check);
    targetPassedWhileNoTickRan(check);
    refusedPowerOffReturnsToIdle(check);
    decisions(check);
    clockMovedBack(check);
    oneClockReadPerTick(check);
    startWhileRunningSaysSo(check);
    postponeMovesTheTarget(check);
    postponeIsBounded(check);
    statusThroughTheTarget(check);
#ifndef _WIN32
    // The illegal-transition group needs fork and waitpid, so it runs only off Windows.
    illegalTransitions(check);
#endif
    return check.finish();
}
