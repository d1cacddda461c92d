// SPDX-License-Identifier: GPL-3.0-or-later
#include "Boxes.h"

namespace zrv::win {

namespace {

// MessageBoxW gives no handle of its box: a hook on this thread notes the box as it is made, and gives
// its buttons their captions when it first shows.
struct Hooking
{
    HHOOK hook = nullptr;
    HWND* box = nullptr;
    const std::vector<std::pair<int, std::wstring>>* buttons = nullptr;
};
thread_local Hooking hooking;

bool isDialog(HWND window)
{
    wchar_t name[16] {};
    ::GetClassNameW(window, name, 16);
    return std::wstring_view(name) == L"#32770";
}

LRESULT CALLBACK watchBox(int code, WPARAM wParam, LPARAM lParam)
{
    const auto window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && !*hooking.box && isDialog(window)) {
        *hooking.box = window;
    } else if (code == HCBT_ACTIVATE && window == *hooking.box) {
        for (const auto& [id, caption] : *hooking.buttons)
            ::SetDlgItemTextW(window, id, caption.c_str());
        const HHOOK hook = hooking.hook;
        hooking.hook = nullptr;
        ::UnhookWindowsHookEx(hook);
        return 0;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

Boxes::Boxes(HWND owner, Inbox inbox)
    : m_owner(owner)
    , m_inbox(std::move(inbox))
{
}

void Boxes::show(Request request)
{
    m_inbox->post([this, request = std::move(request)]() mutable { run(std::move(request)); });
}

void Boxes::run(Request request)
{
    Slot& box = slot(request.kind);
    if (box.open)
        return;
    box = { true, nullptr, false };
    hooking = { ::SetWindowsHookExW(WH_CBT, watchBox, nullptr, ::GetCurrentThreadId()), &box.box, &request.buttons };
    // The box's own loop goes on dispatching to the window: the countdown, the tray and the power thread's
    // reports carry on while it is open.
    const int answer = ::MessageBoxW(m_owner, request.text.c_str(), request.title.c_str(), request.type);
    if (hooking.hook) // the box never showed
        ::UnhookWindowsHookEx(hooking.hook);
    hooking = {};
    const bool closedByProgram = box.closedByProgram;
    box = {};
    if (!closedByProgram && request.answered)
        request.answered(answer);
}

void Boxes::setText(Kind kind, const std::wstring& text)
{
    const Slot& box = slot(kind);
    if (box.open && box.box)
        ::SetDlgItemTextW(box.box, 0xFFFF, text.c_str());
}

void Boxes::close(Kind kind)
{
    Slot& box = slot(kind);
    if (!box.open || !box.box)
        return;
    box.closedByProgram = true;
    ::EndDialog(box.box, IDCANCEL);
}

void Boxes::closeAll()
{
    for (Slot& box : m_slots)
        box.closedByProgram = true;
}

bool Boxes::isOpen(Kind kind) const
{
    return m_slots[static_cast<std::size_t>(kind)].open;
}

} // namespace zrv::win
