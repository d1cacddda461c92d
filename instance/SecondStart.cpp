// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecondStart.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <algorithm>
#include <optional>

namespace zrv::instance {

namespace {

// The calls of one hand-over, which share one wait. They go to the instance that held the name when the
// hand-over began, by its unique name: if that one ends meanwhile, the bus says so rather than passing a
// call on to whoever holds the name next.
class Exchange
{
public:
    Exchange(QDBusConnection& bus, std::chrono::milliseconds wait)
        : m_bus(bus)
        , m_budget(wait.count())
    {
    }

    void setDestination(const QString& destination) { m_destination = destination; }

    QDBusMessage call(const QString& method, const QVariantList& arguments) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            m_destination, QLatin1String(ObjectPath), QLatin1String(InterfaceName), method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, int(std::max<qint64>(m_budget.remainingTime(), 1)));
    }

    // Who holds the program's name now: its unique name; empty when nobody does; nothing when the bus
    // did not say within `limit`.
    std::optional<QString> owner(std::chrono::milliseconds limit) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("GetNameOwner"));
        message << QLatin1String(ServiceName);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, int(limit.count()));
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("s"))
            return reply.arguments().constFirst().toString();
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return QString();
        return std::nullopt;
    }

private:
    QDBusConnection& m_bus;
    QDeadlineTimer m_budget;
    QString m_destination = QLatin1String(ServiceName);
};

// After a call that got no answer, the bus is asked again who holds the name, within this. It answers at
// once unless it is wedged.
constexpr std::chrono::milliseconds OwnerCheckLimit { 1000 };

bool notRunning(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QDBusError error(reply);
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

bool noAnswer(const QDBusError& error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout
        || error.type() == QDBusError::TimedOut;
}

// How a program that holds the name without serving the interface answers.
bool notOurs(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QDBusError::ErrorType error = QDBusError(reply).type();
    return error == QDBusError::UnknownMethod || error == QDBusError::UnknownObject
        || error == QDBusError::UnknownInterface;
}

// Anything but a proper reply from the running instance. A request with a deadline that got no answer in
// time was not carried out, and will not be: the user is told so.
std::optional<Outcome> failure(
    const QDBusMessage& reply, const QString& signature, bool withDeadline, std::chrono::milliseconds wait)
{
    Outcome outcome;
    outcome.exitStatus = cli::Failed;
    const int seconds = int(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(reply);
        const bool late = noAnswer(error) || error.name() == QLatin1String(TooLateError);
        if (late && withDeadline)
            outcome.error = QCoreApplication::translate(
                "Instance", "正在运行的 zrv_shutdown 在 %1 秒内没有回应；什么也没有改变。")
                                .arg(seconds);
        else if (late)
            outcome.error
                = QCoreApplication::translate("Instance", "正在运行的 zrv_shutdown 在 %1 秒内没有回应。")
                      .arg(seconds);
        else
            outcome.error = QCoreApplication::translate("Instance", "无法与正在运行的 zrv_shutdown 通信：%1")
                                .arg(error.name() + QStringLiteral(": ") + error.message());
        outcome.error += QLatin1Char('\n');
        return outcome;
    }
    if (reply.signature() == signature)
        return std::nullopt;
    outcome.error = QCoreApplication::translate("Instance", "无法与正在运行的 zrv_shutdown 通信：%1")
                        .arg(QStringLiteral("unexpected reply signature \"%1\"").arg(reply.signature()));
    outcome.error += QLatin1Char('\n');
    return outcome;
}

HandOver stranger(const QDBusMessage& reply)
{
    HandOver found;
    found.holder = Holder::Stranger;
    found.detail = reply.errorName();
    found.outcome.exitStatus = cli::Failed;
    found.outcome.error = QCoreApplication::translate("Instance",
        "会话总线上的名称 com.zorvat.zrv_shutdown 被另一个程序占用，它不是 zrv_shutdown（%1）。\n")
                              .arg(found.detail);
    return found;
}

} // namespace

