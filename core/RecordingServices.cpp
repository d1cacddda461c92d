// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingServices.h"

#include <utility>

namespace zrv {

void RecordingWarnings::show(const Content& content)
{
    // Each show is kept in order, so a one-minute warning that replaces a five-minute one appears
    // after it.
    m_shown.push_back(content);
}

void RecordingWarnings::pressPostpone() const
{
    // Does nothing before setActions or when that action is empty.
    if (m_actions.postpone)
        m_actions.postpone();
}

void RecordingWarnings::pressCancel() const
{
    if (m_actions.cancel)
        m_actions.cancel();
}

void RecordingWarnings::failToShow() const
{
    if (m_actions.unavailable)
        m_actions.unavailable();
}

void RecordingOutlook::check(std::function<void(const Outlook&)> done)
{
    ++m_checks;
    // A check made before the last is answered replaces its callback, so the earlier one is never
    // answered.
    m_pending = std::move(done);
}

void RecordingOutlook::answer(const Outlook& outlook)
{
    // Cleared before it runs: a second answer does nothing, and a callback that checks again keeps
    // its new one.
    if (auto done = std::exchange(m_pending, nullptr))
        done(outlook);
}

void RecordingInhibitor::acquire()
{
    // As the real ones: asking again while held changes nothing.
    if (m_held)
        return;
    m_held = true;
    ++m_acquisitions;
}

void RecordingInhibitor::release()
{
    // Not counted: acquisitions counts only changes from released to held.
    m_held = false;
}

} // namespace zrv
