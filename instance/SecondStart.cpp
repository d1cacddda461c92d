// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecondStart.h"

#include "InstanceService.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>

namespace zrv::instance {

namespace {

QDBusMessage call(QDBusConnection& bus, const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(ServiceName), QLatin1String(ObjectPath), QLatin1String(InterfaceName), method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, CallTimeoutMs);
}

// Is anybody there? The bus answers Peer.Ping for any connection, without touching the countdown.
QDBusMessage ping(QDBusConnection& bus)
{
    const QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(ServiceName),
        QLatin1String(ObjectPath), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    return bus.call(message, QDBus::Block, CallTimeoutMs);
}

bool notRunning(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QDBusError error(reply);
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// Anything but a proper reply from the running instance.
std::optional<Outcome> failure(const QDBusMessage& reply, const QString& signature)
{
    Outcome outcome;
    outcome.exitStatus = cli::Failed;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(reply);
        if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout
            || error.type() == QDBusError::TimedOut)
            outcome.error
                = QCoreApplication::translate("Instance", "正在运行的 zrv_shutdown 在 %1 秒内没有回应。")
                      .arg(CallTimeoutMs / 1000);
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

} // namespace

std::optional<Outcome> handOver(QDBusConnection bus, const cli::Request& request)
{
    using Command = cli::Request::Command;
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage reply;
    switch (request.command) {
    case Command::Status:
        reply = call(bus, QStringLiteral("Status"));
        break;
    case Command::Cancel:
        reply = call(bus, QStringLiteral("Cancel"));
        break;
    case Command::Start:
        // A trial run handed to a running instance would arm its real countdown: only find out whether
        // one runs. The same when there is nothing to hand over (--hide alone).
        if (request.dryRun || (!request.at && request.hide))
            reply = ping(bus);
        else if (request.at)
            reply = call(bus, QStringLiteral("Arm"), { request.at->toString(QStringLiteral("HH:mm:ss")) });
        else
            reply = call(bus, QStringLiteral("Raise"));
        break;
    case Command::Help:
    case Command::Version:
    case Command::UsageError:
        return std::nullopt;
    }
    if (notRunning(reply))
        return std::nullopt;

    Outcome outcome;
    switch (request.command) {
    case Command::Status:
        if (auto failed = failure(reply, QStringLiteral("s")))
            return failed;
        outcome.output = reply.arguments().value(0).toString() + QLatin1Char('\n');
        return outcome;
    case Command::Cancel:
        if (auto failed = failure(reply, QStringLiteral("b")))
            return failed;
        if (reply.arguments().value(0).toBool()) {
            outcome.output = QCoreApplication::translate("Instance", "倒计时已停止。\n");
        } else {
            outcome.exitStatus = cli::NothingToCancel;
            outcome.output = QCoreApplication::translate("Instance", "没有正在运行的倒计时。\n");
        }
        return outcome;
    default:
        break;
    }
    if (request.dryRun || !request.at) {
        if (auto failed = failure(reply, QString()))
            return failed;
        if (request.dryRun) {
            outcome.exitStatus = cli::Refused;
            outcome.error = QCoreApplication::translate(
                "Instance", "zrv_shutdown 已经在运行，--dry-run 只能在它第一次启动时使用。\n");
        }
        return outcome;
    }
    if (auto failed = failure(reply, QStringLiteral("is")))
        return failed;
    const QString message = reply.arguments().value(1).toString() + QLatin1Char('\n');
    if (reply.arguments().value(0).toInt() == cli::Success) {
        outcome.output = message;
    } else {
        outcome.exitStatus = cli::Refused;
        outcome.error = message;
    }
    return outcome;
}

Outcome answerWithoutInstance(const cli::Request& request)
{
    Outcome outcome;
    if (request.command == cli::Request::Command::Cancel) {
        outcome.exitStatus = cli::NothingToCancel;
        outcome.output = QCoreApplication::translate("Instance", "没有正在运行的倒计时。\n");
    } else {
        outcome.exitStatus = cli::NotRunning;
        outcome.output = QCoreApplication::translate("Instance", "zrv_shutdown 没有在运行。\n");
    }
    return outcome;
}

QString aloneNotice(const QString& detail)
{
    return QCoreApplication::translate("Instance",
        "无法连接会话总线（%1）：本程序单独运行，其他启动和 --at、--cancel、--status 找不到它。\n")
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
