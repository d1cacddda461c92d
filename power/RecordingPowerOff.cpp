// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingPowerOff.h"

#include <algorithm>

namespace zrv {

// Every caller already holds m_mutex, so this appends without locking; each call is stamped with
// the wall clock's localMs as it is recorded.
RecordingPowerOff::Call RecordingPowerOff::record(const char* name)
{
    Call call { name, m_clock.localMs() };
    m_calls.push_back(call);
    return call;
}

std::string RecordingPowerOff::family()
{
    const std::lock_guard lock(m_mutex);
    record("family");
    return m_family;
}

PowerResult RecordingPowerOff::canPowerOff()
{
    const std::lock_guard lock(m_mutex);
    // The call is recorded before answering, so it counts even when the set answer is a failure.
    record("canPowerOff");
    return m_canPowerOffAnswer;
}

PowerResult RecordingPowerOff::requestPowerOff()
{
    const std::lock_guard lock(m_mutex);
    record("requestPowerOff");
    return m_requestAnswer;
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

// Returns a copy taken under the lock, so a test can inspect it while the power thread keeps
// calling.
std::vector<RecordingPowerOff::Call> RecordingPowerOff::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

// Names must match exactly, e.g. "canPowerOff"; a name never recorded gives 0.
int RecordingPowerOff::count(const std::string& name) const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& call) { return call.name == name; }));
}

// Forgets only the recorded calls; the family and the set answers stay as they were.
void RecordingPowerOff::clear()
{
    const std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace zrv
