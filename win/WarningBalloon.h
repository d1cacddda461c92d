// SPDX-License-Identifier: GPL-3.0-or-later
// The warnings before the power-off as the notification area's balloons show them: the texts of the Linux
// program's desktop notifications (notify/WarningText.cpp). A balloon has no buttons, so the text says where
// to stop the countdown, as a Linux notification without actions does.
#pragma once

#include "WarningSchedule.h"

#include <string>

namespace zrv::win {

struct Balloon
{
    std::wstring title;
    std::wstring text;
    bool urgent = false; // the last one: shown even in the user's quiet hours
};

// targetTime: as the window shows it, "23:30:00".
Balloon warningBalloon(WarningSchedule::Warning warning, const std::wstring& targetTime);

} // namespace zrv::win
