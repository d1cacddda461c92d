// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageOpener.h"

#include "ControlIds.h"
#include "Translation.h"
#include "WebAddress.h"

#include <objbase.h>
#include <shellapi.h>

#include <cwctype>
#include <thread>

namespace zrv::win {

std::wstring systemErrorText(DWORD code)
{
    wchar_t buffer[1024];
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    while (length > 0 && std::iswspace(buffer[length - 1]))
        --length;
    if (length == 0)
        return L"Windows error " + std::to_wstring(code);
    return std::wstring(buffer, length);
}

PageOpener::PageOpener(Inbox inbox, Boxes& boxes)
    : m_inbox(std::move(inbox))
    , m_boxes(boxes)
{
}

void PageOpener::OpenUrl(const std::wstring& url)
{
    if (!isWebPage(url)) {
        cannotOpen(url, L"这不是一个网页地址。");
        return;
    }
    std::thread([inbox = m_inbox, this, url] {
        // The shell's ways of starting a browser may use COM.
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW info {};
        info.cbSize = sizeof info;
        // No box of the shell's own (it would belong to this helper thread): the window says it.
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = url.c_str();
        info.nShow = SW_SHOWNORMAL;
        const bool opened = ::ShellExecuteExW(&info);
        const DWORD error = opened ? ERROR_SUCCESS : ::GetLastError();
        if (SUCCEEDED(com))
            ::CoUninitialize();
        if (opened)
            return;
        // The inbox runs this only while the window, and so this opener, is there.
        inbox->post([this, url, error] {
            if (error == ERROR_NO_ASSOCIATION || error == ERROR_FILE_NOT_FOUND)
                m_boxes.show({ Boxes::Kind::Page, tr(ProgramTitle),
                    arg(tr(L"无法打开网页 %1：没有找到可以打开网页的浏览器。"), { url }),
                    MB_OK | MB_ICONERROR });
            else
                cannotOpen(url, systemErrorText(error));
        });
    }).detach();
}

void PageOpener::cannotOpen(const std::wstring& url, const std::wstring& reason)
{
    m_boxes.show({ Boxes::Kind::Page, tr(ProgramTitle), L"无法打开网页 " + url + L"：" + reason,
        MB_OK | MB_ICONERROR });
}

} // namespace zrv::win
