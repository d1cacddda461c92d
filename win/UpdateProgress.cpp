// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateProgress.h"

#include "ControlIds.h"
#include "Controls.h"
#include "Translation.h"

#include <commctrl.h>

#include <algorithm>

namespace zrv::win {

namespace {

// The bar runs from 0 to 1000 whatever the byte total, which may be too large for the control's
// int range.
constexpr int BarSteps = 1000;

UINT screenDpi()
{
    // The screen's vertical DPI, used to scale every size and position below.
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

} // namespace

UpdateProgress::UpdateProgress(HWND owner, const std::wstring& text, std::uint64_t total, std::function<void()> cancelled)
    : m_total(total == 0 ? 1 : total)
    , m_cancelled(std::move(cancelled))
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    // The class is registered only when it is not there yet, so a second progress window reuses
    // it.
    if (!::GetClassInfoExW(instance, WindowClass, &windowClass)) {
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = WindowClass;
        ::RegisterClassExW(&windowClass);
    }
    const UINT dpi = screenDpi();
    const auto at = [dpi](int length) { return scaled(length, dpi); };
    // The client area is 360 by 110 logical units; AdjustWindowRectEx grows it to the outer size
    // with caption and frame.
    RECT outer { 0, 0, at(360), at(110) };
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    ::AdjustWindowRectEx(&outer, style, FALSE, WS_EX_DLGMODALFRAME);
    RECT ownerPlace {};
    ::GetWindowRect(owner, &ownerPlace);
    // Placed 40 scaled units right of and below the owner's top-left corner. `this` goes in as the
    // create parameter, which windowProcedure stores at WM_NCCREATE.
    m_window = ::CreateWindowExW(WS_EX_DLGMODALFRAME, WindowClass, ProgramTitle, style, ownerPlace.left + at(40),
        ownerPlace.top + at(40), outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance, this);
    // Without a window no controls or font are made; the destructor checks both handles.
    if (!m_window)
        return;
    // A negative height asks for a character height in pixels.
    m_font = ::CreateFontW(-at(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Microsoft Sans Serif");
    const HWND label = ::CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, at(12), at(12), at(336),
        at(20), m_window, nullptr, instance, nullptr);
    m_bar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, at(12), at(40), at(336),
        at(18), m_window, nullptr, instance, nullptr);
    // The button's id is IDCANCEL, which windowProcedure treats as a cancel.
    const HWND cancel = ::CreateWindowExW(0, L"BUTTON", tr(L"取消").c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        at(268), at(72), at(80), at(26), m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance,
        nullptr);
    for (HWND control : { label, cancel })
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    ::SendMessageW(m_bar, PBM_SETRANGE32, 0, BarSteps);
    ::ShowWindow(m_window, SW_SHOWNORMAL);
    ::SetFocus(cancel);
}

UpdateProgress::~UpdateProgress()
{
    // The user data is cleared first, so messages sent while the window is destroyed find no
    // object and go straight to DefWindowProcW.
    if (m_window) {
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
    }
    if (m_font)
        ::DeleteObject(m_font);
}

void UpdateProgress::setReceived(std::uint64_t received)
{
    // Clamped to the total and multiplied before dividing: 5,000 of 20,000 bytes gives 5000 * 1000
    // / 20000 = 250; more than the total stays at 1000.
    const auto step = static_cast<WPARAM>(std::min<std::uint64_t>(received, m_total) * BarSteps / m_total);
    ::SendMessageW(m_bar, PBM_SETPOS, step, 0);
}

LRESULT CALLBACK UpdateProgress::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE arrives before CreateWindowExW returns, so the object is attached here, before
    // any later message needs it.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<UpdateProgress*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<UpdateProgress*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // The cancel button and the close button both cancel; the window goes when the download has ended.
    if (self && ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE)) {
        if (self->m_cancelled)
            self->m_cancelled();
        // Returning 0 keeps DefWindowProcW from destroying the window on WM_CLOSE; the destructor
        // is what closes it.
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace zrv::win
