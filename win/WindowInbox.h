// SPDX-License-Identifier: GPL-3.0-or-later
// Hands work from any thread to the window's thread: the power thread's reports, a page opened on a helper
// thread, the downloaded notice. Held by shared pointer, so that a thread that ends after the window
// finds the inbox closed instead of a window that is gone.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zrv::win {

class WindowInbox
{
public:
    // The window runs the posted work when it receives this message.
    static constexpr UINT Message = WM_APP + 2;

    explicit WindowInbox(HWND window);

    // From any thread. Dropped once the inbox is closed.
    void post(std::function<void()> work);
    // On the window thread, at Message.
    void run();
    // When the window goes: work posted later is dropped.
    void close();

private:
    std::mutex m_mutex;
    HWND m_window;
    std::deque<std::function<void()>> m_work;
};

using Inbox = std::shared_ptr<WindowInbox>;

} // namespace zrv::win
