// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

namespace zrv {

namespace {

// Fails with nothing for stdout, and with the channel's SilentChannel words and the system's
// detail for stderr.
CommandOutcome silent(InstanceChannel& channel, const std::string& detail)
{
    return { Failed, {}, channel.words(InstanceChannel::Notice::SilentChannel, detail) };
}

} // namespace

// Claims the channel up to MostClaims times. Only a Taken claim whose hand-over then finds Nobody
// goes round again; every other answer returns at once. An Owner claim returns the default
// decision, Run with an empty notice.
StartDecision decideStart(InstanceChannel& channel, bool arms)
{
    using Claim = InstanceChannel::Claim;
    using Holder = InstanceChannel::Holder;
    using Notice = InstanceChannel::Notice;
    StartDecision decision;
    std::string detail;
    for (int attempt = 0; attempt < MostClaims; ++attempt) {
        // Cleared so that words from an earlier attempt do not stay with this claim.
        detail.clear();
        switch (channel.claim(detail)) {
        case Claim::Owner:
            return decision;
        case Claim::Unavailable:
            decision.notice = channel.words(Notice::RunningAlone, detail);
            return decision;
        case Claim::Silent:
            // Another instance may be running behind the silent channel.
            if (arms) {
                decision.next = StartDecision::Next::End;
                decision.outcome = silent(channel, detail);
                return decision;
            }
            decision.notice = channel.words(Notice::RunningAlone, detail);
            return decision;
        case Claim::Taken:
            break;
        }
        // Reached only after Taken: the command goes to whoever holds the channel now.
        InstanceChannel::HandOver found = channel.handOver();
        switch (found.holder) {
        case Holder::Instance:
            decision.next = StartDecision::Next::End;
            decision.outcome = std::move(found.outcome);
            return decision;
        case Holder::Stranger:
            // The program need not give way to a stranger; a time meant for a running instance is not
            // armed here, though.
            if (arms) {
                decision.next = StartDecision::Next::End;
                decision.outcome = std::move(found.outcome);
                return decision;
            }
            decision.notice = channel.words(Notice::StrangerHolds, found.detail);
            return decision;
        case Holder::Nobody:
            break; // it ended meanwhile: claim again
        }
    }
    // All MostClaims (4) rounds found the holder gone by the time of the hand-over, so the start
    // runs alone with this reason.
    decision.notice = channel.words(Notice::RunningAlone, "the one instance changed hands while this one started");
    return decision;
}

// Hands the command over without claiming, so this process never becomes the instance. An Instance
// or Stranger answer is returned as the channel worded it.
CommandOutcome askRunning(InstanceChannel& channel, bool cancel)
{
    InstanceChannel::HandOver found = channel.handOver();
    if (found.holder != InstanceChannel::Holder::Nobody)
        return std::move(found.outcome);
    if (cancel)
        return { NothingToCancel, channel.words(InstanceChannel::Notice::NothingToCancel, {}), {} };
    return { NotRunning, channel.words(InstanceChannel::Notice::NotRunning, {}), {} };
}

} // namespace zrv
