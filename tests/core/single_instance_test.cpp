// SPDX-License-Identifier: GPL-3.0-or-later
// What a start does with each outcome of the single-instance channel, over a scripted channel: the first
// start, second starts with each answer, an instance that ends while the command is handed over to it,
// one that does not answer in time, a stranger, and a channel that cannot be had or keeps silent.
#include "Check.h"
#include "RecordingInstanceChannel.h"

#include <string>
#include <vector>

using zrv::CommandOutcome;
using zrv::InstanceChannel;
using zrv::RecordingInstanceChannel;
using zrv::StartDecision;
using Claim = InstanceChannel::Claim;
using Holder = InstanceChannel::Holder;
using Next = StartDecision::Next;

namespace {

// One scripted answer of the channel: the claim's outcome and, only when that claim is Taken, the
// hand-over reply that the channel gives next.
struct Step
{
    Claim claim;
    std::string detail; // the claim's
    InstanceChannel::HandOver handOver; // when the claim is Taken
};

// One case for decideStart, where arms is its second argument. The loop checks exitStatus, output
// and error only when next is End, and notice only when next is Run. calls is the exact sequence
// of channel calls the case must produce.
struct StartRow
{
    std::string name;
    bool arms;
    std::vector<Step> script;
    Next next;
    int exitStatus; // when it ends
    std::string output;
    std::string error;
    std::string notice; // when it runs
    std::vector<std::string> calls;
};

// Builds the reply of a live instance with the given outcome. The last member, the error name,
// stays empty; only the stranger's reply carries one here.
InstanceChannel::HandOver answered(int status, std::string output, std::string error = {})
{
    return { Holder::Instance, { status, std::move(output), std::move(error) }, {} };
}

// gone is a holder that vanished during the hand-over. stranger is a Failed outcome plus an error
// name. The rows expect that name in the notice when not armed, and the outcome's error text when
// armed.
const InstanceChannel::HandOver gone { Holder::Nobody, {}, {} };
const InstanceChannel::HandOver stranger { Holder::Stranger,
    { zrv::Failed, {}, "another program holds the name\n" }, "org.freedesktop.DBus.Error.UnknownMethod" };

// Flattens a call list to "claim;hand over;" so that two sequences compare as one string, and a
// mismatch shows both in full.
std::string joined(const std::vector<std::string>& calls)
{
    std::string all;
    for (const std::string& call : calls)
        all += call + ";";
    return all;
}

} // namespace

