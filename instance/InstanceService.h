// SPDX-License-Identifier: GPL-3.0-or-later
// The running program's interface on the session bus, under its well-known name: a second start, or a
// script, arms, cancels, asks and raises through it.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QTime>

#include <functional>

namespace zrv::instance {

inline constexpr const char* ServiceName = "com.zorvat.zrv_shutdown";
inline constexpr const char* ObjectPath = "/com/zorvat/zrv_shutdown";
inline constexpr const char* InterfaceName = "com.zorvat.zrv_shutdown.Countdown";

// How long one process waits for the bus or for the other instance: long enough for a busy window
// thread, short enough that a wedged first instance does not hang a script.
inline constexpr int CallTimeoutMs = 5000;

// The answer to a request that arrived after its deadline: nothing was done.
inline constexpr const char* TooLateError = "com.zorvat.zrv_shutdown.Error.TooLate";

// Deadlines of requests are read on CLOCK_MONOTONIC, in microseconds (as GLib's g_get_monotonic_time()
// gives them): a clock that every process on the machine reads alike, that no one can set, and by which
// libdbus measures how long a caller waits.
qint64 monotonicMicroseconds();

struct ArmAnswer
{
    int status = 0; // 0 armed, 2 refused (as the command line's exit status)
    QString message; // in the user's language
};

// What the service asks of whoever owns the countdown (the window).
struct CountdownControl
{
    std::function<ArmAnswer(QTime)> arm;
    std::function<ArmAnswer(qint64)> armIn; // ms from now
    std::function<bool()> cancel; // true when a countdown was stopped
    std::function<QString()> status;
    std::function<void()> raise;
};

class InstanceService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zorvat.zrv_shutdown.Countdown")
public:
    explicit InstanceService(QObject* parent = nullptr);

    void setControl(CountdownControl control);

    enum class Claim {
        Owner, // this process is the one instance
        Taken, // another instance runs
        NoBus,
        Silent, // the bus did not answer in time
        Failed, // the bus refused: run alone
    };
    // Exports the interface and asks for the well-known name, without queueing for it: a second start
    // that found the name taken hands over and exits.
    Claim claim(QDBusConnection bus, QString* detail = nullptr);

public Q_SLOTS:
    Q_SCRIPTABLE int Arm(const QString& time, QString& message);
    // duration as --in takes it ("90", "1h30m").
    Q_SCRIPTABLE int ArmIn(const QString& duration, QString& message);
    Q_SCRIPTABLE bool Cancel();
    Q_SCRIPTABLE QString Status();
    Q_SCRIPTABLE void Raise();
    // The same, done only if they arrive by `deadline` (see monotonicMicroseconds); later ones are
    // answered with TooLateError and change nothing. A caller that stops waiting at some moment sends a
    // deadline before it.
    Q_SCRIPTABLE int ArmBefore(const QString& time, qlonglong deadline, QString& message);
    Q_SCRIPTABLE int ArmInBefore(const QString& duration, qlonglong deadline, QString& message);
    Q_SCRIPTABLE bool CancelBefore(qlonglong deadline);
    Q_SCRIPTABLE void RaiseBefore(qlonglong deadline);

private:
    bool ready();
    bool tooLate(qlonglong deadline);

    CountdownControl m_control;
};

} // namespace zrv::instance
