// SPDX-License-Identifier: GPL-3.0-or-later
// The small panel that shows the maker's notice page: a read-only rich text view of the page reduced by the
// HTML sanitizer to paragraphs of text with simple formats and web links. The page is downloaded, decoded and
// reduced off the window thread; the window only lays out the sanitizer's small, flat result.
#pragma once

#include "Controls.h"
#include "HtmlSanitizer.h"
#include "Translation.h"
#include "WindowInbox.h"

#include <windows.h>

#include <richedit.h>

#include <functional>
#include <string>
#include <vector>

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

    static std::wstring unavailableText() { return tr(L"公告暂时无法显示。"); }

private:
    struct Link
    {
        LONG first = 0; // character positions in the panel
        LONG end = 0;
        std::wstring url;
    };

    void show(const std::vector<Paragraph>& page);
    void showUnavailable();
    void append(const std::wstring& text, const TextFormat& format);

    Inbox m_inbox;
    std::function<void(const std::wstring&)> m_open;
    std::vector<Link> m_links;
};

} // namespace zrv::win
