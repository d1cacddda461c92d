// SPDX-License-Identifier: GPL-3.0-or-later
// The small panel that shows the maker's notice page: a read-only rich text view of the page reduced to
// text, paragraphs, simple formats and web links, fetched in the background so that the window never waits.
#pragma once

#include "Controls.h"
#include "WindowInbox.h"

#include <functional>
#include <string>

namespace zrv::win {

class NoticePanel : public Control
{
public:
    explicit NoticePanel(Inbox inbox);

    void create(HWND parent, int id, RECT place);
    // Called with the address of a link the user clicked.
    void setLinkOpener(std::function<void(const std::wstring&)> open) { m_open = std::move(open); }

    // Starts loading the page and returns at once; a page that cannot be shown leaves unavailableText().
    void Navigate(const std::wstring& url);
    // The panel's notifications to its parent (WM_NOTIFY).
    LRESULT notified(const NMHDR* header);

    static const wchar_t* unavailableText() { return L"公告暂时无法显示。"; }

private:
    void showUnavailable();

    Inbox m_inbox;
    std::function<void(const std::wstring&)> m_open;
};

} // namespace zrv::win
