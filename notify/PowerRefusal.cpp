// SPDX-License-Identifier: GPL-3.0-or-later
#include "PowerRefusal.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace zrv {

namespace {

// The details are for reading, not for a peer to fill the screen with.
constexpr qsizetype MaxDetailLength = 2000;

bool nameIs(const QString& errorName, const char* suffix)
{
    return errorName.endsWith(QLatin1String(suffix));
}

// CanPowerOff's answer: the bare word, or the first word in quotes ("CanPowerOff answered "no"").
QString canPowerOffAnswer(const QString& message)
{
    const QString bare = message.trimmed();
    static const QRegularExpression word(QStringLiteral("^[a-z-]+$"));
    if (word.match(bare).hasMatch())
        return bare;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    const QRegularExpressionMatch match = quoted.match(message);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString blockersText(const QList<Inhibitor>& blockers)
{
    QStringList names;
    for (const Inhibitor& lock : blockers) {
        const QString who = lock.who.trimmed();
        const QString why = lock.why.trimmed();
        if (who.isEmpty())
            continue;
        names.append(why.isEmpty() ? QStringLiteral("“%1”").arg(who)
                                   : QCoreApplication::translate("PowerRefusal", "“%1”（%2）").arg(who, why));
    }
    return names.join(QCoreApplication::translate("PowerRefusal", "、"));
}

QString mainText(const QString& errorName, const QString& message, const QList<Inhibitor>& blockers)
{
    if (nameIs(errorName, ".ServiceUnknown") || nameIs(errorName, ".NameHasNoOwner")
        || nameIs(errorName, ".ServiceNotFound") || nameIs(errorName, ".Disconnected"))
        return QCoreApplication::translate("PowerRefusal",
            "找不到系统的电源管理服务（logind 或 ConsoleKit），本程序无法关机。"
            "请手动关机，或请管理员检查系统的电源管理服务。");
    if (nameIs(errorName, ".NoReply") || nameIs(errorName, ".Timeout") || nameIs(errorName, ".TimedOut"))
        return QCoreApplication::translate(
            "PowerRefusal", "系统的电源管理服务没有及时回应，本机可能不会关机。请稍后再试，或手动关机。");
    if (nameIs(errorName, ".CanPowerOff")) {
        const QString answer = canPowerOffAnswer(message);
        if (answer == QLatin1String("challenge"))
            return QCoreApplication::translate("PowerRefusal",
                "系统要求输入密码才能关机：可能还有其他用户登录着本机，或者系统的策略要求验证身份。"
                "定时关机时无人输入密码，所以本程序无法关机。请让其他用户先退出登录，"
                "或请管理员允许当前用户直接关机。");
        if (answer == QLatin1String("no"))
            return QCoreApplication::translate(
                "PowerRefusal", "系统不允许当前用户关机。请管理员允许当前用户关机，或手动关机。");
        if (answer == QLatin1String("na"))
            return QCoreApplication::translate(
                "PowerRefusal", "本机的系统不支持由程序关机（例如在容器或远程会话中）。请手动关机。");
        return QCoreApplication::translate(
            "PowerRefusal", "系统对能否关机给出了本程序不认识的回答，本程序不会贸然关机。请手动关机。");
    }
    if (nameIs(errorName, ".AccessDenied") || nameIs(errorName, ".NotAuthorized"))
        return QCoreApplication::translate("PowerRefusal",
            "系统拒绝了关机请求：当前用户没有关机的权限。请管理员允许当前用户关机，或手动关机。");
    if (nameIs(errorName, ".BlockedByInhibitorLock")) {
        const QString names = blockersText(blockers);
        if (names.isEmpty())
            return QCoreApplication::translate("PowerRefusal",
                "另一个程序正在阻止关机（它在做不宜中断的工作）。请等它完成或关闭它，然后再试。");
        return QCoreApplication::translate("PowerRefusal", "%1正在阻止关机。请等它完成或关闭它，然后再试。")
            .arg(names);
    }
    if (nameIs(errorName, ".InteractiveAuthorizationRequired"))
        return QCoreApplication::translate("PowerRefusal",
            "系统要求输入密码才能关机，而定时关机时无人输入。请管理员允许当前用户不经验证直接关机，"
            "或手动关机。");
    return QCoreApplication::translate(
        "PowerRefusal", "关机请求没有成功。系统给出的原因见详细信息。请手动关机。");
}

} // namespace

RefusalText describeRefusal(
    const QString& errorName, const QString& message, const QList<Inhibitor>& blockers)
{
    QString details = errorName;
    if (!message.isEmpty())
        details += QLatin1Char('\n') + message;
    if (details.size() > MaxDetailLength)
        details = details.left(MaxDetailLength) + QStringLiteral("…");
    return { mainText(errorName, message, blockers), details };
}

} // namespace zrv
