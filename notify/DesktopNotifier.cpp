// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifier.h"

#include "BusCall.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace zrv {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// Capabilities are short words; a server that sends megabytes of them gets the first few read.
constexpr qsizetype MaxCapabilities = 64;

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent)
    , m_bus(sessionBus)
{
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
}

QDBusPendingCallWatcher* DesktopNotifier::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    message.setArguments(arguments);
    return new QDBusPendingCallWatcher(dbus::asyncCall(m_bus, message, CallTimeoutMs), this);
}

void DesktopNotifier::show(const WarningContent& content)
{
    const quint64 round = ++m_round;
    // Asked before every warning: the server may have come, gone or changed since the last one.
    QDBusPendingCallWatcher* watcher = call(QStringLiteral("GetCapabilities"), {});
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, content, round](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (round != m_round)
                return;
            const QDBusPendingReply<QStringList> reply = *w;
            if (!reply.isValid()) {
                emit unavailable(reply.error().name() + QLatin1String(": ") + reply.error().message());
                return;
            }
            m_capabilities = reply.value().mid(0, MaxCapabilities);
            sendNotify(content, round);
        });
}

void DesktopNotifier::sendNotify(const WarningContent& content, quint64 round)
{
    const bool lastMinute = content.stage == WarningSchedule::Warning::OneMinute;
    QString body = warningBody(content, hasActions());
    // Names of other programs end up in the text; where the server reads markup they must stay text.
    if (m_capabilities.contains(QLatin1String("body-markup")))
        body = body.toHtmlEscaped();
    QStringList actions;
    if (hasActions())
        actions << PostponeAction << postponeActionText() << CancelAction << cancelActionText();
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(lastMinute ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zrv_shutdown"));
    QDBusPendingCallWatcher* watcher = call(QStringLiteral("Notify"),
        { warningTitle(), m_id, QStringLiteral("zrv_shutdown"), warningTitle(), body, actions, hints, -1 });
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, round](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isValid()) {
            if (round == m_round)
                emit unavailable(reply.error().name() + QLatin1String(": ") + reply.error().message());
            return;
        }
        const uint id = reply.value();
        m_ourIds.insert(id);
        if (round != m_round) {
            // Cancelled or postponed while the server was still answering.
            closeId(id);
            return;
        }
        m_id = id;
        emit shown(id);
    });
}

void DesktopNotifier::close()
{
    ++m_round;
    if (m_id != 0)
        closeId(m_id);
    m_id = 0;
}

void DesktopNotifier::closeId(uint id)
{
    QDBusPendingCallWatcher* watcher = call(QStringLiteral("CloseNotification"), { id });
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& actionKey)
{
    // The signal goes to every client of the server; only our own warnings concern us.
    if (!m_ourIds.contains(id))
        return;
    if (actionKey == PostponeAction)
        emit postponeRequested();
    else if (actionKey == CancelAction)
        emit cancelRequested();
}

void DesktopNotifier::onNotificationClosed(uint id, uint /*reason*/)
{
    if (id == m_id)
        m_id = 0;
}

} // namespace zrv
