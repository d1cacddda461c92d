// SPDX-License-Identifier: GPL-3.0-or-later
// A power-off backend that only records what it is asked and answers as told: for tests. The power thread
// calls it, so everything it holds is guarded.
#pragma once

#include "Clock.h"
#include "PowerOff.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace zrv {

class RecordingPowerOff final : public PowerOff
{
public:
    struct Call
    {
        std::string name; // "family", "canPowerOff" or "requestPowerOff"
        std::int64_t localMs = 0; // when it was made, on the wall clock (SystemClock)
    };

    std::string family() override;
    PowerResult canPowerOff() override;
    PowerResult requestPowerOff() override;

    void setFamily(std::string family);
    void setCanPowerOffAnswer(PowerResult answer);
    void setRequestAnswer(PowerResult answer);
    std::vector<Call> calls() const;
    int count(const std::string& name) const;
    void clear();

private:
    Call record(const char* name);

    mutable std::mutex m_mutex;
    SystemClock m_clock;
    std::string m_family = "fake";
    PowerResult m_canPowerOffAnswer = PowerResult::success();
    PowerResult m_requestAnswer = PowerResult::success();
    std::vector<Call> m_calls;
};

} // namespace zrv
