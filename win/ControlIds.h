// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers by which the window's controls, menu items and messages are known: to the window, its
// resources, and the tests that drive the running program from another process.
#pragma once

#define ZRV_ICON_ID 1
// The tray menu pm1: one popup holding N3 and N4 (while a countdown runs), N1 and N2.
#define ZRV_TRAY_MENU_ID 2
#define ZRV_MENU_N1 201
#define ZRV_MENU_N2 202
#define ZRV_MENU_N3 203
#define ZRV_MENU_N4 204

#ifndef RC_INVOKED
#include <windows.h>

namespace zrv::win {

// The main window's class: another process finds the running program by it.
inline constexpr wchar_t MainWindowClass[] = L"TMainFrm";
inline constexpr wchar_t ProgramTitle[] = L"Zorvat定时关机";

// Controls of the main window, by the names of the window's fields.
enum ControlId : int {
    Button1 = 101, // 开  始
    Button2, // 停  止
    DateTimePicker1,
    btn1, // 捐助我们
    Button3, // 退出程序
    pb1,
    btn2, // 访问Zorvat
    Button4, // 使用帮助
    WebBrowser1, // the notice panel
    lbl1,
    lbl2, // the time left
    lbl3, // the tray hint
};

// Items of the tray menu pm1.
enum MenuId : int {
    N1 = ZRV_MENU_N1, // 还原主窗口
    N2 = ZRV_MENU_N2, // 退出程序
    N3 = ZRV_MENU_N3, // 推迟10分钟, while a countdown runs
    N4 = ZRV_MENU_N4, // 取消关机, while a countdown runs
};

// The tray icon's notifications come to the main window as this message (NOTIFYICON_VERSION_4: the event
// in LOWORD(lParam), the icon's id in HIWORD(lParam), the anchor point in wParam).
inline constexpr UINT TrayMessage = WM_APP + 1;
inline constexpr UINT TrayIconId = 1;

} // namespace zrv::win
#endif
