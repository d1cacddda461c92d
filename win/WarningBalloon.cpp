// SPDX-License-Identifier: GPL-3.0-or-later
#include "WarningBalloon.h"

#include "Translation.h"

namespace zrv::win {

Balloon warningBalloon(WarningSchedule::Warning warning, const std::wstring& targetTime)
{
    Balloon balloon;
    balloon.title = tr(L"Zorvat定时关机");
    // Only the one-minute warning is urgent; every other warning value gets the five-minute text,
    // with the target time filled in as %1.
    balloon.urgent = warning == WarningSchedule::Warning::OneMinute;
    balloon.text = balloon.urgent
        ? arg(tr(L"本机将在 1 分钟后（%1）关机。请立即保存您的工作。"), { targetTime })
        : arg(tr(L"本机将在 5 分钟后（%1）关机。请保存您的工作。"), { targetTime });
    // Both texts get the same second line, after a line break.
    balloon.text += L"\n"
        + tr(L"如需取消，请打开本程序的窗口（双击托盘图标，或在托盘图标的菜单中选择“还原主窗口”），"
             L"点击“停  止”。");
    return balloon;
}

} // namespace zrv::win
