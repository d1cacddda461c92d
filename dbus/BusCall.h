// SPDX-License-Identifier: GPL-3.0-or-later
// An asynchronous D-Bus call that always ends.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>

namespace zrv::dbus {

// As QDBusConnection::asyncCall, except on a connection that is not connected (no bus on this machine, or
// the bus not yet at hand): Qt then gives a call that never finishes, and a watcher on it waits forever.
// This one has failed already, and a watcher on it reports the error from the event loop.
inline QDBusPendingCall asyncCall(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs)
{
    if (!bus.isConnected())
        return QDBusPendingCall::fromError(
            QDBusError(QDBusError::Disconnected, QStringLiteral("not connected to the bus")));
    return bus.asyncCall(message, timeoutMs);
}

} // namespace zrv::dbus
