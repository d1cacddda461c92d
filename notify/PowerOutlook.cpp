// SPDX-License-Identifier: GPL-3.0-or-later
#include "PowerOutlook.h"

#include "BusCall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace zrv {

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// Enough to name who is in the way; a peer with a thousand locks does not get a thousand lines.
constexpr int MaxBlockers = 3;
constexpr int MaxInhibitorsRead = 256;
constexpr int MaxFieldLength = 200;

QDBusMessage logindCall(const QString& method)
{
    return QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager, method);
}

QList<Inhibitor> readInhibitors(const QDBusMessage& reply)
{
    QList<Inhibitor> result;
    if (reply.arguments().isEmpty() || reply.signature() != QLatin1String("a(ssssuu)"))
        return result;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd() && result.size() < MaxInhibitorsRead) {
        Inhibitor lock;
        uint uid = 0;
        uint pid = 0;
        list.beginStructure();
        list >> lock.what >> lock.who >> lock.why >> lock.mode >> uid >> pid;
        list.endStructure();
        lock.who.truncate(MaxFieldLength);
        lock.why.truncate(MaxFieldLength);
        result.append(lock);
    }
    return result;
}

} // namespace

QList<Inhibitor> shutdownBlockers(const QList<Inhibitor>& inhibitors)
{
    QList<Inhibitor> result;
    for (const Inhibitor& lock : inhibitors) {
        if (result.size() == MaxBlockers)
            break;
        if (lock.mode == QLatin1String("block")
            && lock.what.split(QLatin1Char(':')).contains(QLatin1String("shutdown")))
            result.append(lock);
    }
    return result;
}

PowerCheck::PowerCheck(std::optional<QDBusConnection> systemBus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(systemBus))
{
}

void PowerCheck::setBus(const QDBusConnection& systemBus)
{
    m_bus = systemBus;
    if (std::exchange(m_waitingForBus, false))
        ask(m_round);
}

void PowerCheck::start()
{
    const quint64 round = ++m_round;
    m_outlook = {};
    m_deadline = QDeadlineTimer(CallTimeoutMs);
    if (m_bus) {
        ask(round);
        return;
    }
    m_waitingForBus = true;
    QTimer::singleShot(CallTimeoutMs, this, [this, round] {
        if (round == m_round && std::exchange(m_waitingForBus, false))
            emit finished(m_outlook);
    });
}

void PowerCheck::ask(quint64 round)
{
    m_waiting = 2;
    // A bus that came late leaves the calls only what is left of the check's time.
    const int timeoutMs = static_cast<int>(std::max<qint64>(1, m_deadline.remainingTime()));
    auto* canWatcher = new QDBusPendingCallWatcher(
        dbus::asyncCall(*m_bus, logindCall(QStringLiteral("CanPowerOff")), timeoutMs), this);
    connect(canWatcher, &QDBusPendingCallWatcher::finished, this,
        [this, round](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            if (round != m_round)
                return;
            const QDBusPendingReply<QString> reply = *watcher;
            if (reply.isValid()) {
                m_outlook.answered = true;
                m_outlook.canPowerOff = reply.value().left(MaxFieldLength);
            }
            finishIfComplete();
        });

    auto* listWatcher = new QDBusPendingCallWatcher(
        dbus::asyncCall(*m_bus, logindCall(QStringLiteral("ListInhibitors")), timeoutMs), this);
    connect(listWatcher, &QDBusPendingCallWatcher::finished, this,
        [this, round](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            if (round != m_round)
                return;
            if (!watcher->isError())
                m_outlook.blockers = shutdownBlockers(readInhibitors(watcher->reply()));
            finishIfComplete();
        });
}

void PowerCheck::finishIfComplete()
{
    if (--m_waiting == 0)
        emit finished(m_outlook);
}

} // namespace zrv