HandOver handOver(QDBusConnection bus, const cli::Request& request, std::chrono::milliseconds wait)
{
    using Command = cli::Request::Command;
    if (!bus.isConnected())
        return {};
    // What to call, and whether it changes anything: a change is asked for with a deadline, a fifth of
    // the wait before the caller gives up, so that an answer sent at the deadline still arrives in time.
    QString method;
    QVariantList arguments;
    QString signature;
    bool changes = true;
    switch (request.command) {
    case Command::Status:
        method = QStringLiteral("Status");
        signature = QStringLiteral("s");
        changes = false;
        break;
    case Command::Cancel:
        method = QStringLiteral("Cancel");
        signature = QStringLiteral("b");
        break;
    case Command::Start:
        // A trial run handed to a running instance would arm its real countdown: only find out whether
        // one runs. The same when there is nothing to hand over (--hide alone).
        if (request.dryRun || (!request.arms() && request.hide)) {
            method = QStringLiteral("Status");
            signature = QStringLiteral("s");
            changes = false;
        } else if (request.at) {
            method = QStringLiteral("Arm");
            arguments = { request.at->toString(QStringLiteral("HH:mm:ss")) };
            signature = QStringLiteral("is");
        } else if (request.inMs) {
            method = QStringLiteral("ArmIn");
            arguments = { request.in };
            signature = QStringLiteral("is");
        } else {
            method = QStringLiteral("Raise");
        }
        break;
    case Command::Help:
    case Command::Version:
    case Command::UsageError:
        return {};
    }
    const qint64 began = monotonicMicroseconds();
    Exchange exchange(bus, wait);
    const std::optional<QString> heldBy = exchange.owner(wait);
    if (heldBy && heldBy->isEmpty())
        return {};
    // A bus that did not say who holds the name is asked by the name itself.
    if (heldBy)
        exchange.setDestination(*heldBy);
    QDBusMessage reply;
    if (changes) {
        const qint64 deadline
            = began + std::chrono::duration_cast<std::chrono::microseconds>(wait).count() * 4 / 5;
        reply = exchange.call(method + QLatin1String("Before"), QVariantList(arguments) << deadline);
        // An instance from before deadlines, still running after an update replaced its program, knows
        // only the plain method; a stranger knows neither.
        if (notOurs(reply)) {
            reply = exchange.call(method, arguments);
            changes = false;
        }
    } else {
        reply = exchange.call(method, arguments);
    }
    if (notRunning(reply))
        return {};
    // No answer: the instance may have ended with the call on its way (the bus then answers NoReply for
    // it), or given up the name while ending. Then nobody, or a newer start, holds the name: not a
    // failure of this start, which claims the name itself or hands over to that one.
    if (heldBy && reply.type() == QDBusMessage::ErrorMessage && noAnswer(QDBusError(reply))
        && exchange.owner(OwnerCheckLimit) != std::optional<QString>(heldBy))
        return {};
    if (notOurs(reply))
        return stranger(reply);

    HandOver found;
    found.holder = Holder::Instance;
    Outcome& outcome = found.outcome;
    if (auto failed = failure(reply, signature, changes, wait)) {
        outcome = *failed;
        return found;
    }
    switch (request.command) {
    case Command::Status:
        outcome.output = reply.arguments().value(0).toString() + QLatin1Char('\n');
        return found;
    case Command::Cancel:
        if (reply.arguments().value(0).toBool()) {
            outcome.output = QCoreApplication::translate("Instance", "倒计时已停止。\n");
        } else {
            outcome.exitStatus = cli::NothingToCancel;
            outcome.output = QCoreApplication::translate("Instance", "没有正在运行的倒计时。\n");
        }
        return found;
    default:
        break;
    }
    if (request.dryRun) {
        outcome.exitStatus = cli::Refused;
        outcome.error = QCoreApplication::translate(
            "Instance", "zrv_shutdown 已经在运行，--dry-run 只能在它第一次启动时使用。\n");
        return found;
    }
    if (!request.arms())
        return found;
    const QString message = reply.arguments().value(1).toString() + QLatin1Char('\n');
    if (reply.arguments().value(0).toInt() == cli::Success) {
        outcome.output = message;
    } else {
        outcome.exitStatus = cli::Refused;
        outcome.error = message;
    }
    return found;
}

QString withoutInstanceText(bool cancel)
{
    return cancel ? QCoreApplication::translate("Instance", "没有正在运行的倒计时。\n")
                  : QCoreApplication::translate("Instance", "zrv_shutdown 没有在运行。\n");
}

QString aloneNotice(const QString& detail)
{
    return QCoreApplication::translate("Instance",
        "无法连接会话总线（%1）：本程序单独运行，其他启动和 --at、--cancel、--status 找不到它。\n")
        .arg(detail);
}

QString strangerNotice(const QString& detail)
{
    return QCoreApplication::translate("Instance",
        "会话总线上的名称 com.zorvat.zrv_shutdown 被另一个程序占用（%1）：本程序单独运行，其他启动和 "
        "--at、--cancel、--status 找不到它。\n")
        .arg(detail);
}

QString noBusNotice(const QString& detail)
{
    return QCoreApplication::translate(
        "Instance", "无法连接会话总线（%1），找不到正在运行的 zrv_shutdown。\n")
        .arg(detail);
}

Outcome silentBusOutcome(int seconds)
{
    Outcome outcome;
    outcome.exitStatus = cli::Failed;
    outcome.error = QCoreApplication::translate(
        "Instance", "会话总线在 %1 秒内没有回应，无法联系正在运行的 zrv_shutdown；什么也没有改变。\n")
                        .arg(seconds);
    return outcome;
}

QString silentBusDetail(int seconds)
{
    return QCoreApplication::translate("Instance", "它在 %1 秒内没有回应").arg(seconds);
}

} // namespace zrv::instance
