// SPDX-License-Identifier: GPL-3.0-or-later
// The countdown driven by a fake clock: starting, the figures and their text, the timing of the ticks and
// of the power-off, and the target that passes while no tick could run.
#include "Check.h"
#include "Countdown.h"
#include "FakeClock.h"

#include <string>
#include <vector>

using zrv::Countdown;
using zrv::test::Checks;
using zrv::test::FakeClock;
using zrv::test::timeOfDayOf;
using Kind = Countdown::Tick::Kind;

namespace {

// Start needs a target at least one whole second after now. The current milliseconds are ignored:
// at 12:00:00.300 a target of 12:00:00 is refused, and at 12:00:00.999 one of 12:00:01 is
// accepted. Midnight (0.0) counts as the start of today, so it is refused rather than taken as
// tomorrow.
void startIsRefusedUnlessLater(Checks& check)
{
    struct Row
    {
        const char* name;
        int nowMs; // now is 12:00:00 plus this
        double target;
        bool started;
    };
    const std::vector<Row> rows {
        { "target equal to the current second", 300, timeOfDayOf(12, 0, 0), false },
        { "target exactly now", 0, timeOfDayOf(12, 0, 0), false },
        { "target a second ago", 0, timeOfDayOf(11, 59, 59), false },
        { "target at midnight, the start of today", 0, 0.0, false },
        { "target one second ahead", 999, timeOfDayOf(12, 0, 1), true },
        { "target the last second of today", 0, timeOfDayOf(23, 59, 59), true },
    };
    for (const Row& row : rows) {
        FakeClock clock;
        // The fourth argument sets the milliseconds into the second.
        clock.setTimeOfDay(12, 0, 0, row.nowMs);
        Countdown countdown(clock);
        const Countdown::StartResult result = countdown.start(row.target);
        check.equal(std::string(row.name) + ": started", result.started, row.started);
        // The state must agree with the result: Counting only after an accepted start.
        check.equal(
            std::string(row.name) + ": state", countdown.state() == Countdown::State::Counting, row.started);
    }
}

// The figures come from the absolute difference, cut to whole seconds, and the text is H:M:S
// without zero padding. For example 7 205 500 ms is 7205 s, which is 2 h, 0 min and 5 s, giving
// "2:0:5"; the half second is dropped. Past the target, −90 000 ms becomes 90 s, giving "0:1:30".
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
    const double target = timeOfDayOf(12, 0, 0);
    for (const Row& row : rows) {
        FakeClock clock;
        clock.setTimeOfDay(12, 0, 0);
        // A negative advance moves the clock back, so the fixed 12:00:00 target lies
        // msBeforeTarget ahead.
        clock.advance(-row.msBeforeTarget);
        check.equal(std::string(row.name) + ": text", zrv::displayText(zrv::remainingFigures(target, clock)),
            std::string(row.text));
    }
}

// A target less than a second ahead: the bar's maximum is 0 and the first tick shows 0:0:0 and fires.
void targetUnderOneSecondAhead(Checks& check)
{
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0, 300);
    Countdown countdown(clock);
    const Countdown::StartResult result = countdown.start(timeOfDayOf(12, 0, 1));
    check.that("under a second: started", result.started);
    // From 12:00:00.300 to 12:00:01 is only 700 ms, under one whole second, so the bar's range is
    // 0.
    check.equal("under a second: bar maximum", result.barMaximum, 0);
    check.equal("under a second: bar position", result.barPosition, 0);
    // Advancing by exactly msToNextTick makes the tick run at the moment it is due.
    clock.advance(countdown.msToNextTick());
    const Countdown::Tick tick = countdown.tick();
    check.that("under a second: first tick powers off", tick.kind == Kind::PowerOff);
    check.equal("under a second: last display", tick.text, std::string("0:0:0"));
    check.that("under a second: fired state", countdown.state() == Countdown::State::Fired);
}

