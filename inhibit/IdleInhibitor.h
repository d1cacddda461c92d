// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the desktop from suspending an idle machine while a power-off is armed: through the desktop
// portal where one answers, else with a logind "idle" lock. The user's own suspend is never blocked.
#pragma once

#include "Services.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <optional>

namespace zrv {

class IdleInhibitor : public QObject, public SleepInhibitor
{
    Q_OBJECT
public:
    enum class State { Released, Acquiring, HeldByPortal, HeldByLogind, Unavailable };
    Q_ENUM(State)

    static constexpr int DefaultTimeoutMs = 5000;

    // Without a system bus (std::nullopt) it comes later through setSystemBus(); a logind lock asked for
    // before that is asked when the bus comes, and is unavailable if it does not come within the timeout.
    IdleInhibitor(const QDBusConnection& sessionBus, std::optional<QDBusConnection> systemBus,
        QObject* parent = nullptr);
    ~IdleInhibitor() override;

    void setSystemBus(const QDBusConnection& systemBus);

    // Asks for the lock (asynchronously); nothing when it is held or on its way.
    void acquire() override;
    // Gives the lock back, exactly once; a lock still on its way is given back when it arrives.
    void release() override;

    State state() const { return m_state; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

signals:
    void stateChanged(zrv::IdleInhibitor::State state);

private:
    void askPortal(quint64 round);
    void askLogind(quint64 round);
    void setState(State state);

    QDBusConnection m_session;
    std::optional<QDBusConnection> m_system;
    std::optional<quint64> m_roundWaitingForBus; // the round whose logind lock waits for the system bus
    int m_timeoutMs = DefaultTimeoutMs;
    State m_state = State::Released;
    quint64 m_round = 0; // each acquire() is a round; a release() ends it
    QDBusObjectPath m_portalHandle;
    QDBusUnixFileDescriptor m_logindLock;
};

} // namespace zrv
