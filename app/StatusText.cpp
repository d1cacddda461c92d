// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusText.h"

#include <QCoreApplication>
#include <QTime>

namespace zrv {

namespace {

// Takes milliseconds since midnight and always uses the 24-hour form, whatever the locale:
// 82800000 gives "23:00:00".
QString timeOfDayText(std::int64_t timeOfDayMs)
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(timeOfDayMs))
        .toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString targetText(std::int64_t timeOfDayMs, std::int64_t daysAhead)
{
    // A zero or negative day count means the target is today, so the time stands alone with no
    // "明天" prefix.
    if (daysAhead <= 0)
        return timeOfDayText(timeOfDayMs);
    return QCoreApplication::translate("Status", "明天 %1").arg(timeOfDayText(timeOfDayMs));
}

QString statusLine(const Countdown::Status& status)
{
    using Phase = Countdown::Status::Phase;
    // Idle breaks out of the switch to the shared idle text after it, which also covers any phase
    // value outside these cases.
    switch (status.phase) {
    case Phase::Idle:
        break;
    case Phase::Counting:
        return QCoreApplication::translate("Status", "将在 %1 关机，还剩 %2")
            .arg(targetText(status.targetTimeOfDayMs, status.daysAhead),
                QString::fromStdString(displayText(status.left)));
    // The grace text names only the time of day, never the day, and gives left.seconds as a plain
    // count.
    case Phase::Grace:
        return QCoreApplication::translate("Status", "设定的关机时间 %1 已经过去，电脑将在 %2 秒后关机")
            .arg(timeOfDayText(status.targetTimeOfDayMs))
            .arg(status.left.seconds);
    case Phase::Requested:
        return QCoreApplication::translate("Status", "已请求关机，正在等待系统答复");
    case Phase::Accepted:
        return QCoreApplication::translate("Status", "系统已接受关机请求，正在关机");
    }
    return QCoreApplication::translate("Status", "空闲");
}

QString statusDisplay(const Countdown::Status& status)
{
    using Phase = Countdown::Status::Phase;
    // Idle, Counting and Grace all fall through to the figures of status.left, so the display
    // keeps counting through the grace period; only Requested and Accepted put words in its place.
    switch (status.phase) {
    case Phase::Idle:
    case Phase::Counting:
    case Phase::Grace:
        break;
    case Phase::Requested:
        return QCoreApplication::translate("Status", "已请求关机");
    case Phase::Accepted:
        return QCoreApplication::translate("Status", "正在关机");
    }
    return QString::fromStdString(displayText(status.left));
}

} // namespace zrv