void stopThenStartRecomputesTheBar(Checks& check)
{
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0, 250);
    Countdown countdown(clock);
    const double target = timeOfDayOf(12, 10, 0);
    // From 12:00:00.250 to 12:10:00 is 599.75 s, cut to 599.
    check.equal("first start: bar maximum", countdown.start(target).barMaximum, 599);
    clock.advance(90'250);
    // After 90 250 ms the clock reads 12:01:30.500. The new start sees 509.5 s left, giving 509,
    // and a fresh start puts the bar's position at its maximum.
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
        // Counted from the same origin as clock.localMs(): FakeClock::Day whole days plus 12:00:10
        // in milliseconds.
        const std::int64_t targetMs = FakeClock::Day * zrv::MsPerDay + (12 * 3600 + 10) * 1000LL;
        Countdown countdown(clock);
        check.that(name + ": started", countdown.start(timeOfDayOf(12, 0, 10)).started);

        std::int64_t previousSeconds = -1;
        bool fired = false;
        bool steady = true;
        // The target is 10 s away, so punctual ticks need about a dozen. The cap of 40 ends the
        // loop if the power-off never comes, and the check at the end then fails.
        for (int tickCount = 0; tickCount < 40 && !fired; ++tickCount) {
            // Each tick runs lateMs after the moment msToNextTick announced.
            clock.advance(countdown.msToNextTick() + row.lateMs);
            const Countdown::Tick tick = countdown.tick();
            if (tick.kind == Kind::PowerOff) {
                fired = true;
                const std::int64_t offset = clock.localMs() - targetMs;
                check.that(name + ": not before the target (" + std::to_string(offset) + " ms)", offset >= 0);
                // The allowed offset grows by the lateness, since the last tick itself may arrive
                // that late.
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
                // Only Display and PowerOff ticks may occur before the target.
                check.that(name + ": no other kind of tick", false);
            }
        }
        check.that(name + ": powered off", fired);
        check.that(name + ": display counts down steadily", steady);
    }
}

// A jump of 10.5 s, half a second past the target, still powers off. A jump a full second or more
// past it gives Missed with a 60 s grace period. A jump to a later day counts as missed even when
// the time of day matches the target again (three days later) or lies before it (the next morning,
// 08:00).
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
        countdown.start(timeOfDayOf(12, 0, 10));
        clock.advance(row.jumpMs);
        const Countdown::Tick tick = countdown.tick();
        check.that(name + ": kind", tick.kind == row.expected);
        if (row.expected != Kind::Missed)
            continue;
        // The Missed tick itself reports the whole grace period.
        check.equal(name + ": grace period", tick.graceSecondsLeft, 60);
        clock.advance(countdown.msToNextTick());
        const Countdown::Tick grace = countdown.tick();
        check.that(name + ": grace tick", grace.kind == Kind::Grace);
        check.equal(name + ": grace seconds left", grace.graceSecondsLeft, 59);
        // The test expects Grace just before the 60 s run out and PowerOff once they have.
        clock.advance(58'999);
        check.that(name + ": not yet at 59.999 s", countdown.tick().kind == Kind::Grace);
        clock.advance(1);
        check.that(name + ": powers off after 60 s", countdown.tick().kind == Kind::PowerOff);
        check.that(name + ": fired", countdown.state() == Countdown::State::Fired);
    }

    // Cancelling the grace period returns to Idle and a new Start works.
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0);
    Countdown countdown(clock);
    countdown.start(timeOfDayOf(12, 0, 10));
    clock.advance(30'000);
    countdown.tick();
    countdown.stop();
    check.that("cancelled grace: idle", countdown.state() == Countdown::State::Idle);
    check.that("cancelled grace: starts again", countdown.start(timeOfDayOf(12, 5, 0)).started);
}

// A refused power-off must leave Fired for Idle; otherwise the later start at 435 would not be
// accepted.
void refusedPowerOffReturnsToIdle(Checks& check)
{
    FakeClock clock;
    clock.setTimeOfDay(12, 0, 0);
    Countdown countdown(clock);
    countdown.start(timeOfDayOf(12, 0, 1));
    clock.advance(countdown.msToNextTick());
    check.that("refused: the tick fires", countdown.tick().kind == Kind::PowerOff);
    countdown.powerOffFailed();
    check.that("refused: idle", countdown.state() == Countdown::State::Idle);
    clock.advance(5000);
    check.that("refused: start again later", countdown.start(timeOfDayOf(12, 1, 0)).started);
}

} // namespace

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
    return check.finish();
}
