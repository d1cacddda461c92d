// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the desktop from suspending an idle machine while a power-off is armed: through the desktop
// portal where one answers, else with a logind "idle" lock. The user's own suspend is never blocked.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace zrv {

class IdleInhibitor : public QObject
{
    Q_OBJECT
public:
    enum class State { Released, Acquiring, HeldByPortal, HeldByLogind, Unavailable };
    Q_ENUM(State)

    static constexpr int DefaultTimeoutMs = 5000;

    explicit IdleInhibitor(QObject* parent = nullptr);
    IdleInhibitor(
        const QDBusConnection& sessionBus, const QDBusConnection& systemBus, QObject* parent = nullptr);
    ~IdleInhibitor() override;

    // Asks for the lock (asynchronously); nothing when it is held or on its way.
    void acquire();
    // Gives the lock back, exactly once; a lock still on its way is given back when it arrives.
    void release();

    State state() const { return m_state; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

signals:
    void stateChanged(zrv::IdleInhibitor::State state);

private:
    void askPortal(quint64 round);
    void askLogind(quint64 round);
    void setState(State state);

    QDBusConnection m_session;
    QDBusConnection m_system;
    int m_timeoutMs = DefaultTimeoutMs;
    State m_state = State::Released;
    quint64 m_round = 0; // each acquire() is a round; a release() ends it
    QDBusObjectPath m_portalHandle;
    QDBusUnixFileDescriptor m_logindLock;
};

} // namespace zrv
