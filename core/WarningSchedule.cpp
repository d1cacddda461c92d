// SPDX-License-Identifier: GPL-3.0-or-later
#include "WarningSchedule.h"

namespace zrv {

void WarningSchedule::arm(std::int64_t nowMs, std::int64_t targetMs)
{
    m_armed = true;
    // Armed at T-3 min, a "five minutes left" warning would be wrong the moment it appears.
    m_fivePending = nowMs < targetMs - FiveMinutesMs;
    m_onePending = nowMs < targetMs - OneMinuteMs;
}

void WarningSchedule::disarm()
{
    m_armed = false;
    m_fivePending = false;
    m_onePending = false;
}

WarningSchedule::Warning WarningSchedule::poll(std::int64_t nowMs, std::int64_t targetMs)
{
    if (!m_armed)
        return Warning::None;
    if (nowMs >= targetMs) {
        m_fivePending = false;
        m_onePending = false;
        return Warning::None;
    }
    if (m_onePending && nowMs >= targetMs - OneMinuteMs) {
        m_fivePending = false;
        m_onePending = false;
        return Warning::OneMinute;
    }
    if (m_fivePending && nowMs >= targetMs - FiveMinutesMs) {
        m_fivePending = false;
        return Warning::FiveMinutes;
    }
    return Warning::None;
}

} // namespace zrv
