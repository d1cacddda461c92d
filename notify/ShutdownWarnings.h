// SPDX-License-Identifier: GPL-3.0-or-later
// The warnings before an armed power-off, driven by the window's tick: five minutes before, a
// notification; one minute before, logind is asked whether the power-off can happen and a critical
// notification says so. The window only arms, disarms and ticks, and acts on the signals.
#pragma once

#include "DesktopNotifier.h"
#include "PowerOutlook.h"
#include "WarningSchedule.h"

#include <QObject>

namespace zrv {

class ShutdownWarnings : public QObject
{
    Q_OBJECT
public:
    // Without a system bus (std::nullopt) it comes later through setSystemBus(); a last-minute check
    // asked before that waits for it a little (see PowerCheck).
    ShutdownWarnings(const QDBusConnection& sessionBus, std::optional<QDBusConnection> systemBus,
        QObject* parent = nullptr);

    void setSystemBus(const QDBusConnection& systemBus);

    // At Start and after a postpone: the warnings come again before the (new) target.
    void arm(std::int64_t nowMs, std::int64_t targetMs, const QString& targetText);
    // Stop, cancel, the request: no more warnings, and the one on screen goes away.
    void disarm();
    // Once a second while armed, with the tick's reading of the clock.
    void tick(std::int64_t nowMs);

    const DesktopNotifier& notifier() const { return m_notifier; }
    // What logind said at the last minute (empty before): who was in the way, should the request fail.
    const PowerOutlook& lastOutlook() const { return m_lastOutlook; }

signals:
    void postponeRequested();
    void cancelRequested();
    // The last minute has come and no notification server took the warning: the window must show itself.
    void attentionNeeded();
    // A warning went out to the server (or was tried); for the window's tests.
    void warningSent(zrv::WarningSchedule::Warning stage);

private:
    void send(WarningSchedule::Warning stage, const PowerOutlook& outlook);

    WarningSchedule m_schedule;
    DesktopNotifier m_notifier;
    PowerCheck m_check;
    QString m_targetText;
    PowerOutlook m_lastOutlook;
    WarningSchedule::Warning m_lastStage = WarningSchedule::Warning::None; // the last one due
    WarningSchedule::Warning m_sentStage = WarningSchedule::Warning::None; // the last one shown
    quint64 m_round = 0; // each arm() and disarm() starts a new one
    quint64 m_checkRound = 0; // the round that asked logind last
};

} // namespace zrv
