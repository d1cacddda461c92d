// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line asks for. Parsing needs no application object; the texts are translated when
// they are made, so make them once the translators are installed.
#pragma once

#include "ExitStatus.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace zrv::cli {

using enum zrv::ExitStatus;

struct Request
{
    enum class Command {
        Start, // open the window (or raise the running one), arming it when `at` is set
        Cancel,
        Status,
        Help,
        Version,
        UsageError,
    };

    Command command = Command::Start;
    std::optional<QTime> at;
    // --in: the duration from now, in ms, and as it was written (handed over to a running instance).
    std::optional<qint64> inMs;
    QString in;
    bool hide = false;
    bool dryRun = false;
    QString error; // for UsageError, in the user's language

    bool arms() const { return at.has_value() || inMs.has_value(); }
};

// arguments includes the program name, as QCoreApplication::arguments() does.
Request parse(const QStringList& arguments);

// "HH:MM" or "HH:MM:SS" on a 24-hour clock; nothing for anything else.
std::optional<QTime> parseTimeOfDay(const QString& text);
// A duration from now: minutes ("90"), or hours and minutes ("2h", "45m", "1h30m"); more than zero and at
// most 24 hours. In ms; nothing for anything else.
std::optional<qint64> parseDuration(const QString& text);
QString invalidDurationMessage(const QString& text);
// What the user is told when parseTimeOfDay gave nothing.
QString invalidTimeMessage(const QString& text);

// The same text as --help prints, for the name the program was started as.
QString helpText(const QString& programName);
// "zrv_shutdown 1.52"
QString versionText();

} // namespace zrv::cli
