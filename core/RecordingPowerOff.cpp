// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingPowerOff.h"

#include <algorithm>

namespace zrv {

// Records the call and takes the answer as it stands at the call, then lets the test hold it.
template <typename Answer> Answer RecordingPowerOff::record(const char* name, const Answer& answer)
{
    // The hook is copied under the lock but run after the lock is released, so a hook that blocks
    // stops only its caller's thread, and setters, calls() and count() stay usable from the test
    // meanwhile.
    std::function<void(const std::string&)> duringCall;
    Answer result;
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back({ name, m_clock.localMs(), std::this_thread::get_id() });
        duringCall = m_duringCall;
        // Because the answer is copied here, a setter called while the hook holds this call
        // changes only later calls.
        result = answer;
    }
    if (duringCall)
        duringCall(name);
    return result;
}

std::string RecordingPowerOff::family()
{
    return record("family", m_family);
}

PowerResult RecordingPowerOff::canPowerOff()
{
    return record("canPowerOff", m_canPowerOffAnswer);
}

void RecordingPowerOff::prepare()
{
    // prepare returns nothing; true only gives record an answer type, and the copy is dropped.
    record("prepare", true);
}

PowerResult RecordingPowerOff::requestPowerOff()
{
    return record("requestPowerOff", m_requestAnswer);
}

void RecordingPowerOff::setFamily(std::string family)
{
    const std::lock_guard lock(m_mutex);
    m_family = std::move(family);
}

void RecordingPowerOff::setCanPowerOffAnswer(PowerResult answer)
{
    const std::lock_guard lock(m_mutex);
    m_canPowerOffAnswer = std::move(answer);
}

void RecordingPowerOff::setRequestAnswer(PowerResult answer)
{
    const std::lock_guard lock(m_mutex);
    m_requestAnswer = std::move(answer);
}

void RecordingPowerOff::setDuringCall(std::function<void(const std::string& name)> duringCall)
{
    const std::lock_guard lock(m_mutex);
    m_duringCall = std::move(duringCall);
}

std::vector<RecordingPowerOff::Call> RecordingPowerOff::calls() const
{
    const std::lock_guard lock(m_mutex);
    // A copy, so the test can inspect it while the power clock's threads keep recording.
    return m_calls;
}

int RecordingPowerOff::count(const std::string& name) const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& call) { return call.name == name; }));
}

void RecordingPowerOff::clear()
{
    const std::lock_guard lock(m_mutex);
    // Only the recorded calls are forgotten; family, answers and hook stay as set.
    m_calls.clear();
}

} // namespace zrv
