// SPDX-License-Identifier: GPL-3.0-or-later
// A power-off backend that only records what it is asked and answers as told: for tests. The power clock's
// threads call it, so everything it holds is guarded.
#pragma once

#include "Clock.h"
#include "PowerOff.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zrv {

class RecordingPowerOff final : public PowerOff
{
public:
    struct Call
    {
        std::string name; // "family", "canPowerOff", "prepare" or "requestPowerOff"
        std::int64_t localMs = 0; // when it was made, on the wall clock (SystemClock)
        std::thread::id thread;
    };

    std::string family() override;
    PowerResult canPowerOff() override;
    void prepare() override;
    PowerResult requestPowerOff() override;

    void setFamily(std::string family);
    void setCanPowerOffAnswer(PowerResult answer);
    void setRequestAnswer(PowerResult answer);
    // Runs in each call once it is recorded, before it answers, on the caller's thread and without the
    // backend's lock: a test can hold a call there (a system that does not answer).
    void setDuringCall(std::function<void(const std::string& name)> duringCall);
    std::vector<Call> calls() const;
    int count(const std::string& name) const;
    void clear();

private:
    template <typename Answer> Answer record(const char* name, const Answer& answer);

    mutable std::mutex m_mutex;
    SystemClock m_clock;
    std::string m_family = "fake";
    PowerResult m_canPowerOffAnswer = PowerResult::success();
    PowerResult m_requestAnswer = PowerResult::success();
    std::function<void(const std::string&)> m_duringCall;
    std::vector<Call> m_calls;
};

} // namespace zrv
