// SPDX-License-Identifier: GPL-3.0-or-later
// The window that shows a new version's download, with its cancel button. Not modal: the countdown, the tray
// and the main window carry on while it is open.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zrv::win {

class UpdateProgress
{
public:
    // Its window class, by which the tests find it.
    static constexpr wchar_t WindowClass[] = L"ZrvUpdateProgress";

    UpdateProgress(HWND owner, const std::wstring& text, std::uint64_t total, std::function<void()> cancelled);
    ~UpdateProgress();
    UpdateProgress(const UpdateProgress&) = delete;
    UpdateProgress& operator=(const UpdateProgress&) = delete;

    void setReceived(std::uint64_t received);

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    HWND m_bar = nullptr;
    HFONT m_font = nullptr;
    std::uint64_t m_total;
    std::function<void()> m_cancelled;
};

} // namespace zrv::win
