// SPDX-License-Identifier: GPL-3.0-or-later
#include "PowerOutlook.h"

#include "Logind.h"
#include "ReplyReader.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QStringTokenizer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace zrv {

namespace {

// Enough to name who is in the way; a peer with a thousand locks does not get a thousand lines.
constexpr int MaxBlockers = 3;
constexpr int MaxInhibitorsRead = 256;
constexpr int MaxFieldLength = 200;
// logind's longest list of what a lock holds, every kind at once, is about a hundred characters; its
// modes are single words.
constexpr int MaxWhatLength = 256;
constexpr int MaxModeLength = 32;

QDBusMessage logindCall(const QString& method)
{
    return QDBusMessage::createMethodCall(
        QLatin1String(logind::Service), QLatin1String(logind::Path), QLatin1String(logind::Manager), method);
}

// On the reading thread. Qt reads a string of a structure only whole, so each field is cut the moment it
// is read, before anything looks into it.
QList<Inhibitor> readInhibitors(const QDBusMessage& reply)
{
    QList<Inhibitor> result;
    if (!dbus::failureText(reply, QLatin1StringView("a(ssssuu)")).isEmpty())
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
        lock.what = lock.what.left(MaxWhatLength);
        lock.who = lock.who.left(MaxFieldLength);
        lock.why = lock.why.left(MaxFieldLength);
        lock.mode = lock.mode.left(MaxModeLength);
        result.append(lock);
    }
    return result;
}

std::optional<QString> readCanPowerOff(const QDBusMessage& reply)
{
    if (!dbus::failureText(reply, QLatin1StringView("s")).isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toString().left(MaxFieldLength);
}

bool locksShutdown(QStringView what)
{
    for (const QStringView kind : qTokenize(what, u':')) {
        if (kind == u"shutdown")
            return true;
    }
    return false;
}

} // namespace

QList<Inhibitor> shutdownBlockers(const QList<Inhibitor>& inhibitors)
{
    QList<Inhibitor> result;
    for (const Inhibitor& lock : inhibitors) {
        if (result.size() == MaxBlockers)
            break;
        if (lock.mode == QLatin1String("block") && locksShutdown(lock.what))
            result.append(lock);
    }
    return result;
}

PowerCheck::PowerCheck(std::optional<QDBusConnection> systemBus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(systemBus))
{
    connect(this, &PowerCheck::finished, this, [this](const PowerOutlook& outlook) {
        const auto done = std::exchange(m_done, nullptr);
        if (!done)
            return;
        Outlook answer;
        answer.answered = outlook.answered;
        answer.canPowerOff = outlook.canPowerOff.toStdString();
        for (const Inhibitor& lock : outlook.blockers)
            answer.blockers.push_back({ lock.what.toStdString(), lock.who.toStdString(),
                lock.why.toStdString(), lock.mode.toStdString() });
        done(answer);
    });
}

void PowerCheck::setBus(const QDBusConnection& systemBus)
{
    m_bus = systemBus;
    if (std::exchange(m_waitingForBus, false))
        ask(m_round);
}

void PowerCheck::start()
{
    m_done = nullptr;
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

void PowerCheck::check(std::function<void(const Outlook&)> done)
{
    start();
    m_done = std::move(done);
}

void PowerCheck::ask(quint64 round)
{
    m_waiting = 2;
    // A bus that came late leaves the calls only what is left of the check's time.
    const int timeoutMs = static_cast<int>(std::max<qint64>(1, m_deadline.remainingTime()));
    dbus::callAndRead(*m_bus, logindCall(QStringLiteral("CanPowerOff")), timeoutMs, this, readCanPowerOff,
        [this, round](const std::optional<QString>& answer) {
            if (round != m_round)
                return;
            if (answer) {
                m_outlook.answered = true;
                m_outlook.canPowerOff = *answer;
            }
            finishIfComplete();
        });
    // Read down to the few blockers on the reading thread: the list and its fields are the peer's to size.
    dbus::callAndRead(
        *m_bus, logindCall(QStringLiteral("ListInhibitors")), timeoutMs, this,
        [](const QDBusMessage& reply) { return shutdownBlockers(readInhibitors(reply)); },
        [this, round](const QList<Inhibitor>& blockers) {
            if (round != m_round)
                return;
            m_outlook.blockers = blockers;
            finishIfComplete();
        });
}

void PowerCheck::finishIfComplete()
{
    if (--m_waiting == 0)
        emit finished(m_outlook);
}

} // namespace zrv
