// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayIcon.h"

#include "TestRecord.h"

#include <shellapi.h>

#include <algorithm>

namespace zrv::win {

TrayIcon::TrayIcon(HWND owner, UINT id, UINT message, HICON icon, HMENU menu)
    : m_owner(owner)
    , m_id(id)
    , m_message(message)
    , m_icon(icon)
    , m_menu(menu)
{
}

NOTIFYICONDATAW TrayIcon::identity() const
{
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof data;
    data.hWnd = m_owner;
    data.uID = m_id;
    return data;
}

TrayIcon::~TrayIcon()
{
    if (!m_visible)
        return;
    NOTIFYICONDATAW data = identity();
    ::Shell_NotifyIconW(NIM_DELETE, &data);
}

bool TrayIcon::add()
{
    NOTIFYICONDATAW data = identity();
    // No tooltip: the icon has no hint text. NIF_SHOWTIP is left out for the same reason.
    data.uFlags = NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = m_message;
    data.hIcon = m_icon;
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) {
        // Still there from before the notification area was made anew: only the version is missing.
        if (!::Shell_NotifyIconW(NIM_MODIFY, &data))
            return false;
    }
    data.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &data);
    return true;
}

bool TrayIcon::show()
{
    if (!m_visible)
        m_visible = add();
    return m_visible;
}

void TrayIcon::addAgain()
{
    if (m_visible)
        m_visible = add();
}

void TrayIcon::MinimizeMainWindow()
{
    if (!::IsWindowVisible(m_owner) || ::IsIconic(m_owner))
        return;
    // Straight to the tray when it takes the icon, so that the window is not seen minimizing first.
    ::ShowWindow(m_owner, show() ? SW_HIDE : SW_MINIMIZE);
}

void TrayIcon::minimized()
{
    if (::IsWindowVisible(m_owner) && show())
        ::ShowWindow(m_owner, SW_HIDE);
}

void TrayIcon::RestoreMainWindow()
{
    if (::IsWindowVisible(m_owner) && !::IsIconic(m_owner))
        return;
    ::ShowWindow(m_owner, ::IsIconic(m_owner) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(m_owner);
}

bool TrayIcon::showBalloon(const std::wstring& title, const std::wstring& text, bool urgent)
{
    if (!m_visible)
        return false;
    NOTIFYICONDATAW data = identity();
    data.uFlags = NIF_INFO;
    // The shell's fields are fixed arrays; the texts fit them in both languages, and are cut rather than
    // lost.
    text.copy(data.szInfo, std::min(text.size(), std::size(data.szInfo) - 1));
    title.copy(data.szInfoTitle, std::min(title.size(), std::size(data.szInfoTitle) - 1));
    // The five-minute warning keeps to the user's quiet hours; the last minute's does not.
    data.dwInfoFlags = urgent ? NIIF_WARNING : NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
    const bool shown = ::Shell_NotifyIconW(NIM_MODIFY, &data);
    // A balloon cannot be read back from the notification area of another process; the tests read this.
    appendTestRecord(L"ZRV_BALLOON_RECORD",
        std::wstring(urgent ? L"urgent" : L"normal") + L"|" + title + L"|" + text
            + (shown ? L"" : L"|refused"));
    return shown;
}

void TrayIcon::hideBalloon()
{
    if (!m_visible)
        return;
    NOTIFYICONDATAW data = identity();
    // An empty text removes the balloon.
    data.uFlags = NIF_INFO;
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::popUpMenu(POINT at)
{
    // Without the window in the foreground the menu would not close when the user clicks elsewhere;
    // the message after it lets the menu end properly (a known quirk of notification-area menus).
    ::SetForegroundWindow(m_owner);
    const UINT flags = TPM_RIGHTBUTTON
        | static_cast<UINT>(::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    ::TrackPopupMenuEx(m_menu, flags, at.x, at.y, m_owner, nullptr);
    ::PostMessageW(m_owner, WM_NULL, 0, 0);
}

} // namespace zrv::win
