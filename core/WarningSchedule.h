// SPDX-License-Identifier: GPL-3.0-or-later
// When the warnings before the power-off fall due: five minutes and one minute before the target, each
// only if the countdown was armed before that moment. Plain arithmetic on the caller's clock; the target
// stays with the schedule that owns it and is passed in each time.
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

    // The warning that is due at nowMs for the target as it now stands, once; None when nothing is due. A
    // tick that comes late (the machine was busy or asleep) gives only the latest warning that is due,
    // never one after the target.
    Warning poll(std::int64_t nowMs, std::int64_t targetMs);

private:
    bool m_armed = false;
    bool m_fivePending = false;
    bool m_onePending = false;
};

} // namespace zrv