int main()
{
    zrv::test::Checks check;
    const std::vector<std::string> claimOnly { "claim" };
    const std::vector<std::string> once { "claim", "hand over" };
    const std::vector<std::string> again { "claim", "hand over", "claim" };
    // Every claim finds a holder that disappears during the hand-over. The row expects decideStart
    // to stop after MostClaims rounds and run alone, so the expected calls are MostClaims copies
    // of claim and hand over: 2 × MostClaims entries.
    std::vector<Step> churning;
    for (int i = 0; i < zrv::MostClaims; ++i)
        churning.push_back({ Claim::Taken, {}, gone });
    std::vector<std::string> churned;
    for (int i = 0; i < zrv::MostClaims; ++i)
        churned.insert(churned.end(), once.begin(), once.end());

    // In these rows an answered Success ends with 0, Refused with 2, and Failed with 4; so does a
    // stranger or a silent channel when armed. Unarmed, those cases run with a bracketed notice
    // instead.
    const std::vector<StartRow> rows {
        { "first start", false, { { Claim::Owner, {}, {} } }, Next::Run, 0, "", "", "", claimOnly },
        { "first start with --at", true, { { Claim::Owner, {}, {} } }, Next::Run, 0, "", "", "", claimOnly },
        { "second start, raised", false, { { Claim::Taken, {}, answered(zrv::Success, "") } }, Next::End, 0, "",
            "", "", once },
        { "second start, armed", true, { { Claim::Taken, {}, answered(zrv::Success, "armed at 23:00\n") } },
            Next::End, 0, "armed at 23:00\n", "", "", once },
        { "second start, refused", true,
            { { Claim::Taken, {}, answered(zrv::Refused, "", "not later than now\n") } }, Next::End, 2, "",
            "not later than now\n", "", once },
        { "second start, no answer in time", true,
            { { Claim::Taken, {}, answered(zrv::Failed, "", "did not answer; nothing changed\n") } }, Next::End,
            4, "", "did not answer; nothing changed\n", "", once },
        { "the running one ended during the hand-over: claims again", false,
            { { Claim::Taken, {}, gone }, { Claim::Owner, {}, {} } }, Next::Run, 0, "", "", "", again },
        { "the same with --at: armed here", true, { { Claim::Taken, {}, gone }, { Claim::Owner, {}, {} } },
            Next::Run, 0, "", "", "", again },
        { "ended, and another took over meanwhile: hands over to that one", true,
            { { Claim::Taken, {}, gone }, { Claim::Taken, {}, answered(zrv::Success, "armed\n") } }, Next::End,
            0, "armed\n", "", "", { "claim", "hand over", "claim", "hand over" } },
        { "the channel keeps changing hands: runs alone", false, churning, Next::Run, 0, "", "",
            "[running alone: the one instance changed hands while this one started]", churned },
        { "a stranger holds it: runs alone", false, { { Claim::Taken, {}, stranger } }, Next::Run, 0, "", "",
            "[stranger holds: org.freedesktop.DBus.Error.UnknownMethod]", once },
        { "a stranger holds it, --at: not armed here", true, { { Claim::Taken, {}, stranger } }, Next::End, 4,
            "", "another program holds the name\n", "", once },
        { "a silent channel: runs alone", false, { { Claim::Silent, "no answer in 5 s", {} } }, Next::Run, 0,
            "", "", "[running alone: no answer in 5 s]", claimOnly },
        { "a silent channel, --at: not armed here", true, { { Claim::Silent, "no answer in 5 s", {} } },
            Next::End, 4, "", "[silent: no answer in 5 s]", "", claimOnly },
        { "no channel: runs alone", true, { { Claim::Unavailable, "no session bus", {} } }, Next::Run, 0, "",
            "", "[running alone: no session bus]", claimOnly },
    };
    // A fresh channel per row, so scripted answers and recorded calls never leak from one row to
    // the next.
    for (const StartRow& row : rows) {
        RecordingInstanceChannel channel;
        for (const Step& step : row.script) {
            channel.scriptClaim(step.claim, step.detail);
            // A hand-over is queued only after a Taken claim, matching the expected order of one
            // claim, then one hand-over.
            if (step.claim == Claim::Taken)
                channel.scriptHandOver(step.handOver);
        }
        const StartDecision decision = zrv::decideStart(channel, row.arms);
        check.that(row.name + ": runs or ends", decision.next == row.next);
        check.equal(row.name + ": calls", joined(channel.calls()), joined(row.calls));
        // The outcome only matters when the start ends and the notice only when it runs, so each
        // row checks just one of them.
        if (row.next == Next::End) {
            check.equal(row.name + ": exit status", decision.outcome.exitStatus, row.exitStatus);
            check.equal(row.name + ": output", decision.outcome.output, row.output);
            check.equal(row.name + ": error", decision.outcome.error, row.error);
        } else {
            check.equal(row.name + ": notice", decision.notice, row.notice);
        }
    }

    // One case for askRunning: cancel picks --cancel over --status, and found is the only answer
    // scripted, since no claim is made.
    struct QueryRow
    {
        std::string name;
        bool cancel;
        InstanceChannel::HandOver found;
        CommandOutcome expected;
    };
    // With none running, the cancel flag alone chooses NotRunning or NothingToCancel, each with
    // its bracketed output. A stranger's outcome comes back unchanged.
    const std::vector<QueryRow> queries {
        { "--status, running", false, answered(zrv::Success, "idle\n"), { zrv::Success, "idle\n", "" } },
        { "--status, none running", false, gone, { zrv::NotRunning, "[not running: ]", "" } },
        { "--cancel, none running", true, gone, { zrv::NothingToCancel, "[nothing to cancel: ]", "" } },
        { "--cancel, no answer in time", true, answered(zrv::Failed, "", "did not answer\n"),
            { zrv::Failed, "", "did not answer\n" } },
        { "--status, a stranger", false, stranger, stranger.outcome },
    };
    for (const QueryRow& row : queries) {
        RecordingInstanceChannel channel;
        channel.scriptHandOver(row.found);
        const CommandOutcome outcome = zrv::askRunning(channel, row.cancel);
        check.equal(row.name + ": exit status", outcome.exitStatus, row.expected.exitStatus);
        check.equal(row.name + ": output", outcome.output, row.expected.output);
        check.equal(row.name + ": error", outcome.error, row.expected.error);
        // askRunning must never claim the name; exactly one hand-over is expected.
        check.equal(row.name + ": calls", joined(channel.calls()), std::string("hand over;"));
    }
    return check.finish();
}
