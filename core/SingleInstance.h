// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per session. A start either becomes the one instance, or hands its command over to the
// running one and ends with that one's answer. Each platform supplies the channel (the session bus on
// Linux, a named mutex and WM_COPYDATA on Windows) and its own words; what a start does with each
// outcome, and which exit status it ends with, is decided here, once for both programs.
#pragma once

#include "ExitStatus.h"

#include <string>

namespace zrv {

// What a start prints and ends with: texts in UTF-8, in the user's language.
struct CommandOutcome
{
    int exitStatus = Success;
    std::string output; // for stdout
    std::string error; // for stderr
};

// The channel a start reaches the running instance by. Its calls wait, each within its own bound, for the
// system and for the other process: a start makes them before it has a window.
class InstanceChannel
{
public:
    enum class Claim {
        Owner, // this process is the one instance now
        Taken, // another process holds the channel: hand over to it
        Silent, // the channel did not answer in time: whether an instance runs is unknown
        Unavailable, // the channel cannot be had at all: the program runs alone
    };

    // Who held the channel, as a hand-over found out.
    enum class Holder {
        Instance, // a running instance, whose answer (or that none came in time) is in the outcome
        Nobody, // nobody, or nobody any more: it ended before or while the command was handed over
        Stranger, // a program that does not take hand-overs; the outcome says so to a command meant for us
    };

    struct HandOver
    {
        Holder holder = Holder::Nobody;
        CommandOutcome outcome; // for Instance and Stranger, worded by the channel
        std::string detail; // for a stranger: what it answered
    };

    // What the rule has the user told, in the platform's own words.
    enum class Notice {
        RunningAlone, // on stderr of a start that runs outside the channel; detail says why
        StrangerHolds, // the same when a stranger holds it; detail is what it answered
        SilentChannel, // the error of a command that could not reach a running instance
        NotRunning, // the output of --status when none runs
        NothingToCancel, // the output of --cancel when none runs
    };

    virtual ~InstanceChannel() = default;
    // detail: the system's words for a claim that is Silent or Unavailable.
    virtual Claim claim(std::string& detail) = 0;
    // Hands this process's command over to whoever holds the channel now.
    virtual HandOver handOver() = 0;
    virtual std::string words(Notice notice, const std::string& detail) = 0;
};

// What a start that may open the window does.
struct StartDecision
{
    enum class Next {
        Run, // as the one instance; `notice`, when not empty, goes to stderr first (the program runs alone)
        End, // with the outcome
    };
    Next next = Next::Run;
    std::string notice;
    CommandOutcome outcome;
};

// How often a start claims again after the instance it found was gone by the time it handed over: each
// time that took an instance that ended just then, so more than a few in a row is no longer a race.
inline constexpr int MostClaims = 4;

// `arms`: the command sets a time (--at, --in). A time meant for a running instance is never armed by a
// second countdown here when that instance could not be reached.
StartDecision decideStart(InstanceChannel& channel, bool arms);

// --status and --cancel: the running instance's answer, or the answer when none runs.
CommandOutcome askRunning(InstanceChannel& channel, bool cancel);

} // namespace zrv
