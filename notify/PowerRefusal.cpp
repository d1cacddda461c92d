// SPDX-License-Identifier: GPL-3.0-or-later
#include "PowerRefusal.h"

#include <QCoreApplication>
#include <QStringList>

namespace zrv {

namespace {

// The details are for reading, not for a peer to fill the screen with.
constexpr qsizetype MaxDetailLength = 2000;

// Each blocker becomes its trimmed name in quotes, with its trimmed reason in brackets when it
// gave one. A blocker with a blank name is skipped, so a list where no one is named gives an empty
// string. Names are joined with the translated separator: "backup" with no reason and "updater"
// with reason "upgrade" give “backup”、“updater”（upgrade）.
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

// One fixed text for each kind of refusal. Ok, Error and any kind not listed here fall through to
// the generic text, which points the user to the details.
QString mainText(PowerResult::Kind kind, const QList<Inhibitor>& blockers)
{
    using Kind = PowerResult::Kind;
    switch (kind) {
    case Kind::NoService:
        return QCoreApplication::translate("PowerRefusal",
            "找不到系统的电源管理服务（logind 或 ConsoleKit），本程序无法关机。"
            "请手动关机，或请管理员检查系统的电源管理服务。");
    case Kind::NoReply:
        return QCoreApplication::translate(
            "PowerRefusal", "系统的电源管理服务没有及时回应，本机可能不会关机。请稍后再试，或手动关机。");
    case Kind::Challenge:
        return QCoreApplication::translate("PowerRefusal",
            "系统要求输入密码才能关机：可能还有其他用户登录着本机，或者系统的策略要求验证身份。"
            "定时关机时无人输入密码，所以本程序无法关机。请让其他用户先退出登录，"
            "或请管理员允许当前用户直接关机。");
    case Kind::NotPermitted:
        return QCoreApplication::translate(
            "PowerRefusal", "系统不允许当前用户关机。请管理员允许当前用户关机，或手动关机。");
    case Kind::NotSupported:
        return QCoreApplication::translate(
            "PowerRefusal", "本机的系统不支持由程序关机（例如在容器或远程会话中）。请手动关机。");
    case Kind::UnknownAnswer:
        return QCoreApplication::translate(
            "PowerRefusal", "系统对能否关机给出了本程序不认识的回答，本程序不会贸然关机。请手动关机。");
    case Kind::AccessDenied:
        return QCoreApplication::translate("PowerRefusal",
            "系统拒绝了关机请求：当前用户没有关机的权限。请管理员允许当前用户关机，或手动关机。");
    case Kind::Inhibited: {
        const QString names = blockersText(blockers);
        // Empty when no blockers were passed or none of them gave a name.
        if (names.isEmpty())
            return QCoreApplication::translate("PowerRefusal",
                "另一个程序正在阻止关机（它在做不宜中断的工作）。请等它完成或关闭它，然后再试。");
        return QCoreApplication::translate("PowerRefusal", "%1正在阻止关机。请等它完成或关闭它，然后再试。")
            .arg(names);
    }
    case Kind::NeedsInteraction:
        return QCoreApplication::translate("PowerRefusal",
            "系统要求输入密码才能关机，而定时关机时无人输入。请管理员允许当前用户不经验证直接关机，"
            "或手动关机。");
    case Kind::Ok:
    case Kind::Error:
        break;
    }
    return QCoreApplication::translate(
        "PowerRefusal", "关机请求没有成功。系统给出的原因见详细信息。请手动关机。");
}

} // namespace

RefusalText describeRefusal(const PowerResult& result, const QList<Inhibitor>& blockers)
{
    // The details are the error name, then the message on a new line if there is one. Above 2000
    // characters they are cut and an ellipsis is added: 2500 characters become the first 2000 plus
    // "…".
    const QString message = QString::fromStdString(result.message);
    QString details = QString::fromStdString(result.errorName);
    if (!message.isEmpty())
        details += QLatin1Char('\n') + message;
    if (details.size() > MaxDetailLength)
        details = details.left(MaxDetailLength) + QStringLiteral("…");
    return { mainText(result.kind, blockers), details };
}

} // namespace zrv
