// SPDX-License-Identifier: GPL-3.0-or-later
// The power thread on a fake clock whose waits end only when the test moves the time: it requests the
// power-off once at the target and never before, goes to the grace period when the target has passed,
// and lets nothing but disarm, postpone and fireNow change that.
#include "Check.h"
#include "Eventually.h"
#include "SettlingClock.h"
#include "PowerClock.h"
#include "RecordingPowerOff.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using zrv::PowerClock;
using zrv::PowerResult;
using zrv::RecordingPowerOff;
using zrv::test::Checks;
using zrv::test::eventually;
using Kind = PowerClock::Event::Kind;

namespace {

constexpr std::int64_t Target = 20000LL * zrv::MsPerDay + 12LL * 3600 * 1000; // 12:00:00 of some day

using FakeTime = zrv::test::SettlingClock;

struct Fixture
{
    FakeTime time { Target - 10'000 };
    RecordingPowerOff power;
    std::mutex eventsMutex;
    std::vector<PowerClock::Event> events;
    PowerClock clock { time, power,
        [this](const PowerClock::Event& event) {
            const std::lock_guard guard(eventsMutex);
            events.push_back(event);
        },
        time.wait() };

    Fixture() { time.settle(0); }

    std::vector<Kind> kinds()
    {
        const std::lock_guard guard(eventsMutex);
        std::vector<Kind> result;
        for (const auto& event : events)
            result.push_back(event.kind);
        return result;
    }
    int requests() const { return power.count("requestPowerOff"); }

    // Runs an action on the clock and waits until its thread sleeps again.
    template <typename Action>
    bool act(Action action)
    {
        const int before = time.waits();
        action();
        return time.settle(before);
    }
};

std::string names(const std::vector<Kind>& kinds)
{
    static const char* const Names[] = { "Requested", "Succeeded", "Refused", "Overdue", "ClockMovedBack" };
    std::string result;
    for (Kind kind : kinds)
        result += std::string(result.empty() ? "" : ",") + Names[static_cast<int>(kind)];
    return result;
}

void firesOnceAtTheTargetNeverEarly(Checks& check)
{
    Fixture f;
    const int before = f.time.waits();
    check.that("arm: settled", f.act([&] { f.clock.arm(Target); }));
    // One sleep straight to the target: no polling while armed.
    check.equal("arm: sleeps until the target", f.time.deadline(), Target);
    check.equal("arm: one sleep", f.time.waits(), before + 1);
    check.that("a millisecond early: settled", f.time.moveTo(Target - 1));
    check.equal("a millisecond early: no request", f.requests(), 0);
    check.that("the target: settled", f.time.moveTo(Target));
    check.equal("the target: one request", f.requests(), 1);
    check.equal("the target: reported", names(f.kinds()), std::string("Requested,Succeeded"));
    check.equal("the target: asleep without a deadline", f.time.deadline(), PowerClock::NoDeadline);
    f.time.moveTo(Target + 5000);
    check.equal("later: still one request", f.requests(), 1);
    check.that("later: disarmed", !f.clock.armed());
}

void refusalIsReported(Checks& check)
{
    Fixture f;
    f.power.setRequestAnswer(PowerResult::failure(
        PowerResult::Kind::Error, "org.freedesktop.login1.BlockedByInhibitorLock", "inhibited"));
    f.act([&] { f.clock.arm(Target); });
    f.time.moveTo(Target + 999);
    check.equal("refused: one request", f.requests(), 1);
    check.equal("refused: reported", names(f.kinds()), std::string("Requested,Refused"));
    const std::lock_guard guard(f.eventsMutex);
    check.equal("refused: the system's words", f.events.back().result.errorName,
        std::string("org.freedesktop.login1.BlockedByInhibitorLock"));
}

void overdueWaitsForTheGracePeriod(Checks& check)
{
    Fixture f;
    f.act([&] { f.clock.arm(Target); });
    f.time.moveTo(Target + 1000);
    check.equal("overdue: no request", f.requests(), 0);
    check.equal("overdue: reported", names(f.kinds()), std::string("Overdue"));
    const std::int64_t graceEnd = Target + 1000 + 60'000;
    check.equal("overdue: sleeps until the end of the grace period", f.time.deadline(), graceEnd);
    {
        const std::lock_guard guard(f.eventsMutex);
        check.equal("overdue: grace end reported", f.events.back().graceEndMs, graceEnd);
    }
    f.time.moveTo(graceEnd - 1);
    check.equal("grace: no request a millisecond before its end", f.requests(), 0);
    f.time.moveTo(graceEnd);
    check.equal("grace over: one request", f.requests(), 1);
    check.equal("grace over: reported", names(f.kinds()), std::string("Overdue,Requested,Succeeded"));
}

void fireNowEndsTheGracePeriod(Checks& check)
{
    Fixture f;
    f.clock.fireNow(); // nothing to wake for
    check.equal("fireNow while idle: nothing", f.requests(), 0);
    f.act([&] { f.clock.arm(Target); });
    f.time.moveTo(Target + 30'000);
    f.act([&] { f.clock.fireNow(); });
    check.equal("fireNow in the grace period: one request", f.requests(), 1);
    f.time.moveTo(Target + 200'000);
    check.equal("fireNow: the grace end adds none", f.requests(), 1);
}

void disarmKeepsItFromPoweringOff(Checks& check)
{
    struct Row
    {
        const char* name;
        std::int64_t disarmAt; // relative to the target
    };
    for (const Row& row : std::vector<Row> { { "before the target", -5000 }, { "in the grace period", 2000 } }) {
        Fixture f;
        f.act([&] { f.clock.arm(Target); });
        f.time.moveTo(Target + row.disarmAt);
        f.act([&] { f.clock.disarm(); });
        f.time.moveTo(Target + 100'000);
        check.equal(std::string(row.name) + ": no request", f.requests(), 0);
        check.that(std::string(row.name) + ": disarmed", !f.clock.armed());
    }
}

void postponeMovesTheDeadline(Checks& check)
{
    Fixture f;
    f.act([&] { f.clock.arm(Target); });
    f.act([&] { f.clock.postpone(600'000); });
    // First to the look-up a minute before the new target.
    check.equal("postponed: new deadline", f.time.deadline(), Target + 540'000);
    f.time.moveTo(Target);
    check.equal("postponed: none at the old target", f.requests(), 0);
    f.time.moveTo(Target + 600'000);
    check.equal("postponed: one at the new target", f.requests(), 1);

    // From the grace period the delay counts from now.
    Fixture g;
    g.act([&] { g.clock.arm(Target); });
    g.time.moveTo(Target + 5000);
    g.act([&] { g.clock.postpone(600'000); });
    check.equal("postponed from grace: deadline from now", g.time.deadline(), Target + 545'000);
}

void clockMovedBackDisarms(Checks& check)
{
    Fixture f;
    f.act([&] { f.clock.arm(Target); });
    f.time.moveTo(Target - 2 * zrv::MsPerDay);
    check.equal("moved back two days: reported", names(f.kinds()), std::string("ClockMovedBack"));
    check.that("moved back two days: disarmed", !f.clock.armed());
    f.time.moveTo(Target);
    check.equal("moved back two days: no request at the target", f.requests(), 0);
}

// A target a day away because the user postponed it is waited for; one a day away for no such reason, or
// one that goes further when the clock goes back, means the clock was moved back.
void postponedTargetIsNoClockMovedBack(Checks& check)
{
    {
        Fixture f;
        f.act([&] { f.clock.arm(Target); });
        for (int i = 0; i < 150; ++i)
            f.act([&] { f.clock.postpone(600'000); });
        check.equal("150 postpones: no event", names(f.kinds()), std::string());
        check.that("150 postpones: armed", f.clock.armed());
        // The next wake is the service look-up a minute before the new target.
        check.equal("150 postpones: sleeps until a minute before the new target", f.time.deadline(),
            Target + 150 * 600'000LL - 60'000);
        f.time.moveTo(Target + 150 * 600'000LL);
        check.equal("150 postpones: one request at the new target", f.requests(), 1);
    }

    struct Row
    {
        const char* name;
        std::int64_t postponedMs; // of a target a day and ten seconds ahead
        std::int64_t clockBackMs; // then the clock goes back this much
        const char* events;
    };
    const std::vector<Row> rows {
        { "a day ahead, postponed by a day", zrv::MsPerDay, 0, "" },
        { "a day ahead, not postponed", 0, 0, "ClockMovedBack" },
        { "a day ahead, postponed by a day, the clock back by two", zrv::MsPerDay, 2 * zrv::MsPerDay,
            "ClockMovedBack" },
    };
    for (const Row& row : rows) {
        Fixture f;
        f.act([&] { f.clock.arm(Target + zrv::MsPerDay, row.postponedMs); });
        if (row.clockBackMs)
            f.time.moveTo(f.time.localMs() - row.clockBackMs);
        check.equal(std::string(row.name) + ": events", names(f.kinds()), std::string(row.events));
        check.equal(std::string(row.name) + ": armed", f.clock.armed(), std::string(row.events).empty());
    }
}

void rearmingRequestsAgain(Checks& check)
{
    Fixture f;
    std::uint64_t first = 0;
    f.act([&] { first = f.clock.arm(Target); });
    f.time.moveTo(Target);
    std::uint64_t second = 0;
    f.act([&] { second = f.clock.arm(Target + 60'000); });
    f.time.moveTo(Target + 60'000);
    check.equal("two armings: two requests", f.requests(), 2);
    const std::lock_guard guard(f.eventsMutex);
    check.that("two armings: numbered apart", first != second && f.events.back().arming == second);
}

// The power service is looked up when the countdown is armed and a minute before the target (or as the
// grace period starts), on the helper thread, so that at the target the request goes out alone.
void looksUpTheServiceAheadOfTheTarget(Checks& check)
{
    constexpr std::int64_t Minute = 60'000;
    constexpr std::int64_t Asleep = INT64_MIN; // expected deadline: none
    enum class Do { Move, Postpone };
    struct Step
    {
        Do what;
        std::int64_t ms; // Move: the time, from the target; Postpone: by how much
        std::int64_t deadline; // what the thread then sleeps until, from the target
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
        f.time.set(Target + row.armedAt);
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Step& step = row.steps[i];
            const std::string name = std::string(row.name) + ", step " + std::to_string(i);
            if (i == 0)
                f.act([&] { f.clock.arm(Target); });
            else if (step.what == Do::Move)
                f.time.moveTo(Target + step.ms);
            else
                f.act([&] { f.clock.postpone(step.ms); });
            check.equal(name + ": deadline", f.time.deadline(),
                step.deadline == Asleep ? PowerClock::NoDeadline : Target + step.deadline);
            check.that(
                name + ": look-ups", eventually([&] { return f.power.count("prepare") >= step.lookUps; }));
            check.equal(name + ": no more look-ups", f.power.count("prepare"), step.lookUps);
        }
        check.equal(std::string(row.name) + ": one request", f.requests(), 1);
        // A look-up made at the target would show by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<RecordingPowerOff::Call> calls = f.power.calls();
        check.equal(std::string(row.name) + ": the request is the last call", calls.back().name,
            std::string("requestPowerOff"));
        for (const RecordingPowerOff::Call& call : calls) {
            if (call.name == "prepare")
                check.that(std::string(row.name) + ": look-up on the helper thread",
                    call.thread != std::this_thread::get_id() && call.thread != calls.back().thread);
        }
    }
}

// Nothing stuck on the helper thread (CanPowerOff asked at Start, the look-up a minute before, on a wedged
// bus) holds up the request at the target.
void aHangingHelperDoesNotDelayTheRequest(Checks& check)
{
    struct Row
    {
        const char* name;
        bool lookUpHangs; // else a job posted at Start
    };
    for (const Row& row :
        std::vector<Row> { { "a job posted at Start", false }, { "the look-up a minute before", true } }) {
        // Before the fixture: the helper thread still leaves the hang when the fixture ends.
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool release = false;
        std::thread::id ranOn;
        const auto hang = [&] {
            std::unique_lock lock(mutex);
            ranOn = std::this_thread::get_id();
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        };
        Fixture f;
        const std::string name = row.name;
        f.time.set(Target - 600'000);
        if (row.lookUpHangs) {
            f.power.setDuringCall([&](const std::string& call) {
                if (call == "prepare" && f.power.count("prepare") == 2)
                    hang();
            });
        } else {
            f.clock.post(hang);
        }
        f.act([&] { f.clock.arm(Target); });
        if (row.lookUpHangs) {
            // Until the look-up at arming has begun, it stands for the one a minute before as well.
            check.that(name + ": looked up at arming", eventually([&] { return f.power.count("prepare") == 1; }));
            f.time.moveTo(Target - 60'000);
        }
        {
            std::unique_lock lock(mutex);
            check.that(
                name + ": hangs", changed.wait_for(lock, std::chrono::seconds(10), [&] { return started; }));
        }
        check.that(name + ": on another thread", ranOn != std::this_thread::get_id());
        f.time.moveTo(Target);
        check.equal(name + ": the request went out", f.requests(), 1);
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
    }
}

} // namespace

int main()
{
    Checks check;
    firesOnceAtTheTargetNeverEarly(check);
    refusalIsReported(check);
    overdueWaitsForTheGracePeriod(check);
    fireNowEndsTheGracePeriod(check);
    disarmKeepsItFromPoweringOff(check);
    postponeMovesTheDeadline(check);
    clockMovedBackDisarms(check);
    postponedTargetIsNoClockMovedBack(check);
    rearmingRequestsAgain(check);
    looksUpTheServiceAheadOfTheTarget(check);
    aHangingHelperDoesNotDelayTheRequest(check);
    return check.finish();
}
