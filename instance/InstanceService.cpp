// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstanceService.h"

#include "CommandLine.h"

#include <QDBusMessage>
#include <QDBusReply>

#include <chrono>

namespace zrv::instance {

// Serves the countdown interface on the session bus. claim exports this object, then asks the bus
// daemon for the well-known name without queueing. Each scriptable slot first checks that
// setControl supplied all five callbacks, then hands parsed arguments to them. The Before variants
// also compare the caller's deadline with this clock and answer late requests with TooLateError,
// changing nothing.
qint64 monotonicMicroseconds()
{
    // CLOCK_MONOTONIC on Linux, in libstdc++ as in libc++.
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

InstanceService::InstanceService(QObject* parent)
    : QObject(parent)
{
}

void InstanceService::setControl(CountdownControl control)
{
    // ready() needs every callback set; a control missing any one leaves all calls refused.
    m_control = std::move(control);
}

InstanceService::Claim InstanceService::claim(QDBusConnection bus, QString* detail)
{
    if (!bus.isConnected()) {
        if (detail)
            *detail = bus.lastError().message();
        return Claim::NoBus;
    }
    // Exported before the name is ours, so that a call that comes right after finds the object. Calls are
    // delivered through the event loop, so none reaches the countdown before the window is made.
    if (bus.objectRegisteredAt(QLatin1String(ObjectPath)) != this
        && !bus.registerObject(QLatin1String(ObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        // Reached when another object holds the path or registration fails; this object already
        // exported there passes through, so claim can run again on the same bus.
        if (detail)
            *detail = bus.lastError().message();
        return Claim::Failed;
    }
    // QDBusConnectionInterface::registerService would wait Qt's default 25 s on a wedged bus.
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("RequestName"));
    // Without queueing, a taken name is answered at once instead of leaving this process in line
    // for it.
    constexpr uint DoNotQueue = 4;
    request << QString::fromLatin1(ServiceName) << DoNotQueue;
    const QDBusReply<uint> reply = bus.call(request, QDBus::Block, CallTimeoutMs);
    constexpr uint PrimaryOwner = 1;
    constexpr uint AlreadyOwner = 4;
    // Any other valid answer means another process holds the name.
    if (reply.isValid() && (reply.value() == PrimaryOwner || reply.value() == AlreadyOwner))
        return Claim::Owner;
    // Unexported on every outcome but ownership, so the object does not answer under a name it
    // does not hold.
    bus.unregisterObject(QLatin1String(ObjectPath));
    if (reply.isValid())
        return Claim::Taken;
    if (detail)
        *detail = reply.error().message();
    // A bus that did not answer within CallTimeoutMs is told apart from one that refused.
    const QDBusError::ErrorType error = reply.error().type();
    return error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut
        ? Claim::Silent
        : Claim::Failed;
}

bool InstanceService::ready()
{
    if (m_control.arm && m_control.armIn && m_control.cancel && m_control.status && m_control.raise)
        return true;
    // Only reachable if a call were delivered before the window exists.
    if (calledFromDBus())
        sendErrorReply(QDBusError::Failed, QStringLiteral("zrv_shutdown is still starting"));
    return false;
}

int InstanceService::Arm(const QString& time, QString& message)
{
    if (!ready())
        return cli::Refused;
    // Unparseable text is refused with a message and never reaches the callback.
    const std::optional<QTime> at = cli::parseTimeOfDay(time);
    if (!at) {
        message = cli::invalidTimeMessage(time);
        return cli::Refused;
    }
    // The window's status and message go back unchanged, in the command line's exit-status terms.
    const ArmAnswer answer = m_control.arm(*at);
    message = answer.message;
    return answer.status;
}

int InstanceService::ArmIn(const QString& duration, QString& message)
{
    if (!ready())
        return cli::Refused;
    const std::optional<qint64> ms = cli::parseDuration(duration);
    if (!ms) {
        message = cli::invalidDurationMessage(duration);
        return cli::Refused;
    }
    const ArmAnswer answer = m_control.armIn(*ms);
    message = answer.message;
    return answer.status;
}

bool InstanceService::Cancel()
{
    return ready() && m_control.cancel();
}

QString InstanceService::Status()
{
    // Not ready: an empty string, after the error reply when the call came over D-Bus.
    return ready() ? m_control.status() : QString();
}

void InstanceService::Raise()
{
    if (ready())
        m_control.raise();
}

bool InstanceService::tooLate(qlonglong deadline)
{
    // A request exactly at its deadline still runs: deadline 1000000 and now 1000000 runs, now
    // 1000001 is late.
    if (monotonicMicroseconds() <= deadline)
        return false;
    // For a D-Bus caller this error reply is sent in place of the slot's return value.
    if (calledFromDBus())
        sendErrorReply(QLatin1String(TooLateError),
            QStringLiteral("the request arrived after its deadline; nothing was changed"));
    return true;
}

int InstanceService::ArmBefore(const QString& time, qlonglong deadline, QString& message)
{
    return tooLate(deadline) ? int(cli::Failed) : Arm(time, message);
}

int InstanceService::ArmInBefore(const QString& duration, qlonglong deadline, QString& message)
{
    return tooLate(deadline) ? int(cli::Failed) : ArmIn(duration, message);
}

bool InstanceService::CancelBefore(qlonglong deadline)
{
    // Short-circuits, so a late request never reaches Cancel.
    return !tooLate(deadline) && Cancel();
}

void InstanceService::RaiseBefore(qlonglong deadline)
{
    if (!tooLate(deadline))
        Raise();
}

} // namespace zrv::instance
