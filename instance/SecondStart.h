// SPDX-License-Identifier: GPL-3.0-or-later
// A start that finds the program already running hands its command line over and ends with what the
// running one answered.
#pragma once

#include "CommandLine.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace zrv::instance {

struct Outcome
{
    int exitStatus = cli::Success;
    QString output; // for stdout
    QString error; // for stderr
};

// Acts on the running instance as the request asks. Nothing when no instance holds the name: the caller
// then starts as the first, or answers itself with answerWithoutInstance.
std::optional<Outcome> handOver(QDBusConnection bus, const cli::Request& request);

// --status and --cancel when no instance runs.
Outcome answerWithoutInstance(const cli::Request& request);

// Said on stderr when the program cannot reach the session bus and runs on its own,
QString aloneNotice(const QString& detail);
// and when --status or --cancel cannot reach it to look for a running instance.
QString noBusNotice(const QString& detail);

// --at, --cancel and --status when the session bus took no call within `seconds`: whether an instance
// runs is unknown, and nothing reached it.
Outcome silentBusOutcome(int seconds);
// Why a start runs alone then, for aloneNotice.
QString silentBusDetail(int seconds);

} // namespace zrv::instance
