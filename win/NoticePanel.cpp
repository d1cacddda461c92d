// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoticePanel.h"

#include <richedit.h>

namespace zrv::win {

NoticePanel::NoticePanel(Inbox inbox)
    : m_inbox(std::move(inbox))
{
}

void NoticePanel::create(HWND parent, int id, RECT place)
{
    ::LoadLibraryW(L"msftedit.dll");
    Control::create(parent, id, MSFTEDIT_CLASS,
        WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, L"", place);
}

void NoticePanel::Navigate(const std::wstring& url)
{
    (void)url;
    showUnavailable();
}

void NoticePanel::showUnavailable()
{
    setText(unavailableText());
}

LRESULT NoticePanel::notified(const NMHDR* header)
{
    (void)header;
    return 0;
}

} // namespace zrv::win
