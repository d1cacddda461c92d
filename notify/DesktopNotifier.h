// SPDX-License-Identifier: GPL-3.0-or-later
// The warnings before the power-off as desktop notifications (org.freedesktop.Notifications on the
// session bus), with "推迟10分钟" and "取消关机" where the server shows actions.
#pragma once

#include "WarningText.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

namespace zrv {

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // A notification server answers at once or not at all; the window must not wait on it.
    static constexpr int CallTimeoutMs = 5000;
    static inline const QString PostponeAction = QStringLiteral("postpone");
    static inline const QString CancelAction = QStringLiteral("cancel");

    explicit DesktopNotifier(QObject* parent = nullptr);
    DesktopNotifier(const QDBusConnection& sessionBus, QObject* parent = nullptr);

    // Asks the server what it can show, then shows the warning; the last-minute warning is critical and
    // takes the place of the five-minute one. No server: unavailable() instead.
    void show(const WarningContent& content);
    // Takes the warning off the screen (after a postpone or a cancel); one still on its way is closed
    // as soon as its id is known. No warning shown before postpones after this.
    void close();

    // From the last answer to GetCapabilities (its first few, each cut short).
    bool hasActions() const { return m_capabilities.contains(QLatin1String("actions")); }
    const QStringList& capabilities() const { return m_capabilities; }
    // The id of the warning on screen, 0 when none.
    uint currentId() const { return m_id; }

signals:
    // At most once for each warning shown, however often the server repeats the press.
    void postponeRequested();
    void cancelRequested();
    // No notification server answered: the window has to get the user's attention itself.
    void unavailable(const QString& reason);
    // The server took the warning; tests and the window's log.
    void shown(uint id);

private:
    void sendNotify(const WarningContent& content, quint64 round);
    void onAction(uint id, bool postpone);
    void closeId(uint id);

    QDBusConnection m_bus;
    QStringList m_capabilities;
    quint64 m_round = 0; // a close() or a newer show() makes answers to older calls void
    uint m_id = 0;
    // Every warning of ours the server took, by id: whether its "推迟10分钟" is still to be had.
    QHash<uint, bool> m_ours;
};

} // namespace zrv
