// SPDX-License-Identifier: GPL-3.0-or-later
// The freedesktop notification call, built in one place: every notification of the program names its icon
// and its desktop entry alike, so that the server can show the icon and find the launcher.
#pragma once

#include "AppId.h"

#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zrv::notifications {

inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");
inline const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
inline QDBusMessage notifyCall(const QString& appName, uint replacesId, const QString& summary,
    const QString& body = {}, const QStringList& actions = {}, QVariantMap hints = {}, int expireTimeout = 0)
{
    hints.insert(QStringLiteral("desktop-entry"), QString(AppId));
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call.setArguments({ appName, replacesId, QString(AppId), summary, body, actions, hints, expireTimeout });
    return call;
}

} // namespace zrv::notifications
