// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's notification-area icon (NOTIFYICON_VERSION_4) and its close-to-tray behaviour. The
// icon appears the first time the window goes to the tray and stays until the program ends.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace zrv::win {

class TrayIcon
{
public:
    // owner: the main window, which gets the icon's notifications as `message` and is hidden and brought
    // back; menu: the popup menu, whose commands go to the owner.
    TrayIcon(HWND owner, UINT id, UINT message, HICON icon, HMENU menu);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon if it is not there yet; false when the notification area did not take it.
    bool show();
    bool visible() const { return m_visible; }
    // The shell's notification area was made anew ("TaskbarCreated"): a visible icon is added again.
    void addAgain();

    // Sends the window to the tray, or only minimizes it when the icon could not be added: a window is
    // never hidden without an icon to bring it back.
    void MinimizeMainWindow();
    // The window was minimized some other way (the taskbar, another program).
    void minimized();
    // Brings the window back, shown and active; does nothing while it is shown.
    void RestoreMainWindow();
    // Opens the menu at the given point of the screen.
    void popUpMenu(POINT at);
    // The menu to open from now on (the owner makes it anew for what the countdown offers).
    void setMenu(HMENU menu) { m_menu = menu; }
    // A balloon notification from the icon, which must be there; false when the shell did not take it. The
    // user's click on it comes to the owner as NIN_BALLOONUSERCLICK.
    bool showBalloon(const std::wstring& title, const std::wstring& text, bool urgent);
    // Takes the balloon off the screen, if one is there.
    void hideBalloon();

private:
    bool add();
    // The fields that name this icon to the shell, the rest empty.
    NOTIFYICONDATAW identity() const;

    HWND m_owner;
    UINT m_id;
    UINT m_message;
    HICON m_icon;
    HMENU m_menu;
    bool m_visible = false;
};

} // namespace zrv::win
