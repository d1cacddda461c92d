// SPDX-License-Identifier: GPL-3.0-or-later
#include "IdleInhibitor.h"

#include "Logind.h"

#include "ReplyReader.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QTimer>
#include <QVariantMap>

#include <utility>

namespace zrv {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Suspend only. The portal's "idle" flag (8) would also keep the session from ever counting as idle,
// so the screen would neither blank nor lock all night; suspending on idle is what the suspend flag
// stops (GNOME's and KDE's power managers both honour it).
constexpr uint PortalSuspendFlag = 4;

// A request path is the portal's prefix, our bus name and a token: far shorter than this. One longer is
// no answer: cut short, it would name another object.
constexpr qsizetype MaxHandleLength = 1024;

QString reason()
{
    return QCoreApplication::translate("IdleInhibitor", "已设定定时关机，在关机前保持本机不进入睡眠");
}

QDBusMessage closeRequest(const QString& handle)
{
    return QDBusMessage::createMethodCall(
        PortalService, handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
}

std::optional<QString> readPortalHandle(const QDBusMessage& reply)
{
    if (!dbus::failureText(reply, QLatin1StringView("o")).isEmpty())
        return std::nullopt;
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (path.size() > MaxHandleLength)
        return std::nullopt;
    return path;
}

QDBusUnixFileDescriptor readLogindLock(const QDBusMessage& reply)
{
    if (!dbus::failureText(reply, QLatin1StringView("h")).isEmpty())
        return {};
    return qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
}

} // namespace

IdleInhibitor::IdleInhibitor(
    const QDBusConnection& sessionBus, std::optional<QDBusConnection> systemBus, QObject* parent)
    : QObject(parent)
    , m_session(sessionBus)
    , m_system(std::move(systemBus))
{
}

void IdleInhibitor::setSystemBus(const QDBusConnection& systemBus)
{
    m_system = systemBus;
    const std::optional<quint64> waiting = std::exchange(m_roundWaitingForBus, std::nullopt);
    if (waiting && *waiting == m_round)
        askLogind(m_round);
}

IdleInhibitor::~IdleInhibitor()
{
    release();
}

void IdleInhibitor::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void IdleInhibitor::acquire()
{
    if (m_state == State::Acquiring || m_state == State::HeldByPortal || m_state == State::HeldByLogind)
        return;
    const quint64 round = ++m_round;
    setState(State::Acquiring);
    askPortal(round);
}

void IdleInhibitor::askPortal(quint64 round)
{
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath,
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    call << QString() << PortalSuspendFlag << QVariantMap { { QStringLiteral("reason"), reason() } };
    dbus::callAndRead(m_session, call, m_timeoutMs, this, readPortalHandle,
        [this, round](const std::optional<QString>& handle) {
            if (!handle) {
                if (round == m_round)
                    askLogind(round);
                return;
            }
            if (round != m_round) {
                // Released while the portal was answering: hand it straight back. A call that wants no
                // answer, so that nothing comes back to read.
                m_session.send(closeRequest(*handle));
                return;
            }
            m_portalHandle = QDBusObjectPath(*handle);
            setState(State::HeldByPortal);
        });
}

void IdleInhibitor::askLogind(quint64 round)
{
    if (!m_system) {
        m_roundWaitingForBus = round;
        QTimer::singleShot(m_timeoutMs, this, [this, round] {
            if (m_roundWaitingForBus == round && round == m_round) {
                m_roundWaitingForBus.reset();
                setState(State::Unavailable);
            }
        });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(logind::Service),
        QLatin1String(logind::Path), QLatin1String(logind::Manager),
        QStringLiteral("Inhibit"));
    // "idle" only: a "sleep" lock would also refuse the user's own suspend.
    call << QStringLiteral("idle") << QStringLiteral("Zorvat定时关机") << reason() << QStringLiteral("block");
    dbus::callAndRead(*m_system, call, m_timeoutMs, this, readLogindLock,
        [this, round](const QDBusUnixFileDescriptor& lock) {
            // A late lock is dropped with the last copy of its descriptor, when this returns.
            if (round != m_round)
                return;
            if (!lock.isValid()) {
                setState(State::Unavailable);
                return;
            }
            m_logindLock = lock;
            setState(State::HeldByLogind);
        });
}

void IdleInhibitor::release()
{
    ++m_round;
    if (m_state == State::HeldByPortal) {
        m_session.send(closeRequest(m_portalHandle.path()));
        m_portalHandle = {};
    }
    // The lock lives as long as its descriptor; this was the only copy.
    m_logindLock = QDBusUnixFileDescriptor();
    setState(State::Released);
}

} // namespace zrv
