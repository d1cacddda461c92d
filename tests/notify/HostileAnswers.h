// SPDX-License-Identifier: GPL-3.0-or-later
// Peers that answer with far more than any real one sends (python3-dbusmock, on the private buses of
// tests/support/private-system-bus.sh), and what the window thread goes through meanwhile: for the tests and
// for scripts/benchmark.sh.
#pragma once

#include "DesktopNotifier.h"
#include "MockLogind.h"
#include "PowerOutlook.h"
#include "SessionMock.h"
#include "StallWatchdog.h"

#include <QSignalSpy>
#include <QTest>

namespace zrv::test {

struct HostileAnswer
{
    enum Peer { Logind, Notifications } peer; // the last-minute check, or a warning
    const char* name;
    QString method;
    QString inSignature;
    QString outSignature;
    QString code; // python, run by the mock
    int blockers = 0; // Logind: the blockers to be found
    bool shown = false; // Notifications: shown, or reported unavailable
};

inline QList<HostileAnswer> hostileAnswers()
{
    const QString lock = QStringLiteral("(%1, %2, %3, %4, dbus.UInt32(0), dbus.UInt32(0))");
    const QString mebibyte = QStringLiteral("'x' * (1 << 20)");
    return {
        { HostileAnswer::Logind, "ListInhibitors: three locks, each 1 MiB of what",
            QStringLiteral("ListInhibitors"), {}, QStringLiteral("a(ssssuu)"),
            "ret = [" + lock.arg("'shutdown:' + 'a:' * (1 << 19)", "'Backup'", "'saving'", "'block'")
                + "] * 3",
            3 },
        { HostileAnswer::Logind, "ListInhibitors: 1 MiB names and reasons", QStringLiteral("ListInhibitors"),
            {}, QStringLiteral("a(ssssuu)"),
            "ret = [" + lock.arg("'shutdown'", mebibyte, mebibyte, "'block'") + "] * 3", 3 },
        { HostileAnswer::Logind, "CanPowerOff: a 10 MB answer", QStringLiteral("CanPowerOff"), {},
            QStringLiteral("s"), QStringLiteral("ret = 'no' * 5_000_000") },
        { HostileAnswer::Notifications, "GetCapabilities: a million capabilities, 10 MB",
            QStringLiteral("GetCapabilities"), {}, QStringLiteral("as"),
            QStringLiteral("ret = ['body', 'actions'] + ['x-%07d' % i for i in range(1_000_000)]"), 0, true },
        { HostileAnswer::Notifications, "GetCapabilities: one capability of 10 MB",
            QStringLiteral("GetCapabilities"), {}, QStringLiteral("as"),
            QStringLiteral("ret = ['actions', 'x' * 10_000_000]"), 0, true },
        { HostileAnswer::Notifications, "Notify: an error of 10 MB", QStringLiteral("Notify"),
            QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
            QStringLiteral(
                "raise dbus.exceptions.DBusException('x' * 10_000_000, name='org.example.Error.Flood')") },
    };
}

// What came of it, and the longest the window thread (this one) was kept from its events meanwhile.
struct HostileOutcome
{
    QString failure; // the set-up failed, or no answer came in time
    qint64 stallMs = 0;
    PowerOutlook outlook; // Logind
    bool shown = false; // Notifications
    QString unavailable;
    QStringList capabilities;
    bool hasActions = false;
};

inline HostileOutcome meet(const HostileAnswer& answer)
{
    HostileOutcome outcome;
    StallWatchdog watchdog;
    // After the answer, a moment for whatever is still to be freed.
    const auto settle = [&] {
        QTest::qWait(200);
        outcome.stallMs = watchdog.longestMs();
    };
    if (answer.peer == HostileAnswer::Logind) {
        MockService logind(MockService::logind());
        if (!logind.start()
            || !logind.addMethod(answer.method, answer.inSignature, answer.outSignature, answer.code)) {
            outcome.failure = QStringLiteral("the mock logind did not start");
            return outcome;
        }
        PowerCheck check(QDBusConnection::systemBus());
        QSignalSpy finished(&check, &PowerCheck::finished);
        watchdog.start();
        check.start();
        if (!finished.wait(PowerCheck::CallTimeoutMs + 5000)) {
            outcome.failure = QStringLiteral("the check did not finish");
            return outcome;
        }
        settle();
        outcome.outlook = finished.at(0).at(0).value<PowerOutlook>();
        return outcome;
    }
    SessionMock server(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("notification_daemon"),
        QStringLiteral("{\"capabilities\": \"body actions\"}"));
    if (!server.start()
        || server
                .mockCall(QStringLiteral("AddMethod"),
                    { QStringLiteral("org.freedesktop.Notifications"), answer.method, answer.inSignature,
                        answer.outSignature, answer.code })
                .type()
            != QDBusMessage::ReplyMessage) {
        outcome.failure = QStringLiteral("the mock notification server did not start");
        return outcome;
    }
    DesktopNotifier notifier;
    QSignalSpy shown(&notifier, &DesktopNotifier::shown);
    QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
    watchdog.start();
    notifier.show({ WarningSchedule::Warning::OneMinute, QStringLiteral("23:30:00"), {} });
    if (!(answer.shown ? shown : unavailable).wait(DesktopNotifier::CallTimeoutMs + 5000)) {
        outcome.failure = QStringLiteral("the warning was neither shown nor reported unavailable");
        return outcome;
    }
    settle();
    outcome.shown = !shown.isEmpty();
    outcome.unavailable = unavailable.isEmpty() ? QString() : unavailable.at(0).at(0).toString();
    outcome.capabilities = notifier.capabilities();
    outcome.hasActions = notifier.hasActions();
    return outcome;
}

} // namespace zrv::test
