// SPDX-License-Identifier: GPL-3.0-or-later
// What the warnings before the power-off say.
#pragma once

#include "PowerOutlook.h"
#include "WarningSchedule.h"

#include <QString>

namespace zrv {

struct WarningContent
{
    WarningSchedule::Warning stage = WarningSchedule::Warning::FiveMinutes;
    QString targetTime; // as the window shows it, e.g. "23:30:00"
    PowerOutlook outlook; // the last-minute check; empty for the five-minute warning
};

QString warningTitle();
// withActions: the notification carries "推迟10分钟" and "取消关机"; without them the text says where
// the user can stop the countdown instead.
QString warningBody(const WarningContent& content, bool withActions);
// A sentence about what may keep the power-off from happening, or empty when nothing does.
QString outlookNote(const PowerOutlook& outlook);
QString postponeActionText();
QString cancelActionText();

} // namespace zrv
