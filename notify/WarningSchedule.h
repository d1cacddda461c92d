// SPDX-License-Identifier: GPL-3.0-or-later
// When the warnings before the power-off fall due: five minutes and one minute before the target, each
// only if the countdown was armed before that moment. Plain arithmetic on the caller's clock.
#pragma once

#include <cstdint>

namespace zrv {

class WarningSchedule
{
public:
    enum class Warning { None, FiveMinutes, OneMinute };

    static constexpr std::int64_t FiveMinutesMs = 5 * 60'000;
    static constexpr std::int64_t OneMinuteMs = 60'000;

    // Starts over for a (new) target; also after a postpone, so that the warnings come again before it.
    void arm(std::int64_t nowMs, std::int64_t targetMs);
    void disarm();
    bool armed() const { return m_armed; }
    std::int64_t targetMs() const { return m_targetMs; }

    // The warning that is due at nowMs, once; None when nothing is due. A tick that comes late (the
    // machine was busy or asleep) gives only the latest warning that is due, never one after the target.
    Warning poll(std::int64_t nowMs);

private:
    bool m_armed = false;
    bool m_fivePending = false;
    bool m_onePending = false;
    std::int64_t m_targetMs = 0;
};

} // namespace zrv
