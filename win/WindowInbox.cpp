// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowInbox.h"

namespace zrv::win {

WindowInbox::WindowInbox(HWND window)
    : m_window(window)
{
}

void WindowInbox::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (!m_window)
        return;
    const bool wake = m_work.empty();
    m_work.push_back(std::move(work));
    // One message for any number of jobs: a busy thread never floods the window's queue.
    if (wake)
        ::PostMessageW(m_window, Message, 0, 0);
}

void WindowInbox::run()
{
    std::function<void()> work;
    {
        std::lock_guard lock(m_mutex);
        if (m_work.empty() || !m_window)
            return;
        work = std::move(m_work.front());
        m_work.pop_front();
        // One job per message: a job that opens a box runs a loop of its own, and the jobs behind it must
        // still reach the window meanwhile.
        if (!m_work.empty())
            ::PostMessageW(m_window, Message, 0, 0);
    }
    work();
}

void WindowInbox::close()
{
    std::lock_guard lock(m_mutex);
    m_window = nullptr;
    m_work.clear();
}

} // namespace zrv::win
