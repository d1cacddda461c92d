// SPDX-License-Identifier: GPL-3.0-or-later
#include "WarningText.h"

#include <QCoreApplication>
#include <QStringList>

namespace zrv {

namespace {

// Another program's own name for itself and its reason, as it gave them to logind.
QString blockerText(const Inhibitor& lock)
{
    // A blank name becomes the generic "another program". A name that is present is trimmed and
    // quoted, and a non-blank reason is added after it.
    const QString who = lock.who.trimmed().isEmpty() ? QCoreApplication::translate("Warning", "另一个程序")
                                                     : QStringLiteral("“%1”").arg(lock.who.trimmed());
    if (lock.why.trimmed().isEmpty())
        return QCoreApplication::translate("Warning", "%1正在阻止关机").arg(who);
    return QCoreApplication::translate("Warning", "%1正在阻止关机（原因：%2）").arg(who, lock.why.trimmed());
}

} // namespace

QString warningTitle()
{
    return QCoreApplication::translate("Warning", "Zorvat定时关机");
}

QString postponeActionText()
{
    return QCoreApplication::translate("Warning", "推迟10分钟");
}

QString cancelActionText()
{
    return QCoreApplication::translate("Warning", "取消关机");
}

// Builds at most two lines, joined by a newline. The first names the blockers, joined with the
// translated semicolon. The second appears when logind answered anything but "yes". An unanswered
// check adds nothing, as in PowerOutlook::hasProblem, so the result is empty when there is nothing
// to report.
QString outlookNote(const PowerOutlook& outlook)
{
    QStringList notes;
    if (!outlook.blockers.isEmpty()) {
        QStringList names;
        for (const Inhibitor& lock : outlook.blockers)
            names.append(blockerText(lock));
        notes.append(QCoreApplication::translate("Warning", "注意：%1，到时可能无法关机。")
                         .arg(names.join(QCoreApplication::translate("Warning", "；"))));
    }
    // "challenge", "no" and "na" each get their own sentence. Any other answer gets the text for
    // an answer that cannot be recognised.
    if (outlook.answered && outlook.canPowerOff != QLatin1String("yes")) {
        if (outlook.canPowerOff == QLatin1String("challenge"))
            notes.append(QCoreApplication::translate("Warning",
                "注意：系统要求输入密码才能关机（可能还有其他用户登录着本机），到时可能无法关机。"));
        else if (outlook.canPowerOff == QLatin1String("no"))
            notes.append(
                QCoreApplication::translate("Warning", "注意：系统不允许当前用户关机，到时可能无法关机。"));
        else if (outlook.canPowerOff == QLatin1String("na"))
            notes.append(QCoreApplication::translate(
                "Warning", "注意：本机的系统不支持由程序关机，到时可能无法关机。"));
        else
            notes.append(QCoreApplication::translate(
                "Warning", "注意：系统对能否关机给出了无法识别的回答，到时可能无法关机。"));
    }
    return notes.join(QLatin1Char('\n'));
}

QString warningBody(const WarningContent& content, bool withActions)
{
    QStringList lines;
    // Every stage other than OneMinute gets the five-minute sentence, None included.
    if (content.stage == WarningSchedule::Warning::OneMinute)
        lines.append(
            QCoreApplication::translate("Warning", "本机将在 1 分钟后（%1）关机。请立即保存您的工作。")
                .arg(content.targetTime));
    else
        lines.append(QCoreApplication::translate("Warning", "本机将在 5 分钟后（%1）关机。请保存您的工作。")
                         .arg(content.targetTime));
    if (const QString note = outlookNote(content.outlook); !note.isEmpty())
        lines.append(note);
    // When the server shows no buttons, the text tells the user where to stop the countdown in the
    // window.
    if (!withActions)
        lines.append(QCoreApplication::translate("Warning",
            "如需取消，请打开本程序的窗口（双击托盘图标，或在托盘图标的菜单中选择“还原主窗口”），"
            "点击“停  止”。"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace zrv
