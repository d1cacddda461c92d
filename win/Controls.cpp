// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controls.h"

namespace zrv::win {

// MulDiv multiplies before dividing and rounds, so 81 at 144 dpi gives 121.5, which becomes 122.
int scaled(int length, UINT dpi)
{
    return ::MulDiv(length, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

void Control::create(
    HWND parent, int id, const wchar_t* windowClass, DWORD style, const std::wstring& text, RECT place)
{
    // Kept at 96 dpi: the window is created at these raw coordinates, and place() rescales from
    // them for the window's DPI.
    m_place = place;
    // For a child window the HMENU slot carries its control id, which id() reads back through
    // GetDlgCtrlID.
    m_hwnd = ::CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left,
        place.top, place.right - place.left, place.bottom - place.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

void Control::setText(const std::wstring& text)
{
    ::SetWindowTextW(m_hwnd, text.c_str());
}

std::wstring Control::text() const
{
    // One more than the length, for the NUL that GetWindowTextW writes; the resize then keeps only
    // the characters it copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(m_hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(m_hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Control::setEnabled(bool enabled)
{
    ::EnableWindow(m_hwnd, enabled);
}

bool Control::enabled() const
{
    return ::IsWindowEnabled(m_hwnd);
}

void Control::setFont(HFONT font)
{
    ::SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void Control::setFocus()
{
    ::SetFocus(m_hwnd);
}

void Control::place(UINT dpi)
{
    ::SetWindowPos(m_hwnd, nullptr, scaled(m_place.left, dpi), scaled(m_place.top, dpi),
        scaled(m_place.right - m_place.left, dpi), scaled(m_place.bottom - m_place.top, dpi),
        SWP_NOZORDER | SWP_NOACTIVATE);
}

void Button::create(HWND parent, int id, const std::wstring& text, int left, int top)
{
    // Every button is 81 by 33 at 96 dpi.
    Control::create(parent, id, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, text, { left, top, left + 81, top + 33 });
}

void Label::create(HWND parent, int id, const std::wstring& text, RECT place, COLORREF colour)
{
    m_colour = colour;
    // SS_NOPREFIX shows an ampersand as itself, not as a mnemonic.
    Control::create(parent, id, L"STATIC", SS_LEFT | SS_NOPREFIX, text, place);
}

} // namespace zrv::win
