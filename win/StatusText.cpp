// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusText.h"

#include "Text.h"
#include "Translation.h"

#include <cstdio>

namespace zrv::win {

std::wstring timeOfDayText(std::int64_t timeOfDayMs)
{
    // Milliseconds are cut to whole seconds, e.g. 82,805,000 ms is 82805 s, printed "23:00:05".
    const auto seconds = static_cast<int>(timeOfDayMs / 1000);
    wchar_t text[16];
    std::swprintf(text, 16, L"%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::wstring statusLine(const Countdown::Status& status)
{
    using Phase = Countdown::Status::Phase;
    // Idle, and any phase not listed here, leaves the switch and gets the "空闲" text below it.
    switch (status.phase) {
    case Phase::Idle:
        break;
    case Phase::Counting:
        return arg(tr(L"将在 %1 关机，还剩 %2"),
            { timeOfDayText(status.targetTimeOfDayMs), widen(displayText(status.left)) });
    case Phase::Grace:
        return arg(tr(L"设定的关机时间 %1 已经过去，电脑将在 %2 秒后关机"),
            { timeOfDayText(status.targetTimeOfDayMs), std::to_wstring(status.left.seconds) });
    case Phase::Requested:
        return tr(L"已请求关机，正在等待系统答复");
    case Phase::Accepted:
        return tr(L"系统已接受关机请求，正在关机");
    }
    return tr(L"空闲");
}

} // namespace zrv::win
