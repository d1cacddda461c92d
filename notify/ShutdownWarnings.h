// SPDX-License-Identifier: GPL-3.0-or-later
// The warnings before an armed power-off as desktop notifications: the core decides when (five minutes and
// one minute before the target) and what the system said at the last minute; this shows them and hands
// the user's "推迟10分钟" and "取消关机" back to it.
#pragma once

#include "DesktopNotifier.h"
#include "Services.h"

#include <QObject>

namespace zrv {

class ShutdownWarnings : public QObject, public WarningService
{
    Q_OBJECT
public:
    explicit ShutdownWarnings(const QDBusConnection& sessionBus, QObject* parent = nullptr);

    void setActions(Actions actions) override;
    void show(const Content& content) override;
    void close() override;

    const DesktopNotifier& notifier() const { return m_notifier; }

signals:
    // A warning went out to the server (or was tried); for the window's tests.
    void warningSent(zrv::WarningSchedule::Warning stage);

private:
    DesktopNotifier m_notifier;
    Actions m_actions;
};

// The core's account of the last-minute check, in the words' types.
PowerOutlook powerOutlookOf(const Outlook& outlook);

} // namespace zrv
