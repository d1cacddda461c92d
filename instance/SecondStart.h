// SPDX-License-Identifier: GPL-3.0-or-later
// A start that finds the program already running hands its command line over and ends with what the
// running one answered.
#pragma once

#include "CommandLine.h"

#include "InstanceService.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>

namespace zrv::instance {

struct Outcome
{
    int exitStatus = cli::Success;
    QString output; // for stdout
    QString error; // for stderr
};

// Who holds the program's name on the session bus, as a hand-over found out.
enum class Holder {
    Nobody, // the caller claims the name itself, or says that none runs
    Instance, // a running zrv_shutdown, whose answer is in the outcome
    Stranger, // a program that does not serve the interface: the outcome refuses --at, --cancel and --status
};

struct HandOver
{
    Holder holder = Holder::Nobody;
    Outcome outcome;
    QString detail; // for a stranger, the error it answered with
};

// Acts on the running instance as the request asks, waiting at most `wait` for it in all. A change it asks
// for carries a deadline a margin before that wait ends, past which the instance no longer makes it: a
// caller that gave up is never contradicted by a change made later.
HandOver handOver(QDBusConnection bus, const cli::Request& request,
    std::chrono::milliseconds wait = std::chrono::milliseconds(CallTimeoutMs));

// What --status (or with `cancel`, --cancel) says when no instance runs.
QString withoutInstanceText(bool cancel);

// Said on stderr when the program cannot reach the session bus and runs on its own,
QString aloneNotice(const QString& detail);
// and when --status or --cancel cannot reach it to look for a running instance.
QString noBusNotice(const QString& detail);
// Said on stderr when another program holds the name and this one runs on its own.
QString strangerNotice(const QString& detail);

// --at, --cancel and --status when the session bus took no call within `seconds`: whether an instance
// runs is unknown, and nothing reached it.
Outcome silentBusOutcome(int seconds);
// Why a start runs alone then, for aloneNotice.
QString silentBusDetail(int seconds);

} // namespace zrv::instance
