// SPDX-License-Identifier: GPL-3.0-or-later
#include "IdleInhibitor.h"

#include "BusCall.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

QString reason()
{
    return QCoreApplication::translate("IdleInhibitor", "已设定定时关机，在关机前保持本机不进入睡眠");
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
    auto* watcher = new QDBusPendingCallWatcher(dbus::asyncCall(m_session, call, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, round](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!reply.isValid()) {
            if (round == m_round)
                askLogind(round);
            return;
        }
        if (round != m_round) {
            // Released while the portal was answering: hand it straight back.
            QDBusMessage close = QDBusMessage::createMethodCall(PortalService, reply.value().path(),
                QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
            m_session.asyncCall(close, m_timeoutMs);
            return;
        }
        m_portalHandle = reply.value();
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
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Inhibit"));
    // "idle" only: a "sleep" lock would also refuse the user's own suspend.
    call << QStringLiteral("idle") << QStringLiteral("Zorvat定时关机") << reason() << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(dbus::asyncCall(*m_system, call, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, round](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // A late descriptor is closed with the reply when it goes out of scope.
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (round != m_round)
            return;
        if (!reply.isValid() || !reply.value().isValid()) {
            setState(State::Unavailable);
            return;
        }
        m_logindLock = reply.value();
        setState(State::HeldByLogind);
    });
}

void IdleInhibitor::release()
{
    ++m_round;
    if (m_state == State::HeldByPortal) {
        QDBusMessage close = QDBusMessage::createMethodCall(PortalService, m_portalHandle.path(),
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
        m_session.asyncCall(close, m_timeoutMs);
        m_portalHandle = {};
    }
    // The lock lives as long as its descriptor; this was the only copy.
    m_logindLock = QDBusUnixFileDescriptor();
    setState(State::Released);
}

} // namespace zrv
