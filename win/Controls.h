// SPDX-License-Identifier: GPL-3.0-or-later
// Thin wrappers over the window's child controls: each knows its place at 96 dpi and is put there again
// for the window's DPI.
#pragma once

#include <windows.h>

#include <string>

namespace zrv::win {

// Scales a length at 96 dpi to the given DPI.
int scaled(int length, UINT dpi);

class Control
{
public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND hwnd() const { return m_hwnd; }
    int id() const { return ::GetDlgCtrlID(m_hwnd); }

    void setText(const std::wstring& text);
    std::wstring text() const;
    void setEnabled(bool enabled);
    bool enabled() const;
    void setFont(HFONT font);
    void setFocus();
    // Where the control sits in the client area at 96 dpi.
    const RECT& placeAt96() const { return m_place; }
    void setWidthAt96(int width) { m_place.right = m_place.left + width; }
    // Puts the control in its place for the window's DPI.
    void place(UINT dpi);

protected:
    void create(HWND parent, int id, const wchar_t* windowClass, DWORD style, const std::wstring& text, RECT place);

private:
    HWND m_hwnd = nullptr;
    RECT m_place {};
};

// A push button; Tab stops at it.
class Button : public Control
{
public:
    void create(HWND parent, int id, const std::wstring& text, int left, int top);
};

// A static text in its own colour (CLR_INVALID: the system's).
class Label : public Control
{
public:
    void create(HWND parent, int id, const std::wstring& text, RECT place, COLORREF colour = CLR_INVALID);
    COLORREF colour() const { return m_colour; }

private:
    COLORREF m_colour = CLR_INVALID;
};

// Any other control, made once with its class and styles.
class PlainControl : public Control
{
public:
    using Control::create;
};

} // namespace zrv::win
